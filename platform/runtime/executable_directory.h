// Where the running executable lies, and where the program's images are.
#pragma once

#include <string>
#include <string_view>

// The directory of the running executable, without a trailing separator.
// Throws PlatformError when the path cannot be read.
std::string RunningExecutableDirectory();

// The images the program is given: particle.bmp, ground.tga and sky.tga.
inline constexpr std::string_view ProgramImageFiles[] = {"particle.bmp", "ground.tga", "sky.tga"};

// Where the program's images are, without a trailing separator: the directory
// given when it holds every one of ProgramImageFiles (a build tree keeps them
// beside the executables); otherwise the installed data directory, reached
// from it by dataFromExecutable (such as "../../share/lumivane") when that is
// a directory; otherwise the directory given, so that a missing image is
// reported where it was looked for first.
std::string ChooseImageDirectory(const std::string& executableDirectory, std::string_view dataFromExecutable);

// ChooseImageDirectory for the running executable and the installed layout
// this build was configured with.
std::string ProgramImageDirectory();
