// Linked into a copy of the demo built only with the sanitizers: one block of
// ours, 64 bytes, that nothing points to by the time the program ends. The
// leak check's end-to-end rows run this copy to see that a leak of ours still
// fails a run in which the GL driver was loaded.
#include <cstdint>
#include <cstring>

namespace {

// The block's address, kept only in a form no scan takes for a pointer.
volatile uintptr_t hidden = 0;

[[gnu::noinline]] void leakSixtyFourBytes() {
    char* block = new char[64];
    std::memset(block, 0x5A, 64);
    hidden = ~reinterpret_cast<uintptr_t>(block);
}

// Overwrites the stack below the caller, where a copy of the address may
// still lie after the call above.
[[gnu::noinline]] void scrubStack() {
    volatile char area[16384];
    for (volatile char& c : area) c = 0;
}

[[maybe_unused]] const bool planted = (leakSixtyFourBytes(), scrubStack(), true);

} // namespace
