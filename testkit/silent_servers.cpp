// Window-system servers that stop answering: a socket that never writes, and
// an X proxy that stops passing a connection's answers on.
#include "testkit/silent_servers.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

bool bindAndListen(int fd, const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 16) == 0;
}

// Holds the abstract name of `path` (a NUL, then the path), which X clients
// try before the file: bound, never listening, so a client that tries it is
// refused at once and goes on to the file, and no other X server can take it.
// Abstract names belong to the network namespace, which a chroot or a private
// /tmp shares with X servers whose files are not in our /tmp. -1 when the name
// is taken.
int holdAbstractName(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() + 1 > sizeof address.sun_path) {
        close(fd);
        return -1;
    }
    std::memcpy(address.sun_path + 1, path.data(), path.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) return fd;
    close(fd);
    return -1;
}

int connectTo(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t written = send(fd, data, size, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// A pipe that wakes a thread's poll when the owner wants it to stop.
struct Wake {
    int fds[2] = {-1, -1};
    Wake() { (void)!pipe2(fds, O_CLOEXEC | O_NONBLOCK); }
    ~Wake() {
        for (const int fd : fds)
            if (fd >= 0) close(fd);
    }
    void Ring() const { (void)!write(fds[1], "x", 1); }
    int Fd() const { return fds[0]; }
};

} // namespace

// ---- the display number -------------------------------------------------------------------

XDisplaySocket::XDisplaySocket(int firstNumber, int attempts) {
    for (int number = firstNumber; number < firstNumber + attempts && fd_ < 0; ++number) {
        const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        // The lock first, made exclusively, as an X server does: no other
        // test's server or socket can then take the number.
        const int lockFd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (lockFd < 0) continue;
        const std::string pid = std::to_string(getpid()) + "\n";
        (void)!write(lockFd, pid.data(), pid.size());
        close(lockFd);
        const int abstract = access(path.c_str(), F_OK) == 0 ? -1 : holdAbstractName(path);
        if (abstract < 0) {
            unlink(lock.c_str());
            continue;
        }
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && bindAndListen(fd, path)) {
            fd_ = fd;
            abstract_ = abstract;
            path_ = path;
            lock_ = lock;
            display_ = std::to_string(number);
            display_.insert(0, 1, ':'); // not ":" + …: GCC 12 warns of a false overlap there
        } else {
            if (fd >= 0) close(fd);
            close(abstract);
            unlink(lock.c_str());
        }
    }
}

XDisplaySocket::~XDisplaySocket() {
    if (fd_ >= 0) close(fd_);
    if (abstract_ >= 0) close(abstract_);
    if (!path_.empty()) unlink(path_.c_str());
    if (!lock_.empty()) unlink(lock_.c_str());
}

// ---- the silent socket --------------------------------------------------------------------

struct SilentSocket::State {
    std::unique_ptr<XDisplaySocket> display;
    int fd = -1;
    std::string path; // removed at the end when we made it by path
    std::atomic<int> connections{0};
    Wake wake;
    std::thread thread;

    void start() {
        // Takes every connection and keeps it open, reading nothing: the
        // client's first message waits in the socket for ever.
        thread = std::thread([this] {
            std::vector<int> taken;
            for (;;) {
                pollfd fds[2] = {{fd, POLLIN, 0}, {wake.Fd(), POLLIN, 0}};
                if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
                if (fds[1].revents != 0) break;
                if ((fds[0].revents & POLLIN) != 0) {
                    const int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
                    if (client >= 0) {
                        taken.push_back(client);
                        ++connections;
                    }
                }
            }
            for (const int client : taken) close(client);
        });
    }
    ~State() {
        if (thread.joinable()) {
            wake.Ring();
            thread.join();
        }
        if (!path.empty()) {
            close(fd);
            unlink(path.c_str());
        }
    }
};

SilentSocket::SilentSocket() : state_(std::make_unique<State>()) {
    // Beyond the numbers the Xvfb sessions try (from :90) and the proxies'.
    state_->display = std::make_unique<XDisplaySocket>(400, 100);
    if (!state_->display->Listening()) return;
    state_->fd = state_->display->Fd();
    state_->start();
}

