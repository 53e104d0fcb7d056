// Running a program as a child process for the end-to-end tests: posix_spawn
// with an environment of our choosing, standard output and error read through
// pipes, and a time limit after which the child is killed, so that a hang fails
// the test instead of stalling it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace e2e {

// This process's environment with some variables set and some removed.
class Environment {
public:
    Environment() {
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            const size_t equals = text.find('=');
            if (equals != std::string::npos) values_[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    Environment& Set(const std::string& name, const std::string& value) {
        values_[name] = value;
        return *this;
    }
    Environment& Unset(const std::string& name) {
        values_.erase(name);
        return *this;
    }
    // The X server at `display` and no other window system: no Wayland, and
    // SDL chooses its driver itself.
    Environment& OnlyX(const std::string& display) {
        return Set("DISPLAY", display).Unset("WAYLAND_DISPLAY").Unset("XDG_RUNTIME_DIR").Unset("SDL_VIDEODRIVER");
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> entries;
        for (const auto& [name, value] : values_) entries.push_back(name + "=" + value);
        return entries;
    }

private:
    std::map<std::string, std::string> values_;
};

struct Outcome {
    bool started = false;      // posix_spawn succeeded
    bool timedOut = false;     // the child outlived its limit and was killed
    bool exited = false;       // it ended by exit (not by a signal)
    int status = -1;           // its exit status when it exited
    int signal = 0;            // the signal that ended it otherwise
    std::string out;
    std::string err;
    std::chrono::duration<double> took{}; // from the start to the end, for the record only
    long peakKilobytes = 0;                  // the child's peak resident set (ru_maxrss)
};

inline int countLines(const std::string& text) {
    int lines = 0;
    for (const char c : text) lines += c == '\n';
    return lines;
}

inline std::string describe(const Outcome& outcome) {
    std::string text = !outcome.started  ? "not started"
                       : outcome.timedOut ? "killed after its time limit"
                       : outcome.exited   ? "status " + std::to_string(outcome.status)
                                          : "ended by signal " + std::to_string(outcome.signal);
    return text + ", stderr: \"" + outcome.err + "\"";
}

// A running child. Its standard input is /dev/null; its output and error come
// back through pipes. The destructor kills and reaps a child still running.
// blockedSignals start blocked in the child, as a parent that blocks them
// leaves them: one sent early waits until the child unblocks it.
class Child {
public:
    Child(const std::vector<std::string>& arguments, const Environment& environment,
          const std::vector<int>& blockedSignals = {}) {
        start_ = std::chrono::steady_clock::now();
        int outPipe[2];
        int errPipe[2];
        failure_ = std::string("cannot make a pipe: ");
        if (pipe2(outPipe, O_CLOEXEC) != 0) {
            failure_ += std::strerror(errno);
            return;
        }
        if (pipe2(errPipe, O_CLOEXEC) != 0) {
            failure_ += std::strerror(errno);
            close(outPipe[0]);
            close(outPipe[1]);
            return;
        }
        failure_.clear();
        std::vector<std::string> words = arguments;
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<std::string> entries = environment.Entries();
        std::vector<char*> envp;
        for (std::string& entry : entries) envp.push_back(entry.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t mask;
        sigemptyset(&mask);
        for (const int number : blockedSignals) sigaddset(&mask, number);
        posix_spawnattr_setsigmask(&attributes, &mask);
        // Whatever this test process ignores, the child starts with SIGPIPE's
        // default, as from a shell: what it ignores, it ignores itself.
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        // The program is named by its path; only a bare name is looked up in PATH.
        const bool search = arguments.front().find('/') == std::string::npos;
        const int spawned = search ? posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data())
                                   : posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        close(outPipe[1]);
        close(errPipe[1]);
        outFd_ = outPipe[0];
        errFd_ = errPipe[0];
        if (spawned != 0) {
            pid_ = -1;
            failure_ = "cannot start " + arguments.front() + ": " + std::strerror(spawned);
        }
    }
    ~Child() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (outFd_ >= 0) close(outFd_);
        if (errFd_ >= 0) close(errFd_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return pid_ > 0; }
    const std::string& Failure() const { return failure_; }
    pid_t Id() const { return pid_; }

    // True while the child has not ended; collects what it wrote so far.
    bool Running() {
        if (!Started() || reaped_) return false;
        drain(0);
        reap(WNOHANG);
        return !reaped_;
    }

    // Waits for the end, reading the pipes, at most `limit`; a child still
    // running then is killed (SIGKILL) and the outcome says so.
    Outcome Wait(std::chrono::milliseconds limit) {
        Outcome outcome;
        outcome.started = Started();
        if (!outcome.started) {
            outcome.err = failure_;
            return outcome;
        }
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!reaped_ && std::chrono::steady_clock::now() < deadline) {
            drain(10);
            reap(WNOHANG);
        }
        if (!reaped_) {
            outcome.timedOut = true;
            kill(pid_, SIGKILL);
            reap(0);
        }
        outcome.took = std::chrono::steady_clock::now() - start_;
        // What is left in the pipes; a grandchild that kept them open gets a
        // short grace only.
        const auto grace = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while ((outFd_ >= 0 || errFd_ >= 0) && std::chrono::steady_clock::now() < grace) drain(50);
        outcome.exited = WIFEXITED(status_);
        if (outcome.exited) outcome.status = WEXITSTATUS(status_);
        if (WIFSIGNALED(status_)) outcome.signal = WTERMSIG(status_);
        outcome.out = outText_;
        outcome.err = errText_;
        outcome.peakKilobytes = peakKilobytes_;
        return outcome;
    }

    // What the child has written so far.
    const std::string& Out() const { return outText_; }
    const std::string& Err() const { return errText_; }

private:
    void reap(int options) {
        if (reaped_) return;
        int status = 0;
        rusage usage{};
        pid_t result;
        do {
            result = wait4(pid_, &status, options, &usage);
        } while (result < 0 && errno == EINTR);
        if (result == pid_) {
            reaped_ = true;
            status_ = status;
            peakKilobytes_ = usage.ru_maxrss;
        }
    }

    // Reads whatever is ready, waiting at most `ms` for the first byte.
    void drain(int ms) {
        std::array<pollfd, 2> fds{pollfd{outFd_, POLLIN, 0}, pollfd{errFd_, POLLIN, 0}};
        if (poll(fds.data(), fds.size(), ms) <= 0) return;
        readFrom(fds[0], outFd_, outText_);
        readFrom(fds[1], errFd_, errText_);
    }
    static void readFrom(const pollfd& polled, int& fd, std::string& into) {
        if (fd < 0 || (polled.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
        char buffer[4096];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            close(fd);
            fd = -1;
        }
    }

    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    long peakKilobytes_ = 0;
    std::string outText_;
    std::string errText_;
    std::string failure_;
    std::chrono::steady_clock::time_point start_;
};

// The command that runs `command` with signal `number` already waiting: a
// shell sends it to itself and then becomes the program. Started with the
// signal blocked (Child's blockedSignals), the program finds it pending when
// main begins; a kill sent after the spawn instead may come only after the
// program has unblocked it, at whatever moment of its start the machine's
// speed decides.
inline std::vector<std::string> WithSignalWaiting(int number, const std::vector<std::string>& command) {
    std::vector<std::string> words{"/bin/sh", "-c", "kill -" + std::to_string(number) + " $$ && exec \"$@\"", "sh"};
    words.insert(words.end(), command.begin(), command.end());
    return words;
}

// Runs a program to its end, or kills it after `limit`.
inline Outcome Run(const std::vector<std::string>& arguments, const Environment& environment,
                   std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    Child child(arguments, environment);
    return child.Wait(limit);
}

// The state letter of /proc/<pid>/stat, or 0 when there is no such process.
inline char ProcessState(pid_t pid, pid_t* parent = nullptr) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    const size_t name = line.rfind(')');
    if (name == std::string::npos || name + 2 >= line.size()) return 0;
    if (parent != nullptr) *parent = static_cast<pid_t>(std::atol(line.c_str() + name + 4));
    return line[name + 2];
}

// Whether the process is gone, a zombie, or reaped by us within the limit.
inline bool EndsWithin(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
        const char state = ProcessState(pid);
        if (state == 0 || state == 'Z') return true;
        usleep(10'000);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// The display guard's watcher that the program `parent` forked, or -1.
inline pid_t DisplayWatcherOf(pid_t parent) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto pid = static_cast<pid_t>(std::atol(name.c_str()));
        pid_t ppid = -1;
        if (ProcessState(pid, &ppid) == 0 || ppid != parent) continue;
        std::ifstream comm(entry.path() / "comm");
        std::string command;
        if (std::getline(comm, command) && command == "lumivane-guard") return pid;
    }
    return -1;
}

// A copy of the program's binary beside the three images, in a directory of
// the test's: the program loads its images from its own directory.
inline bool CopyProgram(const std::string& name, const std::string& intoDirectory, std::string& copied) {
    namespace fs = std::filesystem;
    const fs::path from = fs::path(LUMIVANE_BIN_DIR) / name;
    const fs::path to = fs::path(intoDirectory) / name;
    std::error_code error;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (error) return false;
    copied = to.string();
    return true;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace e2e
