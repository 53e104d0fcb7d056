// Where the running executable lies.
#pragma once

#include <string>

// The directory of the running executable, without a trailing separator.
// Throws PlatformError when the path cannot be read.
std::string RunningExecutableDirectory();
