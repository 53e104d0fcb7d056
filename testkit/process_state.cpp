// What /proc says about the processes a test's program started.
#include "testkit/process_state.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace e2e {

char ProcessState(pid_t pid, pid_t* parent) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    // The name in parentheses may itself hold spaces or ')', so the last ')' is the one to count
    // from. In "42 (a) b) S 7" the state S stands two characters after it and the parent 7 four
    // after it.
    const size_t name = line.rfind(')');
    if (name == std::string::npos || name + 2 >= line.size()) return 0;
    if (parent != nullptr) *parent = static_cast<pid_t>(std::atol(line.c_str() + name + 4));
    return line[name + 2];
}

bool EndsWithin(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        // Works only for our own children, and a child reaped here cannot be waited for again; for
        // other processes it fails and /proc decides. The first check is made even with a limit of
        // 0.
        if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
        const char state = ProcessState(pid);
        if (state == 0 || state == 'Z') return true;
        usleep(10'000);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

pid_t DisplayWatcherOf(pid_t parent) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto pid = static_cast<pid_t>(std::atol(name.c_str()));
        pid_t ppid = -1;
        // A process may end between the listing and this read; its state is then 0 and it is
        // passed over.
        if (ProcessState(pid, &ppid) == 0 || ppid != parent) continue;
        std::ifstream comm(entry.path() / "comm");
        std::string command;
        if (std::getline(comm, command) && command == "lumivane-guard") return pid;
    }
    return -1;
}

} // namespace e2e
