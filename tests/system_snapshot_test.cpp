// The snapshot tool and the image painter, run as child processes the way the
// build and a user run them: their exit status, what they print, and the files
// they write.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "testkit/emulator.h"
#include "testkit/image_files.h"
#include "testkit/process.h"

namespace {

namespace fs = std::filesystem;

const std::string SnapshotTool = LUMIVANE_BIN_DIR "/lumivane-snapshot";
const std::string Painter = LUMIVANE_BIN_DIR "/../tools/lumivane-paint-assets";

std::string readFile(const fs::path& path) { return ReadBytes(path.string()); }

using e2e::countLines;

// A fresh directory under the system's temporary directory, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "lumivane-snapshot-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

using RunResult = e2e::Outcome;
using e2e::describe;

// Runs the program with the arguments to its end (killed after a minute).
RunResult run(const std::string& program, const std::vector<std::string>& arguments) {
    return e2e::Run(ProgramCommand(program, arguments), e2e::Environment{}, ProgramLimit());
}

uint32_t bigEndian32(const std::string& bytes, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3]));
}

uint32_t littleEndian(const std::string& bytes, size_t at, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

// ---- the snapshot tool ---------------------------------------------------------------

TEST(SnapshotTool, RefusesABadCommandLineWithOneLine) {
    ASSERT_TRUE(fs::exists(SnapshotTool)) << SnapshotTool << " is not built";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* expectedInMessage;
    };
    const std::vector<Case> cases = {
        {"no arguments", {}, "--out"},
        {"no --out", {"--frames", "2"}, "--out"},
        {"--out without a value", {"--out"}, "needs a value"},
        {"unknown option", {"--out", "x.png", "--fps"}, "--fps"},
        {"a stray word", {"--out", "x.png", "frames"}, "frames"},
        {"option given twice", {"--out", "x.png", "--out", "y.png"}, "twice"},
        {"zero frames", {"--out", "x.png", "--frames", "0"}, "--frames"},
        {"negative frames", {"--out", "x.png", "--frames", "-1"}, "--frames"},
        {"frames with a plus sign", {"--out", "x.png", "--frames", "+5"}, "--frames"},
        {"frames with a leading space", {"--out", "x.png", "--frames", " 5"}, "--frames"},
        {"frames with trailing text", {"--out", "x.png", "--frames", "12x"}, "--frames"},
        {"frames empty", {"--out", "x.png", "--frames", ""}, "--frames"},
        {"frames beyond 32 bits", {"--out", "x.png", "--frames", "4294967296"}, "--frames"},
        {"frames without a value", {"--out", "x.png", "--frames"}, "--frames"},
        {"fractional milliseconds", {"--out", "x.png", "--ms-per-frame", "16.5"}, "--ms-per-frame"},
        {"milliseconds beyond a signed tick", {"--out", "x.png", "--ms-per-frame", "2147483648"}, "--ms-per-frame"},
        {"start tick beyond 32 bits", {"--out", "x.png", "--start-tick", "4294967296"}, "--start-tick"},
        {"start tick below 32 bits", {"--out", "x.png", "--start-tick", "-2147483649"}, "--start-tick"},
        {"start tick in hex", {"--out", "x.png", "--start-tick", "0x10000"}, "--start-tick"},
        {"seed beyond 64 bits", {"--out", "x.png", "--seed", "18446744073709551616"}, "--seed"},
        {"negative seed", {"--out", "x.png", "--seed", "-1"}, "--seed"},
        {"zero texture width", {"--out", "x.png", "--max-texture-width", "0"}, "--max-texture-width"},
        {"texture width beyond 32 bits", {"--out", "x.png", "--max-texture-width", "4294967296"},
         "--max-texture-width"},
        {"zero texture height", {"--out", "x.png", "--max-texture-height", "0"}, "--max-texture-height"},
        {"texture height without a value", {"--out", "x.png", "--max-texture-height"}, "--max-texture-height"},
        {"empty assets directory", {"--out", "x.png", "--assets", ""}, "--assets"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult result = run(SnapshotTool, c.arguments);
        EXPECT_NE(result.status, 0) << describe(result);
        EXPECT_EQ(countLines(result.err), 1) << describe(result);
        EXPECT_EQ(result.err.rfind("lumivane-snapshot: ", 0), 0u) << describe(result);
        EXPECT_NE(result.err.find(c.expectedInMessage), std::string::npos) << describe(result);
        EXPECT_EQ(result.out, "");
    }
}

TEST(SnapshotTool, HelpPrintsUsageAndSucceeds) {
    const RunResult result = run(SnapshotTool, {"--help"});
    EXPECT_EQ(result.status, 0) << describe(result);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.rfind("usage: lumivane-snapshot", 0), 0u) << result.out;
    for (const char* option : {"--out", "--frames", "--ms-per-frame", "--start-tick", "--seed", "--assets",
                               "--max-texture-width", "--max-texture-height", "--no-depth", "--help", "-h",
                               "--version"})
        EXPECT_NE(result.out.find(option), std::string::npos) << option;
}

