// The product registrar's run: options to registration keys in the configuration store.
#pragma once

#include <ostream>
#include <string>

namespace zelvar::ledgerhand {

// Exit codes.
constexpr int kDone = 0;
constexpr int kBadArgument = 1;
constexpr int kStoreFailed = 2; // a key could not be written or removed
constexpr int kMissingOption = -1;

// "com." + vendor + "." + product into out.
void makeProduct(const std::string& vendor, const std::string& product, std::string& out);

// The bank of a bank file path: the file name (trailing slashes passed over) without its last
// two extensions; "" when none is left.
std::string bankName(const std::string& path);

void usage(std::ostream& out);

// The whole program; the return value is the exit code.
int run(int argc, char** argv, std::ostream& out, std::ostream& err);

} // namespace zelvar::ledgerhand
