// Writing the snapshot's picture to the path the user named, keeping what it
// replaces.
//
//   - A symbolic link is written through: the picture goes to the link's
//     final target (made if missing), the link stays a link.
//   - A new file, or a regular file with one link in a directory we may
//     write, is written to a temporary file beside it, synced and renamed
//     over it only when whole, so a failed write never leaves a truncated
//     picture; the replaced file's mode (and, where allowed, owner) is kept.
//     The temporary name stays within NAME_MAX for any legal name, and a
//     SIGINT, SIGTERM or SIGHUP while it exists removes it before the
//     signal ends the process.
//   - A regular file with other hard links, or in a directory we cannot
//     write, is written in place, every write checked, so that its links
//     and its place stay.
//   - A character device (/dev/stdout, /dev/null) is written as it is.
//   - Anything else (a FIFO, a socket, a directory) is refused: a FIFO with
//     no reader would block for ever.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Nothing when written; otherwise the one line's text ("cannot write PATH: why").
std::optional<std::string> WriteSnapshotFile(const std::string& path, const uint8_t* bytes, size_t size);

// The same for standard output (--out -): every byte written, or the line.
std::optional<std::string> WriteSnapshotStandardOutput(const uint8_t* bytes, size_t size);