// The command line's manners: -h and --help, --version, each option's value
// as the next word or after '=' alike.
TEST(SnapshotTool, CommandLineTable) {
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string out;        // standard output, or its first line for the help
        const char* inMessage;  // in the one line on standard error; "" for none
    };
    const std::string usage = "usage: lumivane-snapshot --out FILE.png [options]";
    const std::string version = "lumivane-snapshot " LUMIVANE_VERSION "\n";
    const std::vector<Row> rows = {
        {"--help", {"--help"}, 0, usage, ""},
        {"-h", {"-h"}, 0, usage, ""},
        {"--help ends the reading", {"--out", "x.png", "--help", "--fps"}, 0, usage, ""},
        {"--version", {"--version"}, 0, version, ""},
        {"-h after a bad option is not reached", {"--fps", "-h"}, 2, "", "'--fps'"},
        {"--help with a value", {"--help=all"}, 2, "", "--help takes no value"},
        {"--version with a value", {"--version=1"}, 2, "", "--version takes no value"},
        {"--no-depth with a value", {"--out", "x.png", "--no-depth=yes"}, 2, "", "--no-depth takes no value"},
        {"an unknown option with a value", {"--fps=60"}, 2, "", "'--fps=60'"},
        {"given twice in both forms", {"--out=x.png", "--out", "y.png"}, 2, "", "--out is given twice"},
        {"an empty value after '='", {"--out=x.png", "--frames="}, 2, "", "--frames needs a decimal number, not ''"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RunResult result = run(SnapshotTool, row.arguments);
        EXPECT_EQ(result.status, row.status) << describe(result);
        if (row.status == 0) {
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.out.substr(0, row.out.size()), row.out);
        } else {
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(countLines(result.err), 1) << describe(result);
            EXPECT_NE(result.err.find(row.inMessage), std::string::npos) << describe(result);
        }
    }

    // Every option with a value: "--name=value" is read as "--name value".
    const struct {
        const char* option;
        const char* value;
        const char* inMessage;
    } values[] = {
        {"--out", "", "--out needs a file name"},
        {"--frames", "0", "--frames '0' is out of range"},
        {"--ms-per-frame", "16.5", "--ms-per-frame needs a decimal number, not '16.5'"},
        {"--start-tick", "-2147483649", "--start-tick '-2147483649' is out of range"},
        {"--seed", "-1", "--seed needs a decimal number, not '-1'"},
        {"--assets", "", "--assets needs a directory"},
        {"--max-texture-width", "0", "--max-texture-width '0' is out of range"},
        {"--max-texture-height", "x=1", "--max-texture-height needs a decimal number, not 'x=1'"},
    };
    for (const auto& v : values) {
        SCOPED_TRACE(v.option);
        const std::vector<std::string> before = std::string(v.option) == "--out"
                                                    ? std::vector<std::string>{}
                                                    : std::vector<std::string>{"--out", "x.png"};
        std::vector<std::string> separate = before;
        separate.insert(separate.end(), {v.option, v.value});
        std::vector<std::string> joined = before;
        joined.push_back(std::string(v.option) + "=" + v.value);
        const RunResult apart = run(SnapshotTool, separate);
        const RunResult together = run(SnapshotTool, joined);
        EXPECT_EQ(apart.status, 2) << describe(apart);
        EXPECT_NE(apart.err.find(v.inMessage), std::string::npos) << describe(apart);
        EXPECT_EQ(together.status, 2) << describe(together);
        EXPECT_EQ(together.err, apart.err);
    }
}

