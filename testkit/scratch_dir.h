// Where a test writes its files. Every file goes into a directory of the
// test's own, made with mkdtemp under TMPDIR (else /tmp), so that two suites
// at once, two clones or two users never meet a file or a link of the same
// name; the directory goes, with all it holds, when the object ends, whether
// the test passed or failed. A file that a failed check keeps for a look goes
// elsewhere, under the build tree (testkit/kept_dir.h).
#pragma once

#include <filesystem>
#include <string>

// mkdtemp of `directory`/`prefix`-XXXXXX (mode 0700). Throws
// std::runtime_error, saying why, when it cannot be made.
std::filesystem::path MakeUniqueDirectory(const std::filesystem::path& directory, const std::string& prefix);

class ScratchDir {
public:
    explicit ScratchDir(const std::string& prefix = "lumivane")
        : path_(MakeUniqueDirectory(std::filesystem::temp_directory_path(), prefix)) {}
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path File(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};
