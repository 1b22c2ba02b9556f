#pragma once
// Shared pieces of the transform tests: random signals and FFTW's transforms as the reference.
#include <fftw3.h>
#include <math.h>
#include <spectral/fft.h>

#include <algorithm>
#include <random>
#include <vector>

namespace fft_test {

// Values uniform in [-1, 1), the same for the same seed.
inline std::vector<double> random_signal(int n, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> x(n);
    for (double &v : x) v = dist(gen);
    return x;
}

inline std::vector<fft_complex> random_complex(int n, unsigned seed) {
    const std::vector<double> parts = random_signal(2 * n, seed);
    std::vector<fft_complex> z(n);
    for (int i = 0; i < n; ++i) z[i] = {parts[2 * i], parts[2 * i + 1]};
    return z;
}

// FFTW's real-to-real transform of the given kind (FFTW_R2HC or FFTW_HC2R, both unscaled).
inline std::vector<double> fftw_r2r(std::vector<double> in, fftw_r2r_kind kind) {
    std::vector<double> out(in.size());
    fftw_plan p =
        fftw_plan_r2r_1d(static_cast<int>(in.size()), in.data(), out.data(), kind, FFTW_ESTIMATE);
    fftw_execute(p);
    fftw_destroy_plan(p);
    return out;
}

// FFTW's complex transform in the given direction (FFTW_FORWARD or FFTW_BACKWARD, unscaled).
inline std::vector<fft_complex> fftw_dft(std::vector<fft_complex> in, int sign) {
    static_assert(sizeof(fft_complex) == sizeof(fftw_complex));
    std::vector<fft_complex> out(in.size());
    fftw_plan p =
        fftw_plan_dft_1d(static_cast<int>(in.size()), reinterpret_cast<fftw_complex *>(in.data()),
                         reinterpret_cast<fftw_complex *>(out.data()), sign, FFTW_ESTIMATE);
    fftw_execute(p);
    fftw_destroy_plan(p);
    return out;
}

inline double max_diff(const std::vector<double> &a, const std::vector<double> &b) {
    double d = 0;
    for (size_t i = 0; i < a.size(); ++i) d = std::max(d, fabs(a[i] - b[i]));
    return d;
}

inline double max_diff(const std::vector<fft_complex> &a, const std::vector<fft_complex> &b) {
    double d = 0;
    for (size_t i = 0; i < a.size(); ++i)
        d = std::max({d, fabs(a[i].re - b[i].re), fabs(a[i].im - b[i].im)});
    return d;
}

}  // namespace fft_test
