// The trim-curve tree of a face: trims cut at their tangents into monotone pieces, sorted by u.
#include <nurbsolid/curve_tree.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zarvik {

namespace {

// Decides in the constructor how a trim is cut: one that passes IsLinear with this tolerance is
// cut at its span ends, any other at its tangent points.
constexpr double kLinearTol = 2.3283064365386963e-10;
// Stops the halving in subdivideCurve. A piece that reaches this depth becomes a leaf even if
// isLinear still refuses it, so the recursion ends for every curve.
constexpr int kMaxCurveDepth = 20;

// The trim's face on the other side of its edge, -1 when none (unusable trims are logged).
int adjacent_face_of(const ON_BrepTrim &trim, int face_index) {
    const ON_BrepEdge *edge = trim.Edge();
    if (!edge) return -1;
    switch (trim.m_type) {
        case ON_BrepTrim::boundary:
            return -1;
        case ON_BrepTrim::mated: {
            if (edge->TrimCount() != 2) {
                zu_log("Mated Edge should have 2 adjacent faces, right?  Face(%d) has %d trim indexes\n", face_index,
                       edge->TrimCount());
                return -1;
            }
            const int f0 = edge->Trim(0) ? edge->Trim(0)->FaceIndexOf() : -1;
            const int f1 = edge->Trim(1) ? edge->Trim(1)->FaceIndexOf() : -1;
            // Picks the trim that is not on this face: with trims on faces 4 and 7, asking for 4
            // gives 7 and asking for 7 gives 4. If both lie on this face, the answer is this face
            // itself.
            return f0 == face_index ? f1 : f0;
        }
        case ON_BrepTrim::seam: {
            const int n = edge->TrimCount();
            // A seam joins the face to itself, so the answer is the face's own index, whether the
            // edge lists one trim or two.
            if (n == 1) return face_index;
            if (n == 2) {
                const int f0 = edge->Trim(0) ? edge->Trim(0)->FaceIndexOf() : -1;
                const int f1 = edge->Trim(1) ? edge->Trim(1)->FaceIndexOf() : -1;
                if (f0 == face_index && f1 == face_index) return face_index;
                zu_log("Seamed Edge should have 1 faces sharing the trim so trim index should be one, right? "
                       "Face(%d) has %d trim indexes\n",
                       face_index, 2);
                zu_log("Face(%d) has %d, %d trim indexes\n", face_index, f0, f1);
                return -1;
            }
            zu_log("Seamed Edge should have 1 faces sharing the trim so trim index should be one, right? "
                   "Face(%d) has %d trim indexes\n",
                   face_index, n);
            return -1;
        }
        case ON_BrepTrim::unknown:
            zu_log("ON_BrepTrim::unknown on Face:%d\n", face_index);
            return -1;
        case ON_BrepTrim::singular:
            zu_log("ON_BrepTrim::singular on Face:%d\n", face_index);
            return -1;
        case ON_BrepTrim::crvonsrf:
            zu_log("ON_BrepTrim::crvonsrf on Face:%d\n", face_index);
            return -1;
        case ON_BrepTrim::ptonsrf:
            zu_log("ON_BrepTrim::ptonsrf on Face:%d\n", face_index);
            return -1;
        case ON_BrepTrim::slit:
            zu_log("ON_BrepTrim::slit on Face:%d\n", face_index);
            return -1;
        default:
            zu_log("ON_BrepTrim::default on Face:%d\n", face_index);
            return -1;
    }
}

}  // namespace

// What zu_calloc hands out here goes back through zu_free below, so the two operators have to
// change together.
void *CurveTree::operator new(size_t size) { return zu_calloc(1, size, "curve tree"); }
void CurveTree::operator delete(void *ptr, size_t) { zu_free(ptr, "curve tree"); }

