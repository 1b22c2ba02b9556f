#pragma once
// Helpers shared by the library's units.

#include <math.h>

#include <shade/shade.h>
#include <zu/bomb.h>

namespace shade {

// Unit length: a vector within 2^-23 of unit length in squared length stays, one shorter than
// 2^-52 becomes zero, any other is divided by its length.
inline void unitize(double *v) {
    const double s = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (fabs(s - 1.0) < 1.1920928955078125e-7) return;
    const double len = sqrt(s);
    if (len < 2.220446049250313e-16) {
        v[0] = v[1] = v[2] = 0;
        return;
    }
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
}

inline double dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline void cross(double *out, const double *a, const double *b) {
    const double x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2],
                 z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

inline void check_guards(const struct application *ap) {
    if (ap->a_zero1 || ap->a_zero2) zu_bomb("corrupt application struct");
}

// A shading record as the library's own callers prepare it.
inline void fresh_shadework(struct shadework *swp) {
    *swp = shadework{};
    swp->sw_refract_index = 1.0;
    for (int k = 0; k < 3; k++) swp->sw_color[k] = swp->sw_basecolor[k] = 1.0;
}

// Draws one plot3 line in a colour on standard output while holding the stdio semaphore.
void plot_line(int r, int g, int b, const double *from, const double *to);

// The built-in shader table of a registration slot (1 to kBuiltinTables), or null.
constexpr int kBuiltinTables = 28;
struct mfuncs *builtin_table(int slot);

// The next entry of zn_rand_halftab at the resource's cursor (the library-wide one when null).
double rand_half(struct resource *resp);

}  // namespace shade
