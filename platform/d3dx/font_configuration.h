// fontconfig's configuration for the process: loaded once, quietly, with a
// deadline and a memory cap, and kept.
//
// fontconfig reads whatever it is pointed at, by many routes: FONTCONFIG_FILE,
// ~/.config/fontconfig/fonts.conf and its conf.d, ~/.fonts.conf, every file
// and directory they include, every font directory and cache. One of them a
// FIFO blocks the load for ever; /dev/zero or /dev/urandom grows it without
// bound, then spins. No check of a file before the load can reach them all
// (each named file can include another), so the load is first tried in a
// child process, with a deadline and a cap on its address space: a child that
// does not finish is killed, and the failure is one line. Only a load that
// finished there is made in the process itself, the same way, from the same
// files a moment later. Files changed in that moment could still be hostile,
// so the process's own load is watched by a thread with the same deadline and
// cap; should it outlive either, the process ends with the one line (status 1)
// from that thread: nothing else can take fontconfig out of a read that never
// returns.
//
// The top file is still checked first (a regular file of at most 1 MB, found
// as fontconfig finds it) for a line that names it.
#pragma once

#include <fontconfig/fontconfig.h>

constexpr int FontConfigurationDeadlineMilliseconds = 5000;
constexpr long FontConfigurationMemoryMegabytes = 512; // over what the process had

// What the load does with a stop request (SIGINT, SIGTERM) that arrives
// while it waits: the signal of a pending request, or 0. A request that
// arrives during the wait ends the process at once by that signal, as if no
// handler had been there (the child ended first); one already waiting
// before is left for whoever takes requests. Null: requests are not asked.
void SetFontConfigurationStopRequests(int (*pendingStop)());

// The process's configuration, loaded again only when the variables that
// choose it have changed since (tests change them within one process), and
// given back when the process ends. Throws PlatformError with the reason
// D3DXCreateFont gives.
FcConfig& FontConfiguration();
