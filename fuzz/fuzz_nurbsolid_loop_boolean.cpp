// Reads two 2D loops of up to 64 lines and arcs each from the input, with gaps, overlaps and
// repeated curves as the bytes say, and runs them through the union, intersection and
// difference, the point location and the gap bridging.
#include <brepkit/brepkit.h>
#include <nurbsolid/loop_boolean.h>

#include <vector>

#include "fuzz_input.h"

namespace {

const int kMaxCurves = 64;

class Bytes {
public:
    Bytes(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
    // A coordinate on a grid of eighths in [-8, 8), so that points and curves coincide often.
    double coord() { return (static_cast<int>(next()) - 128) / 16.0; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

// The small gaps the loop code tolerates or refuses, and none.
const double kGaps[] = {0.0, 0.0, 0.0, 0.0, 1e-9, 5e-5, 1e-4, 2e-4};

ON_Curve *make_curve(Bytes &in, ON_2dPoint &at, const ON_Curve *previous) {
    const uint8_t kind = in.next();
    const double gap = kGaps[kind & 7];
    const ON_2dPoint from(at.x + gap, at.y);
    ON_Curve *curve = nullptr;
    switch ((kind >> 3) & 3) {
        case 0:  // a line to a new point
        case 1: {
            const ON_2dPoint to(in.coord(), in.coord());
            curve = new ON_LineCurve(from, to);
            break;
        }
        case 2: {  // an arc through a middle point to a new point, or a whole circle
            const ON_3dPoint mid(in.coord(), in.coord(), 0.0), to(in.coord(), in.coord(), 0.0);
            ON_Arc arc;
            bool made;
            if (kind & 0x20) {
                made = arc.Create(ON_Circle(ON_3dPoint(from.x, from.y, 0.0) + 0.5 * (mid - ON_3dPoint(from.x, from.y, 0.0)),
                                            0.5 * mid.DistanceTo(ON_3dPoint(from.x, from.y, 0.0))),
                                  ON_Interval(0.0, 2.0 * ON_PI));
            } else {
                made = arc.Create(ON_3dPoint(from.x, from.y, 0.0), mid, to);
            }
            if (made) {
                auto *a = new ON_ArcCurve(arc);
                a->m_dim = 2;
                curve = a;
            } else {
                curve = new ON_LineCurve(from, ON_2dPoint(to.x, to.y));
            }
            break;
        }
        default:  // the previous curve again, or the same stretch run backwards
            if (!previous) return nullptr;
            curve = previous->Duplicate();
            if (kind & 0x20) curve->Reverse();
            break;
    }
    const ON_3dPoint end = curve->PointAtEnd();
    at = ON_2dPoint(end.x, end.y);
    return curve;
}

ON_SimpleArray<ON_Curve *> read_loop(Bytes &in) {
    ON_SimpleArray<ON_Curve *> loop;
    const int count = in.next() % kMaxCurves + 1;
    ON_2dPoint start(in.coord(), in.coord()), at = start;
    for (int i = 0; i < count && !in.empty(); i++) {
        ON_Curve *c = make_curve(in, at, loop.Count() ? loop[loop.Count() - 1] : nullptr);
        if (c) loop.Append(c);
    }
    // Closed back to the start unless the bytes say to leave it open.
    if ((in.next() & 3) != 0 && loop.Count() && at.DistanceTo(start) > 0.0)
        loop.Append(new ON_LineCurve(at, start));
    return loop;
}

void free_loop(ON_SimpleArray<ON_Curve *> &loop) {
    for (int i = 0; i < loop.Count(); i++) delete loop[i];
    loop.Empty();
}

void free_result(LoopBooleanResult &r) {
    for (int i = 0; i < r.m_outer_loops.Count(); i++) free_loop(r.m_outer_loops[i]);
    for (int i = 0; i < r.m_hole_loops.Count(); i++) free_loop(r.m_hole_loops[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    Bytes in(data, size);
    ON_SimpleArray<ON_Curve *> a = read_loop(in), b = read_loop(in);

    for (int op : {BOOLEAN_UNION, BOOLEAN_INTERSECT, BOOLEAN_DIFF}) {
        LoopBooleanResult r;
        try {
            loop_boolean(r, a, b, op);
        } catch (const InvalidGeometry &) {
        }
        free_result(r);
    }
    const ON_2dPoint probes[] = {{0, 0}, {0.5, 0.25}, {in.coord(), in.coord()}};
    for (const ON_2dPoint &p : probes) {
        try {
            (void)point_loop_location(p, a);
            (void)is_point_on_loop(p, b);
        } catch (const InvalidGeometry &) {
        }
    }
    bridge_loop_gaps(a);
    bridge_loop_gaps(b);
    (void)is_loop_valid(a);
    free_loop(a);
    free_loop(b);
    return 0;
}
