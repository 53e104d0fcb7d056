// The runtime's services: tick counter, generator, executable directory, and
// the headless runtime's window services.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <limits>
#include <vector>

#include "platform/process/failure_line.h"
#include "platform/runtime/headless_runtime.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/executable_directory.h"
#include "platform/runtime/random_generator.h"
#include "testkit/asset_dir.h"
#include "testkit/scoped_environment.h"

namespace {

TEST(TickCount, IsTheLow32BitsOfTheMillisecondsReadAsSigned) {
    struct Row {
        const char* name;
        // 64 bits wide, so that counts of 2^32 and above reach the function whole and the cut to
        // the low half happens inside it.
        uint64_t milliseconds;
        int32_t tick;
    };
    const Row rows[] = {
        {"zero", 0, 0},
        {"largest positive", 0x7FFFFFFFu, std::numeric_limits<int32_t>::max()},
        {"2^31 flips the sign", 0x80000000u, std::numeric_limits<int32_t>::min()},
        {"2^32 - 1 is -1", 0xFFFFFFFFu, -1},
        {"2^32 wraps to 0", 0x100000000u, 0},
        {"2^32 + 5 is 5", 0x100000005u, 5},
        {"high bits are dropped", 0xABCD00000010u, 16},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TickCountFromMilliseconds(row.milliseconds), row.tick);
    }
}

TEST(TickCount, ReadsTheCoarseMonotonicClockInMilliseconds) {
    const auto millisecondsNow = [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
        return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                     static_cast<uint64_t>(now.tv_nsec) / 1000000u);
    };
    const uint32_t before = millisecondsNow();
    const uint32_t tick = static_cast<uint32_t>(MonotonicTickCount());
    // Unsigned differences hold across the wrap: with before at 0xFFFFFFFF, tick at 0 and after at
    // 1, the check below reads 1 <= 2. A tick slightly earlier than before would give a huge
    // difference and fail.
    const uint32_t after = millisecondsNow();
    // Between the two reads of the same clock, in wrapping arithmetic.
    EXPECT_LE(tick - before, after - before);
}