// The same picture whichever way the options are written, and "--out -" puts
// it on standard output.
TEST(SnapshotTool, BothOptionFormsAndStandardOutputGiveTheSamePicture) {
    TempDir dir;
    const fs::path apart = dir.Path() / "apart.png";
    const fs::path joined = dir.Path() / "joined.png";
    const RunResult first = run(SnapshotTool, {"--out", apart.string(), "--frames", "3", "--seed", "7", "--no-depth"});
    ASSERT_EQ(first.status, 0) << describe(first);
    const RunResult second = run(SnapshotTool, {"--out=" + joined.string(), "--frames=3", "--seed=7", "--no-depth"});
    ASSERT_EQ(second.status, 0) << describe(second);
    const RunResult piped = run(SnapshotTool, {"--out", "-", "--frames=3", "--seed", "7", "--no-depth"});
    ASSERT_EQ(piped.status, 0) << describe(piped);
    EXPECT_EQ(piped.err, "");

    const std::string picture = readFile(apart);
    ASSERT_GE(picture.size(), 8u);
    EXPECT_EQ(picture.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(readFile(joined), picture);
    EXPECT_TRUE(piped.out == picture) << "standard output held " << piped.out.size() << " bytes, the file "
                                      << picture.size();
    EXPECT_FALSE(fs::exists(dir.Path() / "-"));
    EXPECT_FALSE(fs::exists("-"));
}

// "--out -" on a terminal is refused at once: script(1) gives the tool a
// pseudo-terminal as its standard output.
TEST(SnapshotTool, StandardOutputOnATerminalIsRefused) {
    std::string command;
    for (const std::string& word : ProgramCommand(SnapshotTool, {"--out", "-", "--frames", "4294967295"}))
        command += "'" + word + "' ";
    const RunResult result = e2e::Run({"script", "-qec", command, "/dev/null"}, e2e::Environment{}, ProgramLimit());
    EXPECT_EQ(result.status, 1) << describe(result) << ", stdout: " << result.out;
    EXPECT_NE(result.out.find("lumivane-snapshot: will not write a PNG to a terminal"), std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("IHDR"), std::string::npos);
}

TEST(SnapshotTool, MissingImagesAreASetUpFailure) {
    TempDir empty;
    const fs::path png = empty.Path() / "never.png";
    const RunResult result = run(SnapshotTool, {"--out", png.string(), "--assets", empty.Path().string()});
    EXPECT_NE(result.status, 0) << describe(result);
    EXPECT_EQ(countLines(result.err), 1) << describe(result);
    EXPECT_EQ(result.err.rfind("lumivane-snapshot: set-up failed: ", 0), 0u) << describe(result);
    EXPECT_NE(result.err.find("particle.bmp"), std::string::npos) << describe(result);
    EXPECT_FALSE(fs::exists(png));
}

// The whole program on the headless window: a frame of a running fountain,
// written as an 8-bit RGB PNG of 640 × 480.
TEST(SnapshotTool, WritesTheLastFrameAs640x480RgbPng) {
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
    };
    const std::vector<Case> cases = {
        {"defaults", {}},
        {"three frames, negative start tick", {"--frames", "3", "--start-tick", "-2147483648"}},
        {"start tick as unsigned", {"--start-tick", "4294967295", "--ms-per-frame", "0"}},
        {"small adapter, no depth buffer", {"--max-texture-width", "511", "--no-depth", "--seed", "7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path png = dir.Path() / "frame.png";
        fs::remove(png);
        std::vector<std::string> arguments{"--out", png.string()};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const RunResult result = run(SnapshotTool, arguments);
        ASSERT_EQ(result.status, 0) << describe(result);
        EXPECT_EQ(result.err, "");

        // Signature, then the IHDR chunk: width, height, bit depth 8, colour type 2 (RGB).
        const std::string bytes = readFile(png);
        ASSERT_GE(bytes.size(), 33u);
        EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ(bytes.substr(12, 4), "IHDR");
        EXPECT_EQ(bigEndian32(bytes, 16), 640u);
        EXPECT_EQ(bigEndian32(bytes, 20), 480u);
        EXPECT_EQ(static_cast<uint8_t>(bytes[24]), 8);
        EXPECT_EQ(static_cast<uint8_t>(bytes[25]), 2);
    }
}

// The sky texture is a square sized by the width limit alone: an adapter whose
// height limit is below its width limit draws the same frame as one whose
// limits are equal. sky.tga is 512 × 256, so a 512 × 256 texture would hold
// it unscaled while the 512 × 512 one is stretched to twice its height: the
// frames would differ.
TEST(SnapshotTool, ALowerHeightLimitStillGivesTheWidthBasedSquareSky) {
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::string> limits;
        std::vector<std::string> sameAs;
    };
    const std::vector<Case> cases = {
        {"512 wide, 256 high", {"--max-texture-width", "512", "--max-texture-height", "256"},
         {"--max-texture-width", "512", "--max-texture-height", "512"}},
        {"511 wide, 128 high", {"--max-texture-width", "511", "--max-texture-height", "128"},
         {"--max-texture-width", "511", "--max-texture-height", "511"}},
    };
    const auto snapshot = [&dir](const char* name, const std::vector<std::string>& limits) {
        const fs::path png = dir.Path() / name;
        std::vector<std::string> arguments{"--out", png.string(), "--frames", "30"};
        arguments.insert(arguments.end(), limits.begin(), limits.end());
        const RunResult result = run(SnapshotTool, arguments);
        EXPECT_EQ(result.status, 0) << describe(result);
        return readFile(png);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string lowered = snapshot("lowered.png", c.limits);
        const std::string square = snapshot("square.png", c.sameAs);
        ASSERT_FALSE(square.empty());
        EXPECT_TRUE(lowered == square) << "the sky texture was not the width-based square";
    }
}

// A write that fails, wherever it fails, is one line and a non-zero status; the
// picture that was there before is left whole and no partial file stays.
TEST(SnapshotTool, AFailedWriteIsOneLineAndLeavesNoPartialFile) {
    struct Case {
        const char* name;
        std::string directory; // where the picture goes; empty: the row's own
        std::string file;
        std::vector<std::string> before; // the command that runs the tool, before it
        const char* reason;
    };
    TempDir dir;
    const fs::path full = dir.Path() / "full";
    const fs::path limited = dir.Path() / "limited";
    fs::create_directory(full);
    fs::create_directory(limited);
    // A file system with no room for a picture: a 16 KiB tmpfs, where we may mount one.
    const bool mounted = mount("tmpfs", full.c_str(), "tmpfs", 0, "size=16k") == 0;
    const std::vector<Case> cases = {
        {"a missing directory", (dir.Path() / "no-such-directory").string(), "frame.png", {}, "No such file"},
        {"a device that is always full", "/dev", "full", {}, "No space left"},
        {"a file size limit", limited.string(), "frame.png", {"prlimit", "--fsize=4096", "--"}, "too large"},
        {"a full file system", full.string(), "frame.png", {}, "No space left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.directory == full.string() && !mounted) {
            std::cout << "[ skipped  ] " << c.name << ": cannot mount a tmpfs here\n";
            continue;
        }
        const fs::path out = fs::path(c.directory) / c.file;
        const bool regular = c.directory != "/dev" && fs::exists(c.directory);
        // What was there before must stay.
        if (regular) std::ofstream(out, std::ios::binary) << "the picture before";
        std::vector<std::string> words = c.before;
        for (const std::string& word : ProgramCommand(SnapshotTool, {"--out", out.string()})) words.push_back(word);
        const RunResult result = e2e::Run(words, e2e::Environment{}, ProgramLimit());
        EXPECT_TRUE(result.exited && result.status != 0) << describe(result);
        EXPECT_EQ(countLines(result.err), 1) << describe(result);
        EXPECT_EQ(result.err.rfind("lumivane-snapshot: cannot write " + out.string() + ": ", 0), 0u)
            << describe(result);
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << describe(result);
        if (!regular) continue;
        EXPECT_EQ(readFile(out), "the picture before");
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(c.directory)) left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{c.file}) << "a partial file is left";
        fs::remove(out);
    }
    if (mounted) umount(full.c_str());
}

