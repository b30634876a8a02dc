// The lattice analysis of one Shift-JIS word: every dictionary key that starts at a reachable
// position becomes a morpheme, unknown words cover character runs the dictionary does not, and
// only the cheapest path into each connection state survives.
#include <algorithm>
#include <climits>
#include <cstring>

#include "phonetics/ja/chasen_reader.h"

namespace zelvar {
namespace {

// Reads a little-endian value byte by byte, so p needs no alignment. The result is signed: the
// bytes FF FF give -1.
int16_t rd16(const char* p) {
    return static_cast<int16_t>(static_cast<uint8_t>(p[0]) | (static_cast<uint8_t>(p[1]) << 8));
}
// Little-endian like rd16: the loop starts at the highest byte, p[3], and shifts it up as the
// lower ones follow.
int32_t rd32(const char* p) {
    uint32_t x = 0;
    for (int i = 3; i >= 0; --i)
        x = (x << 8) | static_cast<uint8_t>(p[i]);
    return static_cast<int32_t>(x);
}

// Path costs stay far below this with real dictionaries; a hostile one cannot overflow them.
int32_t saturate(int64_t cost) {
    // Callers add and multiply in 64 bits and narrow only here. The cap lies below INT_MAX, which
    // classify_path uses as the cost of a group that has no path yet.
    return static_cast<int32_t>(cost < INT_MAX / 2 ? cost : INT_MAX / 2);
}

} // namespace

// Lead bytes are 0x80 to 0x9F and 0xE0 upward; 0xA0 to 0xDF stand alone. A lead byte with nothing
// after it counts as one byte, so a caller that steps by the result does not pass the end.
int chasen_tok_t::sjis_mblen(const unsigned char* s, int len) {
    if (len >= 2 && (s[0] & 0x80) && (s[0] < 0xA0 || s[0] >= 0xE0))
        return 2;
    return 1;
}

// Needs at least one byte. The class decides which neighbouring characters may form one unknown
// word.
int chasen_tok_t::ja_sjis_char_type(const unsigned char* s, int len) {
    if (sjis_mblen(s, len) == 1) {
        if (s[0] == ' ' || s[0] == '\t')
            return SPACE;
        const unsigned c = s[0];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) // the C locale's alphabet
            return ALPHA;
        return OTHER;
    }
    const unsigned lead = s[0], trail = s[1];
    // 0x815B is the long vowel mark ー, which ja_char_type_parse joins to katakana before it.
    if (lead == 0x81 && trail == 0x5B)
        return LONG_VOWEL;
    // The listed trail bytes are the small kana ァ ィ ゥ ェ ォ ッ ャ ュ ョ ヮ. They have their own class
    // because they continue a katakana run but do not start one.
    if (lead == 0x83) {
        switch (trail) {
        case 0x40:
        case 0x42:
        case 0x44:
        case 0x46:
        case 0x48:
        case 0x62:
        case 0x83:
        case 0x85:
        case 0x87:
        case 0x8E:
            return SMALL_KATAKANA;
        default:
            return KATAKANA;
        }
    }
    // The full-width Latin letters lie in this range.
    if (lead == 0x82 && trail >= 0x60 && trail <= 0x9A)
        return FULL_ALPHA;
    // Kanji, hiragana and full-width digits end up here, and cha_tok_parse makes each such
    // character a run of its own.
    return OTHER;
}

// Turns a character's class into the class of its run, given the run before it. In カード the mark ー
// follows KATAKANA and becomes KATAKANA, so the word stays whole; after a kanji the same mark
// becomes OTHER.
int chasen_tok_t::ja_char_type_parse(int type, int& previous) {
    int merged;
    if (type == SPACE || type == FULL_ALPHA || type == ALPHA || type == KATAKANA)
        merged = type;
    else if ((type == LONG_VOWEL || type == SMALL_KATAKANA) && previous == KATAKANA)
        merged = KATAKANA;
    else
        merged = OTHER;
    // OTHER is remembered as 0, so a long vowel mark or small kana after it finds no katakana to
    // join.
    previous = merged == OTHER ? 0 : merged;
    return merged;
}

