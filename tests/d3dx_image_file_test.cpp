// Reading image files: every layout the loader reads gives the pixels that
// were written, and every bad file is refused with its reason.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/d3dx/image_file.h"
#include "testkit/image_files.h"
#include "testkit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Channels of 0x00 and 0xFF only, so that every layout, 16-bit ones included,
// stores them exactly. 5 pixels a row: BMP rows of 1, 4, 8, 16 and 24 bits
// all need padding.
constexpr uint32_t K = 0xFF000000, R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, Y = 0xFFFFFF00,
                   C = 0xFF00FFFF, M = 0xFFFF00FF, W = 0xFFFFFFFF;
// Eight distinct colours, so 4 bits an index are enough and 1 bit is not. The last row has runs of
// three and two equal pixels while the first two rows have no equal neighbours, which gives
// run-length files both repeats and literal stretches to hold.
const TestPicture Colours{5, 3, {R, G, B, W, K, Y, C, M, K, W, W, W, W, R, R}};
// Only black and white, for the 1-bit layout. Five pixels leave three bits of each row's byte
// unused, and the first two rows read differently backwards, so a wrong bit order shows.
const TestPicture TwoColours{5, 3, {K, W, K, W, W, W, W, K, K, K, W, K, W, K, W}};
// Red, green and blue are equal in each pixel, so a single byte can hold it. Three 0x40, two 0x80
// and three 0x10 in a row serve the run-length variant.
const TestPicture Greys{5, 2, {0xFF000000, 0xFF404040, 0xFF404040, 0xFF404040, 0xFFFFFFFF,
                               0xFF808080, 0xFF808080, 0xFF101010, 0xFF101010, 0xFF101010}};
// Straight alpha, each value distinct, one fully transparent.
const TestPicture Translucent{3, 2, {0x00FF0000, 0x4000FF00, 0x800000FF, 0xC0FFFFFF, 0xFF123456, 0x7F654321}};

// One encoded file and what decoding it must give. expected points at one of the constant pictures
// above, which outlive the table. hasAlpha is what the decoder must report for the layout.
struct LayoutCase {
    const char* name;
    std::string bytes;
    const TestPicture* expected;
    bool hasAlpha;
};

