/*
 * Makes uniquely named directories and removes them with all they hold. Making one throws on
 * failure; the destructor ignores errors instead, as an exception must not leave it.
 */
#include "testkit/scratch_dir.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <stdlib.h>

namespace fs = std::filesystem;

fs::path MakeUniqueDirectory(const fs::path& directory, const std::string& prefix) {
    std::string pattern = (directory / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so pattern then holds the real name.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a directory " + pattern + ": " + std::strerror(errno));
    return pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // A test may leave a directory inside that its owner cannot write or
    // enter; it goes too.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    // The iterator enters a directory only on the next increment, after its permissions are
    // widened here. Links are skipped because the change would reach their targets.
    for (auto entry = fs::recursive_directory_iterator(path_, ignored); entry != fs::recursive_directory_iterator();
         entry.increment(ignored))
        if (entry->is_directory(ignored) && !entry->is_symlink(ignored))
            fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}