// Writes the byte length of each run at the offset where the run starts and leaves 0 at the other
// offsets. For カード本 (8 bytes) runLengths[0] is 6, runLengths[6] is 2 and the rest are 0. The array
// needs room for length entries.
int chaSenCpp::cha_tok_parse(const char* text, int16_t* runLengths, int length, int* annotation) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    std::memset(runLengths, 0, sizeof(int16_t) * static_cast<size_t>(length));
    int previous = 0, runStart = 0, pos = 0;
    while (pos < length) {
        const int n = chasen_tok_t::mblen(s + pos, length - pos);
        const int before = previous;
        const int merged = chasen_tok_t::ja_char_type_parse(
            chasen_tok_t::get_char_type(s + pos, length - pos), previous);
        // A run closes when the class changes, and before every OTHER character, even after
        // another OTHER. The test on pos keeps the first character from closing an empty run.
        if (pos > 0 && (merged != before || merged == chasen_tok_t::OTHER)) {
            runLengths[runStart] = static_cast<int16_t>(pos - runStart);
            runStart = pos;
        }
        pos += n;
    }
    // The last run has no following character to close it.
    if (pos > runStart)
        runLengths[runStart] = static_cast<int16_t>(pos - runStart);
    if (annotation != nullptr)
        *annotation = -1;
    return pos;
}

// The same empty morpheme serves both ends of the lattice: cha_parse_bos makes it entry 0 of
// mrphs, cha_parse_eos the last entry.
void chaSenCpp::register_bos_eos() {
    mrph_t m;
    m.weight = 1;
    m.keyword = "";
    mrphs.push_back(m);
}

// Starts a new lattice. Path 0 belongs to the start node and is where the walk back in analyse
// stops; head_path starts at 1 because collect_mrphs_for_pos takes path 0 only at cursor 0.
// Clearing mrphs ends the life of the morphemes an earlier analyse handed out.
void chaSenCpp::cha_parse_bos(_cha_lat_t& l) {
    l.cursor = 0;
    l.len = 0;
    l.end = 0;
    l.head_path = 1;
    mrphs.clear();
    paths.clear();
    path_t start;
    start.path = {-1};
    paths.push_back(std::move(start));
    register_bos_eos();
}

// Gathers the paths that end exactly at the cursor, which are the ones a morpheme starting here
// can follow. Call it once per position, with the cursor moving forward: head_path moves past the
// paths it has used, so a second call at the same position would miss them.
void chaSenCpp::collect_mrphs_for_pos(_cha_lat_t& l) {
    l.candidates.clear();
    candidateInfo.clear();
    if (l.cursor == 0) {
        l.candidates.push_back(0);
        candidateInfo.push_back({0, paths[0].state, paths[0].cost});
        return;
    }
    bool front = true;
    for (size_t i = static_cast<size_t>(l.head_path); i < paths.size(); ++i) {
        if (paths[i].end <= l.cursor) {
            if (paths[i].end == l.cursor) {
                l.candidates.push_back(static_cast<int>(i));
                // Every morpheme at this position connects to the same candidates: their state
                // and cost are kept side by side for that.
                candidateInfo.push_back({static_cast<int32_t>(i), paths[i].state, paths[i].cost});
            }
            // As long as no path reaching beyond the cursor has been met, everything up to i is
            // finished and later scans can start after it. Behind such a path head_path has to
            // stay, or that path would be lost.
            if (front)
                l.head_path = static_cast<int32_t>(i + 1);
        } else {
            front = false;
        }
    }
}

// Looks up the connection from a state to a table row; false when the row has no matrix column.
// cost and next are set only on success.
bool chaSenCpp::cha_check_automaton(int state, int row, int defCost, int& cost, int& next) const {
    const int column = rowColumn[static_cast<size_t>(row)];
    if (column < 0)
        return false;
    const _connect_rule_t cell = matrixCell(state, column);
    // A stored cost is one higher than the real one, so that 0 can mean "no cost of its own": 0
    // gives defCost, 1 gives 0 and 301 gives 300.
    cost = cell.cost == 0 ? defCost : cell.cost - 1;
    // The cell's offset leads to the table row whose state the connection reaches.
    next = rowState[static_cast<size_t>(row) + cell.next];
    return true;
}

