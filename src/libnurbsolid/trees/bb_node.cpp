// Surface-tree nodes: model-space boxes over parameter rectangles, the ray-box test and the
// trimming test of a leaf's parameter points.
#include <nurbsolid/surface_tree.h>
#include "trees/tree_nodes.h"
#include <zu/malloc.h>

#include <cmath>
#include <stdexcept>

namespace zarvik {

namespace {

// Implements a tree of model-space boxes that narrows a ray down to surface patches and tests
// parameter points against the trim curves. Inner nodes pass ray queries on to their children, and
// leaves are what the queries collect. prepTrims needs the parameter rectangle and curve tree to
// be set; it gathers the trim pieces and, where it can, settles one answer for the whole rectangle
// in needsTrimCheck and fullyTrimmed. isTrimmed then looks at single pieces only if those flags
// leave the matter open. After leaf boxes change, BuildBBox has to run, since a ray that misses a
// box skips everything below it.
constexpr double kParallelTol = 2.3283064365386963e-10;
constexpr double kMaxDouble = 1.7976931348623157e308;

}  // namespace

void *BBNode::operator new(size_t size) { return zu_calloc(1, size, "surface tree node"); }
void BBNode::operator delete(void *ptr, size_t) { zu_free(ptr, "surface tree node"); }

BBNode::BBNode(const ON_BoundingBox &node_box, const CurveTree *ct)
    : box(node_box), needsTrimCheck(true), fullyTrimmed(false), estimate(0, 0, 0), curveTree(ct) {
    detail::widen_degenerate_axes(box);
}

BBNode::BBNode(const CurveTree *ct, const ON_BoundingBox &node_box, const ON_Interval &u, const ON_Interval &v,
               bool needs_trim_check, bool fully_trimmed)
    : box(node_box),
      uRange(u),
      vRange(v),
      needsTrimCheck(needs_trim_check),
      fullyTrimmed(fully_trimmed),
      estimate(0, 0, 0),
      curveTree(ct) {
    detail::widen_degenerate_axes(box);
}

BBNode::~BBNode() {
    destroyChildren();
    // The trim pieces are only pointed at and not deleted here, while the children are owned by
    // the node.
    trims.clear();
}

void BBNode::destroyChildren() {
    for (BBNode *c : children) delete c;
    children.clear();
}

bool BBNode::intersectedBy(const ON_Ray &ray, double *tnear_out, double *tfar_out) const {
    double tnear = -kMaxDouble, tfar = kMaxDouble;
    bool hit = true;
    for (int i = 0; i < 3; ++i) {
        const double d = ray.direction[i], o = ray.origin[i];
        // A direction component near zero would make the divisions below blow up. The ray then
        // hardly moves on this axis, so its origin has to lie between the two planes, borders
        // included.
        if (std::fabs(d) < kParallelTol) {
            if (o < box.m_min[i] || o > box.m_max[i]) hit = false;
        } else {
            const double t1 = (box.m_min[i] - o) / d;
            const double t2 = (box.m_max[i] - o) / d;
            // The ray is inside the box where its spans on the axes overlap. Spans of 2 to 4 on x
            // and 5 to 6 on y give tnear 5 and tfar 4, a miss. Negative distances are kept, so a
            // box behind the origin counts as hit.
            tnear = std::max(tnear, std::min(t1, t2));
            tfar = std::min(tfar, std::max(t1, t2));
            hit = hit && tnear <= tfar;
        }
    }
    if (tnear_out && tfar_out) {
        *tnear_out = tnear;
        *tfar_out = tfar;
    }
    // A leaf whose surface is trimmed away whole has nothing to hit; inner nodes do not consult
    // the flag.
    if (children.empty()) return hit && !fullyTrimmed;
    return hit;
}

bool BBNode::intersectsHierarchy(const ON_Ray &ray, std::list<const BBNode *> &out) const {
    if (!intersectedBy(ray)) return false;
    if (children.empty()) {
        out.push_back(this);
    } else {
        for (const BBNode *c : children) c->intersectsHierarchy(ray, out);
    }
    // True says that this node's own box was hit; out may still have gained no leaf.
    return true;
}

bool BBNode::containsUV(const ON_2dPoint &uv) const {
    // The comparisons are strict, so a point on a shared border is in neither neighbour: u = 1
    // fails for both 0 to 1 and 1 to 2.
    return uRange[0] < uv.x && uv.x < uRange[1] && vRange[0] < uv.y && uv.y < vRange[1];
}

int BBNode::depth() const {
    int d = 0;
    for (const BBNode *c : children) d = std::max(d, c->depth()) + 1;
    return d;
}

void BBNode::getLeaves(std::list<const BBNode *> &out) const {
    if (children.empty()) {
        out.push_back(this);
        return;
    }
    for (const BBNode *c : children) c->getLeaves(out);
}

const BBNode *BBNode::closer(const ON_3dPoint &p, const BBNode *a, const BBNode *b) const {
    return p.DistanceTo(a->estimate) < p.DistanceTo(b->estimate) ? a : b;
}

ON_2dPoint BBNode::getClosestPointEstimate(const ON_3dPoint &p) const {
    ON_Interval u, v;
    return getClosestPointEstimate(p, u, v);
}

ON_2dPoint BBNode::getClosestPointEstimate(const ON_3dPoint &p, ON_Interval &u, ON_Interval &v) const {
    const ON_Surface *surf = curveTree && curveTree->face ? curveTree->face->SurfaceOf() : nullptr;
    return detail::closest_point_estimate(this, p, [surf](const BBNode *) { return surf; }, u, v);
}

int BBNode::getLeavesBoundingPoint(const ON_3dPoint &p, std::list<const BBNode *> &out) const {
    if (children.empty()) {
        for (int i = 0; i < 3; ++i)
            if (p[i] < box.m_min[i] || p[i] > box.m_max[i]) return 0;
        out.push_back(this);
        return 1;
    }
    int n = 0;
    for (const BBNode *c : children) n += c->getLeavesBoundingPoint(p, out);
    return n;
}

void BBNode::getTrimsAbove(const ON_2dPoint &uv, std::list<const BRNode *> &out) const {
    for (const BRNode *t : trims) {
        // Only u is compared, so pieces below the point are listed too and isTrimmed has to tell
        // them apart. The slack keeps vertical pieces, whose u span has almost no width.
        const ON_BoundingBox b = t->endPointBox();
        if (b.m_min.x - 1e-6 < uv.x && uv.x < b.m_max.x + 1e-6) out.push_back(t);
    }
}

bool BBNode::isTrimmed(const ON_2dPoint &uv, const BRNode **closest, double &dist, double tol) const {
    // A distance of -1 means that no piece was measured; the early returns below keep it and leave
    // closest untouched.
    dist = -1.0;
    if (!needsTrimCheck) return fullyTrimmed;
    if (trims.empty()) return true;
    std::list<const BRNode *> candidates;
    getTrimsAbove(uv, candidates);
    if (candidates.empty()) return true;

    // Nearest piece above the point, below it, and nearest vertical piece beside it
    const BRNode *vert = nullptr, *above = nullptr, *below = nullptr;
    double vert_d = 0.0, above_d = 0.0, below_d = 0.0;
    bool above_answer = true;
    for (const BRNode *c : candidates) {
        if (c->box.m_max.y + tol < uv.y) continue;
        if (c->vertical) {
            // A vertical piece beside the point competes for the distance and for closest, but has
            // no say in whether the point is trimmed.
            if (c->vRange[0] <= uv.y && uv.y <= c->vRange[1]) {
                const double d = std::fabs(uv.x - c->uRange[0]);
                if (!vert || d < vert_d) {
                    vert = c;
                    vert_d = d;
                }
            }
            continue;
        }
        double d;
        const bool answer = c->isTrimmed(uv, d);
        if (d >= 0.0) {
            if (!above || d < above_d) {
                above = c;
                above_d = d;
                above_answer = answer;
            }
        } else if (!below || std::fabs(d) < below_d) {
            below = c;
            below_d = std::fabs(d);
        }
    }

    const BRNode *near = nullptr;
    bool result = true;
    // The nearest piece above decides the answer; the others can only shorten the distance. For
    // uv.y = 0.4 and pieces at 0.5 and 0.35, the answer comes from the piece at 0.5, while dist is
    // 0.05 and closest is the lower piece. With nothing above, the point counts as trimmed.
    if (above) {
        result = above_answer;
        near = above;
        dist = above_d;
        if (vert && vert_d < dist) {
            near = vert;
            dist = vert_d;
        }
        if (below && below_d < dist) {
            near = below;
            dist = below_d;
        }
    } else {
        if (vert) {
            near = vert;
            dist = vert_d;
        }
        if (below && (!vert || below_d < vert_d)) {
            near = below;
            dist = below_d;
        }
    }
    if (closest && near) *closest = near;
    return result;
}

void BBNode::BuildBBox() {
    bool first = true;
    for (BBNode *c : children) {
        // Inner children are rebuilt first because this box is merged from theirs. The first
        // child's box replaces the old one, so the result can shrink as well as grow.
        if (!c->children.empty()) c->BuildBBox();
        if (first) {
            box = c->box;
            first = false;
        } else {
            for (int i = 0; i < 3; ++i) {
                box.m_min[i] = std::min(box.m_min[i], c->box.m_min[i]);
                box.m_max[i] = std::max(box.m_max[i], c->box.m_max[i]);
            }
        }
    }
}

void BBNode::prepTrims() {
    trims.clear();
    if (curveTree) curveTree->getLeavesAbove(trims, uRange, vRange);
    // Puts the lowest start in front: if that piece starts above the rectangle, so do the others,
    // which the tests below rely on.
    trims.sort([](const BRNode *a, const BRNode *b) { return a->endPointBox().m_min.y < b->endPointBox().m_min.y; });
    if (trims.empty()) {
        needsTrimCheck = false;
        fullyTrimmed = true;
        return;
    }

    // Vertical pieces starting above the rectangle do not matter; the others need the per-point test
    bool vertical_check = false;
    for (auto it = trims.begin(); it != trims.end();) {
        if (!(*it)->vertical) {
            ++it;
            continue;
        }
        if ((*it)->endPointBox().m_min.y - 1e-6 <= vRange[1]) {
            needsTrimCheck = true;
            vertical_check = true;
            ++it;
        } else {
            it = trims.erase(it);
        }
    }
    if (vertical_check) return;
    if (trims.empty()) {
        needsTrimCheck = false;
        fullyTrimmed = true;
        return;
    }

    const BRNode *first = trims.front();
    const ON_BoundingBox fb = first->endPointBox();
    // The lowest piece may reach into the rectangle, so its points can differ. With a top of 0.5,
    // a piece starting at 0.5000005 still counts because of the slack.
    if (fb.m_min.y - 1e-6 <= vRange[1]) {
        needsTrimCheck = true;
        return;
    }
    for (auto it = std::next(trims.begin()); it != trims.end(); ++it) {
        const ON_BoundingBox sb = (*it)->endPointBox();
        // This piece overlaps the lowest one in both u and v, so which of them comes first above a
        // point may change across the rectangle.
        if (sb.m_min.y < fb.m_max.y && sb.m_min.x < fb.m_max.x && sb.m_max.x > fb.m_min.x) {
            needsTrimCheck = true;
            return;
        }
    }
    needsTrimCheck = false;
    // The rectangle lies wholly lower than the first piece, so one answer serves all its points:
    // the one BRNode::isTrimmed gives for a point under a piece.
    fullyTrimmed = first->increasing;
}

}  // namespace zarvik
