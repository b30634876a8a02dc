// Runs a word through acme::cmuLts the way the English reader does, for the tests.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "lts/cmu_lts.h"

namespace ltstest {

// Calls f(window) once per character of the word, with the window positioned on it.
template <typename F> void forEachWindow(std::string_view word, F&& f) {
    std::string framed = "#";
    framed.append(word);
    framed.append("#00");
    acme::cmuLts w;
    for (size_t i = 0; i < framed.size(); ++i) {
        w.shiftIn(static_cast<signed char>(framed[i]));
        if (i >= 4)
            f(static_cast<const acme::cmuLts&>(w));
    }
}

inline std::vector<int> classesOf(std::string_view word) {
    std::vector<int> out;
    forEachWindow(word, [&](const acme::cmuLts& w) { out.push_back(w.getLtsPhonemes()); });
    return out;
}

// A window from seven characters, pl3 first.
inline acme::cmuLts windowOf(std::string_view seven) {
    acme::cmuLts w;
    for (char c : seven)
        w.shiftIn(c);
    return w;
}

inline std::string slotsOf(const acme::cmuLts& w) {
    return {static_cast<char>(w.pl3), static_cast<char>(w.pl2), static_cast<char>(w.pl1),
            static_cast<char>(w.ltr), static_cast<char>(w.nl1), static_cast<char>(w.nl2),
            static_cast<char>(w.nl3)};
}

} // namespace ltstest