// Sorts the candidates by the state they would reach through this row and keeps the cheapest for
// each state. The result stays in groups for check_connect; 0 means that nothing connects.
int chaSenCpp::classify_path(int row) {
    groups.clear();
    if (row < 0)
        return 0;
    // A new stamp makes all slots of earlier calls out of date at once, without clearing an array
    // as long as the number of states.
    if (++stamp == 0) { // the stamps wrapped: start them afresh
        std::fill(groupStamp.begin(), groupStamp.end(), 0u);
        stamp = 1;
    }
    for (const Candidate& c : candidateInfo) {
        const int p = c.path;
        int cost = 0, state = 0;
        // A cost of -1 forbids the connection. It can only come from the default, since a stored
        // cost of 0 never reaches the subtraction.
        if (!cha_check_automaton(c.state, row, defConnCost, cost, state) || cost == -1)
            continue;
        const int32_t total = saturate(int64_t{c.cost} + int64_t{cost} * connWeight);
        // The group of a state is found through a per-state slot stamped with this call.
        if (groupStamp[static_cast<size_t>(state)] != stamp) {
            groupStamp[static_cast<size_t>(state)] = stamp;
            groupOfState[static_cast<size_t>(state)] = static_cast<int32_t>(groups.size());
            groups.push_back({INT_MAX, static_cast<int16_t>(state), -1});
        }
        _path_cost_t* g = &groups[static_cast<size_t>(groupOfState[static_cast<size_t>(state)])];
        // The comparison is strict, so of two equal costs the path made first stays. With totals
        // of 110 and then 130 for one state, the 110 stays and its path becomes best.
        if (total < g->min_cost) {
            g->min_cost = total;
            g->best = p;
        }
    }
    return static_cast<int>(groups.size());
}

// Adds one path per reachable state for morpheme mi, each linked to its cheapest predecessor. A
// morpheme that connects to nothing stays in mrphs, but no path leads to it. The reference m holds
// throughout because only paths grows here.
void chaSenCpp::check_connect(_cha_lat_t& l, int mi) {
    const mrph_t& m = mrphs[static_cast<size_t>(mi)];
    if (classify_path(m.con_tbl) == 0)
        return;
    int64_t cost;
    if (m.is_undef != 0) {
        // is_undef is the Undef index plus one, with 0 for dictionary words.
        const _undef_info& u = Undef[m.is_undef - 1u];
        // length counts bytes, so halving it charges the step once per two-byte character: a step
        // of 500 over 6 bytes adds 1500.
        cost = u.cost + int64_t{u.cost_step} * m.length / 2;
    } else {
        cost = Hinsi[m.posid].cost;
    }
    cost *= int64_t{mrphWeight} * m.weight;
    for (const _path_cost_t& g : groups) {
        path_t p;
        p.mrph_p = static_cast<uint32_t>(mi);
        p.state = g.state;
        p.start = static_cast<int16_t>(l.cursor);
        // The end offset is what collect_mrphs_for_pos later compares with the cursor.
        p.end = static_cast<int16_t>(l.cursor + m.length);
        p.best_path = g.best;
        p.cost = saturate(g.min_cost + cost);
        paths.push_back(std::move(p));
    }
}

