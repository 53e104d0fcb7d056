// fontconfig's configuration: tried in a child, then loaded here under watch.
#include "platform/d3dx/font_configuration.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/platform.h"
#include "platform/process/quiet_standard_error.h"

namespace {

[[noreturn]] void fail(const std::string& what) { throw PlatformError(E_FAIL, "D3DXCreateFont: " + what); }

const std::string TooSlow = "fontconfig did not load its configuration within " +
                            std::to_string(FontConfigurationDeadlineMilliseconds / 1000) +
                            " s (a file it reads, or a font directory it scans, never ends: a FIFO or a device?)";
const std::string TooLarge = "fontconfig needed more than " + std::to_string(FontConfigurationMemoryMegabytes) +
                             " MB to load its configuration (a file it reads never ends: a device?)";
constexpr const char* CannotLoad = "fontconfig cannot load its configuration";
// The trial ended otherwise than by its own exit: out of its memory (an
// instrumented build's allocator ends the process there) or a crash.
const std::string Failed = "fontconfig failed loading its configuration (out of its " +
                           std::to_string(FontConfigurationMemoryMegabytes) +
                           " MB, or a crash: a file it reads may never end)";

int (*stopRequests)() = nullptr;

// Ends the process by a stop request that arrived while we waited, as if
// no handler had been there.
[[noreturn]] void endByRequest(int request) {
    std::signal(request, SIG_DFL);
    std::raise(request);
    _exit(128 + request); // not reached: the default action ends us
}

int pendingStop() { return stopRequests != nullptr ? stopRequests() : 0; }

// ---- the top file -------------------------------------------------------------------

constexpr off_t LargestConfigurationFile = off_t{1} << 20;

// The configuration file fontconfig would read, or empty when it finds none.
std::string configurationFile(bool& named) {
    const char* chosen = std::getenv("FONTCONFIG_FILE");
    named = chosen != nullptr && *chosen != '\0';
    const std::string name = named ? chosen : "fonts.conf";
    if (name.front() == '/') return name;
    std::vector<std::string> directories;
    if (const char* path = std::getenv("FONTCONFIG_PATH")) {
        std::string list = path;
        for (size_t start = 0; start <= list.size();) {
            const size_t end = std::min(list.find(':', start), list.size());
            if (end > start) directories.push_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
    directories.push_back("/etc/fonts");
    for (const std::string& directory : directories) {
        const std::string candidate = directory + "/" + name;
        if (::access(candidate.c_str(), F_OK) == 0) return candidate;
    }
    return named ? name : std::string();
}

void checkConfigurationFile() {
    bool named = false;
    const std::string file = configurationFile(named);
    if (file.empty()) return; // fontconfig's built-in defaults
    const std::string shown = named ? "FONTCONFIG_FILE=" + std::string(std::getenv("FONTCONFIG_FILE"))
                                    : "the font configuration " + file;
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) fail(shown + ": " + std::strerror(errno));
    if (!S_ISREG(status.st_mode)) fail(shown + " is not a regular file");
    if (status.st_size > LargestConfigurationFile)
        fail(shown + " is larger than 1 MB, too large for a font configuration");
}

// ---- memory -------------------------------------------------------------------------

// The process's address space and resident set, in bytes (0 where unknown).
struct Footprint {
    long long size = 0;
    long long resident = 0;
};

Footprint footprint() {
    Footprint now;
    if (FILE* statm = std::fopen("/proc/self/statm", "re")) {
        long long pages = 0, resident = 0;
        if (std::fscanf(statm, "%lld %lld", &pages, &resident) == 2) {
            const long long page = ::sysconf(_SC_PAGESIZE);
            now.size = pages * page;
            now.resident = resident * page;
        }
        std::fclose(statm);
    }
    return now;
}

constexpr long long MemoryCap = FontConfigurationMemoryMegabytes << 20;

// ---- the trial in a child --------------------------------------------------------

// The trial's own exit statuses; any other end is a failure of the load.
constexpr int Loaded = 0;
constexpr int NotLoaded = 3;

[[noreturn]] void tryInChild(pid_t parent, int done) {
    // Gone with the parent, whatever ends it; a stop request from a
    // terminal reaches the whole group, the child ends by it at once.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) _exit(NotLoaded);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    // fontconfig's complaints (and a sanitizer's, out of memory) are not for the user.
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, STDERR_FILENO);
    // Room for the configuration over what the process has mapped already.
    if (const Footprint now = footprint(); now.size > 0) {
        const rlim_t cap = static_cast<rlim_t>(now.size + MemoryCap);
        rlimit limit{};
        if (::getrlimit(RLIMIT_AS, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > cap)) {
            limit.rlim_cur = cap;
            ::setrlimit(RLIMIT_AS, &limit);
        }
    }
    FcConfig* config = FcInitLoadConfigAndFonts();
    (void)!::write(done, "", 1);
    _exit(config != nullptr ? Loaded : NotLoaded);
}

void endChild(pid_t child) {
    ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Loads the configuration in a child, at most the deadline. Empty when it
// loaded there (or no child could be made: no worse than loading without
// one); otherwise why not.
std::string tryLoading() {
    const int requestBefore = pendingStop();
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return {};
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        tryInChild(parent, pipeEnds[1]);
    }
    ::close(pipeEnds[1]);
    if (child < 0) {
        ::close(pipeEnds[0]);
        return {};
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(FontConfigurationDeadlineMilliseconds);
    std::string outcome;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd ready{pipeEnds[0], POLLIN, 0};
        const int polled = left > 0 ? ::poll(&ready, 1, static_cast<int>(std::min<long long>(left, 100))) : 0;
        if (polled > 0) break; // the child's byte, or its end
        if (const int request = pendingStop(); request != 0 && requestBefore == 0) {
            ::close(pipeEnds[0]);
            endChild(child);
            endByRequest(request);
        }
        if (polled < 0 && errno != EINTR) break;
        if (left <= 0) {
            outcome = TooSlow;
            break;
        }
    }
    ::close(pipeEnds[0]);
    if (!outcome.empty()) {
        endChild(child);
        return outcome;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return {};
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == Loaded) return {};
    return WIFEXITED(status) && WEXITSTATUS(status) == NotLoaded ? CannotLoad : Failed;
}

// ---- the process's own load, watched ---------------------------------------------

// Writes the line and ends the process: fontconfig is stuck in a read of
// ours that nothing else can end.
[[noreturn]] void abandon(const std::string& why) {
    QuietStandardError::SpeakAgain();
    const std::string line =
        std::string(program_invocation_short_name) + ": set-up failed: D3DXCreateFont: " + why + "\n";
    (void)!::write(STDERR_FILENO, line.data(), line.size());
    _exit(1);
}

class LoadWatch {
public:
    LoadWatch() : requestBefore_(pendingStop()), start_(footprint()) {
        try {
            thread_ = std::thread([this] { watch(); });
        } catch (const std::system_error&) {
            // No thread to be had: the child's trial stands alone.
        }
    }
    ~LoadWatch() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        changed_.notify_one();
        if (thread_.joinable()) thread_.join();
    }
    LoadWatch(const LoadWatch&) = delete;
    LoadWatch& operator=(const LoadWatch&) = delete;

private:
    void watch() {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(FontConfigurationDeadlineMilliseconds);
        std::unique_lock<std::mutex> lock(mutex_);
        while (!changed_.wait_for(lock, std::chrono::milliseconds(10), [this] { return done_; })) {
            if (const int request = pendingStop(); request != 0 && requestBefore_ == 0) endByRequest(request);
            if (Clock::now() >= deadline) abandon(TooSlow);
            if (start_.resident > 0 && footprint().resident - start_.resident > MemoryCap) abandon(TooLarge);
        }
    }

    const int requestBefore_;
    const Footprint start_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::thread thread_;
};

std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> loadedConfiguration(nullptr, FcConfigDestroy);
std::string loadedFor;

} // namespace

void SetFontConfigurationStopRequests(int (*pending)()) { stopRequests = pending; }

FcConfig& FontConfiguration() {
    std::string chosenBy;
    for (const char* name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "HOME", "XDG_CONFIG_HOME",
                             "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
        const char* value = std::getenv(name);
        chosenBy += std::string(value != nullptr ? value : "") + '\0';
    }
    if (loadedConfiguration && chosenBy == loadedFor) return *loadedConfiguration;
    loadedConfiguration.reset();
    checkConfigurationFile();
    if (const std::string refused = tryLoading(); !refused.empty()) fail(refused);
    QuietStandardError quiet; // fontconfig's own messages never reach the user
    {
        LoadWatch watch;
        loadedConfiguration.reset(FcInitLoadConfigAndFonts());
    }
    if (!loadedConfiguration) fail(CannotLoad);
    loadedFor = chosenBy;
    return *loadedConfiguration;
}
