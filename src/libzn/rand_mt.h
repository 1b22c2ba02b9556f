#pragma once
// The MT19937 Mersenne twister shared by the process-wide generator and the Sobol fallback.
#include <stdint.h>

namespace zn_rand_mt {

constexpr int kN = 624;
constexpr int kM = 397;
// Index of a generator that was never seeded.
constexpr int kUnseeded = kN + 1;
// The seed used when a draw finds the generator never seeded.
constexpr uint32_t kDefaultSeed = 5489u;

// Fills the state from a 32-bit seed by the standard recurrence; the next draw regenerates.
template <typename Word>
void seed(Word *mt, int *mti, uint32_t s)
{
    mt[0] = s;
    for (int i = 1; i < kN; i++) {
        const uint32_t prev = (uint32_t)mt[i - 1];
        mt[i] = (uint32_t)(1812433253u * (prev ^ (prev >> 30)) + (uint32_t)i);
    }
    *mti = kN;
}

// Next tempered 32-bit output.
template <typename Word>
uint32_t next(Word *mt, int *mti)
{
    if (*mti >= kN) {
        if (*mti == kUnseeded)
            seed(mt, mti, kDefaultSeed);
        // Regenerate the whole block.
        for (int k = 0; k < kN; k++) {
            const uint32_t y = ((uint32_t)mt[k] & 0x80000000u) |
                               ((uint32_t)mt[(k + 1) % kN] & 0x7fffffffu);
            mt[k] = (uint32_t)mt[(k + kM) % kN] ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
        }
        *mti = 0;
    }
    uint32_t y = (uint32_t)mt[(*mti)++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

}  // namespace zn_rand_mt