void chaSenCpp::register_mrphs(_cha_lat_t& l, const darts_t& d, const char* text, int remaining,
                               int32_t lexOffset) {
    // Block starts are multiples of 4 (blocks are 4 + 12n bytes long).
    if (lexOffset < 0 || lexOffset % 4 != 0 ||
        static_cast<size_t>(lexOffset) + kLexHeaderSize > d.lex.size())
        return;
    // A block is a header with key length and record count, followed by the records of the words
    // that share this key.
    const char* block = d.lex.data() + lexOffset;
    const int keyLength = rd16(block), count = rd16(block + 2);
    // A key is a prefix of the text left: a record that claims more would run past it.
    if (keyLength <= 0 || keyLength > remaining || count <= 0 ||
        static_cast<size_t>(lexOffset) + kLexHeaderSize +
                static_cast<size_t>(count) * kLexRecordSize >
            d.lex.size())
        return;
    const size_t posCount = Hinsi.size(), typeCount = Type.size();
    const int rows = static_cast<int>(Rensetu.size());
    for (int k = 0; k < count; ++k) {
        const char* r = block + kLexHeaderSize + k * kLexRecordSize;
        mrph_t m;
        // Record layout: part of speech at 0, conjugation type at 2, form at 3, weight at 4, table
        // row at 6, and the offset of the word's texts in the .dat image at 8.
        m.posid = static_cast<uint16_t>(rd16(r));
        m.inf_type = static_cast<uint8_t>(r[2]);
        m.inf_form = static_cast<uint8_t>(r[3]);
        m.weight = static_cast<uint16_t>(rd16(r + 4));
        m.con_tbl = rd16(r + 6);
        m.dat_index = rd32(r + 8);
        // A record naming a missing part of speech, conjugation or table row, or texts that do
        // not end inside the .dat image, is left out.
        if (m.posid >= posCount || m.inf_type >= typeCount || m.inf_form >= kMaxForms ||
            m.con_tbl < -1 || m.con_tbl >= rows || m.dat_index < 0 ||
            static_cast<size_t>(m.dat_index) + kDatHeaderSize > d.textsEnd)
            continue;
        // Points into the lattice text without a copy: it is not NUL-terminated, so it has to be
        // read with length, and the next analysis overwrites it.
        m.keyword = text;
        m.length = static_cast<int16_t>(keyLength);
        m.is_undef = 0;
        // Ties the word to the dictionary it came from, because dat_index only means something in
        // that dictionary's .dat image.
        m.darts = &d;
        mrphs.push_back(m);
        check_connect(l, static_cast<int>(mrphs.size()) - 1);
    }
}

// The values of the trie's keys that are prefixes of key[0, len), shortest first, at most
// prefixResults.size() of them. A unit is only followed when its base keeps all 257 children
// inside the image, so a corrupt trie cannot lead a lookup outside it.
size_t chaSenCpp::prefixSearch(const darts_t& d, const char* key, size_t len) {
    const char* image = d.da_image.data();
    const size_t units = d.units;
    // A unit is 8 bytes, a signed base followed by an unsigned check. Copying them out avoids any
    // demand on the image's alignment.
    auto base = [image](size_t i) {
        int32_t v;
        std::memcpy(&v, image + i * 8, sizeof v);
        return v;
    };
    auto check = [image](size_t i) {
        uint32_t v;
        std::memcpy(&v, image + i * 8 + 4, sizeof v);
        return v;
    };
    size_t found = 0;
    int32_t b = base(0);
    // The loop also runs for i == len, where no byte is left, so that a key as long as the whole
    // text is still found.
    for (size_t i = 0;; ++i) {
        if (b < 0 || static_cast<size_t>(b) + 257 > units)
            break;
        const size_t at = static_cast<size_t>(b);
        // The unit at the base itself marks the end of a key. Its value is stored as -(value + 1),
        // so a stored -41 gives 40, and the sign tells it from an ordinary base.
        const int32_t value = base(at);
        if (check(at) == static_cast<uint32_t>(b) && value < 0 && found < prefixResults.size())
            prefixResults[found++] = -(value + 1);
        if (i == len)
            break;
        // The child for a byte is one further than the byte's value, since slot 0 is taken by the
        // end mark. With base 100 the byte 0x83 (131) leads to unit 232.
        const size_t next = at + static_cast<unsigned char>(key[i]) + 1;
        // A check that does not name this base belongs to another parent: no key goes on with this
        // byte.
        if (check(next) != static_cast<uint32_t>(b))
            break;
        b = base(next);
    }
    return found;
}

// Each value found is the offset of a .lex block. The order of the dictionaries matters, because
// classify_path keeps the earlier path when costs are equal.
void chaSenCpp::lookup_dic(_cha_lat_t& l, const char* text, int len) {
    for (const darts_t& d : dics) {
        if (d.units == 0)
            continue;
        const size_t n = prefixSearch(d, text, static_cast<size_t>(len));
        for (size_t i = 0; i < n; ++i)
            register_mrphs(l, d, text, len, prefixResults[i]);
    }
}

