// Circle segmentation and the point spacing of view-driven wireframes, shared by the drawing and
// meshing code of the curved primitives.

#include <math.h>
#include <tracer/prim_util.h>
#include <zn/defines.h>
#include <zv/view.h>

namespace {

constexpr int kMinSegments = 6;
constexpr int kMaxSegments = 3600;

}  // namespace

extern "C" int rt_num_circular_segments(double maxerr, double radius) {
    // The comparisons are written so that NaN arguments fall through to the minimum.
    if (!(maxerr > SMALL_FASTF && maxerr < radius && radius > SMALL_FASTF)) return kMinSegments;
    const double c = 1.0 - maxerr / radius;
    if (!(c > SMALL_FASTF && c - 1.0 < -SMALL_FASTF)) return kMinSegments;
    // Half the angle of a chord whose sagitta is maxerr.
    const double half = acos(c);
    if (half <= SMALL_FASTF) return kMaxSegments;
    const double n = M_PI / half + 0.99;
    if (!(n < kMaxSegments)) return kMaxSegments;
    const int count = (int)n;
    return count < kMinSegments ? kMinSegments : count;
}

extern "C" fastf_t rt_view_point_spacing(const struct zview *v, fastf_t s_size) {
    const double w = v->gv_width, h = v->gv_height;
    const double size = v->gv_size;
    // Mean extent of the view, the radius of a circle a quarter of the object across, and the
    // mean pixel size.
    const double m = (size + size / (w / h)) / 2.0;
    const double rho = fmin(m, fmax(s_size, SQRT_SMALL_FASTF)) / 4.0;
    const double p = m / ((w + h) / 2.0);
    const double y = p < rho ? rho - p : rho;
    // From the top (0, rho) of the circle to its point at height y.
    return sqrt((rho * rho - y * y) + (rho - y) * (rho - y));
}
