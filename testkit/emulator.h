// Starting a program of this build from a test. A cross build runs its
// programs under an emulator (qemu-user, with no binfmt_misc to do it by
// itself), so the command line begins with the emulator's words; a native
// build's begins with the program.
#pragma once

#include <chrono>
#include <string>
#include <vector>

// The emulator's words, given by the build joined with '|'; none natively.
inline std::vector<std::string> EmulatorWords() {
    const std::string joined = LUMIVANE_EMULATOR;
    std::vector<std::string> words;
    for (size_t start = 0; start < joined.size();) {
        size_t bar = joined.find('|', start);
        if (bar == std::string::npos) bar = joined.size();
        words.push_back(joined.substr(start, bar - start));
        start = bar + 1;
    }
    return words;
}

// The command line that runs `program` with `arguments`.
inline std::vector<std::string> ProgramCommand(const std::string& program,
                                               const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> words = EmulatorWords();
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

// How long a test lets one run of a program of this build take before it
// counts as hung: a minute natively, longer under the emulator, which runs the
// same work many times slower (still within a test's own time limit).
inline std::chrono::seconds ProgramLimit() {
    return EmulatorWords().empty() ? std::chrono::seconds(60) : std::chrono::seconds(280);
}
