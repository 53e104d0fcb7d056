// A program of the build copied where a test wants it.
#pragma once

#include <string>

namespace e2e {

// A copy of the program's binary (build/bin/<name>) beside the three images,
// in a directory of the test's: the program loads its images from its own
// directory. False when it cannot be copied; its path into `copied`.
bool CopyProgram(const std::string& name, const std::string& intoDirectory, std::string& copied);

} // namespace e2e
