// The runtime's random generator: PCG32 (XSH RR), 64-bit state, 32-bit output.
#include "platform/runtime/random_generator.h"


namespace {

constexpr uint64_t PcgMultiplier = 6364136223846793005u;
constexpr uint64_t StreamSelector = 0x4C756D6976616E65u; // any odd increment works; this one is ours

// A 64-bit finaliser with good avalanche: nearby entropy values (two times of
// day a millisecond apart) end far apart.
uint64_t splitmix64(uint64_t x) {
    x += 0x9E3779B97F4A7C15u;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

} // namespace

float UnitFromRandomWord(uint32_t word) {
    // 24 bits fit a float's significand, so both the conversion and the scaling
    // by a power of two are exact: the values are k × 2^-24 for k in 0 .. 2^24 - 1.
    return static_cast<float>(word >> 8) * 0x1p-24f;
}

RandomGenerator::RandomGenerator(uint64_t seed) : state_(0), increment_((StreamSelector << 1) | 1u) {
    nextWord();
    state_ += seed;
    nextWord();
}

uint32_t RandomGenerator::nextWord() {
    const uint64_t old = state_;
    state_ = old * PcgMultiplier + increment_;
    const uint32_t xorShifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
    const uint32_t rotation = static_cast<uint32_t>(old >> 59);
    return (xorShifted >> rotation) | (xorShifted << ((32u - rotation) & 31u));
}

float RandomGenerator::Next() { return UnitFromRandomWord(nextWord()); }

void RandomGenerator::Reseed(uint64_t entropy) {
    // Mixed into the state, never replacing it: the state already differs after
    // every draw, so equal entropy twice still leads to different sequences.
    state_ ^= splitmix64(entropy);
    nextWord();
}
