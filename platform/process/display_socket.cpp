// The display's connection found by its peer's address.
#include "platform/process/display_socket.h"

#include <algorithm>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace display_socket {
namespace {

// Written with nothing watched, read by the handlers.
char watchedPath[sizeof(sockaddr_un::sun_path)] = {};
char lostWhy[256] = {};
volatile int watching = 0;
// Descriptors looked at; the display's connection is among the first.
constexpr int MostDescriptors = 1024;

} // namespace

void WatchPath(const std::string& path, const std::string& why) {
    watching = 0;
    if (path.empty() || path.size() >= sizeof watchedPath) return;
    std::memcpy(watchedPath, path.c_str(), path.size() + 1);
    const size_t length = std::min(why.size(), sizeof lostWhy - 1);
    std::memcpy(lostWhy, why.data(), length);
    lostWhy[length] = '\0';
    watching = 1;
}

bool PathConnectionClosed() {
    if (watching == 0) return false;
    for (int fd = 0; fd < MostDescriptors; ++fd) {
        sockaddr_un peer{};
        socklen_t size = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 || peer.sun_family != AF_UNIX) continue;
        if (std::strncmp(peer.sun_path, watchedPath, sizeof peer.sun_path) != 0) continue;
        pollfd polled{fd, POLLIN | POLLRDHUP, 0};
        if (poll(&polled, 1, 0) > 0 && (polled.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0) return true;
    }
    return false;
}

const char* LostWhy() { return lostWhy; }

} // namespace display_socket
