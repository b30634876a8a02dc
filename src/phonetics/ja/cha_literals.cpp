/*
 * Pairs Japanese keywords with English ones and converts text between Shift-JIS bytes and code
 * points. jlit_init copies the table into the object's slots and settles, by its kind, which
 * encoding the Japanese keywords are compared in. cha_litmatch tests a word against those slots,
 * so jlit_init has to run first: before it no slot has an English keyword and nothing matches. The
 * string conversions append to their output and leave the slots alone; they handle a two-byte
 * character as one number, high byte times 256 plus low byte.
 */
#include "phonetics/ja/cha_literals.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zelvar {
namespace {

// Japanese keywords in EUC-JP (kept as escapes so that the source stays ASCII).
const struct {
    // A row's position is its literal index: BASEFORM_1 to BASEFORM_4 in the header are rows 3 to
    // 6. Rows that look like repeats therefore have to stay, and a row put in the middle would
    // shift every index after it.
    const char* japanese;
    const char* english;
} cha_literal[] = {
    {"\xca\xb8\xc6\xac", "BOS"},              // 文頭
    {"\xca\xb8\xcb\xf6", "EOS"},              // 文末
    {"BOS/EOS", "BOS/EOS"},                   //
    {"\xb4\xf0\xcb\xdc\xb7\xc1", "BASEFORM"}, // 基本形
    {"\xb4\xf0\xcb\xdc\xb7\xc1", "STEMFORM"}, // 基本形
    {"\xb4\xf0\xcb\xdc\xb7\xc1", "BASEFORM"}, // 基本形
    {"\xb4\xf0\xcb\xdc\xb7\xc1", "STEMFORM"}, // 基本形
    {"\xa5\xc7\xa5\xd5\xa5\xa9\xa5\xeb\xa5\xc8\xc9\xca\xbb\xec\xa5\xb3\xa5\xb9\xa5\xc8",
     "DEF_POS_COST"},                             // デフォルト品詞コスト
    {"\xb7\xc1\xc2\xd6\xc1\xc7", "MORPH"},        // 形態素
    {"\xc9\xca\xbb\xec", "POS"},                  // 品詞
    {"\xb8\xab\xbd\xd0\xa4\xb7\xb8\xec", "LEX"},  // 見出し語
    {"\xc6\xc9\xa4\xdf", "READING"},              // 読み
    {"\xb8\xb6\xb7\xc1", "BASE"},                 // 原形
    {"\xc8\xaf\xb2\xbb", "PRON"},                 // 発音
    {"\xb3\xe8\xcd\xd1\xb7\xbf", "CTYPE"},        // 活用型
    {"\xb3\xe8\xcd\xd1\xb7\xc1", "CFORM"},        // 活用形
    {"\xc9\xd5\xb2\xc3\xbe\xf0\xca\xf3", "INFO"}, // 付加情報
    {"\xb0\xd5\xcc\xa3\xbe\xf0\xca\xf3", "INFO"}, // 意味情報
    {"\xca\xa3\xb9\xe7\xb8\xec", "COMPOUND"},     // 複合語
    {"\xb9\xbd\xc0\xae\xb8\xec", "SEG"},          // 構成語
    {"\xcf\xa2\xc0\xdc\xc2\xb0\xc0\xad", ""},     // 連接属性
    {"ENCODE", "ENCODE"},                         //
    {"\xca\xb8\xcb\xa1\xa5\xd5\xa5\xa1\xa5\xa4\xa5\xeb", "GRAMMAR"},     // 文法ファイル
    {"\xcc\xa4\xc3\xce\xb8\xec", "UNKNOWN"},                             // 未知語
    {"\xcc\xa4\xc3\xce\xb8\xec", "UNKNOWN"},                             // 未知語
    {"\xcc\xa4\xc4\xea\xb5\xc1\xb8\xec", "UNKNOWN"},                     // 未定義語
    {"\xcc\xa4\xc3\xce\xb8\xec\xc9\xca\xbb\xec", "UNKNOWN_POS"},         // 未知語品詞
    {"\xcc\xa4\xc4\xea\xb5\xc1\xb8\xec\xc9\xca\xbb\xec", "UNKNOWN_POS"}, // 未定義語品詞
    {"\xb6\xf5\xc7\xf2\xc9\xca\xbb\xec", "SPACE_POS"},                   // 空白品詞
    {"\xc3\xed\xbc\xe1", "ANNOTATION"},                                  // 注釈
    {"\xc9\xca\xbb\xec\xa5\xb3\xa5\xb9\xa5\xc8", "POS_COST"},            // 品詞コスト
    {"\xcf\xa2\xc0\xdc\xa5\xb3\xa5\xb9\xa5\xc8\xbd\xc5\xa4\xdf", "CONN_WEIGHT"}, // 連接コスト重み
    {"\xb7\xc1\xc2\xd6\xc1\xc7\xa5\xb3\xa5\xb9\xa5\xc8\xbd\xc5\xa4\xdf",
     "MORPH_WEIGHT"},                                   // 形態素コスト重み
    {"\xa5\xb3\xa5\xb9\xa5\xc8\xc9\xfd", "COST_WIDTH"}, // コスト幅
    {"\xcc\xa4\xc4\xea\xb5\xc1\xcf\xa2\xc0\xdc\xa5\xb3\xa5\xb9\xa5\xc8",
     "DEF_CONN_COST"},                                               // 未定義連接コスト
    {"\xcf\xa2\xb7\xeb\xc9\xca\xbb\xec", "COMPOSIT_POS"},            // 連結品詞
    {"\xca\xa3\xb9\xe7\xb8\xec\xbd\xd0\xce\xcf", "OUTPUT_COMPOUND"}, // 複合語出力
    {"DADIC", "DADIC"},                                              //
    {"\xbd\xd0\xce\xcf\xa5\xd5\xa5\xa9\xa1\xbc\xa5\xde\xa5\xc3\xa5\xc8",
     "OUTPUT_FORMAT"},                                         // 出力フォーマット
    {"\xb8\xc0\xb8\xec", "LANG"},                              // 言語
    {"\xb6\xe8\xc0\xda\xa4\xea\xca\xb8\xbb\xfa", "DELIMITER"}, // 区切り文字
    {"BOS\xca\xb8\xbb\xfa\xce\xf3", "BOS_STRING"},             // BOS文字列
    {"EOS\xca\xb8\xbb\xfa\xce\xf3", "EOS_STRING"},             // EOS文字列
    {nullptr, nullptr},
};
// The extra one is the null row that ends the loop in jlit_init.
static_assert(sizeof(cha_literal) / sizeof(cha_literal[0]) == chaLiterals::kFilled + 1);

} // namespace

