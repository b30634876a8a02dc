// A bundle's executable: Contents/MacOS/<CFBundleExecutable of Info.plist>, opened with
// dlopen (RTLD_NOW | RTLD_LOCAL) once per process and never closed, as the platform keeps a
// loaded bundle's code for the life of the process.
#pragma once

#include "platform/cf/cf_bundle.h"
#include "platform/cf/cf_string.h"

// True when the executable is (now) loaded.
bool CFBundleLoadExecutable(CFBundleRef bundle);
// The function's address in the executable, loading it first; null when either fails.
void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef name);