// One picture stored bottom-up, top-down or right-to-left has to decode to the same pixel list, so
// the decoder must undo the stored order. The entries otherwise vary one thing at a time, such as
// header size, depth, bit fields, palette or packing, so a failing name points to the branch at
// fault.
TEST(ImageFile, EveryLayoutGivesThePixelsWritten) {
    const std::vector<LayoutCase> cases = {
        {"BMP 24-bit bottom-up", MakeBmp(Colours, {.bitsPerPixel = 24}), &Colours, false},
        {"BMP 24-bit top-down", MakeBmp(Colours, {.bitsPerPixel = 24, .topDown = true}), &Colours, false},
        {"BMP 24-bit OS/2 header", MakeBmp(Colours, {.bitsPerPixel = 24, .infoSize = 12}), &Colours, false},
        {"BMP 24-bit V4 header", MakeBmp(Colours, {.bitsPerPixel = 24, .infoSize = 108}), &Colours, false},
        {"BMP 32-bit bottom-up", MakeBmp(Translucent, {.bitsPerPixel = 32}), &Translucent, true},
        {"BMP 32-bit top-down", MakeBmp(Translucent, {.bitsPerPixel = 32, .topDown = true}), &Translucent, true},
        {"BMP 32-bit V5 bit fields", MakeBmp(Translucent, {.bitsPerPixel = 32, .infoSize = 124, .bitFields = true}),
         &Translucent, true},
        {"BMP 16-bit 5-5-5", MakeBmp(Colours, {.bitsPerPixel = 16}), &Colours, false},
        {"BMP 16-bit 5-6-5 bit fields", MakeBmp(Colours, {.bitsPerPixel = 16, .bitFields = true}), &Colours, false},
        {"BMP 8-bit paletted", MakeBmp(Colours, {.bitsPerPixel = 8}), &Colours, false},
        {"BMP 4-bit paletted top-down", MakeBmp(Colours, {.bitsPerPixel = 4, .topDown = true}), &Colours, false},
        {"BMP 1-bit paletted", MakeBmp(TwoColours, {.bitsPerPixel = 1}), &TwoColours, false},
        {"TGA 24-bit bottom-up", MakeTga(Colours, {.bitsPerPixel = 24}), &Colours, false},
        {"TGA 24-bit top-down", MakeTga(Colours, {.bitsPerPixel = 24, .topDown = true}), &Colours, false},
        {"TGA 24-bit right-to-left", MakeTga(Colours, {.bitsPerPixel = 24, .rightToLeft = true}), &Colours, false},
        {"TGA 24-bit with an id", MakeTga(Colours, {.bitsPerPixel = 24, .id = "lumivane"}), &Colours, false},
        {"TGA 32-bit", MakeTga(Translucent, {.bitsPerPixel = 32}), &Translucent, true},
        {"TGA 16-bit", MakeTga(Colours, {.bitsPerPixel = 16}), &Colours, false},
        {"TGA RLE 24-bit", MakeTga(Colours, {.bitsPerPixel = 24, .runLength = true}), &Colours, false},
        {"TGA RLE 32-bit top-down", MakeTga(Translucent, {.bitsPerPixel = 32, .topDown = true, .runLength = true}),
         &Translucent, true},
        {"TGA colour-mapped 8-bit indices", MakeTga(Colours, {.bitsPerPixel = 8, .colourMapped = true}), &Colours,
         false},
        {"TGA colour-mapped 16-bit indices, 32-bit entries",
         MakeTga(Translucent, {.bitsPerPixel = 16, .colourMapped = true, .mapEntryBits = 32}), &Translucent, true},
        {"TGA colour-mapped RLE", MakeTga(Colours, {.bitsPerPixel = 8, .runLength = true, .colourMapped = true}),
         &Colours, false},
        {"TGA grey", MakeTga(Greys, {.bitsPerPixel = 8, .grey = true}), &Greys, false},
        {"TGA grey RLE", MakeTga(Greys, {.bitsPerPixel = 8, .runLength = true, .grey = true}), &Greys, false},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
        const SourceImage image = decodeImage(c.name, bytes, c.bytes.size());
        // Width and height are checked apart from the pixels, since 3 x 5 would hold the same 15
        // values as 5 x 3.
        EXPECT_EQ(image.width, c.expected->width);
        EXPECT_EQ(image.height, c.expected->height);
        EXPECT_EQ(image.hasAlpha, c.hasAlpha);
        // The pixels are copied into a vector so that length and content are compared in one step.
        EXPECT_EQ(std::vector<uint32_t>(image.pixels.begin(), image.pixels.end()), c.expected->pixels);
    }
}

// ---- the bad-file corpus -----------------------------------------------------------

std::string corpus(const std::string& name) { return std::string(LUMIVANE_SOURCE_DIR) + "/tests/data/images/" + name; }

// reason is just the end of the message: the loop puts "cannot load <path>: " before it, so each
// case also checks that the error names its file.
struct BadFileCase {
    const char* what;
    std::string path;
    HRESULT number;
    std::string reason;
};