// Hangs the pieces of all loops under one root and then sorts the leaves. For each trim it
// collects cut parameters, walks them from t0 to t1 and lets subdivideCurve turn each stretch
// between two cuts into a subtree. The face is kept by pointer and not freed here.
CurveTree::CurveTree(const ON_BrepFace *f) : face(f) {
    root = new BRNode(initialLoopBBox(face));
    for (int li = 0; li < face->LoopCount(); ++li) {
        const ON_BrepLoop *loop = face->Loop(li);
        if (!loop) continue;
        // The loop's position decides, not its type, so the face has to list its outer loop first.
        const bool inner = li != 0;
        for (int lti = 0; lti < loop->TrimCount(); ++lti) {
            const ON_BrepTrim *trim = loop->Trim(lti);
            if (!trim) continue;
            const int adjacent = adjacent_face_of(*trim, face->m_face_index);
            const ON_Curve *curve = trim->TrimCurveOf();
            if (!curve) continue;
            const ON_Interval dom = curve->Domain();
            const double t0 = dom[0], t1 = dom[1];

            // Cut parameters: span ends of a straight trim, tangent points of any other
            const int spans = curve->SpanCount();
            // There is one more knot than there are spans, and max keeps a negative count from
            // wrapping to a huge size. Without usable spans the whole domain stands in as a single
            // span.
            std::vector<double> knots(static_cast<size_t>(std::max(spans, 0)) + 1);
            if (spans < 1 || !curve->GetSpanVector(knots.data())) knots = {t0, t1};
            std::list<double> cuts;
            if (curve->IsLinear(kLinearTol)) {
                // The first knot is left out because the walk starts there. Knots 0, 1, 2 give the
                // cuts 1 and 2, hence the pieces [0,1] and [1,2]; the last cut is t1, so the
                // closing step after the walk adds nothing.
                cuts.insert(cuts.end(), knots.begin() + 1, knots.end());
            } else {
                // Going span by span keeps the cuts in ascending order, which the walk below
                // relies on.
                for (size_t k = 1; k < knots.size(); ++k)
                    if (knots[k] - knots[k - 1] > 1e-6) getHVTangents(curve, ON_Interval(knots[k - 1], knots[k]), cuts);
            }
            double h = t0;
            for (double c : cuts) {
                // Stretches shorter than 1e-6 get no node, which also absorbs a tangent found
                // right at t0. On the domain [0,1] a single tangent at 0.5 gives [0,0.5] here and
                // [0.5,1] from the step after the loop.
                if (std::fabs(c - h) >= 1e-6)
                    root->children.push_back(subdivideCurve(curve, trim->m_trim_index, adjacent, h, c, inner, 0));
                h = c;
            }
            if (std::fabs(t1 - h) >= 1e-6)
                root->children.push_back(subdivideCurve(curve, trim->m_trim_index, adjacent, h, t1, inner, 0));
        }
    }
    // Has to come after the last piece is added, because sortedLeaves is a snapshot of pointers
    // into the tree and does not follow later changes.
    sortLeaves();
}

CurveTree::~CurveTree() {
    // The entries of sortedLeaves point at nodes of this tree and are not freed separately.
    delete root;
    delete leafIndex;
}

void CurveTree::sortLeaves() {
    sortedLeaves.clear();
    // Only pieces are leaves: a root without children holds none.
    if (!root || root->children.empty()) return;
    std::list<const BRNode *> leaves;
    root->getLeaves(leaves);
    sortedLeaves.assign(leaves.begin(), leaves.end());
    // The key is the lowest u of the end point box. A stable sort leaves pieces with equal u in
    // tree order, so the queries below, which walk this list from the front, report them in a
    // repeatable order.
    std::stable_sort(sortedLeaves.begin(), sortedLeaves.end(), [](const BRNode *a, const BRNode *b) {
        return a->endPointBox().m_min.x < b->endPointBox().m_min.x;
    });
}

int CurveTree::depth() const { return root ? root->depth() : 0; }

void CurveTree::getLeaves(std::list<const BRNode *> &out) const {
    if (root) root->getLeaves(out);
}

ON_2dPoint CurveTree::getClosestPointEstimate(const ON_3dPoint &p) const { return root->getClosestPointEstimate(p); }

ON_2dPoint CurveTree::getClosestPointEstimate(const ON_3dPoint &p, ON_Interval &u, ON_Interval &v) const {
    return root->getClosestPointEstimate(p, u, v);
}

// Takes leaves that overlap the u range and whose top is above v[0]; v[1] plays no part. A leaf
// box of u [0.2,0.4] and v [0.5,0.6] is reported for u [0.3,0.35] with v [0.1,0.2], but not with v
// [0.7,0.8].
void CurveTree::getLeavesAbove(std::list<const BRNode *> &out, const ON_Interval &u, const ON_Interval &v) const {
    for (const BRNode *leaf : sortedLeaves) {
        const ON_BoundingBox b = leaf->endPointBox();
        if (b.m_max.x + 1e-6 >= u[0] && b.m_min.x - 1e-6 < u[1] && b.m_max.y + 1e-6 > v[0]) out.push_back(leaf);
    }
}

// The u test is open at the low end and closed at the high end. With tol 0 and leaves over
// [0.2,0.4] and [0.4,0.6], a point at u = 0.4 meets the first one alone, so a shared end is not
// counted twice. A vertical piece is not reported at all with tol 0.
void CurveTree::getLeavesAbove(std::list<const BRNode *> &out, const ON_2dPoint &uv, double tol) const {
    for (const BRNode *leaf : sortedLeaves) {
        const ON_BoundingBox b = leaf->endPointBox();
        if (uv.x <= b.m_max.x + tol && uv.x > b.m_min.x - tol && uv.y < b.m_max.y + tol) out.push_back(leaf);
    }
}

