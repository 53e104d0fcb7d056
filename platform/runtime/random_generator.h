// The runtime's random generator.
#pragma once

#include <cstdint>

// The value of one 32-bit generator word: its top 24 bits scaled by 2^-24.
float UnitFromRandomWord(uint32_t word);

// A small, good generator (PCG32). Next() gives 24 random bits scaled by 2^-24,
// so values lie in [0, 1) and the largest is 1 - 2^-24. Reseed() mixes new
// entropy into the state; it never replaces the state, so two re-seeds with the
// same time still leave different sequences behind.
class RandomGenerator {
public:
    explicit RandomGenerator(uint64_t seed = 1);
    float Next();
    void Reseed(uint64_t entropy);

private:
    uint32_t nextWord();
    uint64_t state_;
    uint64_t increment_;
};