// Adds one morpheme per unknown-word entry for the run that starts here. head is the size of mrphs
// before the lookup, so the entries from head on are the dictionary words found at this position.
void chaSenCpp::set_unknownword(_cha_lat_t& l, const char* text, int runLength, size_t head) {
    // With a positive default cost, a dictionary word as long as the run makes the unknown word
    // needless.
    if (defConnCost > 0)
        for (size_t i = head; i < mrphs.size(); ++i)
            if (mrphs[i].length == runLength)
                return;
    // Zero means the position lies inside a run, not at its start.
    if (runLength <= 0)
        return;
    for (int k = 0; k < undefCount; ++k) {
        // Without a table row for its part of speech an unknown word could never connect.
        if (Undef[static_cast<size_t>(k)].con_tbl < 0)
            continue;
        mrph_t m;
        m.posid = static_cast<uint16_t>(Undef[static_cast<size_t>(k)].hinsi);
        m.weight = 1;
        m.con_tbl = static_cast<int16_t>(Undef[static_cast<size_t>(k)].con_tbl);
        m.keyword = text;
        m.length = static_cast<int16_t>(runLength);
        m.is_undef = static_cast<uint8_t>(k + 1);
        mrphs.push_back(m);
        check_connect(l, static_cast<int>(mrphs.size()) - 1);
    }
}

// Appends the segment to the lattice text and extends the lattice character by character. The text
// is copied because the morphemes point into it. The pointer bytes has to be taken before the
// loop, as l.len moves on with every character.
void chaSenCpp::cha_parse_segment(_cha_lat_t& l, _cha_seg_t& s) {
    const int room = _cha_lat_t::kTextSize - l.len;
    const int length = s.len < room ? s.len : room;
    std::memcpy(l.text + l.len, s.text, static_cast<size_t>(length));
    const auto* bytes = reinterpret_cast<const unsigned char*>(l.text + l.len);
    int pos = 0;
    while (pos < length) {
        const int n = chasen_tok_t::mblen(bytes + pos, length - pos);
        collect_mrphs_for_pos(l);
        // A position where no path ends cannot be part of an analysis, so no lookup is made there.
        if (!l.candidates.empty()) {
            const size_t head = mrphs.size();
            const char* at = l.text + l.len;
            lookup_dic(l, at, length - pos);
            // Has to follow lookup_dic, whose new entries it inspects from head on.
            set_unknownword(l, at, s.runLengths[pos], head);
        }
        l.len += n;
        l.cursor += n;
        pos += n;
    }
}

// Joins the end node to the paths that end at the end of the text. The node's path has to be the
// last one made, as analyse looks for it there.
void chaSenCpp::cha_parse_eos(_cha_lat_t& l) {
    collect_mrphs_for_pos(l);
    register_bos_eos();
    check_connect(l, static_cast<int>(mrphs.size()) - 1);
    l.end = l.cursor;
}

// The vector is a copy, but its pointers still lead into this object's mrphs and hold only until
// the next analysis.
std::vector<const mrph_t*> chaSenCpp::analyse(const std::string& sjis) {
    return analyse(sjis.data(), sjis.size());
}

// Builds the lattice from start to end and returns the morphemes of the cheapest way through it,
// in text order. The list and the morphemes belong to this object and are reused by the next call.
// Text beyond kTextSize bytes is dropped, so longer words have to be cut beforehand, as
// forEachMorpheme does.
const std::vector<const mrph_t*>& chaSenCpp::analyse(const char* sjis, size_t size) {
    best.clear();
    // Tables of a failed open may be partly filled: nothing is analysed over them.
    if (!ready)
        return best;
    _cha_lat_t& l = *lat;
    cha_parse_bos(l);
    const int length = static_cast<int>(size < static_cast<size_t>(_cha_lat_t::kTextSize)
                                            ? size
                                            : static_cast<size_t>(_cha_lat_t::kTextSize));
    int used = 0;
    while (used < length) {
        seg->text = sjis + used;
        seg->len = cha_tok_parse(seg->text, seg->runLengths, length - used, nullptr);
        seg->kind = 0;
        cha_parse_segment(l, *seg);
        used += seg->len;
    }
    cha_parse_eos(l);
    if (length == 0 || paths.size() < 2)
        return best;
    // The end node's path is the last one made; without one (nothing reached the end) the
    // word gives no morphemes.
    const size_t eos = mrphs.size() - 1;
    size_t at = paths.size() - 1;
    if (paths[at].mrph_p != eos)
        return best;
    // Follows the best predecessors back to path 0. The end node and the start node are left out,
    // and the words come last first, hence the reversal.
    for (at = static_cast<size_t>(paths[at].best_path); at != 0;
         at = static_cast<size_t>(paths[at].best_path))
        best.push_back(&mrphs[paths[at].mrph_p]);
    std::reverse(best.begin(), best.end());
    return best;
}

