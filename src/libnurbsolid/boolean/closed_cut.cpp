// The plane on which closed intersection curves are cut from faces.
#include "closed_cut.h"

#include <nurbsolid/boolean_eval.h>

#include <algorithm>

namespace {

constexpr double kBoolTol = 1e-4;
constexpr double kZeroTol = 2.3283064365386963e-10;  // 2^-32

// The start of `next` moved onto the end of `prev` where they meet within the scaled zero
// tolerance: curves joined before scaling stay joined.
void rejoin(const ON_Curve &prev, ON_Curve &next, double k) {
    const ON_3dPoint end = prev.PointAtEnd();
    if (end.DistanceTo(next.PointAtStart()) < kZeroTol * k) next.SetStartPoint(end);
}

}  // namespace

double closed_cut_scale(const ON_Surface &s) {
    const double speed = std::max(parameter_speed(s, 0), parameter_speed(s, 1));
    return std::max(1.0, speed * kBoolTol / kClosedCutTol);
}

ON_SimpleArray<ON_Curve *> scaled_loop(const ON_SimpleArray<ON_Curve *> &loop, double k) {
    const ON_Xform scale = ON_Xform::ScaleTransformation(ON_3dPoint::Origin, k);
    ON_SimpleArray<ON_Curve *> out;
    for (int i = 0; i < loop.Count(); ++i) {
        ON_Curve *c = loop[i] ? loop[i]->DuplicateCurve() : nullptr;
        if (c && !c->Transform(scale)) {
            delete c;
            c = nullptr;
        }
        if (ON_PolyCurve *pc = ON_PolyCurve::Cast(c)) {
            for (int j = 1; j < pc->Count(); ++j)
                if (pc->SegmentCurve(j - 1) && pc->SegmentCurve(j))
                    rejoin(*pc->SegmentCurve(j - 1), *pc->SegmentCurve(j), k);
            ON_Curve *first = pc->SegmentCurve(0), *last = pc->SegmentCurve(pc->Count() - 1);
            if (first && last && pc->Count() > 1 && loop[i]->IsClosed())
                last->SetEndPoint(first->PointAtStart());
        }
        if (c && out.Count() > 0 && out[out.Count() - 1]) rejoin(*out[out.Count() - 1], *c, k);
        out.Append(c);
    }
    // The loop closes where it did.
    if (out.Count() > 1 && out[0] && out[out.Count() - 1] &&
        out[out.Count() - 1]->PointAtEnd().DistanceTo(out[0]->PointAtStart()) < kZeroTol * k)
        out[out.Count() - 1]->SetEndPoint(out[0]->PointAtStart());
    return out;
}
