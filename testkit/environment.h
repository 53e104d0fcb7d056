// The environment a test gives a program it starts: this process's own, with
// some variables set and some removed.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace e2e {

class Environment {
public:
    // This process's environment as it is now.
    Environment();
    Environment& Set(const std::string& name, const std::string& value);
    Environment& Unset(const std::string& name);
    // The X server at `display` and no other window system: no Wayland, and
    // SDL chooses its driver itself.
    Environment& OnlyX(const std::string& display);
    std::vector<std::string> Entries() const;

private:
    std::map<std::string, std::string> values_;
};

} // namespace e2e
