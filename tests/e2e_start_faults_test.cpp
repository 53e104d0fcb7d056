// Faults at start, with the real program: a bad image, no font, no display.
// Each ends the program at once with one line on standard error naming the
// cause and a non-zero status, and the display is left as it was. The program
// runs from a copy beside its images in a temporary directory (it loads them
// from its own directory), under a private Xvfb that offers a 640 × 480 mode, so
// set-up really switches the display before the fault stops it. The snapshot
// tool, which runs the same set-up on the headless window, meets the same table.
// A child that hangs is killed after 30 s and fails its row.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "testkit/asset_dir.h"
#include "testkit/emulator.h"
#include "testkit/image_files.h"
#include "testkit/process.h"
#include "testkit/program_copy.h"
#include "testkit/row_name.h"
#include "testkit/xvfb_required.h"
#include "testkit/xvfb_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto Limit = 30s;

// ---- damaged files -----------------------------------------------------------------------

uint32_t crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string bigEndian(uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

std::string pngChunk(const std::string& type, const std::string& data) {
    return bigEndian(static_cast<uint32_t>(data.size())) + type + data + bigEndian(crc32(type + data));
}

// A valid PNG of one orange pixel, made byte by byte: the signature, IHDR,
// an IDAT holding one stored zlib block, IEND. The loader reads BMP and TGA
// only, whatever a file is called.
std::string onePixelPng() {
    using namespace std::string_literals;
    const std::string header = bigEndian(1) + bigEndian(1) + "\x08\x02\x00\x00\x00"s; // 8-bit RGB
    const std::string row = "\x00\xFF\x80\x00"s;                                        // filter 0, then R, G, B
    uint32_t a = 1, b = 0;                                                                // Adler-32 of the row
    for (const char c : row) {
        a = (a + static_cast<uint8_t>(c)) % 65521u;
        b = (b + a) % 65521u;
    }
    const std::string zlib = "\x78\x01\x01\x04\x00\xFB\xFF"s + row + bigEndian(b << 16 | a);
    return "\x89PNG\r\n\x1A\n"s + pngChunk("IHDR", header) + pngChunk("IDAT", zlib) + pngChunk("IEND", "");
}

void putLittleEndian(std::string& bytes, size_t at, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// The real image with a header that claims an absurd size: 100000 × 100000 for
// the bitmap, 65535 × 65535 (the most its 16-bit fields hold) for a Targa.
std::string absurdlySized(const fs::path& image) {
    std::string bytes = ReadBytes(image.string());
    if (image.extension() == ".bmp") {
        putLittleEndian(bytes, 18, 100000, 4);
        putLittleEndian(bytes, 22, 100000, 4);
    } else {
        putLittleEndian(bytes, 12, 0xFFFF, 2);
        putLittleEndian(bytes, 14, 0xFFFF, 2);
    }
    return bytes;
}

enum class Damage {
    Missing, Empty, Truncated, WrongType, AbsurdSize, Directory, NoFont, UnknownPixelPath, UnknownPresent,
    // FONTCONFIG_FILE naming what fontconfig cannot read safely
    FontConfigZero, FontConfigFifo, FontConfigDirectory, FontConfigMissing, FontConfigHuge,
};

struct Fault {
    std::string name;
    std::string file;     // the image damaged; empty for the font and the pixel path
    Damage damage;
    std::string reason;   // a word of the reason the line gives
};

std::vector<Fault> faults() {
    struct Kind {
        const char* name;
        Damage damage;
        const char* reason;
    };
    const Kind kinds[] = {
        {"missing", Damage::Missing, "not found"},
        {"empty", Damage::Empty, "empty"},
        {"truncated to 100 bytes", Damage::Truncated, "truncated"},
        {"a PNG under the name", Damage::WrongType, "format"},
        {"claiming an absurd size", Damage::AbsurdSize, "too large"},
        {"a directory in its place", Damage::Directory, "directory"},
    };
    std::vector<Fault> table;
    for (const char* file : {"particle.bmp", "ground.tga", "sky.tga"}) {
        for (const Kind& kind : kinds) table.push_back({std::string(file) + " " + kind.name, file, kind.damage, kind.reason});
    }
    table.push_back({"no font found", "", Damage::NoFont, "font"});
    table.push_back({"FONTCONFIG_FILE=/dev/zero", "", Damage::FontConfigZero, "FONTCONFIG_FILE=/dev/zero is not a regular file"});
    table.push_back({"FONTCONFIG_FILE a FIFO", "", Damage::FontConfigFifo, "is not a regular file"});
    table.push_back({"FONTCONFIG_FILE a directory", "", Damage::FontConfigDirectory, "is not a regular file"});
    table.push_back({"FONTCONFIG_FILE missing", "", Damage::FontConfigMissing, "No such file"});
    table.push_back({"FONTCONFIG_FILE of 2 MB", "", Damage::FontConfigHuge, "larger than 1 MB"});
    table.push_back({"a pixel path that does not exist", "", Damage::UnknownPixelPath,
                     "LUMIVANE_PIXEL_PATH=mmx is not a pixel path; choose plain"});
    // The window's choice: the snapshot tool has no window to present into.
    table.push_back({"a way to present that does not exist", "", Damage::UnknownPresent,
                     "LUMIVANE_PRESENT=gl is not a way to present; choose auto|renderer|surface"});
    return table;
}

// Damages the row's file; for the font, writes a fontconfig configuration
// with no font directories and returns its path.
std::string damage(AssetDir& assets, const Fault& fault) {
    switch (fault.damage) {
    case Damage::Missing:
        assets.Remove(fault.file);
        break;
    case Damage::Empty:
        assets.Write(fault.file, "");
        break;
    case Damage::Truncated:
        assets.Truncate(fault.file, 100); // every header is whole, the pixels are cut
        break;
    case Damage::WrongType:
        assets.Write(fault.file, onePixelPng());
        break;
    case Damage::AbsurdSize:
        assets.Write(fault.file, absurdlySized(assets.File(fault.file)));
        break;
    case Damage::Directory:
        assets.MakeDirectory(fault.file);
        break;
    case Damage::NoFont:
        assets.Write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
        return assets.File("fonts.conf").string();
    case Damage::UnknownPixelPath:
    case Damage::UnknownPresent:
        break; // the environment names it
    case Damage::FontConfigZero:
        return "/dev/zero";
    case Damage::FontConfigFifo:
        mkfifo(assets.File("fonts.conf").c_str(), 0600);
        return assets.File("fonts.conf").string();
    case Damage::FontConfigDirectory:
        assets.MakeDirectory("fonts.conf");
        return assets.File("fonts.conf").string();
    case Damage::FontConfigMissing:
        return assets.File("fonts.conf").string();
    case Damage::FontConfigHuge:
        assets.Write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig>" + std::string(2 << 20, ' ') + "</fontconfig>\n");
        return assets.File("fonts.conf").string();
    }
    return {};
}

// The one line a failed start gives: the program's name, the cause, and the
// damaged file by its full path (or the font).
void expectOneLineNaming(const e2e::Outcome& outcome, const std::string& prefix, const Fault& fault,
                         const AssetDir& assets) {
    EXPECT_FALSE(outcome.timedOut) << "still running after " << Limit.count() << " s";
    EXPECT_TRUE(outcome.exited && outcome.status != 0) << e2e::describe(outcome);
    EXPECT_EQ(e2e::countLines(outcome.err), 1) << e2e::describe(outcome);
    EXPECT_EQ(outcome.err.rfind(prefix, 0), 0u) << e2e::describe(outcome);
    if (!fault.file.empty()) {
        EXPECT_NE(outcome.err.find(assets.File(fault.file).string()), std::string::npos) << e2e::describe(outcome);
    }
    EXPECT_NE(outcome.err.find(fault.reason), std::string::npos) << e2e::describe(outcome);
}

bool waitForSize(XvfbSession& server, int width, int height, int& shownWidth, int& shownHeight) {
    // The display guard may put the mode back a moment after the program has gone.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    do {
        if (!server.ShownSize(shownWidth, shownHeight)) return false;
        if (shownWidth == width && shownHeight == height) return true;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return true;
}

TEST(StartFaults, EachEndsTheProgramWithOneLineNamingTheCauseAndLeavesTheDisplay) {
    XvfbSession server("1024x768x24");
    LUMIVANE_REQUIRE_SERVER(server);
    ASSERT_TRUE(server.AddDisplayMode(640, 480)) << server.Failure();
    int width = 0;
    int height = 0;
    ASSERT_TRUE(server.ShownSize(width, height));
    ASSERT_EQ(width, 1024);
    ASSERT_EQ(height, 768);
    const std::string snapshot = LUMIVANE_BIN_DIR "/lumivane-snapshot";
    ASSERT_TRUE(fs::exists(snapshot)) << snapshot << " is not built";

    for (const Fault& fault : faults()) {
        SCOPED_TRACE(fault.name);
        AssetDir assets;
        std::string program;
        ASSERT_TRUE(e2e::CopyProgram("lumivane-lesson01", assets.Path(), program));
        const std::string fontConfig = damage(assets, fault);

        e2e::Environment environment;
        // The X server and nothing else: no Wayland, so the program finds X itself.
        environment.OnlyX(server.Display());
        if (!fontConfig.empty()) environment.Set("FONTCONFIG_FILE", fontConfig);
        if (fault.damage == Damage::UnknownPixelPath) environment.Set("LUMIVANE_PIXEL_PATH", "mmx");
        if (fault.damage == Damage::UnknownPresent) environment.Set("LUMIVANE_PRESENT", "gl");

        const e2e::Outcome started = e2e::Run(ProgramCommand(program), environment, Limit);
        expectOneLineNaming(started, "lumivane-lesson01: set-up failed: ", fault, assets);
        ASSERT_TRUE(waitForSize(server, 1024, 768, width, height));
        EXPECT_EQ(width, 1024) << "the display was not given back";
        EXPECT_EQ(height, 768) << "the display was not given back";

        if (fault.damage == Damage::UnknownPresent) continue;
        const fs::path png = assets.File("never.png");
        const e2e::Outcome snapped =
            e2e::Run(ProgramCommand(snapshot, {"--out", png.string(), "--assets", assets.Path()}), environment, Limit);
        expectOneLineNaming(snapped, "lumivane-snapshot: set-up failed: ", fault, assets);
        EXPECT_FALSE(fs::exists(png));

        // Once more with standard input, output and error closed: the same
        // failure and status, never a hang (a closed 2 must not become the
        // X connection that the failure line is then written into).
        if (fault.damage == Damage::Missing) {
            for (const auto& command : {ProgramCommand(program),
                                        ProgramCommand(snapshot, {"--out", png.string(), "--assets", assets.Path()})}) {
                std::vector<std::string> words{"/bin/sh", "-c", "exec \"$@\" 0<&- 1>&- 2>&-", "sh"};
                words.insert(words.end(), command.begin(), command.end());
                const e2e::Outcome closed = e2e::Run(words, environment, Limit);
                EXPECT_TRUE(closed.exited && closed.status == 1) << "descriptors closed: " << e2e::describe(closed);
            }
            ASSERT_TRUE(waitForSize(server, 1024, 768, width, height));
            EXPECT_EQ(width, 1024) << "the display was not given back";
            EXPECT_FALSE(fs::exists(png));
        }
    }
}

// An empty or broken font configuration: fontconfig falls back on its own
// defaults, and its complaints never reach standard error.
TEST(StartFaults, ABrokenFontConfigurationIsQuiet) {
    const std::string snapshot = LUMIVANE_BIN_DIR "/lumivane-snapshot";
    const std::pair<const char*, const char*> configurations[] = {
        {"empty", ""},
        {"broken", "<?xml version=\"1.0\"?>\n<fontconfig><dir>"},
        {"unknown elements", "<?xml version=\"1.0\"?>\n<fontconfig><nonsense/></fontconfig>\n"},
    };
    for (const auto& [name, text] : configurations) {
        SCOPED_TRACE(name);
        AssetDir assets;
        assets.Write("fonts.conf", text);
        e2e::Environment environment;
        environment.Set("FONTCONFIG_FILE", assets.File("fonts.conf").string());
        const fs::path png = assets.File("frame.png");
        const e2e::Outcome outcome =
            e2e::Run(ProgramCommand(snapshot, {"--out", png.string(), "--assets", assets.Path()}), environment, Limit);
        // A font found, or (no font directory left) one line of ours.
        EXPECT_TRUE(outcome.exited && (outcome.status == 0) == outcome.err.empty()) << e2e::describe(outcome);
        EXPECT_LE(e2e::countLines(outcome.err), 1) << e2e::describe(outcome);
        EXPECT_EQ(outcome.err.find("Fontconfig"), std::string::npos) << e2e::describe(outcome);
    }
}

// A path with control characters in it still gives one line, the characters
// written as escapes, from both programs.
TEST(StartFaults, ControlCharactersInAPathStayOnOneLine) {
    XvfbSession server("1024x768x24");
    LUMIVANE_REQUIRE_SERVER(server);
    struct Name {
        const char* name;
        std::string directory;
        std::string escaped;
    };
    const Name names[] = {
        {"a newline", "two\nlines", "two\\nlines"},
        {"a carriage return and a tab", "back\rand\tforth", "back\\rand\\tforth"},
        {"a terminal escape and DEL", "red\x1B[31m\x7F", "red\\x1B[31m\\x7F"},
    };
    for (const Name& row : names) {
        SCOPED_TRACE(row.name);
        AssetDir assets(row.directory);
        assets.Remove("particle.bmp");
        const std::string parent = assets.File("").parent_path().parent_path().string();
        const std::string shown = parent + "/" + row.escaped + "/particle.bmp";
        std::string program;
        ASSERT_TRUE(e2e::CopyProgram("lumivane-lesson01", assets.Path(), program));
        e2e::Environment environment;
        environment.OnlyX(server.Display());
        const std::string snapshot = LUMIVANE_BIN_DIR "/lumivane-snapshot";
        const e2e::Outcome outcomes[] = {
            e2e::Run(ProgramCommand(program), environment, Limit),
            e2e::Run(ProgramCommand(snapshot, {"--out", assets.File("never.png").string(), "--assets", assets.Path()}),
                     environment, Limit),
        };
        for (const e2e::Outcome& outcome : outcomes) {
            EXPECT_TRUE(outcome.exited && outcome.status != 0) << e2e::describe(outcome);
            EXPECT_EQ(e2e::countLines(outcome.err), 1) << e2e::describe(outcome);
            EXPECT_NE(outcome.err.find(shown), std::string::npos) << e2e::describe(outcome) << "\nwanted: " << shown;
        }
    }
}

// No window can open, whatever the variables that choose a window system say:
// one line of ours (no library's own), a non-zero status, and never a hang in
// a driver that shows nothing.
TEST(StartFaults, NoWindowEndsTheProgramWithOneLine) {
    AssetDir assets;
    std::string program;
    ASSERT_TRUE(e2e::CopyProgram("lumivane-lesson01", assets.Path(), program));
    const std::string runtimeDirectory = assets.Path(); // a directory with no Wayland socket in it
    struct Variables {
        const char* name;
        std::vector<std::pair<std::string, std::string>> set; // the rest are unset
    };
    const Variables cases[] = {
        {"nothing set", {}},
        {"SDL_VIDEODRIVER empty", {{"SDL_VIDEODRIVER", ""}}},
        {"SDL_VIDEODRIVER empty, a Wayland name and runtime directory",
         {{"SDL_VIDEODRIVER", ""}, {"WAYLAND_DISPLAY", "wayland-7"}, {"XDG_RUNTIME_DIR", runtimeDirectory}}},
        {"DISPLAY empty", {{"DISPLAY", ""}}},
        {"DISPLAY naming no server", {{"DISPLAY", ":987"}}},
        {"DISPLAY malformed", {{"DISPLAY", "no-such-host::x"}}},
        {"WAYLAND_DISPLAY a missing absolute path", {{"WAYLAND_DISPLAY", "/nonexistent/wayland-0"}}},
        {"XDG_RUNTIME_DIR without a socket", {{"XDG_RUNTIME_DIR", runtimeDirectory}}},
        {"WAYLAND_DISPLAY without XDG_RUNTIME_DIR", {{"WAYLAND_DISPLAY", "wayland-0"}}},
        {"SDL_VIDEODRIVER=wayland without XDG_RUNTIME_DIR", {{"SDL_VIDEODRIVER", "wayland"}}},
        {"SDL_VIDEODRIVER=wayland", {{"SDL_VIDEODRIVER", "wayland"}, {"XDG_RUNTIME_DIR", runtimeDirectory}}},
        {"SDL_VIDEODRIVER=x11 without DISPLAY", {{"SDL_VIDEODRIVER", "x11"}}},
        {"SDL_VIDEODRIVER=x11 naming no server", {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", ":987"}}},
        {"SDL_VIDEODRIVER unknown", {{"SDL_VIDEODRIVER", "no-such-driver"}}},
        {"SDL_VIDEODRIVER=kmsdrm", {{"SDL_VIDEODRIVER", "kmsdrm"}}},
    };
    for (const Variables& row : cases) {
        SCOPED_TRACE(row.name);
        e2e::Environment environment;
        environment.Unset("DISPLAY").Unset("WAYLAND_DISPLAY").Unset("XDG_RUNTIME_DIR").Unset("SDL_VIDEODRIVER");
        for (const auto& [name, value] : row.set) environment.Set(name, value);

        const e2e::Outcome outcome = e2e::Run(ProgramCommand(program), environment, Limit);
        EXPECT_FALSE(outcome.timedOut) << "still running after " << Limit.count() << " s";
        EXPECT_TRUE(outcome.exited && outcome.status != 0) << e2e::describe(outcome);
        EXPECT_EQ(e2e::countLines(outcome.err), 1) << e2e::describe(outcome);
        EXPECT_EQ(outcome.err.rfind("lumivane-lesson01: cannot open a window: ", 0), 0u) << e2e::describe(outcome);
        // Where the program chose the window system itself, the line names
        // the variables to check.
        bool chosen = false;
        for (const auto& [name, value] : row.set) chosen = chosen || (name == "SDL_VIDEODRIVER" && !value.empty());
        if (!chosen) {
            bool namesDisplay = false;
            for (size_t at = outcome.err.find("DISPLAY"); at != std::string::npos; at = outcome.err.find("DISPLAY", at + 1))
                namesDisplay = namesDisplay || outcome.err[at - 1] != '_';
            EXPECT_TRUE(namesDisplay) << e2e::describe(outcome);
            EXPECT_NE(outcome.err.find("WAYLAND_DISPLAY"), std::string::npos) << e2e::describe(outcome);
        }
    }
}

// An X server that never answers: stopped, a socket that accepts and never
// replies, an XAUTHORITY that blocks (a FIFO) or never ends (/dev/zero).
// Past the connection's deadline, one line naming the display and a non-zero
// status; a stop request during the wait ends the program at once by it.
enum class Silence { StoppedServer, SilentSocket, AuthorityFifo, AuthorityZero, TerminatedWhileWaiting };
struct SilentCase {
    const char* name;
    Silence silence;
};
void PrintTo(const SilentCase& row, std::ostream* out) { *out << row.name; }

class UnansweredServer : public ::testing::TestWithParam<SilentCase> {};

// A Unix socket where an X server's would be, listening and never accepting:
// the kernel completes the connection, and nothing ever replies.
class SilentSocket {
public:
    SilentSocket() {
        for (int number = 150; number < 170 && display_.empty(); ++number) {
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
            if (access(path.c_str(), F_OK) == 0 || access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0)
                continue;
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
            if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 8) == 0) {
                fd_ = fd;
                path_ = path;
                display_ = std::to_string(number);
                display_.insert(0, 1, ':');
            } else if (fd >= 0) {
                close(fd);
            }
        }
    }
    ~SilentSocket() {
        if (fd_ >= 0) close(fd_);
        if (!path_.empty()) unlink(path_.c_str());
    }
    const std::string& Display() const { return display_; }

private:
    int fd_ = -1;
    std::string path_;
    std::string display_;
};

TEST_P(UnansweredServer, EndsWithOneLineNamingTheDisplay) {
    const SilentCase& row = GetParam();
    AssetDir assets;
    std::string program;
    ASSERT_TRUE(e2e::CopyProgram("lumivane-lesson01", assets.Path(), program));
    XvfbSession server("1024x768x24");
    LUMIVANE_REQUIRE_SERVER(server);
    SilentSocket silent;
    e2e::Environment environment;
    std::string display = server.Display();
    switch (row.silence) {
    case Silence::StoppedServer:
    case Silence::TerminatedWhileWaiting:
        ASSERT_EQ(kill(server.ServerId(), SIGSTOP), 0);
        break;
    case Silence::SilentSocket:
        ASSERT_FALSE(silent.Display().empty()) << "no free display number for the silent socket";
        display = silent.Display();
        break;
    case Silence::AuthorityFifo: {
        const std::string fifo = assets.File("authority").string();
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        environment.Set("XAUTHORITY", fifo);
        break;
    }
    case Silence::AuthorityZero:
        environment.Set("XAUTHORITY", "/dev/zero");
        break;
    }
    environment.OnlyX(display);

    e2e::Child child(ProgramCommand(program), environment);
    ASSERT_TRUE(child.Started()) << child.Failure();
    if (row.silence == Silence::TerminatedWhileWaiting) {
        std::this_thread::sleep_for(500ms); // well into the wait
        kill(child.Id(), SIGTERM);
    }
    const e2e::Outcome outcome = child.Wait(Limit);
    if (row.silence == Silence::StoppedServer || row.silence == Silence::TerminatedWhileWaiting)
        kill(server.ServerId(), SIGCONT);
    EXPECT_FALSE(outcome.timedOut) << "still running after " << Limit.count() << " s";
    if (row.silence == Silence::TerminatedWhileWaiting) {
        EXPECT_TRUE(!outcome.exited && outcome.signal == SIGTERM) << e2e::describe(outcome);
        EXPECT_EQ(outcome.err, "");
        return;
    }
    EXPECT_TRUE(outcome.exited && outcome.status != 0) << e2e::describe(outcome);
    EXPECT_EQ(e2e::countLines(outcome.err), 1) << e2e::describe(outcome);
    EXPECT_EQ(outcome.err.rfind("lumivane-lesson01: cannot open a window: ", 0), 0u) << e2e::describe(outcome);
    EXPECT_NE(outcome.err.find("DISPLAY=" + display + " "), std::string::npos) << e2e::describe(outcome);
}

const SilentCase SilentCases[] = {
    {"StoppedServer", Silence::StoppedServer},
    {"SocketThatNeverReplies", Silence::SilentSocket},
    {"XauthorityAFifo", Silence::AuthorityFifo},
    {"XauthorityDevZero", Silence::AuthorityZero},
    {"SigtermWhileWaiting", Silence::TerminatedWhileWaiting},
};

INSTANTIATE_TEST_SUITE_P(Connect, UnansweredServer, ::testing::ValuesIn(SilentCases), RowName{});

// Under an address-space limit: the demo either copes (one frame, then the
// SIGTERM that waits from its start ends it with status 0) or, where a
// library crashes on a failed allocation, ends with one line saying there is
// not enough memory; never a bare crash. The snapshot tool, and the demo on
// the surface present path, need no GL and run within 512 MB: for those rows
// only status 0 with nothing on standard error passes. On the renderer path
// at 150 MB the GL driver cannot even be mapped, and the X server refuses
// Mesa's fallback: that too is the not-enough-memory line.
struct LimitCase {
    const char* name;
    bool snapshot;
    long long bytes;
    const char* present = nullptr; // LUMIVANE_PRESENT for the demo
    bool mustCope = false;         // only status 0 with nothing on standard error passes
};
void PrintTo(const LimitCase& row, std::ostream* out) { *out << row.name; }

class AddressSpaceLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(AddressSpaceLimit, IsCopedWithOrOneLine) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow alone is larger than any such limit";
#endif
    const LimitCase& row = GetParam();
    AssetDir assets;
    const std::vector<std::string> limit{"prlimit", "--as=" + std::to_string(row.bytes), "--"};
    std::vector<std::string> words = limit;
    if (row.snapshot) {
        const fs::path png = assets.File("frame.png");
        for (const std::string& word :
             ProgramCommand(LUMIVANE_BIN_DIR "/lumivane-snapshot", {"--out", png.string(), "--assets", assets.Path()}))
            words.push_back(word);
        const e2e::Outcome outcome = e2e::Run(words, e2e::Environment{}, Limit);
        EXPECT_TRUE(outcome.exited && outcome.status == 0) << e2e::describe(outcome);
        EXPECT_TRUE(fs::exists(png));
        return;
    }
    XvfbSession server("1024x768x24");
    LUMIVANE_REQUIRE_SERVER(server);
    ASSERT_TRUE(server.AddDisplayMode(640, 480)) << server.Failure();
    std::string program;
    ASSERT_TRUE(e2e::CopyProgram("lumivane-lesson01", assets.Path(), program));
    for (const std::string& word : ProgramCommand(program)) words.push_back(word);
    e2e::Environment environment;
    environment.OnlyX(server.Display());
    if (row.present != nullptr) environment.Set("LUMIVANE_PRESENT", row.present);
    e2e::Child child(words, environment, {SIGTERM});
    ASSERT_TRUE(child.Started()) << child.Failure();
    kill(child.Id(), SIGTERM);
    const e2e::Outcome outcome = child.Wait(Limit);
    EXPECT_TRUE(outcome.exited) << e2e::describe(outcome);
    if (row.mustCope) {
        EXPECT_TRUE(outcome.exited && outcome.status == 0) << e2e::describe(outcome);
        EXPECT_EQ(outcome.err, "");
    } else if (outcome.exited && outcome.status == 0) {
        EXPECT_EQ(outcome.err, "");
    } else {
        EXPECT_EQ(e2e::countLines(outcome.err), 1) << e2e::describe(outcome);
        EXPECT_NE(outcome.err.find("not enough memory"), std::string::npos) << e2e::describe(outcome);
    }
    int width = 0;
    int height = 0;
    ASSERT_TRUE(waitForSize(server, 1024, 768, width, height));
    EXPECT_EQ(width, 1024) << "the display was not given back";
}

const LimitCase Limits[] = {
    {"Demo600MB", false, 600'000'000},
    {"Demo1GB", false, 1'000'000'000},
    {"Demo1500MB", false, 1'500'000'000},
    {"Snapshot512MB", true, 512ll << 20},
    {"DemoSurface512MB", false, 512ll << 20, "surface", true},
    {"DemoRenderer150MB", false, 150'000'000, "renderer"},
};

INSTANTIATE_TEST_SUITE_P(Memory, AddressSpaceLimit, ::testing::ValuesIn(Limits), RowName{});

} // namespace