// The same test as getLeavesAbove with u and v exchanged: overlap in v, and the right side of the
// box beyond u[0]. Results still come in order of u, not of v.
void CurveTree::getLeavesRight(std::list<const BRNode *> &out, const ON_Interval &u, const ON_Interval &v) const {
    for (const BRNode *leaf : sortedLeaves) {
        const ON_BoundingBox b = leaf->endPointBox();
        if (b.m_max.y + 1e-6 >= v[0] && b.m_min.y - 1e-6 < v[1] && b.m_max.x + 1e-6 > u[0]) out.push_back(leaf);
    }
}

void CurveTree::getLeavesRight(std::list<const BRNode *> &out, const ON_2dPoint &uv, double tol) const {
    for (const BRNode *leaf : sortedLeaves) {
        const ON_BoundingBox b = leaf->endPointBox();
        if (uv.y <= b.m_max.y + tol && uv.y > b.m_min.y - tol && uv.x < b.m_max.x + tol) out.push_back(leaf);
    }
}

// Cheap tests come first: the tangents at both ends, then the chord's length, then eight points in
// between. The tangents alone would pass an S-shaped piece whose ends happen to point the same
// way.
bool CurveTree::isLinear(const ON_Curve *curve, double t0, double t1) const {
    ON_3dVector ta = curve->TangentAt(t0), tb = curve->TangentAt(t1);
    // The product of two unit tangents is the cosine of their angle: 15 degrees apart gives 0.966
    // and goes on, 30 degrees gives 0.866 and fails.
    if (ta * tb < 0.95) return false;

    const ON_3dPoint p0 = curve->PointAt(t0);
    const ON_3dPoint p9 = curve->PointAt(t1);
    const ON_Surface *surf = face->SurfaceOf();
    if (surf) {
        const double du = surf->Domain(0).Length(), dv = surf->Domain(1).Length();
        // A chord longer than the diagonal of the surface's domain is refused, which forces a
        // further split.
        if (p0.DistanceTo(p9) > std::sqrt(du * du + dv * dv)) return false;
    }
    const ON_3dVector d = (p9 - p0).UnitVector();
    for (int k = 1; k <= 8; ++k) {
        const ON_3dPoint pk = curve->PointAt(t0 + k * (t1 - t0) / 9.0);
        if ((pk - p0).UnitVector() * d < 0.95) return false;
    }
    return true;
}

// Adds cut parameters to out in ascending order. True means that a turn was suspected, not that a
// cut was added, since the halves tried in case 3 may both yield nothing.
bool CurveTree::getHVTangents(const ON_Curve *curve, const ON_Interval &t, std::list<double> &out) const {
    const int r = ON_Curve_Has_Tangent(curve, t[0], t[1], 1e-6);
    switch (r) {
        case 0:
            return false;
        case 3: {
            // Both directions turn, or the turn is hidden, so one bisection could not find it. The
            // left half goes first to keep out ascending, and the 1e-6 limit on the halves ends
            // the recursion.
            const double m = (t[0] + t[1]) * 0.5;
            if (m - t[0] > 1e-6) getHVTangents(curve, ON_Interval(t[0], m), out);
            if (t[1] - m > 1e-6) getHVTangents(curve, ON_Interval(m, t[1]), out);
            return true;
        }
        case 1:
            out.push_back(ON_Curve_Get_Vertical_Tangent(curve, t[0], t[1], 1e-5));
            return true;
        default:
            out.push_back(ON_Curve_Get_Horizontal_Tangent(curve, t[0], t[1], 1e-5));
            return true;
    }
}

// Returns a new subtree that the caller owns. The box of an upper node spans just the two end
// points, which is enough for a piece without turns in u or v; that is why the constructor cuts at
// the tangents first.
BRNode *CurveTree::subdivideCurve(const ON_Curve *curve, int trim_index, int adjacent_face, double t0, double t1,
                                  bool inner, int depth) const {
    const ON_3dPoint p0 = curve->PointAt(t0), p1 = curve->PointAt(t1);
    ON_BoundingBox b(ON_3dPoint(std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::min(p0.z, p1.z)),
                     ON_3dPoint(std::max(p0.x, p1.x), std::max(p0.y, p1.y), std::max(p0.z, p1.z)));
    if (depth < kMaxCurveDepth && !isLinear(curve, t0, t1)) {
        BRNode *node = new BRNode(b);
        const double m = (t0 + t1) * 0.5;
        try {
            node->children.push_back(subdivideCurve(curve, trim_index, adjacent_face, t0, m, inner, depth + 1));
            node->children.push_back(subdivideCurve(curve, trim_index, adjacent_face, m, t1, inner, depth + 1));
        } catch (...) {
            // The node is not yet attached to anything, so it would be lost if a deeper call
            // threw.
            delete node;
            throw;
        }
        return node;
    }
    // A leaf boxes ten samples of its piece
    ON_BoundingBox lb(ON_3dPoint(1e73, 1e73, 1e73), ON_3dPoint(-1e73, -1e73, -1e73));
    for (int k = 0; k <= 9; ++k) {
        // The last sample uses t1 itself rather than a computed value, so rounding cannot part it
        // from the next piece, which starts at the same parameter.
        const ON_3dPoint p = curve->PointAt(k < 9 ? t0 + k * (t1 - t0) / 9.0 : t1);
        for (int i = 0; i < 3; ++i) {
            lb.m_min[i] = std::min(lb.m_min[i], p[i]);
            lb.m_max[i] = std::max(lb.m_max[i], p[i]);
        }
    }
    return new BRNode(curve, trim_index, adjacent_face, lb, face, ON_Interval(t0, t1), true, inner, false);
}