// A write that succeeds keeps what it replaces: a link stays a link and its
// target gets the picture, a file keeps its mode and its other hard links, a
// long legal name is no obstacle, what is neither a regular file nor a
// character device is refused with one line, and a stop signal during the
// write leaves no temporary file behind.
TEST(SnapshotTool, AWriteKeepsWhatItReplaces) {
    enum class Kind { Symlink, Mode0600, HardLink, UnwritableDirectory, LongName, Fifo, StoppedWhileWriting };
    struct Case {
        const char* name;
        Kind kind;
    };
    const Case cases[] = {
        {"through a symbolic link", Kind::Symlink},          {"a file of mode 0600", Kind::Mode0600},
        {"a file with another hard link", Kind::HardLink},   {"a file in a directory we cannot write", Kind::UnwritableDirectory},
        {"a name of 254 characters", Kind::LongName},        {"a FIFO", Kind::Fifo},
        {"SIGTERM while writing", Kind::StoppedWhileWriting},
    };
    const auto isPng = [](const fs::path& path) { return readFile(path).rfind("\x89PNG", 0) == 0; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path target = dir.Path() / "frame.png";
        fs::path out = target;
        std::vector<std::string> before;
        std::ofstream(target, std::ios::binary) << "the picture before";
        switch (c.kind) {
        case Kind::Symlink:
            out = dir.Path() / "link.png";
            fs::create_symlink("frame.png", out);
            break;
        case Kind::Mode0600:
            fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
            break;
        case Kind::HardLink:
            fs::create_hard_link(target, dir.Path() / "other-name.png");
            break;
        case Kind::UnwritableDirectory:
            if (geteuid() == 0) {
                // Root may write any directory, so the tool runs as nobody,
                // who owns the file but not the directory around it.
                before = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
                std::vector<std::string> probe = before;
                for (const std::string& word : ProgramCommand(SnapshotTool, {"--out", "/dev/null"}))
                    probe.push_back(word);
                if (e2e::Run(probe, e2e::Environment{}, ProgramLimit()).status != 0) {
                    std::cout << "[ skipped  ] " << c.name << ": nobody cannot run the tool from this build\n";
                    continue;
                }
                ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
                fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                fs::perms::others_read | fs::perms::others_exec);
            } else {
                fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec);
            }
            break;
        case Kind::LongName:
            fs::remove(target);
            out = dir.Path() / std::string(250, 'n').append(".png");
            break;
        case Kind::Fifo:
            fs::remove(target);
            ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
            break;
        case Kind::StoppedWhileWriting:
            // strace sends SIGTERM the moment the picture is synced.
            before = {"strace", "-o", "/dev/null", "-e", "trace=fsync", "-e", "inject=fsync:signal=SIGTERM", "--"};
            break;
        }
        struct stat original {};
        const ino_t before_inode = lstat(target.c_str(), &original) == 0 ? original.st_ino : 0;
        std::vector<std::string> words = before;
        for (const std::string& word : ProgramCommand(SnapshotTool, {"--out", out.string()})) words.push_back(word);
        const RunResult result = e2e::Run(words, e2e::Environment{}, ProgramLimit());
        if (c.kind == Kind::UnwritableDirectory) fs::permissions(dir.Path(), fs::perms::owner_all);
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(dir.Path())) left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        if (c.kind == Kind::Fifo) {
            EXPECT_TRUE(result.exited && result.status != 0) << describe(result);
            EXPECT_EQ(result.err, "lumivane-snapshot: cannot write " + out.string() +
                                      ": not a regular file or a character device\n");
            continue;
        }
        if (c.kind == Kind::StoppedWhileWriting) {
            EXPECT_FALSE(result.timedOut) << describe(result);
            EXPECT_FALSE(result.exited && result.status == 0) << describe(result);
            EXPECT_EQ(readFile(target), "the picture before");
            EXPECT_EQ(left, std::vector<std::string>{"frame.png"}) << "a temporary file is left";
            continue;
        }
        EXPECT_TRUE(result.exited && result.status == 0) << describe(result);
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(isPng(out));
        switch (c.kind) {
        case Kind::Symlink:
            EXPECT_TRUE(fs::is_symlink(out));
            EXPECT_TRUE(isPng(target));
            EXPECT_EQ(left, (std::vector<std::string>{"frame.png", "link.png"}));
            break;
        case Kind::Mode0600:
            EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
            break;
        case Kind::HardLink:
            EXPECT_EQ(fs::hard_link_count(target), 2u);
            EXPECT_TRUE(isPng(dir.Path() / "other-name.png"));
            break;
        case Kind::LongName:
            EXPECT_EQ(left, std::vector<std::string>{out.filename().string()});
            break;
        case Kind::UnwritableDirectory: {
            struct stat written {};
            ASSERT_EQ(stat(target.c_str(), &written), 0);
            EXPECT_EQ(written.st_ino, before_inode) << "the file was replaced, not written in place";
            EXPECT_EQ(left, std::vector<std::string>{"frame.png"});
            break;
        }
        default:
            break;
        }
    }
}

