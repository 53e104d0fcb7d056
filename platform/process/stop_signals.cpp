// SIGINT and SIGTERM as a request to end.
#include "platform/process/stop_signals.h"

volatile std::sig_atomic_t StopSignals::requested_ = 0;

void StopSignals::onSignal(int number) { requested_ = number; }

StopSignals::StopSignals() {
    struct sigaction action {};
    action.sa_handler = &StopSignals::onSignal;
    sigemptyset(&action.sa_mask);
    // One-shot: the next signal of the same kind acts the default way, so a
    // stuck loop can still be ended at once.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, &previousInterrupt_);
    sigaction(SIGTERM, &action, &previousTerminate_);
    sigset_t both;
    sigemptyset(&both);
    sigaddset(&both, SIGINT);
    sigaddset(&both, SIGTERM);
    pthread_sigmask(SIG_UNBLOCK, &both, nullptr);
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &previousInterrupt_, nullptr);
    sigaction(SIGTERM, &previousTerminate_, nullptr);
}

bool StopSignals::TakeRequest() {
    if (requested_ == 0) return false;
    requested_ = 0;
    return true;
}

int StopSignals::PendingSignal() { return requested_; }
