// The rule table: size, key order, group bounds and the rows given in full.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "talker/st/ctextin.h"

using acme::tos::Hashtable;
using acme::tos::rules;

namespace {

// Context strings as documented: left contexts in reading order, "." a nonletter,
// "V" a vowel, "C" a consonant, "F" a front vowel.
std::string encode(const std::string& readable, bool left) {
    // Turns the readable context into the byte string held in the table. Case matters: lower case
    // names a class and upper case is a literal, so "c" becomes the consonant code 3 while "C"
    // stays the letter C.
    std::string s;
    for (char c : readable) {
        switch (c) {
        case '_':
            s += '\1';
            break;
        case 'v':
            s += '\2';
            break;
        case 'c':
            s += '\3';
            break;
        case 'f':
            s += '\7';
            break;
        // Whatever is not a class symbol is copied as it is. A mistyped class letter therefore
        // raises no error here and only shows up later as a context mismatch in expect_rows.
        default:
            s += c;
        }
    }
    // The table holds a left context outwards from the match, nearest character first. "_S" before
    // CI thus becomes S followed by code 1, and "vc" becomes code 3 followed by code 2. Each item
    // is a single byte by now, so reversing bytes reverses whole items.
    if (left)
        s.assign(s.rbegin(), s.rend());
    return s;
}

// One expected rule. Only left and right pass through encode before the comparison; match and out
// are compared verbatim, so the class symbols have no special meaning in them.
struct Row {
    const char* left;
    const char* match;
    const char* right;
    const char* out;
};

// The non-letter group, as given ('_' nonletter).
const Row kGroup0[] = {
    {"", " ", "", " "},
    {"", "!", "", "."},
    {"", "\"", "_", "-AH1NKWOWT-"},
    {"", "\"", "", "KWOW2T-"},
    {"", "#", "", " NUH2MBER"},
    {"", "$", "", " DOH2LER"},
    {"", "%", "", " PUHSEH2NT"},
    {"", "&", "", " AEND"},
    {"", "'S", "_", "Z"},
    {"", "'M", "", "M"},
    {"", "'D", "", "D"},
    {"", "'", "", ""},
    {"", "*", "", " AE2STERIHSK"},
    {"", "+", "", " PLUH2S"},
    {"", ",", "", ","},
    {"_", "-", "_", "-"},
    {"", "-", "", ""},
    {"_", ".", "_", " POYNT"},
    {"", ".", "", "."},
    {"", "/", "", " SLAE2SH"},
    {"_", "520ST", "_", "FAYV TWEHNTIY EHS TIY"},
    {"_", "1040ST", "_", "TEHN FOHRTIY EHS TIY"},
    {"", "0", "", " ZIH2ROW"},
    {"_", "1ST", "", "FER2ST"},
    {"_", "10TH", "", "TEH2NTH"},
    {"", "1", "", " WAH2N"},
    {"_", "2ND", "", "SEH2KUND"},
    {"", "2", "", " TUW2"},
    {"_", "3RD", "", "THER2D"},
    {"", "3", "", " THRIY2"},
    {"", "4", "", " FOH2R"},
    {"_", "5TH", "", "FIH2FTH"},
    {"", "5", "", " FAY2V"},
    {"", "6", "", " SIH2KS"},
    {"", "7", "", " SEH2VUN"},
    {"_", "8TH", "", "EY2TH"},
    {"", "8", "", " EY2T"},
    {"", "9", "", " NAY2N"},
    {"", ":", "", "."},
    {"", ";", "", "."},
    {"", "<", "", " LEH2S DHAEN"},
    {"", "=", "", " IY2KWULZ"},
    {"", ">", "", " GREY2TER DHAEN"},
    {"", "?", "", "?"},
    {"", "@", "", " AE1T"},
    {"", "^", "", " KAE2RUHT"},
};

// Group C, as given ('c' consonant, 'v' vowel, 'f' front vowel).
const Row kGroupC[] = {
    {"_", "C", "_", "SIY2"},  {"", "CLIMB", "", "KLAYM"},
    {"C", "C", "", ""},       {"", "COVE", "_", "KOWV"},
    {"vc", "CH", "I", "K"},   {"_", "CH", "c", "K"},
    {"cE", "CH", "", "K"},    {"", "CHA", "Rv", "KEH1"},
    {"", "CH", "", "CH"},     {"_S", "CI", "v", "SAY2"},
    {"", "CI", "A", "SH"},    {"", "CI", "O", "SH"},
    {"", "CI", "EN", "SH"},   {"", "CITY", "", "SIHTIY"},
    {"", "CE", "Dv", "SIY"},  {"", "C", "f", "S"},
    {"", "CK", "", "K"},      {"", "COMB", "_", "KOWM"},
    {"", "COME", "", "KUHM"}, {"_", "COU", "Rv", "KUH"},
    {"", "CUIT", "", "KIHT"}, {"", "CREATE", "", "KRIYEYT"},
    {"", "CC", "f", "KS"},    {"", "CQU", "", "KW"},
    {"", "C", "", "K"},
};

// Compares n consecutive rules, starting at index first, with the expected rows. Nothing here
// checks the bounds, so the caller must first establish that the group really has n rules. The
// checks are non-fatal, so one wrong row does not hide the rest.
void expect_rows(int first, const Row* rows, int n) {
    for (int i = 0; i < n; ++i) {
        const auto& r = rules[first + i];
        // The trace names the expected match string, which makes a row inserted or missing in the
        // table easy to spot: each later row then reports its neighbour.
        SCOPED_TRACE("rule " + std::to_string(first + i) + " " + rows[i].match);
        EXPECT_STREQ(r.match, rows[i].match);
        EXPECT_EQ(std::string(r.left), encode(rows[i].left, true));
        EXPECT_EQ(std::string(r.right), encode(rows[i].right, false));
        EXPECT_STREQ(r.out, rows[i].out);
    }
}

} // namespace

