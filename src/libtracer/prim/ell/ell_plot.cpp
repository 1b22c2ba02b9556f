// Points of an ellipse at steps of 22.5 degrees, shared by the wireframes of several primitives.

#include <tracer/prim/ell.h>
#include <zn/vmath.h>

extern "C" void rt_ell_16pnts(fastf_t *ov, const point_t V, const vect_t A, const vect_t B) {
    // The cosines of 0, 22.5, 45, 67.5 degrees as the drawings have always used them.
    static const double kCos[5] = {1.0, 0.92388, 0.7071067811865476, 0.382683, 0.0};
    for (int k = 0; k < 16; k++) {
        // Quadrant q, step s within it: cos and sin of 22.5 k degrees from the table.
        const int q = k / 4, s = k % 4;
        double c = kCos[s], n = kCos[4 - s];
        for (int r = 0; r < q; r++) {
            const double t = c;
            c = -n;
            n = t;
        }
        VJOIN2(&ov[3 * k], V, c, A, n, B);
    }
}