ON_BoundingBox CurveTree::initialLoopBBox(const ON_BrepFace *f) const {
    ON_BoundingBox b;
    if (const ON_Surface *surf = f->SurfaceOf()) surf->GetBoundingBox(b, false);
    for (int li = 0; li < f->LoopCount(); ++li) {
        const ON_BrepLoop *loop = f->Loop(li);
        if (loop && loop->m_type == ON_BrepLoop::outer) {
            // With false the loop's box replaces the surface's instead of growing it. The
            // surface's box remains when the face has no outer loop.
            loop->GetBoundingBox(b, false);
            break;
        }
    }
    return b;
}

// Wraps a box that the caller has already computed. The trim data goes into a leaf; an upper node
// takes the box alone.
BRNode *CurveTree::curveBBox(const ON_Curve *curve, int trim_index, int adjacent_face, const ON_Interval &t,
                             bool leaf, bool inner, const ON_BoundingBox &bb) const {
    if (leaf) return new BRNode(curve, trim_index, adjacent_face, bb, face, t, true, inner, false);
    return new BRNode(bb);
}

}  // namespace zarvik

namespace {

// The parameter in [t0, t1] where tangent component i vanishes, by bisection.
double tangent_zero(const ON_Curve *curve, double t0, double t1, double tol, int i) {
    const double c1 = curve->TangentAt(t1)[i];
    // The ends are tested first, since a tangent exactly on a span end shows no clear sign change
    // for the bisection to follow.
    if (-tol < c1 && c1 < tol) return t1;
    const double c0 = curve->TangentAt(t0)[i];
    if (-tol < c0 && c0 < tol) return t0;
    if (t1 - t0 <= tol) return t0;
    const bool s = c0 >= 0.0;
    while (t1 - t0 > tol) {
        const double t = (t0 + t1) * 0.5;
        const double c = curve->TangentAt(t)[i];
        if (-tol < c && c < tol) return t;
        // The component at t0 keeps its first sign throughout. For 0.3 - t on [0,1], the middle
        // 0.5 is negative and becomes t1, then 0.25 is positive and becomes t0, closing in on 0.3.
        if ((c >= 0.0) == s)
            t0 = t;
        else
            t1 = t;
    }
    return t0;
}

}  // namespace

extern "C" {

// Returns 1 when the tangent's x changes sign (a vertical tangent), 2 for y (a horizontal one), 3
// when the range must be halved first and 0 for no turn. Zero counts as positive. getHVTangents
// switches on these values.
int ON_Curve_Has_Tangent(const ON_Curve *curve, double t0, double t1, double tol) {
    const ON_3dVector ta = curve->TangentAt(t0), tb = curve->TangentAt(t1);
    const bool xflip = (ta.x < 0.0) != (tb.x < 0.0);
    const bool yflip = (ta.y < 0.0) != (tb.y < 0.0);
    if (xflip && yflip) return 3;
    if (xflip) return 1;
    if (yflip) return 2;
    const ON_3dPoint p0 = curve->PointAt(t0), p1 = curve->PointAt(t1);
    const double dx = p1.x - p0.x, dy = p1.y - p0.y;
    if ((-tol < dx && dx < tol) || (-tol < dy && dy < tol)) return 0;
    // Equal signs at both ends can hide an even number of turns. If x starts out rising at 0.6 and
    // ends at 0.4 but dx is -0.2, the curve must have run back in between, so the caller is told
    // to halve.
    if ((ta.x < 0.0) == (dx >= 0.0) || (ta.y < 0.0) == (dy >= 0.0)) return 3;
    return 0;
}

double ON_Curve_Get_Horizontal_Tangent(const ON_Curve *curve, double t0, double t1, double tol) {
    return tangent_zero(curve, t0, t1, tol, 1);
}

double ON_Curve_Get_Vertical_Tangent(const ON_Curve *curve, double t0, double t1, double tol) {
    return tangent_zero(curve, t0, t1, tol, 0);
}

}
