// Split-radix transforms of real data of any power-of-two length, in the half-complex layout.
#include <spectral/fft.h>

#include <utility>

#include "split_radix.h"

namespace {

using spectral::index_t;

// The data operations of split_radix.h on the caller's array.
struct ArrayOps {
    using Value = double;
    double *x;

    double load(index_t i) const { return x[i]; }
    void store(index_t i, double v) const { x[i] = v; }
    static double let(double v) { return v; }
    static double constant(double c) { return c; }
    static spectral::Twiddles<double> twiddles(double step, index_t k) {
        return spectral::stage_twiddles(step, k);
    }
    void exchange(index_t i, index_t j) const { std::swap(x[i], x[j]); }
    static void begin(spectral::Step) {}
    static void end() {}
};

// Sizes the transforms work on. Others leave the data untouched without a message: below 2
// there is nothing to do, and neither a size that is not a power of two nor one above 2^29
// (whose index arithmetic would leave 32 bits) has a transform here.
bool transformable(int n) {
    return n >= 2 && n <= (1 << 29) && (n & (n - 1)) == 0;
}

}  // namespace

extern "C" {

void rfft(double *data, int n) {
    if (!transformable(n)) return;
    ArrayOps ops{data};
    spectral::forward(ops, n);
}

void irfft(double *data, int n) {
    if (!transformable(n)) return;
    ArrayOps ops{data};
    spectral::inverse(ops, n);
}

}  // extern "C"