TEST(ImageFile, BadFilesAreRefusedWithTheirReason) {
    const ScratchDir scratch("lumivane-d3dx");
    const std::string fifo = scratch.File("fifo.bmp").string();
    // The FIFO has no writer, and a plain blocking open for reading would wait for one. A loader
    // that opened it that way would hang here rather than fail.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string tooLargeWith = " pixels is too large (at most 16384 a side and 4 megapixels)";
    // The numbers in the messages matter as much as the words. A BMP height of -2^31 has no
    // positive counterpart in 32 signed bits, so 2147483648 appears only if the size is worked out
    // in a wider or unsigned type. A negative height is otherwise legal and means top-down rows,
    // while a negative width is corrupt. With a palette of 2 entries the valid indices are 0 and
    // 1, and 8-bit indices can reach 256 entries at most, not 300.
    const std::vector<BadFileCase> cases = {
        // The file system.
        {"missing", corpus("no-such-file.bmp"), D3DXERR_FILENOTFOUND, "file not found"},
        {"missing directory", corpus("no-such-directory/x.tga"), D3DXERR_FILENOTFOUND, "file not found"},
        {"a directory", std::string(LUMIVANE_SOURCE_DIR) + "/tests/data/images", D3DXERR_FILENOTFOUND,
         "is a directory"},
        {"a FIFO (must not wait for a writer)", fifo, D3DXERR_FILENOTFOUND, "not a regular file"},
        {"a character device", "/dev/null", D3DXERR_FILENOTFOUND, "not a regular file"},
        {"0 bytes", corpus("empty.bmp"), D3DXERR_INVALIDDATA, "empty file"},
        // Not an image we read.
        {"PNG signature", corpus("png-signature.png"), D3DXERR_INVALIDDATA, "unknown or unsupported image format"},
        {"plain text", corpus("text.tga"), D3DXERR_INVALIDDATA, "unknown or unsupported image format"},
        // Sizes.
        {"BMP 0 x 4", corpus("bmp-zero-width.bmp"), D3DXERR_INVALIDDATA, "image is 0 x 4"},
        {"TGA 0 x 0", corpus("tga-zero-size.tga"), D3DXERR_INVALIDDATA, "image is 0 x 0"},
        {"BMP 40000 x 2", corpus("bmp-huge.bmp"), D3DXERR_INVALIDDATA, "image of 40000 x 2" + tooLargeWith},
        {"BMP 16384 x 16384", corpus("bmp-huge-area.bmp"), D3DXERR_INVALIDDATA,
         "image of 16384 x 16384" + tooLargeWith},
        {"BMP height -2^31", corpus("bmp-height-min.bmp"), D3DXERR_INVALIDDATA,
         "image of 4 x 2147483648" + tooLargeWith},
        {"TGA 65535 x 65535", corpus("tga-huge.tga"), D3DXERR_INVALIDDATA, "image of 65535 x 65535" + tooLargeWith},
        {"BMP width -4", corpus("bmp-negative-width.bmp"), D3DXERR_INVALIDDATA, "corrupt BMP: width -4"},
        // Cut short.
        {"BMP header cut", corpus("bmp-header-cut.bmp"), D3DXERR_INVALIDDATA, "truncated image data"},
        {"BMP palette cut", corpus("bmp-palette-cut.bmp"), D3DXERR_INVALIDDATA, "truncated image data"},
        {"BMP pixels cut", corpus("bmp-pixels-cut.bmp"), D3DXERR_INVALIDDATA, "truncated image data"},
        {"TGA header cut", corpus("tga-header-cut.tga"), D3DXERR_INVALIDDATA, "truncated image data"},
        {"TGA colour map cut", corpus("tga-map-cut.tga"), D3DXERR_INVALIDDATA, "truncated image data"},
        {"TGA pixels cut", corpus("tga-pixels-cut.tga"), D3DXERR_INVALIDDATA, "truncated image data"},
        {"TGA RLE packet cut", corpus("tga-rle-cut.tga"), D3DXERR_INVALIDDATA, "truncated image data"},
        {"TGA RLE packets end early", corpus("tga-rle-short.tga"), D3DXERR_INVALIDDATA, "truncated image data"},
        // BMP headers stb would misread or choke on.
        {"BMP RLE", corpus("bmp-rle8.bmp"), D3DXERR_INVALIDDATA, "unsupported BMP: run-length compression"},
        {"BMP 7 bits", corpus("bmp-bad-bpp.bmp"), D3DXERR_INVALIDDATA, "unsupported BMP: 7 bits per pixel"},
        {"BMP 2 planes", corpus("bmp-planes.bmp"), D3DXERR_INVALIDDATA, "corrupt BMP: 2 colour planes"},
        {"BMP 64-byte header", corpus("bmp-header-size.bmp"), D3DXERR_INVALIDDATA,
         "unsupported BMP: information header of 64 bytes"},
        {"BMP offset inside headers", corpus("bmp-offset-inside-headers.bmp"), D3DXERR_INVALIDDATA,
         "corrupt BMP: pixel data offset 20 inside the headers"},
        {"BMP gap before pixels", corpus("bmp-offset-gap.bmp"), D3DXERR_INVALIDDATA,
         "unsupported BMP: 4 bytes between the headers and the pixel data"},
        {"BMP 300-entry palette", corpus("bmp-palette-too-big.bmp"), D3DXERR_INVALIDDATA,
         "corrupt BMP: palette of 300 entries"},
        {"BMP index past palette", corpus("bmp-index-outside-palette.bmp"), D3DXERR_INVALIDDATA,
         "corrupt BMP: colour index 5 outside the palette of 2 entries"},
        {"BMP OS/2 palette", corpus("bmp-os2-paletted.bmp"), D3DXERR_INVALIDDATA,
         "unsupported BMP: paletted OS/2 1.x bitmap"},
        {"BMP overlapping masks", corpus("bmp-bad-masks.bmp"), D3DXERR_INVALIDDATA,
         "unsupported BMP: bit masks 31, 31, 31, 0"},
        {"BMP empty mask", corpus("bmp-empty-mask.bmp"), D3DXERR_INVALIDDATA, "corrupt BMP: a colour bit mask is empty"},
        // TGA headers stb would misread or choke on.
        {"TGA index past map", corpus("tga-index-outside-map.tga"), D3DXERR_INVALIDDATA,
         "corrupt TGA: colour index 7 outside the colour map of 2 entries"},
        {"TGA map from entry 1", corpus("tga-map-first-entry.tga"), D3DXERR_INVALIDDATA,
         "unsupported TGA: colour map starting at entry 1"},
        {"TGA empty map", corpus("tga-empty-map.tga"), D3DXERR_INVALIDDATA, "corrupt TGA: empty colour map"},
        {"TGA interleaved", corpus("tga-interleaved.tga"), D3DXERR_INVALIDDATA, "unsupported TGA: interleaved rows"},
        {"TGA 8-bit true colour", corpus("tga-bad-depth.tga"), D3DXERR_INVALIDDATA, "unsupported TGA: 8-bit pixels"},
        {"TGA mapped, no map", corpus("tga-mapped-without-map.tga"), D3DXERR_INVALIDDATA,
         "corrupt TGA: colour-mapped image without a colour map"},
        {"TGA true colour with map", corpus("tga-true-colour-with-map.tga"), D3DXERR_INVALIDDATA,
         "unsupported TGA: colour map in a true-colour or grey image"},
        {"TGA 12-bit map entries", corpus("tga-bad-map-entry-bits.tga"), D3DXERR_INVALIDDATA,
         "unsupported TGA: 12-bit colour map entries"},
        {"TGA 24-bit indices", corpus("tga-bad-index-bits.tga"), D3DXERR_INVALIDDATA,
         "unsupported TGA: 24-bit colour indices"},
        {"TGA 24-bit grey", corpus("tga-grey-depth.tga"), D3DXERR_INVALIDDATA, "unsupported TGA: 24-bit grey pixels"},
    };
    // Each file is loaded from its path, so the checks on the file system and those on the content
    // are both exercised. The comparison is exact: rewording a message in the loader means
    // changing this table too.
    for (const BadFileCase& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            readImageFile(c.path);
            ADD_FAILURE() << "loaded";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.Number(), c.number);
            EXPECT_EQ(error.Description(), "cannot load " + c.path + ": " + c.reason);
        }
    }
}

