// Window-system servers that stop answering, for the tests of a program that
// must not wait for them for ever.
//
//   - XDisplaySocket: a Unix socket where an X server's display :N would be
//     (/tmp/.X11-unix/XN, with the lock file an X server would make, so no
//     Xvfb of another test takes the number while it is held, and the
//     abstract name of that path held, so no X server outside our /tmp
//     answers in its place).
//   - SilentSocket: a socket that takes every connection and never writes a
//     byte, at a path of the test's choosing (a Wayland compositor's socket)
//     or at a free X display number.
//   - XProxy: a stand-in X server that forwards each connection to a real
//     one, byte for byte both ways, until the test has a connection go
//     silent: from then on the server's answers on it are no longer passed
//     on, while the client's requests still are, so the client never blocks
//     writing; to that client the server has simply stopped answering.
//     Connections are counted from 0 in the order they came.
//
// Each runs its own thread; the destructor stops it and removes the socket.
#pragma once

#include <chrono>
#include <memory>
#include <string>

class XDisplaySocket {
public:
    // Binds and listens at the first free display number from firstNumber on
    // (by default beyond the numbers the Xvfb sessions try, from :90).
    explicit XDisplaySocket(int firstNumber = 300, int attempts = 100);
    ~XDisplaySocket();
    XDisplaySocket(const XDisplaySocket&) = delete;
    XDisplaySocket& operator=(const XDisplaySocket&) = delete;

    bool Listening() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    const std::string& Display() const { return display_; } // ":N"

private:
    int fd_ = -1;
    int abstract_ = -1; // the abstract name of path_, held
    std::string path_;
    std::string lock_;
    std::string display_;
};

class SilentSocket {
public:
    // At a free X display number.
    SilentSocket();
    // At this path (it must not exist yet).
    explicit SilentSocket(const std::string& path);
    ~SilentSocket();
    SilentSocket(const SilentSocket&) = delete;
    SilentSocket& operator=(const SilentSocket&) = delete;

    bool Listening() const;
    // ":N" for the X display form, empty for a path.
    std::string Display() const;
    // How many connections it has taken so far.
    int Connections() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// What goes silent by itself in an XProxy: connection `connection`, after its
// set-up reply and `afterReplies` replies more (0: right after the set-up
// reply). connection -1: none, until XProxy::SilenceConnection.
struct XSilence {
    int connection = -1;
    int afterReplies = 0;
};

class XProxy {
public:
    // Forwards to the X server at serverDisplay (":N", a local one).
    explicit XProxy(const std::string& serverDisplay, XSilence silence = XSilence{});
    ~XProxy();
    XProxy(const XProxy&) = delete;
    XProxy& operator=(const XProxy&) = delete;

    bool Started() const;
    const std::string& Failure() const;
    const std::string& Display() const; // ":N" of the proxy
    // From now on, connection `index` (one already made, or made later) gets
    // no answers.
    void SilenceConnection(int index);
    // Waits until some connection has gone silent, at most `limit`.
    bool WaitUntilSilent(std::chrono::milliseconds limit);
    // Replies passed on so far on connection `index` (set-up reply not
    // counted); -1 when there is no such connection yet.
    int RepliesPassed(int index) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
