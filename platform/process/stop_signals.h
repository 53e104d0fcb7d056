// SIGINT and SIGTERM as a request to end, for the runtime's pump to pick up.
//
// The handler only sets a flag, which the next PumpMessages turns into a
// Click, so the frame loop ends normally and the display is given back. It is
// one-shot (SA_RESETHAND): a second signal, sent because the loop is stuck and
// never reaches its pump, ends the process at once the default way.
//
// The program installs it first thing in main, before SDL or the display
// guard start, so that a request made while it starts is kept for the first
// pump instead of ending the process half set up. Both signals are unblocked
// then: one already waiting, held back by whoever started us, arrives now.
// The runtime installs it again for its own life; a request is never cleared
// by installing, only by being taken.
#pragma once

#include <csignal>

class StopSignals {
public:
    StopSignals();  // installs the handler for both and unblocks them
    ~StopSignals(); // puts the previous handlers back
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    // True once for each request that arrived since the last call.
    static bool TakeRequest();
    // The signal of a request not yet taken, or 0; the request stays.
    static int PendingSignal();

private:
    static void onSignal(int);
    // A handler can reach no object, so the request is the process's one
    // piece of static state: the signal's number, or 0. It is only ever
    // written by the handler and read and cleared by the pump.
    static volatile std::sig_atomic_t requested_;
    struct sigaction previousInterrupt_{};
    struct sigaction previousTerminate_{};
};
