// Running a program as a child process for the tests.
#include "testkit/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

namespace e2e {

// Counts newline characters, so a last line without one is not counted: "a\nb" gives 1.
int countLines(const std::string& text) {
    int lines = 0;
    for (const char c : text) lines += c == '\n';
    return lines;
}

// The order of the cases matters: a child killed at its limit normally has a signal too, so
// timedOut is asked first.
std::string describe(const Outcome& outcome) {
    std::string text = !outcome.started  ? "not started"
                       : outcome.timedOut ? "killed after its time limit"
                       : outcome.exited   ? "status " + std::to_string(outcome.status)
                                          : "ended by signal " + std::to_string(outcome.signal);
    return text + ", stderr: \"" + outcome.err + "\"";
}

namespace {

// Takes at most 4096 bytes for one poll result. At end of file or on a real error it closes the
// descriptor and sets the caller's variable to -1, which poll then skips and which prevents a
// second close. EINTR and EAGAIN leave it open for the next round.
void readFrom(const pollfd& polled, int& fd, std::string& into) {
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


} // namespace

Child::Child(const std::vector<std::string>& arguments, const Environment& environment,
             const std::vector<int>& blockedSignals, ChildOutput output) {
    start_ = std::chrono::steady_clock::now();
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    const bool read = output == ChildOutput::Read;
    // Written before the pipes are made so that either failure only has to add its reason; cleared
    // again once they exist.
    failure_ = std::string("cannot make a pipe: ");
    // With O_CLOEXEC the original pipe ends close when the child executes its program; the copies
    // made by dup2 below do not carry the flag and stay open.
    if (read && pipe2(outPipe, O_CLOEXEC) != 0) {
        failure_ += std::strerror(errno);
        return;
    }
    if (read && pipe2(errPipe, O_CLOEXEC) != 0) {
        failure_ += std::strerror(errno);
        close(outPipe[0]);
        close(outPipe[1]);
        return;
    }
    failure_.clear();
    // posix_spawn wants arrays of char* ending in a null pointer. The pointers lead into words and
    // entries, which must neither change nor go before the call.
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
    if (read) {
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t mask;
    // This mask replaces the one the child would inherit: with no blockedSignals it starts with
    // nothing blocked, even if this process blocks some.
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
    // Both calls return the error number itself, which is why strerror gets spawned and not errno.
    const int spawned = search ? posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data())
                               : posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, its own reads would never see the end of the file.
    if (read) {
        close(outPipe[1]);
        close(errPipe[1]);
    }
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
    if (spawned != 0) {
        // Makes Started() false. The read ends stay in outFd_ and errFd_ for the destructor to
        // close.
        pid_ = -1;
        failure_ = "cannot start " + arguments.front() + ": " + std::strerror(spawned);
    }
}

Child::~Child() {
    // Once reaped, the pid may belong to another process, so it must not be signalled again.
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) close(outFd_);
    if (errFd_ >= 0) close(errFd_);
}

bool Child::Running() {
    if (!Started() || reaped_) return false;
    drain(0);
    reap(WNOHANG);
    return !reaped_;
}

Outcome Child::Wait(std::chrono::milliseconds limit) {
    Outcome outcome;
    outcome.started = Started();
    if (!outcome.started) {
        outcome.err = failure_;
        return outcome;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The pipes are read while waiting because a child that fills one blocks in its write and
    // would not end. drain(10) also paces the loop. A child that Stop or Kill has already reaped
    // skips it and goes straight to the results.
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
    // An exit with 3 gives exited, status 3 and signal 0; a death by SIGKILL leaves status at -1
    // and sets signal to 9.
    outcome.exited = WIFEXITED(status_);
    if (outcome.exited) outcome.status = WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) outcome.signal = WTERMSIG(status_);
    outcome.out = outText_;
    outcome.err = errText_;
    outcome.peakKilobytes = peakKilobytes_;
    return outcome;
}

void Child::Stop(std::chrono::milliseconds grace) {
    if (!Started() || reaped_) return;
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < deadline) {
        reap(WNOHANG);
        if (reaped_) return;
        // Keeps reading during the grace, so that a child writing its last output is not held up
        // by a full pipe.
        drain(10);
        if (outFd_ < 0 && errFd_ < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Kill();
}

void Child::Kill() {
    if (!Started() || reaped_) return;
    kill(pid_, SIGKILL);
    reap(0);
}

// With WNOHANG, wait4 returns 0 while the child runs and nothing changes; with 0 it blocks until
// the end. Status and peak memory are stored once, together with reaped_, as a child can be
// collected only once.
void Child::reap(int options) {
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

// Waits at most ms for either pipe, then does one read from each that is ready. With both
// descriptors at -1, as for discarded output, poll only sleeps for that time.
void Child::drain(int ms) {
    std::array<pollfd, 2> fds{pollfd{outFd_, POLLIN, 0}, pollfd{errFd_, POLLIN, 0}};
    if (poll(fds.data(), fds.size(), ms) <= 0) return;
    readFrom(fds[0], outFd_, outText_);
    readFrom(fds[1], errFd_, errText_);
}

Outcome Run(const std::vector<std::string>& arguments, const Environment& environment,
            std::chrono::milliseconds limit) {
    Child child(arguments, environment);
    return child.Wait(limit);
}

} // namespace e2e