TEST(LetterRules, GivenGroupsAreExact) {
    // Hashtable[g] is the index of the first rule of group g and Hashtable[g + 1] is one past its
    // last. The size check is fatal because expect_rows would otherwise compare rows across a
    // group boundary.
    ASSERT_EQ(Hashtable[1] - Hashtable[0], 46);
    expect_rows(Hashtable[0], kGroup0, 46);
    // Letters start at group 1 for A, which makes C group 3.
    ASSERT_EQ(Hashtable[4] - Hashtable[3], 25);
    expect_rows(Hashtable[3], kGroupC, 25);
}

TEST(LetterRules, KeysFollowTheFixedOrder) {
    // Match strings of every letter group, in table order.
    const char* const keys[26] = {
        "A. A A ANSWER ARCHIV ALLY AL ARE AR AR AS AS A AW ANY APRI A A AGAIN AG A A A ARR ARR AR "
        "AR AIR AI AY AU AL ALS ALK AL AL AL AL ABLE ABLE A A A ANG ATARI A A AT A ATE A A",
        "B BE BEING BOTH BUS BREAK BUIL B B B",
        "C CLIMB C COVE CH CH CH CHA CH CI CI CI CI CITY CE C CK COMB COME COU CUIT CREATE CC CQU "
        "C",
        "D DR. DED DE DJ D D DE DO DOES DONE DOING DOW D",
        "E ERROR ENGLAND E E E ED E EV EW EW EW EW EW EW E ERI ERI ERASE ER ER ER EVEN EW E ES E "
        "ELY EMENT EFUL EE EARN EAR EAD EA EA EA EIGH EI EYE EY EU EQUAL E",
        "F FRIEND FATHER F F",
        "G GIV GURED G GE GGES GG G G GREAT GON GH GN G",
        "H HAV HERE HOUR HOW H H",
        "I I I I ION INDLE I IN I IFY IN IER IED IED IEN IE I IE I IE IDEA ID I IR IZ IS I ILE I I "
        "I IR IGH ILD IGN IGN IGN IGN ICRO IQUE I",
        "J JULY J",
        "K K K",
        "L LO LI LI LI L L LE LEAD LAUGH L",
        "M ME MR. MS. MRS. MOV MACHIN M M",
        "N NG NG NG NGL NGUE NG NK NOV NOW N NONE N",
        "O OF OFF OK OH OROUGH OR ORS OR ONE O ONE OVE O OW OVER O OV O O O OL OUGHT OUGH OUGH "
        "OUGH OUGH OU OU OUS OUS OUR OUR OUR OUR OUR OUR OUR OULD OULD OULD OU OUP OU OY OING OING "
        "OOR OOK OOD OOD OOD OOD OOT OO O' OEU O O OES OA ONLY ONCE ON'T O O O ON ON ON O OF OTHER "
        "O O OSS OM O",
        "P PH PEOPL POW PUT P P P PROF. P",
        "Q QUAR QUI QU Q",
        "R RHYME RUL RE ROUTINE R R",
        "S SH SION SOME SUR SUR SU SSU SED S SAID SION S S S S S S S SCH S SM SN'T STLE S",
        "T THE THE TO TO TO TOMB TO TO THAT THIS THEY THERE THER THEIR THAN THEM THESE THEN "
        "THROUGH THOSE THOUGH TODAY TOMO TO THUS TH TED TI TI TI TIEN TUR TU TWO T T T T",
        "U ULL ULL ULL UN UN UN UN UPON UR UR UR UY U ULE U U U U U U U",
        "V VIEW VALU V",
        "W WERE WA WA WA WA WHERE WHAT WHOL WHO WH WAR WAR WOR WR WOM WOM WEA WANT W",
        "X X X",
        "Y YOUNG YOUR YOU YES Y YCH Y Y Y Y Y Y Y Y",
        "Z Z",
    };
    // Groups 0 to 26 need 28 bounds: the last one closes group Z and must equal the rule count, so
    // that Hashtable[g + 1] also works for g = 26.
    EXPECT_EQ(Hashtable[27], acme::tos::kRuleCount);
    for (int g = 1; g <= 26; ++g) {
        const char letter = static_cast<char>('A' + g - 1);
        SCOPED_TRACE(std::string("group ") + letter);
        std::vector<std::string> want;
        std::string k;
        // Splits the key list at single spaces; "K K K" gives three keys. The terminating zero
        // also ends a key, so the loop has no condition of its own and leaves only after storing
        // the last one. Where a list spans several literals, the space at the end of each literal
        // keeps two keys from fusing.
        for (const char* p = keys[g - 1];; ++p) {
            if (*p == ' ' || *p == 0) {
                want.push_back(k);
                k.clear();
                if (*p == 0)
                    break;
            } else {
                k += *p;
            }
        }
        // Fatal, since the loop below indexes the rules by the expected count and would run into
        // the next group if this one were shorter.
        ASSERT_EQ(static_cast<int>(want.size()), Hashtable[g + 1] - Hashtable[g]);
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_STREQ(rules[Hashtable[g] + i].match, want[i].c_str());
        // The group ends with the bare letter and empty contexts; H gives nothing.
        const auto& last = rules[Hashtable[g + 1] - 1];
        EXPECT_EQ(last.match, std::string(1, letter));
        EXPECT_STREQ(last.left, "");
        EXPECT_STREQ(last.right, "");
        if (letter == 'H') {
            EXPECT_STREQ(last.out, "");
        }
        // The spelling rule: the letter between nonletters (second in group A).
        const auto& spell = rules[Hashtable[g] + (letter == 'A' ? 1 : 0)];
        // Group A is the exception because its first key is "A.", which pushes the single letter
        // to index 1.
        EXPECT_EQ(spell.match, std::string(1, letter));
        // Already in table form: code 1 is what encode produces for "_", and a context of one item
        // reads the same in both directions.
        EXPECT_STREQ(spell.left, "\1");
        EXPECT_STREQ(spell.right, "\1");
    }
}

// Covers the whole table, including the groups whose contexts are not spelled out above.
TEST(LetterRules, LeftContextsStopAtTheWordStart) {
    // A nonletter item in a left context may only be the last one walked: beyond the word's
    // leading space there is nothing to match.
    for (int i = 0; i < acme::tos::kRuleCount; ++i) {
        const char* l = rules[i].left;
        const char* one = std::strchr(l, '\1');
        // Contexts without a nonletter have nothing to check. Otherwise the first code 1 must be
        // the final byte: S followed by code 1 passes, code 1 followed by S fails, and so do two
        // nonletters in a row.
        if (one != nullptr) {
            EXPECT_EQ(one[1], 0) << "rule " << i << " " << rules[i].match;
        }
        // The escape is octal, so the byte looked for is 9, not 11.
        EXPECT_EQ(std::strchr(l, '\11'), nullptr) << "suffix code on the left, rule " << i;
    }
}