// ---- the image painter --------------------------------------------------------------------

// The painter's output in a temporary directory.
class PaintedImages {
public:
    PaintedImages() : result(run(Painter, {dir_.Path().string()})) {}
    std::string Read(const char* name) const { return readFile(dir_.Path() / name); }

private:
    TempDir dir_; // made before the painter runs

public:
    const RunResult result;
};

TEST(PaintAssets, PaintsTheSameBytesEveryTime) {
    ASSERT_TRUE(fs::exists(Painter)) << Painter << " is not built";
    const PaintedImages first;
    const PaintedImages second;
    ASSERT_EQ(first.result.status, 0) << describe(first.result);
    ASSERT_EQ(second.result.status, 0) << describe(second.result);
    for (const char* name : {"particle.bmp", "ground.tga", "sky.tga"}) {
        SCOPED_TRACE(name);
        const std::string bytes = first.Read(name);
        EXPECT_FALSE(bytes.empty());
        EXPECT_TRUE(bytes == second.Read(name));
    }
}

// Every pixel of the particle is exact magenta, keyed out at load time, or an
// opaque light grey-white ball colour; a pixel blended between the two would stay
// opaque after the key and show as a pink fringe. The ball is centred, about 14
// to 15 pixels in radius.
TEST(PaintAssets, ParticleIsAHardEdgedBallOnMagenta) {
    const PaintedImages painted;
    ASSERT_EQ(painted.result.status, 0) << describe(painted.result);
    const std::string bmp = painted.Read("particle.bmp");

    // File header and info header of a 24-bit, uncompressed, bottom-up 32 × 32 bitmap.
    ASSERT_EQ(bmp.size(), 54u + 32u * 32u * 3u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(littleEndian(bmp, 2, 4), bmp.size());
    const uint32_t pixelsAt = littleEndian(bmp, 10, 4);
    ASSERT_EQ(pixelsAt, 54u);
    EXPECT_EQ(littleEndian(bmp, 14, 4), 40u);
    EXPECT_EQ(littleEndian(bmp, 18, 4), 32u);
    EXPECT_EQ(littleEndian(bmp, 22, 4), 32u); // positive height: bottom row first
    EXPECT_EQ(littleEndian(bmp, 26, 2), 1u);
    EXPECT_EQ(littleEndian(bmp, 28, 2), 24u);
    EXPECT_EQ(littleEndian(bmp, 30, 4), 0u);

    int ballPixels = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Rows are 96 bytes, a multiple of 4, so there is no padding; row 0 of the file is the bottom.
            const size_t at = pixelsAt + static_cast<size_t>((31 - y) * 96 + x * 3);
            const int b = static_cast<uint8_t>(bmp[at]);
            const int g = static_cast<uint8_t>(bmp[at + 1]);
            const int r = static_cast<uint8_t>(bmp[at + 2]);
            SCOPED_TRACE("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") = " + std::to_string(r) +
                         ", " + std::to_string(g) + ", " + std::to_string(b));
            const bool magenta = r == 255 && g == 0 && b == 255;
            const int lo = std::min({r, g, b});
            const int hi = std::max({r, g, b});
            const bool ball = lo >= 160 && hi - lo <= 12;
            EXPECT_TRUE(magenta || ball);
            ballPixels += ball;

            // Distance of the pixel's centre from the picture's centre, squared.
            const float dx = static_cast<float>(x) + 0.5f - 16.0f;
            const float dy = static_cast<float>(y) + 0.5f - 16.0f;
            const float d2 = dx * dx + dy * dy;
            if (d2 <= 13.5f * 13.5f) {
                EXPECT_TRUE(ball) << "inside the ball";
            }
            if (d2 >= 15.5f * 15.5f) {
                EXPECT_TRUE(magenta) << "outside the ball";
            }
        }
    }
    // π r² for r from 14 to 15.
    EXPECT_GE(ballPixels, 615);
    EXPECT_LE(ballPixels, 707);
}

