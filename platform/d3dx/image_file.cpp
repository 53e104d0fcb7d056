// Reading image files: the file is read whole with POSIX calls (so that each
// failure has its own reason and a FIFO cannot block us), checked by our own
// header reading, then decoded by stb_image through callbacks that serve the
// bytes from memory and record any read that stb attempts past the end.
#include "platform/d3dx/image_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include "platform/d3dx/image_checks.h"

namespace {

// Enough for a BMP's file and information headers (at most 14 + 124 bytes) and
// a TGA's 18-byte header, which say how much of the file the picture needs;
// the rest is read only that far.
constexpr uint64_t HeaderReadBytes = 256;

[[noreturn]] void refuse(const std::string& path, HRESULT number, const std::string& reason) {
    throw PlatformError(number, "cannot load " + path + ": " + reason);
}

// ---- the file --------------------------------------------------------------------

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string openFailure(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return "file not found";
    case EACCES:
    case EPERM:
        return "permission denied";
    case EISDIR:
        return "is a directory";
    default:
        return std::strerror(error);
    }
}

// Reads what of the file the picture can use: its header first, then no more
// than the header says the pixels need (a huge or sparse file with a small
// picture's header costs a small picture's read).
std::vector<uint8_t> readImageBytes(const std::string& path) {
    if (path.find('\0') != std::string::npos) refuse(path, D3DXERR_FILENOTFOUND, "file not found");
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) refuse(path, D3DXERR_FILENOTFOUND, openFailure(errno));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) refuse(path, D3DXERR_FILENOTFOUND, std::strerror(errno));
    if (S_ISDIR(status.st_mode)) refuse(path, D3DXERR_FILENOTFOUND, "is a directory");
    if (!S_ISREG(status.st_mode)) refuse(path, D3DXERR_FILENOTFOUND, "not a regular file");
    if (status.st_size == 0) refuse(path, D3DXERR_INVALIDDATA, "empty file");
    const auto fileSize = static_cast<uint64_t>(status.st_size);

    std::vector<uint8_t> bytes;
    size_t done = 0;
    const auto readUpTo = [&](uint64_t wanted) {
        bytes.resize(static_cast<size_t>(wanted));
        while (done < bytes.size()) {
            const ssize_t got = ::read(file.get(), bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) refuse(path, D3DXERR_FILENOTFOUND, std::string("read error: ") + std::strerror(errno));
            if (got == 0) break; // the file shrank while we read it: what is there is checked as usual
            done += static_cast<size_t>(got);
        }
        bytes.resize(done);
    };
    readUpTo(std::min(fileSize, HeaderReadBytes));
    if (bytes.empty()) refuse(path, D3DXERR_INVALIDDATA, "empty file");
    if (done == HeaderReadBytes) {
        const uint64_t needed = std::min(fileSize, imageBytesNeeded(bytes.data(), bytes.size()));
        if (needed > MaxImageFileBytes)
            refuse(path, D3DXERR_INVALIDDATA, "file of " + std::to_string(needed) + " bytes is too large");
        if (needed > done) readUpTo(needed);
    }
    return bytes;
}

// ---- stb's view of the bytes -------------------------------------------------------

// stb reads ahead in blocks and asks again only when it needs another byte, so
// a read asked for at the very end means the image wanted data the file lacks.
// (A short read in the middle of stb's block reads is normal.)
struct MemoryReader {
    const uint8_t* bytes;
    size_t size;
    size_t position = 0;
    bool readPastEnd = false;
};

int readCallback(void* user, char* data, int size) {
    auto& reader = *static_cast<MemoryReader*>(user);
    if (size <= 0) return 0;
    const size_t left = reader.size - reader.position;
    if (left == 0) {
        reader.readPastEnd = true;
        return 0;
    }
    const size_t count = std::min(left, static_cast<size_t>(size));
    std::memcpy(data, reader.bytes + reader.position, count);
    reader.position += count;
    return static_cast<int>(count);
}

