// The description of one curve segment over a vertex list.

#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <tracer/prim/sketch_seg.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include <utility>

#include "curve_text_private.h"

namespace {

// A value within 2^-23 of a whole number prints as that number.
fastf_t snap(fastf_t v) {
    // Since %g keeps six significant digits, the change shows near zero: 3e-9 prints as 0 instead
    // of 3e-09.
    fastf_t r = nearbyint(v);
    return fabs(v - r) < VUNITIZE_TOL ? r : v;
}

// Formats one line into a 256-character buffer and appends it.
void line(zu_vls *str, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Text beyond 255 characters is cut off by vsnprintf, so this suits short numeric lines. Fixed
// strings go straight to zu_vls_strcat.
void line(zu_vls *str, const char *fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    zu_vls_strcat(str, buf);
}

// A view of the caller's vertex array, which it does not own. x and y index without checking, so
// valid must have accepted the index first; it rejects negatives before the cast to size_t could
// turn them into huge numbers.
struct Verts {
    const point2d_t *v;
    size_t count;
    bool valid(int idx) const { return idx >= 0 && (size_t)idx < count; }
    fastf_t x(int idx) const { return snap(v[idx][0]); }
    fastf_t y(int idx) const { return snap(v[idx][1]); }
};

// One bad index is enough to switch both ends to numbers. With 10 vertices, ends 0 and 12 print as
// vertex #0 and vertex #12. An index of -1, used for a curve without control points, prints as
// #-1.
void describe_ends(zu_vls *str, const Verts &vs, int first, int last) {
    if (vs.valid(first) && vs.valid(last))
        line(str, "\t\t\tstarts at (%g %g)\n\t\t\tends at (%g %g)\n", vs.x(first), vs.y(first),
             vs.x(last), vs.y(last));
    else
        line(str, "\t\t\tstarts at vertex #%d\n\t\t\tends at vertex #%d\n", first, last);
}

}  // namespace

namespace curve_text {

// The segment's kind is read from its first 32-bit word, so seg must point at a structure that
// starts with its magic number. mm2local is applied to the arc radius alone; vertex coordinates
// print as they stand in verts.
bool describe_curve_segment(zu_vls *str, const point2d_t *verts, size_t vert_count,
                            const void *seg, int reverse, double mm2local, const Style &style) {
    const Verts vs{verts, vert_count};
    switch (*static_cast<const uint32_t *>(seg)) {
        case CURVE_LSEG_MAGIC: {
            auto *lsg = static_cast<const line_seg *>(seg);
            // Reversal swaps the two indices before the range check, so it shows in the coordinate
            // form and in the numbered form alike.
            int s = reverse ? lsg->end : lsg->start;
            int e = reverse ? lsg->start : lsg->end;
            if (vs.valid(s) && vs.valid(e))
                line(str, "\t\tLine segment (%g %g) <-> (%g %g)\n", vs.x(s), vs.y(s), vs.x(e),
                     vs.y(e));
            else
                line(str, "\t\tLine segment from vertex #%d to #%d\n", s, e);
            return true;
        }
        case CURVE_CARC_MAGIC: {
            auto *csg = static_cast<const carc_seg *>(seg);
            int s = csg->start, e = csg->end;
            if (reverse && style.arc_ends_follow_reverse) std::swap(s, e);
            // The sign of the radius is a marker here: a negative one means a full circle, which
            // is told by two vertices. The function returns before the radius, direction and side
            // lines, which are for open arcs.
            if (csg->radius < 0.0) {
                zu_vls_strcat(str, "\t\tFull Circle:\n");
                if (vs.valid(s) && vs.valid(e)) {
                    line(str, "\t\t\tcenter: (%g %g)\n", vs.x(e), vs.y(e));
                    line(str, "\t\t\tpoint on circle: (%g %g)\n", vs.x(s), vs.y(s));
                } else {
                    line(str, "\t\tcenter at vertex #%d\n", e);
                    line(str, "\t\tpoint on circle at vertex #%d\n", s);
                }
                return true;
            }
            zu_vls_strcat(str, "\t\tCircular Arc:\n");
            if (vs.valid(s) && vs.valid(e)) {
                line(str, "\t\t\tstart: (%g, %g)\n", vs.x(s), vs.y(s));
                line(str, "\t\t\tend: (%g, %g)\n", vs.x(e), vs.y(e));
            } else {
                line(str, "\t\t\tstart at vertex #%d\n", s);
                line(str, "\t\t\tend at vertex #%d\n", e);
            }
            // Scaling comes before snapping, so nearness to a whole number is judged in the units
            // that are printed.
            const double radius = csg->radius * mm2local;
            line(str, "\t\t\tradius: %g\n", style.snap_arc_radius ? snap(radius) : radius);
            zu_vls_strcat(str, csg->orientation ? "\t\t\tcurve is clock-wise\n"
                                                : "\t\t\tcurve is counter-clock-wise\n");
            zu_vls_strcat(str, csg->center_is_left
                                   ? "\t\t\tcenter of curvature is left of the line from start "
                                     "point to end point\n"
                                   : "\t\t\tcenter of curvature is right of the line from start "
                                     "point to end point\n");
            // This line appears for a reversed arc under either style. When
            // arc_ends_follow_reverse is off, it is the only sign of the reversal, because start
            // and end stay as stored.
            if (reverse) zu_vls_strcat(str, "\t\t\tarc is reversed\n");
            return true;
        }
        case CURVE_BEZIER_MAGIC: {
            auto *bsg = static_cast<const bezier_seg *>(seg);
            // A negative degree names no control point.
            int first = bsg->degree >= 0 ? bsg->ctl_points[0] : -1;
            // A curve of degree n has n + 1 control points, so the degree is itself the last
            // index: a cubic runs from ctl_points[0] to ctl_points[3].
            int last = bsg->degree >= 0 ? bsg->ctl_points[bsg->degree] : -1;
            // Unlike arcs, Bezier and NURBS curves swap their ends on reversal whatever the style
            // says.
            if (reverse) std::swap(first, last);
            zu_vls_strcat(str, "\t\tBezier segment:\n");
            line(str, "\t\t\tdegree = %d\n", bsg->degree);
            describe_ends(str, vs, first, last);
            return true;
        }
        case CURVE_NURB_MAGIC: {
            auto *nsg = static_cast<const nurb_seg *>(seg);
            // A curve without control points or knots names no ends.
            int first = nsg->c_size > 0 ? nsg->ctl_points[0] : -1;
            // Here c_size is a count, not a degree, so the last index is one less.
            int last = nsg->c_size > 0 ? nsg->ctl_points[nsg->c_size - 1] : -1;
            if (reverse) std::swap(first, last);
            zu_vls_strcat(str, "\t\tNURB Curve:\n");
            if (RT_NURB_IS_RATIONAL(nsg->pt_type)) zu_vls_strcat(str, "\t\t\tCurve is rational\n");
            line(str, "\t\t\torder = %d, number of control points = %d\n", nsg->order,
                 nsg->c_size);
            describe_ends(str, vs, first, last);
            // The guard keeps k_size - 1 from indexing before the array when there are no knots.
            if (nsg->k.k_size > 0)
                line(str, "\t\t\tknot values are %g to %g\n", snap(nsg->k.knots[0]),
                     snap(nsg->k.knots[nsg->k.k_size - 1]));
            return true;
        }
        default:
            return false;
    }
}

}  // namespace curve_text
