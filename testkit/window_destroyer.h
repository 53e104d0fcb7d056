// A hostile client for a test: it watches an X screen's root and destroys
// each top-level window another client makes the moment the server reports
// it (its CreateNotify), before that client can set a single property on it.
// Its own thread and connection; the destructor stops it.
#pragma once

#include <memory>
#include <string>

class WindowDestroyer {
public:
    // On the X server at `display`; leaves the first `spared` top-level
    // windows alone, then destroys at most `count`.
    explicit WindowDestroyer(const std::string& display, int count = 1 << 30, int spared = 0);
    ~WindowDestroyer();
    WindowDestroyer(const WindowDestroyer&) = delete;
    WindowDestroyer& operator=(const WindowDestroyer&) = delete;

    bool Started() const;
    const std::string& Failure() const;
    int Destroyed() const; // how many so far

private:
    struct State;
    std::unique_ptr<State> state_;
};
