// Runs two solids made from the input (boxes or capped cylinders, sizes and offsets on a grid of
// eighths so that faces often coincide) through the B-rep boolean with an operation code from the
// input: it answers 0 or -1 and lets nothing escape.
#include <brepkit/brepkit.h>
#include <nurbsolid/boolean_eval.h>

#include <cstdlib>
#include <memory>

#include "fuzz_input.h"
#include "ns_test_solids.h"

namespace {

// Reads the input byte by byte; zeros once it runs out.
class Bytes {
public:
    Bytes(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    int next() { return pos_ < size_ ? data_[pos_++] : 0; }
    // A coordinate in [-2, 2] on a grid of eighths.
    double coord() { return (next() % 33) / 8.0 - 2.0; }
    // A length in [1/8, 4].
    double length() { return (next() % 32 + 1) / 8.0; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

std::unique_ptr<ON_Brep> make_solid(Bytes &in) {
    if (in.next() % 2 == 0) {
        const double x0 = in.coord(), y0 = in.coord(), z0 = in.coord();
        const double dx = in.length(), dy = in.length(), dz = in.length();
        return ns_test::make_box(x0, x0 + dx, y0, y0 + dy, z0, z0 + dz);
    }
    const double cx = in.coord(), cy = in.coord(), r = in.length() / 2.0, z0 = in.coord();
    const double h = in.length();
    return ns_test::make_capped_cylinder(cx, cy, r, z0, z0 + h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    Bytes in(data, size);
    // Codes -2..5: the three operations and some that are refused.
    const int op = in.next() % 8 - 2;
    const std::unique_ptr<ON_Brep> a = make_solid(in);
    const std::unique_ptr<ON_Brep> b = make_solid(in);
    if (!a || !b) return 0;
    ON_Brep out;
    const int rc = ON_Boolean(&out, a.get(), b.get(), op);
    if (rc != 0 && rc != -1) abort();
    if ((op < 0 || op > 2) && rc != -1) abort();
    return 0;
}
