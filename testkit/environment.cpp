// The environment a test gives a program it starts.
#include "testkit/environment.h"

extern char** environ;

namespace e2e {

Environment::Environment() {
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        // The split is at the first '=', so a value may hold more of them: "A=b=c" gives the name
        // A and the value "b=c". An entry without '=' is dropped.
        if (equals != std::string::npos) values_[text.substr(0, equals)] = text.substr(equals + 1);
    }
}

Environment& Environment::Set(const std::string& name, const std::string& value) {
    values_[name] = value;
    return *this;
}

Environment& Environment::Unset(const std::string& name) {
    values_.erase(name);
    return *this;
}

Environment& Environment::OnlyX(const std::string& display) {
    return Set("DISPLAY", display).Unset("WAYLAND_DISPLAY").Unset("XDG_RUNTIME_DIR").Unset("SDL_VIDEODRIVER");
}

// The map yields the entries sorted by name. They are copies, so a caller that takes pointers into
// them must keep the vector alive.
std::vector<std::string> Environment::Entries() const {
    std::vector<std::string> entries;
    for (const auto& [name, value] : values_) entries.push_back(name + "=" + value);
    return entries;
}

} // namespace e2e
