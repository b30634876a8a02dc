// The reporter's opening notice and its OK/Cancel alert.
#pragma once

#include <string>

namespace zelvar::reporter {

inline constexpr const char* kSupportAddress = "https://support.zelvar.example/vimo";

// The eight pieces of the notice, joined.
std::string noticeText();

// The whole program: the notice, then on "Ok" a full run. Without a terminal or scripted
// answers, or when the notice gets no answer, it says so on standard error and does nothing.
// Always 0.
int run();

} // namespace zelvar::reporter
