// Floating-point limits, neighbours and ulp.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <zn/num.h>

namespace {

// memcpy reinterprets the bits without breaking the aliasing rules, so the limits below are exact
// IEEE 754 values.
double double_from_bits(uint64_t bits)
{
    double d;
    memcpy(&d, &bits, sizeof d);
    return d;
}

float float_from_bits(uint32_t bits)
{
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

extern "C" {

double zn_dbl_epsilon(void) { return double_from_bits(0x3cb0000000000000ull); }
float zn_flt_epsilon(void) { return float_from_bits(0x34000000u); }
double zn_dbl_min(void) { return double_from_bits(0x0010000000000000ull); }
double zn_dbl_max(void) { return double_from_bits(0x7fefffffffffffffull); }
float zn_flt_min(void) { return float_from_bits(0x00800000u); }
float zn_flt_max(void) { return float_from_bits(0x7f7fffffu); }
// Its square is exactly zn_flt_min: 2^-63 squared is 2^-126.
float zn_flt_min_sqrt(void) { return float_from_bits(0x20000000u); }
// Just under 2^64, so its square stays below zn_flt_max.
float zn_flt_max_sqrt(void) { return float_from_bits(0x5f7fffffu); }
double zn_dbl_min_sqrt(void) { return double_from_bits(0x2000000000000000ull); }
double zn_dbl_max_sqrt(void) { return double_from_bits(0x5fefffffffffffffull); }

double zn_nextafter_up(double x) { return nextafter(x, INFINITY); }
double zn_nextafter_dn(double x) { return nextafter(x, -INFINITY); }
float zn_nextafterf_up(float x) { return nextafterf(x, INFINITY); }
float zn_nextafterf_dn(float x) { return nextafterf(x, -INFINITY); }

// The gap to the next value towards plus infinity: 2^-52 at 1.0, but 2^-53 at -1.0, where that
// neighbour lies nearer zero. The largest finite value gives infinity.
double zn_ulp(double x)
{
    uint64_t bits;
    memcpy(&bits, &x, sizeof bits);
    // With the sign bit masked off, a pattern above the largest finite one is an infinity or NaN,
    // which is returned unchanged.
    if ((bits & 0x7fffffffffffffffull) > 0x7fefffffffffffffull)
        return x;
    return fabs(nextafter(x, INFINITY) - x);
}

float zn_ulpf(float x)
{
    uint32_t bits;
    memcpy(&bits, &x, sizeof bits);
    if ((bits & 0x7fffffffu) > 0x7f7fffffu)
        return x;
    return fabsf(nextafterf(x, INFINITY) - x);
}

}  // extern "C"