TEST(RandomGenerator, AWordScalesToItsTop24BitsTimes2ToMinus24) {
    struct Row {
        const char* name;
        uint32_t word;
        float value;
    };
    const Row rows[] = {
        {"zero", 0u, 0.0f},
        {"low 8 bits are dropped", 0xFFu, 0.0f},
        {"smallest step", 0x100u, 0x1p-24f},
        {"half", 0x80000000u, 0.5f},
        {"largest is 1 - 2^-24", 0xFFFFFFFFu, 0x1.fffffep-1f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Exact comparison works because a float holds every 24-bit integer. The largest word
        // gives 0xFFFFFF × 2^-24, just below 1; scaling all 32 bits would round to 1.0 in a float,
        // outside the half-open range.
        EXPECT_EQ(UnitFromRandomWord(row.word), row.value);
    }
}

std::vector<float> draw(RandomGenerator& g, int n) {
    std::vector<float> values;
    for (int i = 0; i < n; ++i) values.push_back(g.Next());
    return values;
}

TEST(RandomGenerator, StaysInZeroToOneAndFillsTheRange) {
    RandomGenerator g(12345);
    float lowest = 1.0f, highest = 0.0f;
    double sum = 0.0;
    constexpr int Count = 100000;
    for (int i = 0; i < Count; ++i) {
        const float u = g.Next();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
        lowest = std::min(lowest, u);
        highest = std::max(highest, u);
        sum += u;
    }
    // Of 100000 even draws about 100 fall below 0.001, and their mean typically strays from 0.5 by
    // about 0.001, so these limits leave wide room. The fixed seed gives the same draws in each
    // run.
    EXPECT_LT(lowest, 0.001f);
    EXPECT_GT(highest, 0.999f);
    EXPECT_NEAR(sum / Count, 0.5, 0.01);
}

TEST(RandomGenerator, ReseedMixesTheEntropyIntoTheStateRatherThanReplacingIt) {
    RandomGenerator a(7), b(7);
    EXPECT_EQ(draw(a, 8), draw(b, 8)) << "same seed, same sequence";

    // Equal entropy twice in a row: the second sequence is not the first again.
    a.Reseed(43200);
    const std::vector<float> first = draw(a, 8);
    a.Reseed(43200);
    // Had the entropy replaced the state, both sequences would start from 43200 alone and be
    // equal.
    EXPECT_NE(draw(a, 8), first);

    // The entropy matters: the same state re-seeded with different times parts.
    RandomGenerator c(7), d(7);
    c.Reseed(1);
    d.Reseed(2);
    EXPECT_NE(draw(c, 8), draw(d, 8));

    // A different state re-seeded with the same time keeps differing.
    RandomGenerator e(1), f(2);
    e.Reseed(43200);
    f.Reseed(43200);
    EXPECT_NE(draw(e, 8), draw(f, 8));
}

TEST(ExecutableDirectory, IsTheDirectoryOfThisExecutableWithoutATrailingSeparator) {
    const std::string directory = RunningExecutableDirectory();
    ASSERT_FALSE(directory.empty());
    EXPECT_EQ(directory.front(), '/');
    EXPECT_NE(directory.back(), '/');
    // This ties the test to the file name of its own program: under another name it fails even
    // when the directory is right.
    EXPECT_TRUE(std::filesystem::exists(directory + "/lumivane-tests-runtime")) << directory;
}

TEST(ImageDirectory, IsBesideTheExecutableWhenItHoldsEveryImageElseTheDataDirectory) {
    namespace fs = std::filesystem;
    struct Row {
        const char* name;
        std::vector<const char*> beside; // images beside the executable
        bool dataDirectory;              // share/lumivane is there, with the images
        bool expectBeside;
    };
    const Row rows[] = {
        {"a build tree: beside first", {"particle.bmp", "ground.tga", "sky.tga"}, true, true},
        {"installed: nothing beside", {}, true, false},
        {"some images beside are not enough", {"particle.bmp", "sky.tga"}, true, false},
        {"no data directory: beside, where a failure names the file", {}, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const AssetDir data("share/lumivane");
        // Path() ends in share/lumivane, so two steps up give the root under which the
        // executable's directory is laid out. From root/lib/lumivane, ../../share/lumivane leads
        // back to the images.
        const fs::path root = fs::path(data.Path()).parent_path().parent_path();
        const fs::path executable = root / "lib" / "lumivane";
        fs::create_directories(executable);
        for (const char* image : row.beside) fs::copy_file(data.File(image), executable / image);
        // Done after the copying, which reads from this directory. The AssetDir is made anew for
        // each row, so the removal does not reach into another row.
        if (!row.dataDirectory) fs::remove_all(root / "share");
        // The results are compared as strings, so the data directory has to come back spelled
        // exactly as Path() gives it.
        EXPECT_EQ(ChooseImageDirectory(executable.string(), "../../share/lumivane"),
                  row.expectBeside ? executable.string() : data.Path());
    }
}

TEST(TimeOfDay, IsTheLocalClockTimeSinceMidnightWithItsFraction) {
    struct Row {
        const char* name;
        const char* zone; // POSIX TZ: "<name><offset>", the offset west of Greenwich
        time_t seconds;
        long nanoseconds;
        double expected;
    };
    // 1700000000 s after the epoch is day 19675 (× 86400 = 1699920000) plus
    // 80000 s, that is 22:13:20 in Greenwich.
    const Row rows[] = {
        {"the epoch", "UTC0", 0, 0, 0.0},
        {"the last second of a day, half through", "UTC0", 86399, 500000000, 86399.5},
        {"a day later is the same time of day", "UTC0", 86400 + 3723, 0, 3723.0},
        {"22:13:20 in Greenwich", "UTC0", 1700000000, 250000000, 80000.25},
        {"two hours east wraps past midnight to 00:13:20", "EET-2", 1700000000, 0, 800.0},
        {"five hours west is 17:13:20", "EST5", 1700000000, 0, 62000.0},
    };
    {
        // Lives in a block of its own, so that its destructor has put TZ back before the tzset
        // after the block reads it again.
        ScopedEnvironment environment;
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            environment.Set("TZ", row.zone);
            // The C library keeps the zone it last read, so the changed TZ is taken up here. For
            // EET-2, 80000 + 7200 = 87200 s passes the day's 86400 and leaves 800; for EST5, 80000
            // - 18000 = 62000.
            tzset();
            EXPECT_DOUBLE_EQ(TimeOfDaySecondsAt(row.seconds, row.nanoseconds), row.expected);
        }
    }
    tzset(); // back to this machine's zone
}

// ---- the headless runtime ------------------------------------------------------

HeadlessRuntimeOptions clockAt(int32_t tick) {
    HeadlessRuntimeOptions options;
    // The tick is captured by value, as the lambda outlives this function's parameter.
    options.clock = [tick] { return tick; };
    return options;
}

class ClickCounter {
public:
    explicit ClickCounter(Runtime& runtime) {
        // The handler keeps a pointer to this object, so a counter must stay where it is,
        // uncopied, for as long as the runtime may pump.
        runtime.ConnectClick([this] { ++clicks; });
    }
    int clicks = 0;
};

TEST(HeadlessRuntime, ClicksDuringThePumpWithTheGivenNumberOnly) {
    HeadlessRuntime runtime(clockAt(0));
    ClickCounter counter(runtime);
    runtime.ClickAtPump(3);
    // Pumps count from 1, so entry pump - 1 belongs to pump. The value stays at 1 after the third
    // pump, since the number asked for gives one click and no more.
    const int expected[] = {0, 0, 1, 1, 1};
    for (int pump = 1; pump <= 5; ++pump) {
        runtime.PumpMessages();
        EXPECT_EQ(runtime.PumpCount(), static_cast<uint64_t>(pump));
        EXPECT_EQ(counter.clicks, expected[pump - 1]) << "after pump " << pump;
    }
}

TEST(HeadlessRuntime, TheHookSeesEveryPumpAndMayClickOncePerPump) {
    HeadlessRuntime runtime(clockAt(0));
    ClickCounter counter(runtime);
    std::vector<uint64_t> seen;
    // The hook returns true to ask for a click during that pump. Together with ClickAtPump for the
    // same number, the two requests must not add up to two clicks.
    runtime.OnPump([&](uint64_t pump) {
        seen.push_back(pump);
        return pump == 2;
    });
    runtime.ClickAtPump(2); // the same pump: still one click
    for (int i = 0; i < 3; ++i) runtime.PumpMessages();
    EXPECT_EQ(seen, (std::vector<uint64_t>{1, 2, 3}));
    EXPECT_EQ(counter.clicks, 1);
}

TEST(HeadlessRuntime, RecordsTheWindowServicesAndHandsOutItsOptions) {
    HeadlessRuntimeOptions options = clockAt(-42);
    options.executableDirectory = "/opt/lumivane";
    options.adapter.AcceptsD16DepthBuffer = false;
    options.adapter.Description = "test adapter";
    HeadlessRuntime runtime(options);

    EXPECT_FALSE(runtime.WindowShown());
    runtime.ShowWindow();
    EXPECT_TRUE(runtime.WindowShown());
    EXPECT_EQ(runtime.WindowHandle(), &runtime.Window());
    EXPECT_EQ(runtime.GetTickCount(), -42);
    EXPECT_EQ(runtime.ExecutableDirectory(), "/opt/lumivane");
    EXPECT_FALSE(runtime.DisplayAdapter().AcceptsD16DepthBuffer);
    EXPECT_EQ(runtime.DisplayAdapter().Description, "test adapter");

    EXPECT_FALSE(runtime.WindowUnloaded());
    runtime.UnloadWindow();
    EXPECT_TRUE(runtime.WindowUnloaded());
    // Unloading the window does not count as the end. The reason is set by EndProgram, which in
    // this runtime returns to its caller, so the test can read it afterwards.
    EXPECT_FALSE(runtime.Ended().has_value());
    runtime.EndProgram(ProgramEnd::SetUpFailed);
    EXPECT_EQ(runtime.Ended(), ProgramEnd::SetUpFailed);
}

TEST(HeadlessRuntime, WithoutAClockItRefusesToStart) {
    try {
        HeadlessRuntime runtime(HeadlessRuntimeOptions{});
        FAIL() << "no error";
    } catch (const PlatformError& e) {
        EXPECT_NE(std::string(e.what()).find("clock"), std::string::npos) << e.what();
    }
}

TEST(HeadlessRuntime, ReseedsFromTheTimeOfDaySoEqualTimesStillDiffer) {
    const auto runtimeAt = [](double timeOfDay) {
        HeadlessRuntimeOptions options = clockAt(0);
        options.seed = 99;
        options.timeOfDay = [timeOfDay] { return timeOfDay; };
        // The runtime is built directly in the caller's variable, so returning it needs neither a
        // copy nor a move.
        return HeadlessRuntime(options);
    };
    const auto drawFour = [](HeadlessRuntime& r) {
        // A braced list is evaluated from left to right, so the four draws stand in the vector in
        // the order they were made.
        return std::vector<float>{r.NextRandom(), r.NextRandom(), r.NextRandom(), r.NextRandom()};
    };
    // The third time is one millisecond later: entropy cut to whole seconds would make c draw the
    // same as a.
    HeadlessRuntime a = runtimeAt(3600.0), b = runtimeAt(3600.0), c = runtimeAt(3600.001);

    // Same seed and time: the same draws, so the runtime is reproducible.
    a.ReseedRandom();
    b.ReseedRandom();
    c.ReseedRandom();
    const std::vector<float> afterFirst = drawFour(a);
    EXPECT_EQ(afterFirst, drawFour(b));
    EXPECT_NE(afterFirst, drawFour(c)) << "the time of day should matter";

    // Two spawns within one tick: a second re-seed at the same time does not
    // bring the first sequence back.
    a.ReseedRandom();
    EXPECT_NE(drawFour(a), afterFirst);
}

} // namespace

// ---- the failure line's escapes ------------------------------------------------------------

TEST(FailureLine, ControlCharactersBecomeVisibleEscapes) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string text;
        std::string escaped;
    };
    // A backslash is doubled so that a typed backslash and n stay apart from a real line break.
    // The s suffix in the NUL row carries the length; a plain literal would end at the NUL, before
    // the b. Bytes from 0x80 up have to pass even where char is signed and 0xC3 compares as less
    // than 0x20.
    const Case cases[] = {
        {"plain text", "cannot load /tmp/a b/sky.tga: file not found", "cannot load /tmp/a b/sky.tga: file not found"},
        {"newline", "one\ntwo", "one\\ntwo"},
        {"carriage return and tab", "a\rb\tc", "a\\rb\\tc"},
        {"backslash", "C:\\dir", "C:\\\\dir"},
        {"escape and DEL", "\x1B[2J\x7F", "\\x1B[2J\\x7F"},
        {"NUL and 0x1F", "a\0b\x1F"s, "a\\x00b\\x1F"},
        {"UTF-8 passes", "h\xC3\xA9llo", "h\xC3\xA9llo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EscapeControlCharacters(c.text), c.escaped);
    }
}
