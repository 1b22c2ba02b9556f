#pragma once
// Helpers of the volume and vegetation shaders.

namespace shade {

// The octave count handed to the noise functions: at least 0 and at most 64 (also for a value
// that is not a number), the range in which they can form their spectral weights; a parameter
// outside it must not end the program.
inline double noise_octaves(double octaves) {
    if (!(octaves >= 0.0)) return 0.0;
    return octaves > 64.0 ? 64.0 : octaves;
}

}  // namespace shade
