// Matching curve ends and joining curves into chains.
#include <brepkit/curve.h>
#include <brepkit/poly_curve.h>

#include <cmath>
#include <memory>
#include <vector>

// Closes gaps between curve ends, either by moving two ends to their common midpoint or by linking
// copies of many curves into chains. Joining starts a chain from each unused curve in input order
// and extends it greedily, so the first curve that fits wins over a nearer one. The inputs of a
// join stay unmodified, while matching edits both curves in place.
bool ON_ForceMatchCurveEnds(ON_Curve &c0, int end0, ON_Curve &c1, int end1) {
    if (&c0 == &c1) return false;
    const ON_3dPoint p0 = end0 ? c0.PointAtEnd() : c0.PointAtStart();
    const ON_3dPoint p1 = end1 ? c1.PointAtEnd() : c1.PointAtStart();
    if (!p0.IsValid() || !p1.IsValid()) return false;
    const ON_3dPoint mid = (p0 + p1) * 0.5;
    std::unique_ptr<ON_Curve> keep0(c0.DuplicateCurve());
    bool ok0 = end0 ? c0.SetEndPoint(mid) : c0.SetStartPoint(mid);
    // The second curve is touched only once the first has accepted the midpoint.
    bool ok1 = ok0 && (end1 ? c1.SetEndPoint(mid) : c1.SetStartPoint(mid));
    if (ok1) return true;
    // Undo the first move when the second curve refuses.
    if (ok0 && keep0) {
        if (end0)
            c0.SetEndPoint(p0);
        else
            c0.SetStartPoint(p0);
    }
    return false;
}

namespace {
// Owns a copy of one input curve. The input index is kept because null inputs are skipped, so
// positions in the two lists can differ.
struct Piece {
    std::unique_ptr<ON_Curve> curve;
    int input = -1;
    bool used = false;
};

bool ends_meet(const ON_3dPoint &a, const ON_3dPoint &b, double tol) { return a.DistanceTo(b) <= tol; }

bool smooth_enough(const ON_3dVector &a, const ON_3dVector &b, bool use_angle, double kink_tol) {
    if (!use_angle) return true;
    const double la = a.Length(), lb = b.Length();
    // A zero-length tangent has no direction to compare, so the join is refused.
    if (!(la > 0.0) || !(lb > 0.0)) return false;
    double c = (a * b) / (la * lb);
    // Rounding can push the cosine slightly past 1, where acos would return NaN.
    c = c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
    return std::acos(c) <= kink_tol;
}
}  // namespace

int ON_JoinCurves(const ON_SimpleArray<const ON_Curve *> &in, ON_SimpleArray<ON_Curve *> &out, double join_tol,
                  double kink_tol, bool use_angle, bool preserve_direction, ON_SimpleArray<int> *key) {
    if (join_tol < 0.0) join_tol = 0.0;
    std::vector<Piece> pieces;
    if (key) {
        key->Empty();
        for (int i = 0; i < in.Count(); ++i) key->Append(-1);
    }
    for (int i = 0; i < in.Count(); ++i)
        if (in[i]) pieces.push_back({std::unique_ptr<ON_Curve>(in[i]->DuplicateCurve()), i, false});
    const int first_out = out.Count();
    for (size_t s = 0; s < pieces.size(); ++s) {
        if (pieces[s].used || !pieces[s].curve) continue;
        // Marked before the search, so a closed curve cannot be matched with itself.
        pieces[s].used = true;
        std::vector<size_t> chain{s};
        // Grow at the end, then at the start, one matching curve at a time, in input order.
        for (int at_end = 1; at_end >= 0; --at_end) {
            bool grew = true;
            while (grew) {
                grew = false;
                const ON_Curve *tip = pieces[at_end ? chain.back() : chain.front()].curve.get();
                const ON_3dPoint p = at_end ? tip->PointAtEnd() : tip->PointAtStart();
                // Both tangents are taken along the chain's direction, so a smooth joint has angle
                // 0.
                const ON_3dVector tp = tip->TangentAt(at_end ? tip->Domain()[1] : tip->Domain()[0]);
                for (size_t j = 0; j < pieces.size() && !grew; ++j) {
                    Piece &c = pieces[j];
                    if (c.used || !c.curve) continue;
                    for (int flip = 0; flip < (preserve_direction ? 1 : 2) && !grew; ++flip) {
                        // If the tip ends at 10, a curve from 20 to 10 fails as it stands but fits
                        // once reversed.
                        if (flip) c.curve->Reverse();
                        const ON_3dPoint q = at_end ? c.curve->PointAtStart() : c.curve->PointAtEnd();
                        const ON_3dVector tq = c.curve->TangentAt(at_end ? c.curve->Domain()[0] : c.curve->Domain()[1]);
                        if (ends_meet(p, q, join_tol) && smooth_enough(tp, tq, use_angle, kink_tol)) {
                            c.used = true;
                            if (at_end)
                                chain.push_back(j);
                            else
                                chain.insert(chain.begin(), j);
                            grew = true;
                        } else if (flip) {
                            // Restores the direction after a failed try, so later chains see the
                            // curve as it was given.
                            c.curve->Reverse();
                        }
                    }
                }
            }
        }
        ON_Curve *result = nullptr;
        if (chain.size() == 1) {
            // A curve without partners is returned directly, not wrapped in a polycurve. The
            // caller owns the results.
            result = pieces[chain[0]].curve.release();
        } else {
            auto poly = std::make_unique<ON_PolyCurve>();
            // Curves of another dimension than the chain's first cannot join it and are dropped.
            for (size_t j : chain) {
                ON_Curve *c = pieces[j].curve.release();
                if (!poly->Append(c)) delete c;
            }
            result = poly.release();
        }
        // Read before the append, so out.Count() is the index the result is about to take,
        // counting curves already in out.
        if (key)
            for (size_t j : chain) (*key)[pieces[j].input] = out.Count();
        out.Append(result);
    }
    return out.Count() - first_out;
}