// The superuser reads any file, so the load runs in a child that first drops to
// the unprivileged user and group 65534 (nobody, nogroup) when it is root. It
// sends back the error's number and description.
TEST(ImageFile, UnreadableFileIsRefused) {
    const ScratchDir scratch("lumivane-d3dx");
    const std::string path = scratch.File("locked.bmp").string();
    WriteBytes(path, MakeBmp(Colours));
    // The file is locked only after it has been written, since mode 0 would keep an ordinary user
    // from opening it again.
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    // The directory itself may be entered by anyone: only the file is locked.
    ASSERT_EQ(chmod(fs::path(path).parent_path().c_str(), 0755), 0);

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // Dropping privileges cannot be undone, so it happens in a child process and the test run
    // keeps its own. The child has its own copy of memory, so its result has to come back through
    // the pipe.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeEnds[0]);
        // This text stays if the load succeeds, so the parent's comparison then fails with a
        // readable reason.
        std::string said = "not refused";
        // The order counts: groups can be changed only while still root, so setuid comes last. The
        // || stops at the first call that fails, and a process that is not root skips all three
        // and tries the load as itself.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            said = "cannot drop to uid 65534";
        } else {
            try {
                readImageFile(path);
            } catch (const PlatformError& error) {
                said = std::to_string(error.Number()) + " " + error.Description();
            }
        }
        (void)!write(pipeEnds[1], said.data(), said.size());
        // _exit ends the child without running destructors or exit handlers. Returning instead
        // would let the child's copy of scratch be destroyed and the remaining tests run a second
        // time.
        _exit(0);
    }
    // The parent must close its own writing end, or the read loop below would never see the end of
    // the pipe.
    close(pipeEnds[1]);
    std::string said;
    char buffer[512];
    // A read may return only part of the message, so the pieces are joined until read gives 0,
    // when the child has exited, or -1 on an error. Reading before waitpid also means the child
    // cannot be stuck writing to a full pipe while the parent waits for it.
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Tells a child that crashed apart from one that reported the wrong text.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(said, std::to_string(D3DXERR_FILENOTFOUND) + " cannot load " + path + ": permission denied");
}

