#include "platform/engine/commands/unread_lyrics.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace zelvar::engine {

namespace {

// Blanks between words: ASCII white space and the ideographic space Japanese lyrics use.
size_t blankAt(std::string_view s, size_t i) {
    const char c = s[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f')
        return 1;
    return s.compare(i, 3, "\xE3\x80\x80") == 0 ? 3 : 0;
}

// Punctuation alone ("...", "-") asks for no sound: it is a rest, not a word left unread.
bool isWord(std::string_view token) {
    return std::any_of(token.begin(), token.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x80 || std::isalnum(u);
    });
}

std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    auto take = [&](size_t from, size_t to) {
        if (to > from && isWord(s.substr(from, to - from)))
            out.push_back(s.substr(from, to - from));
    };
    size_t start = 0;
    for (size_t i = 0; i < s.size();) {
        const size_t blank = blankAt(s, i);
        if (blank == 0) {
            ++i;
            continue;
        }
        take(start, i);
        i += blank;
        start = i;
    }
    take(start, s.size());
    return out;
}

// A word as a message shows it: a long one is cut before a character, never inside one.
std::string quoted(std::string_view word) {
    if (word.size() <= kMaxNamedWordBytes)
        return '"' + std::string(word) + '"';
    size_t end = kMaxNamedWordBytes;
    while (end > 0 && (static_cast<unsigned char>(word[end]) & 0xC0) == 0x80)
        --end;
    return '"' + std::string(word.substr(0, end)) + "...\"";
}

} // namespace

std::string unreadLyricsReport(std::string_view lyrics,
                               const Vimo::effect_plugin::LyrebindPData& table) {
    if (table.recordCount() > 0)
        return "";
    const std::vector<std::string_view> all = words(lyrics);
    if (all.empty())
        return "";
    std::string named;
    for (size_t i = 0; i < all.size() && i < kMaxNamedWords; ++i)
        named += (i == 0 ? "" : ", ") + quoted(all[i]);
    if (all.size() > kMaxNamedWords) {
        const size_t more = all.size() - kMaxNamedWords;
        named += " and " + std::to_string(more) + (more == 1 ? " more word" : " more words");
    }
    return "not one syllable of the lyrics could be read, so nothing would sing: " + named;
}

} // namespace zelvar::engine
