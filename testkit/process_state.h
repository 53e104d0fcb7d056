// What /proc says about the processes a test's program started.
#pragma once

#include <sys/types.h>

#include <chrono>

namespace e2e {

// The state letter of /proc/<pid>/stat, or 0 when there is no such process;
// its parent's pid into `parent` when asked.
char ProcessState(pid_t pid, pid_t* parent = nullptr);

// Whether the process is gone, a zombie, or reaped by us within the limit.
bool EndsWithin(pid_t pid, std::chrono::milliseconds limit);

// The display guard's watcher that the program `parent` forked, or -1.
pid_t DisplayWatcherOf(pid_t parent);

} // namespace e2e