SilentSocket::SilentSocket(const std::string& path) : state_(std::make_unique<State>()) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (!bindAndListen(fd, path)) {
        close(fd);
        return;
    }
    state_->fd = fd;
    state_->path = path;
    state_->start();
}

SilentSocket::~SilentSocket() = default;

bool SilentSocket::Listening() const { return state_->fd >= 0; }

std::string SilentSocket::Display() const { return state_->display ? state_->display->Display() : ""; }

int SilentSocket::Connections() const { return state_->connections; }

// ---- the X proxy --------------------------------------------------------------------------

namespace {

// Where a connection's stream from the server stands: the set-up reply, then
// messages of 32 bytes, of which replies (type 1) and generic events (35)
// carry four bytes more for each unit of their length field. The client's
// first byte gives the byte order of the lengths.
class ServerStream {
public:
    void SetOrder(bool bigEndian) { bigEndian_ = bigEndian; }
    // How many of these bytes come before the point where the connection
    // goes silent: after the set-up reply and `replies` replies more (a
    // negative count: never). Advances over those bytes.
    size_t Before(const uint8_t* data, size_t size, int replies) {
        size_t at = 0;
        while (at < size) {
            if (SilentAt(replies)) return at;
            if (remaining_ == 0) {
                // A header is being read.
                const size_t take = std::min(size - at, headerWanted() - header_.size());
                header_.insert(header_.end(), data + at, data + at + take);
                at += take;
                if (header_.size() == headerWanted()) {
                    remaining_ = bodyLength();
                    if (remaining_ == 0) finish();
                }
                continue;
            }
            const size_t take = std::min(size - at, remaining_);
            at += take;
            remaining_ -= take;
            if (remaining_ == 0) finish();
        }
        return at;
    }
    int Replies() const { return replies_; }
    // Whether the silence point after `replies` replies has been passed.
    bool SilentAt(int replies) const { return replies >= 0 && setUpDone_ && replies_ >= replies; }

private:
    size_t headerWanted() const { return setUpDone_ ? 32 : 8; }
    uint32_t word(size_t at, int bytes) const {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            const int index = bigEndian_ ? i : bytes - 1 - i;
            value = value << 8 | header_[at + static_cast<size_t>(index)];
        }
        return value;
    }
    size_t bodyLength() const {
        if (!setUpDone_) return size_t{4} * word(6, 2);
        const uint8_t type = header_[0] & 0x7F;
        return type == 1 || type == 35 ? size_t{4} * word(4, 4) : 0;
    }
    void finish() {
        if (!setUpDone_) {
            setUpDone_ = true;
        } else if (header_[0] == 1) {
            ++replies_;
        }
        header_.clear();
    }

    bool bigEndian_ = false;
    bool setUpDone_ = false;
    std::vector<uint8_t> header_;
    size_t remaining_ = 0; // of the current message's body
    int replies_ = 0;
};

struct Link {
    int client = -1;
    int server = -1;
    bool orderKnown = false;
    ServerStream stream;
    bool silent = false;
};

} // namespace

struct XProxy::State {
    std::string serverPath;
    XSilence silence;
    XDisplaySocket listener;
    std::string failure;
    std::string display;
    std::thread thread;
    Wake wake;
    mutable std::mutex mutex;
    std::condition_variable silenced;
    std::vector<int> silenceAsked; // connection indices silenced by the test
    std::vector<int> replies;      // per connection, what the thread last counted
    bool anySilent = false;

    bool askedSilent(int index) const {
        for (const int asked : silenceAsked)
            if (asked == index) return true;
        return false;
    }