void skipCallback(void* user, int n) {
    auto& reader = *static_cast<MemoryReader*>(user);
    if (n < 0) {
        const size_t back = static_cast<size_t>(-static_cast<int64_t>(n));
        reader.position = back > reader.position ? 0 : reader.position - back;
    } else {
        // A skip past the end is only a problem if stb then reads, which the
        // read callback records.
        reader.position += std::min(static_cast<size_t>(n), reader.size - reader.position);
    }
}

int eofCallback(void* user) {
    const auto& reader = *static_cast<MemoryReader*>(user);
    return reader.position >= reader.size ? 1 : 0;
}

constexpr stbi_io_callbacks MemoryCallbacks{readCallback, skipCallback, eofCallback};

struct StbFree {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

std::string stbReason() {
    const char* reason = stbi_failure_reason();
    return reason ? reason : "unknown";
}

SourceImage decode(const std::string& name, const uint8_t* bytes, size_t size) {
    // Our own reading first, so that a refusal names what is wrong.
    ImageHeader header;
    try {
        header = readImageHeader(bytes, size);
        checkImageLayout(header, bytes, size); // the size first, then the rest
    } catch (const PlatformError& error) {
        refuse(name, error.Number(), error.Description());
    }

    // stb's reading of the header must agree before it decodes anything.
    MemoryReader infoReader{bytes, size};
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_callbacks(&MemoryCallbacks, &infoReader, &width, &height, &channels))
        refuse(name, D3DXERR_INVALIDDATA, "unknown or unsupported image format (" + stbReason() + ")");
    if (width != header.width || height == INT32_MIN || std::abs(height) != header.height)
        refuse(name, D3DXERR_INVALIDDATA, "corrupt image header");

    MemoryReader reader{bytes, size};
    std::unique_ptr<stbi_uc, StbFree> rgba(
        stbi_load_from_callbacks(&MemoryCallbacks, &reader, &width, &height, &channels, STBI_rgb_alpha));
    if (reader.readPastEnd) refuse(name, D3DXERR_INVALIDDATA, "truncated image data");
    if (!rgba) {
        const std::string reason = stbReason();
        if (reason == "outofmem") refuse(name, E_OUTOFMEMORY, "out of memory");
        refuse(name, D3DXERR_INVALIDDATA, "corrupt image data (" + reason + ")");
    }
    if (width != header.width || height != header.height)
        refuse(name, D3DXERR_INVALIDDATA, "corrupt image header");

    // stb's block becomes the image's words, converted where they lie: the
    // picture is held once, never copied.
    SourceImage image;
    image.width = static_cast<UINT>(width);
    image.height = static_cast<UINT>(height);
    image.hasAlpha = channels == 2 || channels == 4;
    const size_t count = static_cast<size_t>(image.width) * image.height;
    stbi_uc* block = rgba.release();
    auto* words = reinterpret_cast<uint32_t*>(block); // stb's block comes from malloc: aligned for any word
    for (size_t i = 0; i < count; ++i) {
        const stbi_uc* from = block + i * 4;
        const uint32_t word = uint32_t{from[3]} << 24 | uint32_t{from[0]} << 16 | uint32_t{from[1]} << 8 | from[2];
        std::memcpy(words + i, &word, sizeof word);
    }
    image.pixels = PixelWords(words, count);
    if (header.rightToLeft)
        for (UINT row = 0; row < image.height; ++row) {
            auto first = image.pixels.begin() + static_cast<ptrdiff_t>(row) * image.width;
            std::reverse(first, first + image.width);
        }
    return image;
}

} // namespace

SourceImage decodeImage(const std::string& name, const uint8_t* bytes, size_t size) {
    try {
        if (size == 0) refuse(name, D3DXERR_INVALIDDATA, "empty file");
        return decode(name, bytes, size);
    } catch (const std::bad_alloc&) {
        refuse(name, E_OUTOFMEMORY, "out of memory");
    }
}

SourceImage readImageFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    try {
        bytes = readImageBytes(path);
    } catch (const std::bad_alloc&) {
        refuse(path, E_OUTOFMEMORY, "out of memory");
    }
    return decodeImage(path, bytes.data(), bytes.size());
}