// Every file cut short of its pixel data is refused; none is read past what it
// was given. (A BMP may end without its last row's padding.)
TEST(ImageFile, EveryCutOfAGoodFileIsRefused) {
    // optionalTail is the number of last bytes a file can lose and still be whole. An 8-bit BMP
    // row of 5 pixels is padded to 8 bytes, which gives 3; a 32-bit row of 3 pixels takes 12 bytes
    // and needs no padding.
    struct File {
        const char* name;
        std::string bytes;
        size_t optionalTail;
    };
    const std::vector<File> files = {
        {"BMP 8-bit", MakeBmp(Colours, {.bitsPerPixel = 8}), 3},
        {"BMP 32-bit V5", MakeBmp(Translucent, {.bitsPerPixel = 32, .infoSize = 124, .bitFields = true}), 0},
        {"TGA RLE mapped", MakeTga(Colours, {.bitsPerPixel = 8, .runLength = true, .colourMapped = true}), 0},
        {"TGA 24-bit", MakeTga(Colours, {.bitsPerPixel = 24}), 0},
    };
    for (const File& file : files) {
        SCOPED_TRACE(file.name);
        // The longest cut tried is one byte short of the last one needed: size − optionalTail − 1.
        // The tail is added on the left rather than subtracted on the right, because an unsigned
        // subtraction would wrap if the tail were the larger.
        for (size_t length = 0; length + file.optionalTail < file.bytes.size(); ++length) {
            // A copy of exactly that length, so that a memory checker sees any over-read.
            const std::vector<uint8_t> cut(file.bytes.begin(), file.bytes.begin() + static_cast<ptrdiff_t>(length));
            // The first cut has length 0, for which data() may be a null pointer, so the decoder
            // has to check the size before it touches the bytes.
            EXPECT_THROW(decodeImage(file.name, cut.data(), cut.size()), PlatformError) << length << " bytes";
        }
        const auto* whole = reinterpret_cast<const uint8_t*>(file.bytes.data());
        // The other side of the limit: with just the optional bytes gone the file must still load,
        // so one byte decides between refusal and success.
        EXPECT_NO_THROW(decodeImage(file.name, whole, file.bytes.size() - file.optionalTail));
    }
}

} // namespace

