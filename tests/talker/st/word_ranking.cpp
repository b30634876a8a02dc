/*
 * Ranks a language model's words by unigram probability and loads pronunciations to compare with
 * them. The model is read whole into memory, its header and sizes are checked, and the words are
 * then found from the end of the file, which avoids parsing the higher orders. Words and
 * probabilities are joined by index alone, so both must have the same count. The dictionary reader
 * is independent of this and folds variants and stress away.
 */
#include "word_ranking.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>
#include <sstream>

namespace zv_test {

// The binary trie form: "Trie Language Model", the order (one byte), one u32 count per order,
// the u32 quantisation kind (1: 16-bit tables, three of 65,536 floats for order 3), the
// unigram records (f32 log probability, f32 back-off, u32 next; count + 1 of them), the higher
// orders, and at the very end the vocabulary as NUL-separated words in unigram order.
std::vector<std::string> rank_words_by_probability(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The missing-file return above does not come through here, so a caller can tell an absent
    // model (no reason given) from a refused one.
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return std::vector<std::string>{};
    };
    static const char kHeader[] = "Trie Language Model";
    const std::size_t hl = sizeof(kHeader) - 1;
    if (data.size() < hl + 1 + 12 + 4 || data.compare(0, hl, kHeader) != 0)
        return fail("not a trie model");
    const int order = static_cast<unsigned char>(data[hl]);
    if (order != 3)
        return fail("order is not 3");
    // Copies the bytes because the offset need not be aligned for a 32-bit read; the value is
    // taken in the host's byte order.
    auto u32 = [&](std::size_t at) {
        std::uint32_t v;
        std::memcpy(&v, data.data() + at, 4);
        return v;
    };
    const std::uint32_t unigrams = u32(hl + 1);
    const std::size_t quant_at = hl + 1 + 4 * static_cast<std::size_t>(order);
    if (u32(quant_at) != 1)
        return fail("unknown quantisation");
    // For order 3 the kind sits at byte 32, so the records start at 32 + 4 + 786,432 = 786,468.
    const std::size_t uni_at = quant_at + 4 + 3 * 65536 * 4;
    const std::size_t uni_bytes = (static_cast<std::size_t>(unigrams) + 1) * 12;
    if (unigrams == 0 || uni_at + uni_bytes > data.size())
        return fail("truncated unigrams");

    // Walk back from the end over `unigrams` words.
    std::size_t end = data.size();
    // A closing NUL ends the last word and must not count as the separator in front of one.
    if (end > 0 && data[end - 1] == 0)
        --end;
    std::size_t pos = end;
    // Each step moves to the NUL in front of one more word. With two words in "\0a\0b\0", end is 4
    // and pos goes to 2, then 0, so reading starts at 1. A NUL inside the unigram records means
    // the vocabulary is too short.
    for (std::uint32_t i = 0; i < unigrams; ++i) {
        const std::size_t nul = data.rfind('\0', pos == 0 ? 0 : pos - 1);
        if (nul == std::string::npos || nul < uni_at + uni_bytes)
            return fail("vocabulary not found");
        pos = nul;
    }
    std::vector<std::string> words;
    words.reserve(unigrams);
    for (std::size_t p = pos + 1; p < end && words.size() < unigrams;) {
        const std::size_t nul = data.find('\0', p);
        const std::size_t stop = nul == std::string::npos ? end : nul;
        words.emplace_back(data, p, stop - p);
        p = stop + 1;
    }
    if (words.size() != unigrams)
        return fail("vocabulary size mismatch");

    std::vector<float> prob(unigrams);
    for (std::uint32_t i = 0; i < unigrams; ++i)
        std::memcpy(&prob[i], data.data() + uni_at + 12 * i, 4);
    std::vector<std::uint32_t> order_idx(unigrams);
    std::iota(order_idx.begin(), order_idx.end(), 0u);
    // Indices are sorted instead of the words, since prob is looked up by vocabulary index; equal
    // probabilities keep vocabulary order.
    std::stable_sort(order_idx.begin(), order_idx.end(),
                     [&](auto a, auto b) { return prob[a] > prob[b]; });
    std::vector<std::string> ranked;
    ranked.reserve(unigrams);
    for (auto i : order_idx)
        ranked.push_back(words[i]);
    return ranked;
}

std::map<std::string, std::vector<std::string>> read_cmu_dictionary(const std::string& path) {
    std::map<std::string, std::vector<std::string>> dict;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ss(line);
        std::string word, ph, pron;
        if (!(ss >> word))
            continue;
        // A variant such as "word(2)" is filed under "word", next to the first pronunciation.
        if (const auto paren = word.find('('); paren != std::string::npos)
            word.resize(paren);
        while (ss >> ph) {
            if (ph == "#")
                break; // a comment follows
            // Stress digits go, so "AH0" becomes "AH"; variants that differ only in stress end up
            // as equal strings.
            ph.erase(
                std::remove_if(ph.begin(), ph.end(), [](char c) { return c >= '0' && c <= '9'; }),
                ph.end());
            pron += (pron.empty() ? "" : " ") + ph;
        }
        dict[word].push_back(pron);
    }
    return dict;
}

} // namespace zv_test
