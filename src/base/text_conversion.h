// Text conversion between encodings.
#pragma once

#include <string>

namespace zelvar {

// Kind 12 reads text as Windows Latin-1 (code page 1252) and returns it in UTF-8, or
// "QVRSConv_ERROR6" when it does not convert; any other kind returns text unchanged.
std::string QVRSConv(const std::string& text, unsigned kind);
// The wide text in UTF-8, whatever the kind; "QVRSConv_ERROR8" when it does not convert.
std::string QVRSConv(const std::wstring& text, unsigned kind);

// The path read in the system's text encoding, in UTF-8; the path unchanged when that fails.
std::string localToFileSystem(const std::string& path);

} // namespace zelvar
