// What the two halves of the native platform seam share: the file half
// (platform_files_native.cpp) and the system half, which is either the product's
// (platform_native.cpp) or the tests' fake (platform_testing_native.cpp).
#pragma once

#include <string>

// A wide path with backslashes as a UTF-8 path with '/'; empty when it cannot be converted.
std::string platformNativePath(const wchar_t* path);

// Called once by every function of the seam (twice by those that make two system calls).
// The fake counts the calls per thread for the tests' probe; the product's seam does nothing.
void platformNativeCountCall();