// Copies all texts of a dictionary word. False for a morpheme without a dictionary, such as an
// unknown word, and for texts that run off the image; in the latter case data may be partly
// filled.
bool chaSenCpp::get_mrph_data(const mrph_t& m, mrph_data_t& data) const {
    data = mrph_data_t{};
    if (m.darts == nullptr)
        return false;
    const MappedImage& dat = m.darts->dat;
    if (m.dat_index < 0 || static_cast<size_t>(m.dat_index) + kDatHeaderSize > m.darts->textsEnd)
        return false;
    const char* h = dat.data() + m.dat_index;
    // The header holds four 16-bit lengths at 0 to 6 and the 32-bit compound value at 12.
    data.stem_len = rd16(h);
    data.yomi_len = rd16(h + 2);
    data.pron_len = rd16(h + 4);
    data.base_len = rd16(h + 6);
    data.compound = rd32(h + 12);
    size_t p = static_cast<size_t>(m.dat_index) + kDatHeaderSize;
    // The texts follow the header in just this order, each closed by a NUL, so one can only be
    // found by passing those before it.
    std::string* texts[] = {&data.yomi, &data.pron, &data.base, &data.info};
    for (std::string* t : texts) {
        const void* nul = std::memchr(dat.data() + p, 0, dat.size() - p);
        if (nul == nullptr)
            return false;
        const size_t end = static_cast<size_t>(static_cast<const char*>(nul) - dat.data());
        t->assign(dat.data() + p, end - p);
        p = end + 1;
    }
    return true;
}

// Fetches only what a reading needs, without copying. pron points into the mapped image and holds
// as long as that stays mapped; it is set only on success, while the two lengths may already be
// set on failure.
bool chaSenCpp::mrph_pron(const mrph_t& m, int& stemLen, int& yomiLen, const char*& pron) const {
    if (m.darts == nullptr)
        return false;
    const MappedImage& dat = m.darts->dat;
    if (m.dat_index < 0 || static_cast<size_t>(m.dat_index) + kDatHeaderSize > m.darts->textsEnd)
        return false;
    const char* h = dat.data() + m.dat_index;
    stemLen = rd16(h);
    yomiLen = rd16(h + 2);
    // The first text is the yomi; the pronunciation starts right after its NUL.
    const size_t first = static_cast<size_t>(m.dat_index) + kDatHeaderSize;
    const void* nul = std::memchr(dat.data() + first, 0, dat.size() - first);
    if (nul == nullptr || static_cast<const char*>(nul) + 1 >= dat.data() + dat.size())
        return false;
    pron = static_cast<const char*>(nul) + 1; // NUL-terminated inside the image (see textsEnd)
    return true;
}

// Keeps the first of the alternatives in braces: a{b/c/d}e becomes abe. Braces and slashes count
// only as single bytes, since 0x7B and 0x7D can also be the trail byte of a Shift-JIS character. A
// slash outside braces is ordinary text.
void chaSenCpp::extract_yomi1(std::string& dst, const char* src) {
    dst.clear();
    const auto* s = reinterpret_cast<const unsigned char*>(src);
    const int len = static_cast<int>(std::strlen(src));
    enum { Outside, First, Rest } where = Outside;
    for (int i = 0; i < len;) {
        const int n = chasen_tok_t::sjis_mblen(s + i, len - i);
        if (n == 1 && s[i] == '{' && where == Outside) {
            where = First;
        } else if (n == 1 && s[i] == '/' && where == First) {
            where = Rest;
        } else if (n == 1 && s[i] == '}' && where != Outside) {
            where = Outside;
        } else if (where != Rest) {
            dst.append(src + i, static_cast<size_t>(n));
        }
        i += n;
    }
}

} // namespace zelvar