// Calling it again with another kind replaces the converted keywords. Slots past the table keep
// their null English keyword, which cha_litmatch takes as unused.
void chaLiterals::jlit_init(int kind) {
    for (int i = 0; cha_literal[i].japanese != nullptr; ++i) {
        slots[i].japanese = cha_literal[i].japanese;
        slots[i].english = cha_literal[i].english;
        slots[i].converted.clear();
        if (kind == 1 || kind == 3)
            eucjp_convert(cha_literal[i].japanese, false, slots[i].converted);
        else
            slots[i].converted = cha_literal[i].japanese;
    }
}

// The comparison is exact, byte for byte, so text has to be in the encoding that jlit_init was
// asked for.
bool chaLiterals::cha_litmatch(const char* text, int i, int j) const {
    if (text == nullptr)
        return false;
    for (int k : {i, j}) {
        // An index out of range or an unused slot is passed over, so the other index still gets
        // its chance.
        if (k < 0 || k >= kSlots || slots[k].english == nullptr)
            continue;
        if (std::strcmp(text, slots[k].english) == 0 || slots[k].converted == text)
            return true;
    }
    return false;
}

int chaLiterals::convert_unicode_to_sjis_char(int codePoint) const {
    return convert_unicode_to_sjis_code(codePoint);
}

void chaLiterals::convert_sjis_to_unicode(const std::string& sjis, std::wstring& out) const {
    const auto* s = reinterpret_cast<const unsigned char*>(sjis.c_str());
    const size_t n = sjis.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned c = s[i];
        if ((c >= 0x80 && c <= 0x9F) || c >= 0xE0) {
            // A lead byte last in the text pairs with the terminating NUL.
            const unsigned trail = s[i + 1];
            // The bytes 0x83 0x40 give 0x83 * 256 + 0x40 = 0x8340 as one code.
            out += static_cast<wchar_t>(
                convert_sjis_to_unicode_char(static_cast<int>(c * 256 + trail)));
            // The trail byte is used up only when it belongs to the text.
            if (i + 1 < n)
                ++i;
        } else {
            // Bytes 0xA0 to 0xDF come here too: they are single-byte characters, half-width
            // katakana among them.
            out += static_cast<wchar_t>(convert_sjis_to_unicode_char(static_cast<int>(c)));
        }
    }
}

void chaLiterals::convert_unicode_to_sjis(const std::wstring& text, std::string& out) const {
    for (wchar_t w : text) {
        const int code = convert_unicode_to_sjis_char(static_cast<int>(w));
        // The code 0x8340 is above 255 and goes out as 0x83, then 0x40; a code up to 255 is one
        // byte.
        if (code > 255) {
            out += static_cast<char>((code >> 8) & 0xFF);
            out += static_cast<char>(code & 0xFF);
        } else {
            out += static_cast<char>(code);
        }
    }
}

} // namespace zelvar