// The ground and the sky are 24-bit Targa files of the sizes the program loads;
// the sky has no pure black pixel, since black is the sky's colour key.
TEST(PaintAssets, GroundAndSkyAreTrueColourTargas) {
    const PaintedImages painted;
    ASSERT_EQ(painted.result.status, 0) << describe(painted.result);
    struct Case {
        const char* name;
        uint32_t width;
        uint32_t height;
        bool keyedByBlack;
    };
    for (const Case& c : {Case{"ground.tga", 256, 256, false}, Case{"sky.tga", 512, 256, true}}) {
        SCOPED_TRACE(c.name);
        const std::string tga = painted.Read(c.name);
        ASSERT_GE(tga.size(), 18u);
        EXPECT_EQ(static_cast<uint8_t>(tga[1]), 0);    // no colour map
        ASSERT_EQ(static_cast<uint8_t>(tga[2]), 2);    // uncompressed true colour
        EXPECT_EQ(littleEndian(tga, 12, 2), c.width);
        EXPECT_EQ(littleEndian(tga, 14, 2), c.height);
        EXPECT_EQ(static_cast<uint8_t>(tga[16]), 24);
        const size_t pixelsAt = 18u + static_cast<uint8_t>(tga[0]);
        ASSERT_EQ(tga.size(), pixelsAt + size_t{c.width} * c.height * 3u);

        if (!c.keyedByBlack) continue;
        size_t black = 0;
        for (size_t at = pixelsAt; at < tga.size(); at += 3) black += tga.compare(at, 3, std::string(3, '\0')) == 0;
        EXPECT_EQ(black, 0u);
    }
}