    void run() {
        std::vector<Link> links;
        std::vector<uint8_t> buffer(1 << 16);
        for (;;) {
            std::vector<pollfd> fds{{listener.Fd(), POLLIN, 0}, {wake.Fd(), POLLIN, 0}};
            for (const Link& link : links) {
                fds.push_back({link.client, static_cast<short>(link.client >= 0 ? POLLIN : 0), 0});
                fds.push_back({link.server, static_cast<short>(link.server >= 0 ? POLLIN : 0), 0});
            }
            if (poll(fds.data(), fds.size(), 50) < 0 && errno != EINTR) break;
            if (fds[1].revents != 0) break;
            const size_t polled = links.size(); // a link accepted now waits for the next poll
            if ((fds[0].revents & POLLIN) != 0) {
                const int client = accept4(listener.Fd(), nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    Link link;
                    link.client = client;
                    link.server = connectTo(serverPath);
                    if (link.server < 0) {
                        close(client);
                    } else {
                        links.push_back(std::move(link));
                        std::lock_guard<std::mutex> hold(mutex);
                        replies.push_back(0);
                    }
                }
            }
            for (size_t i = 0; i < polled; ++i) {
                Link& link = links[i];
                const int index = static_cast<int>(i);
                const pollfd& fromClient = fds[2 + 2 * i];
                const pollfd& fromServer = fds[3 + 2 * i];
                int wantedReplies = index == silence.connection ? silence.afterReplies : -1;
                {
                    std::lock_guard<std::mutex> hold(mutex);
                    if (askedSilent(index)) wantedReplies = link.stream.Replies();
                }
                if (link.client >= 0 && (fromClient.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                    const ssize_t got = read(link.client, buffer.data(), buffer.size());
                    if (got <= 0) {
                        close(link.client);
                        link.client = -1;
                        if (link.server >= 0) close(link.server);
                        link.server = -1;
                        continue;
                    }
                    if (!link.orderKnown) {
                        link.stream.SetOrder(buffer[0] == 'B');
                        link.orderKnown = true;
                    }
                    if (link.server >= 0) writeAll(link.server, buffer.data(), static_cast<size_t>(got));
                }
                if (link.server >= 0 && (fromServer.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                    const ssize_t got = read(link.server, buffer.data(), buffer.size());
                    if (got <= 0) {
                        // The server closed it: so does the proxy, unless the
                        // connection is silent (it stays open and quiet).
                        close(link.server);
                        link.server = -1;
                        if (!link.silent && link.client >= 0) {
                            close(link.client);
                            link.client = -1;
                        }
                        continue;
                    }
                    const size_t size = static_cast<size_t>(got);
                    const size_t passed = link.silent ? 0 : link.stream.Before(buffer.data(), size, wantedReplies);
                    if (passed > 0 && link.client >= 0) writeAll(link.client, buffer.data(), passed);
                    if (passed < size) link.silent = true;
                }
                // Everything up to the silence point has been passed on.
                if (!link.silent && link.stream.SilentAt(wantedReplies)) link.silent = true;
                std::lock_guard<std::mutex> hold(mutex);
                replies[i] = link.stream.Replies();
                if (link.silent && !anySilent) {
                    anySilent = true;
                    silenced.notify_all();
                }
            }
        }
        for (const Link& link : links) {
            if (link.client >= 0) close(link.client);
            if (link.server >= 0) close(link.server);
        }
    }
};

XProxy::XProxy(const std::string& serverDisplay, XSilence silence) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.silence = silence;
    const size_t colon = serverDisplay.find(':');
    const std::string number = serverDisplay.substr(colon + 1, serverDisplay.find('.') - colon - 1);
    s.serverPath = "/tmp/.X11-unix/X" + number;
    if (!s.listener.Listening()) {
        s.failure = "no free display number for the proxy";
        return;
    }
    const int probe = connectTo(s.serverPath);
    if (probe < 0) {
        s.failure = "cannot reach the X server at " + s.serverPath + ": " + std::strerror(errno);
        return;
    }
    close(probe);
    s.display = s.listener.Display();
    s.thread = std::thread([&s] { s.run(); });
}

XProxy::~XProxy() {
    if (state_->thread.joinable()) {
        state_->wake.Ring();
        state_->thread.join();
    }
}

bool XProxy::Started() const { return state_->thread.joinable(); }

const std::string& XProxy::Failure() const { return state_->failure; }

const std::string& XProxy::Display() const { return state_->display; }

void XProxy::SilenceConnection(int index) {
    std::lock_guard<std::mutex> hold(state_->mutex);
    state_->silenceAsked.push_back(index);
}

bool XProxy::WaitUntilSilent(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> hold(state_->mutex);
    return state_->silenced.wait_for(hold, limit, [this] { return state_->anySilent; });
}

int XProxy::RepliesPassed(int index) const {
    std::lock_guard<std::mutex> hold(state_->mutex);
    if (index < 0 || static_cast<size_t>(index) >= state_->replies.size()) return -1;
    return state_->replies[static_cast<size_t>(index)];
}
