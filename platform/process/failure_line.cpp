// The one line a program prints when it fails.
#include "platform/process/failure_line.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// Turns a failure message into one escaped line and writes it straight to descriptor 2, with a
// separate step that fills closed standard descriptors. ReportFailureLine escapes only the text;
// the program name goes out as given.
std::string EscapeControlCharacters(std::string_view text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the
        // below-0x20 test.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                out += "\\x";
                // High digit first: 0x1B gives 1, then B.
                out += Hex[byte >> 4];
                out += Hex[byte & 0xF];
            } else {
                out += c;
            }
        }
    }
    return out;
}

void ReportFailureLine(std::string_view program, std::string_view text) {
    std::string line(program);
    line += ": ";
    line += EscapeControlCharacters(text);
    line += '\n';
    size_t done = 0;
    // A short write resumes at done; an interrupted one is retried from the same place.
    while (done < line.size()) {
        const ssize_t wrote = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return; // nowhere to say it
        done += static_cast<size_t>(wrote);
    }
}

void OpenClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number: this one, the ones below being open by now.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // Differs if an earlier open failed: with 0 still closed, the open for 1 returns 0, which
        // is moved to 1.
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}