namespace {

// Bytes this process has read through read() and its kind so far.
uint64_t bytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    // Each line is a name and a number, which >> splits at the white space. rchar counts the bytes
    // that read calls returned, even those that came from the page cache, so an earlier load of a
    // file does not hide a second one. The result is 0 if the key is not found.
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

// A file of `size` bytes that holds the picture's file at its start and nothing
// (a hole) after it: a few KiB on disk, any size to read.
void writeSparse(const std::string& path, const std::string& bytes, uint64_t size) {
    WriteBytes(path, bytes);
    // Extending a file with truncate makes the new part read as zeros without writing it.
    // ASSERT_EQ leaves only this helper when it fails, not the test that called it, and it needs
    // the helper to return void.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
}

TEST(ImageFile, ReadsNoMoreOfAFileThanItsHeaderSaysThePictureNeeds) {
    const ScratchDir scratch("lumivane-d3dx");
    const TestPicture one{1, 1, {0xFF102030}};
    struct Case {
        const char* name;
        std::string bytes;
        uint64_t fileSize;
    };
    // Three ways to find how much to read. An uncompressed picture's size follows from width,
    // height and depth, whereas run-length data states no total, so its limit has to come from the
    // number of pixels the packets can cover.
    const Case cases[] = {
        {"BMP 1 x 1 at the start of 512 MiB", MakeBmp(one), 512ull << 20},
        {"TGA 1 x 1 at the start of 512 MiB", MakeTga(one), 512ull << 20},
        {"run-length TGA 1 x 1 at the start of 600 MiB", MakeTga(one, {.runLength = true}), 600ull << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name has no extension although BMP and TGA files both go through it, so the loader
        // has to recognise the format by content.
        const std::string path = scratch.File("sparse").string();
        writeSparse(path, c.bytes, c.fileSize);
        // The counter is read right before and right after the load so that little else falls
        // between. The difference still includes some reading of /proc/self/io, which is why the
        // limit of 1024 leaves room above the few bytes the picture takes.
        const uint64_t before = bytesReadSoFar();
        const SourceImage image = readImageFile(path);
        const uint64_t read = bytesReadSoFar() - before;
        EXPECT_EQ(image.width, 1u);
        EXPECT_EQ(image.height, 1u);
        // This one is an ASSERT because the next line indexes the first pixel and must not run on
        // an empty list.
        ASSERT_EQ(image.pixels.size(), 1u);
        EXPECT_EQ(image.pixels[0], 0xFF102030u);
        EXPECT_LE(read, 1024u) << "bytes read (the header, the pixel and /proc/self/io itself)";
    }
}

// The limits: 16384 a side, 4 megapixels in all. A header at the limit passes
// the size check (and is then refused for its missing pixels); one pixel more
// a row or a column does not.
TEST(ImageFile, TheSizeLimitsHoldToTheLastPixel) {
    const TestPicture one{1, 1, {0xFF102030}};
    const std::string tooLarge = " pixels is too large (at most 16384 a side and 4 megapixels)";
    struct Case {
        uint32_t width;
        uint32_t height;
        std::string reason;
    };
    // 2048 × 2048 and 16384 × 256 are both 4194304, exactly 4 × 1024 × 1024, and pass. One row
    // more gives 4196352 and 4210688, which do not. 16385 x 1 has a tiny area and fails on its
    // side alone. A reason of "truncated image data" thus means the size was accepted.
    const Case cases[] = {
        {2048, 2048, "truncated image data"},
        {2048, 2049, "image of 2048 x 2049" + tooLarge},
        {16384, 256, "truncated image data"},
        {16384, 257, "image of 16384 x 257" + tooLarge},
        {16385, 1, "image of 16385 x 1" + tooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // Only the size in the header is changed and the data of the single pixel stays. No large
        // file is needed, because the size check has to come before the check for enough data.
        std::string tga = MakeTga(one);
        // A TGA header keeps width at bytes 12 and 13 and height at 14 and 15, low byte first.
        // 16385 is 0x4001 and is stored as 01 40; 2048 is 0x0800 and is stored as 00 08.
        tga[12] = static_cast<char>(c.width & 0xFF);
        tga[13] = static_cast<char>(c.width >> 8);
        tga[14] = static_cast<char>(c.height & 0xFF);
        tga[15] = static_cast<char>(c.height >> 8);
        try {
            // Decoding from memory needs no file; the name passed in serves for the error text,
            // which is why the expected message begins with "cannot load x.tga".
            decodeImage("x.tga", reinterpret_cast<const uint8_t*>(tga.data()), tga.size());
            ADD_FAILURE() << "loaded";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.Description(), "cannot load x.tga: " + c.reason);
        }
    }
}

} // namespace