// The desktop icon: a 64 × 64 PNG with 8-bit RGBA, as the icon theme's
// 64x64 directory expects.
TEST(PaintAssets, IconIsA64By64RgbaPng) {
    TempDir dir;
    const fs::path icon = dir.Path() / "icon.png";
    const RunResult result = run(Painter, {"--icon", icon.string()});
    ASSERT_EQ(result.status, 0) << describe(result);
    const std::string png = readFile(icon);
    ASSERT_GE(png.size(), 33u);
    const auto bigEndian = [&png](size_t at) {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(png[at + i]);
        return value;
    };
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(bigEndian(16), 64u); // width
    EXPECT_EQ(bigEndian(20), 64u); // height
    EXPECT_EQ(static_cast<uint8_t>(png[24]), 8); // bits per channel
    EXPECT_EQ(static_cast<uint8_t>(png[25]), 6); // RGBA
}

TEST(PaintAssets, AnUnwritableDirectoryIsOneLine) {
    TempDir dir;
    const fs::path missing = dir.Path() / "no-such-directory";
    const RunResult result = run(Painter, {missing.string()});
    EXPECT_NE(result.status, 0) << describe(result);
    EXPECT_EQ(countLines(result.err), 1) << describe(result);
    EXPECT_NE(result.err.find("cannot write " + (missing / "particle.bmp").string()), std::string::npos)
        << describe(result);
}

} // namespace
