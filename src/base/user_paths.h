// The user's folders, the running process's name, the user's name and languages.
#pragma once

#include <string>
#include <vector>

namespace zelvar {

// Path of the user's Desktop folder; "" when it cannot be had.
std::string getUserDesktop();
// Path of the user's Application Support folder; "" when it cannot be had.
std::string getUserPath();
// Application Support/vendor/product, creating the two folders when missing (their creation
// errors are not reported). "" when Application Support cannot be had or a name is not ASCII.
std::string setUserPathVendorProduct(const std::string& vendor, const std::string& product);

// Name of the current process; "dummy" (with a message on standard error) when it has none.
std::string PGetCurrentApplicationPath(void* unused);
// Short name of the current user; "" when unknown.
std::string getUserName();
// Appends the user's preferred languages without their regions ("en-US" gives "en"). When
// there are none, appends "en" and returns false.
bool getUserLanguageList(std::vector<std::string>& languages);

} // namespace zelvar
