/*
 * Turns a failed Wayland connection into one readable line and ends the process with it.
 * KeepLibraryMessages has to run first, because its handler fills the static buffer from which
 * DescribeFailure takes the text of a protocol error. EndIfFailed treats an empty description as a
 * sound connection and returns; with any other it does not return.
 */
#include "platform/window/present/wayland_failure.h"

#include <wayland-client.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>

#include "platform/process/failure_line.h"
#include "platform/process/quiet_standard_error.h"

namespace wayland {

namespace {

// The library's last message, one line: "wl_viewport@12: error 2: ..." for a
// protocol error. Written by the library's handler, read when failing.
char lastMessage[512];

void keepMessage(const char* format, va_list arguments) {
    // Each message replaces the one before, and a longer one is cut to 511 characters.
    std::vsnprintf(lastMessage, sizeof lastMessage, format, arguments);
    const size_t length = std::strlen(lastMessage);
    if (length > 0 && lastMessage[length - 1] == '\n') lastMessage[length - 1] = '\0';
}

// The compositor's text from the library's "interface@id: error code: text".
std::string messageText() {
    const std::string line = lastMessage;
    const size_t colon = line.find(": error ");
    if (colon == std::string::npos) return line;
    // Skips the 8 characters of ": error " so that the search finds the colon after the code:
    // "wl_viewport@12: error 2: bad size" gives "bad size".
    const size_t text = line.find(": ", colon + 8);
    return text == std::string::npos ? line : line.substr(text + 2);
}

} // namespace

void KeepLibraryMessages() {
    static std::once_flag once;
    std::call_once(once, [] { wl_log_set_handler_client(&keepMessage); });
}

std::string DescribeFailure(wl_display* display, const char* socketName) {
    if (display == nullptr) return "";
    const int error = wl_display_get_error(display);
    if (error == 0) return "";
    // An empty variable counts as unset.
    const std::string name = socketName != nullptr && *socketName != '\0' ? socketName : "wayland-0";
    if (error == EPROTO) {
        const wl_interface* interface = nullptr;
        uint32_t id = 0;
        const uint32_t code = wl_display_get_protocol_error(display, &interface, &id);
        const std::string text = messageText();
        return "the Wayland compositor " + name + " ended the connection for a protocol error of " +
               (interface != nullptr ? interface->name : "an unknown interface") + " (error " +
               std::to_string(code) + (text.empty() ? "" : ": " + text) + ")";
    }
    return "the connection to the Wayland compositor " + name + " is broken (" + std::strerror(error) + ")";
}

void EndForLostDisplay(const std::string& reason) {
    QuietStandardError::SpeakAgain();
    ReportFailureLine(program_invocation_short_name, "lost the display: " + reason);
    // Skips exit handlers and static destructors, which could still use the dead connection.
    _exit(1);
}

void EndIfFailed(wl_display* display) {
    const std::string reason = DescribeFailure(display, std::getenv("WAYLAND_DISPLAY"));
    if (!reason.empty()) EndForLostDisplay(reason);
}

} // namespace wayland
