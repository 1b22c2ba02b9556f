// The surface tree of a face: knot and flatness subdivision, point location on the surface and
// the closest surface point.
#include <nurbsolid/surface_services.h>
#include <nurbsolid/surface_tree.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace zarvik {

namespace {

constexpr int kThreadSlots = 4096;
// Shared by the four frame tests below, so a change shifts both where subdivision stops and which
// way it splits.
constexpr double kFrameTol = 0.85;
// Serves get_closest_point twice: as the smallest determinant it divides by and as the nudge it
// applies instead.
constexpr double kUnitTol = 1.1920928955078125e-07;

// The knot finder's per-worker cache: the last surface seen, its domains and span vectors.
struct KnotCache {
    const ON_Surface *surface = nullptr;
    int spanCount[2] = {0, 0};
    double *spans[2] = {nullptr, nullptr};
};

KnotCache g_knot_cache[kThreadSlots];
// Two domains per worker slot, set up when the library is loaded.
ON_Interval g_knot_domains[2 * kThreadSlots];

KnotCache &knot_slot(int &slot) {
    slot = zu_parallel_id();
    // Ids outside the table, such as -1 or 4096, are mapped to slot 0. The slot number is also
    // handed back, because the domain table needs it.
    if (slot < 0 || slot >= kThreadSlots) slot = 0;
    return g_knot_cache[slot];
}

// Resets the calling worker's slot and no other. The pointers are set to null so that a later
// clear does not free the same memory again.
void clear_knot_cache() {
    int slot;
    KnotCache &c = knot_slot(slot);
    for (double *&s : c.spans) {
        zu_free(s, "surface span vector");
        s = nullptr;
    }
    c.surface = nullptr;
    c.spanCount[0] = c.spanCount[1] = 0;
    g_knot_domains[2 * slot] = ON_Interval();
    g_knot_domains[2 * slot + 1] = ON_Interval();
}

// A knot strictly inside interval in direction dir (or the seam of a closed surface).
bool find_knot(const ON_Surface *surf, int dir, const ON_Interval &interval, double &split) {
    int slot;
    KnotCache &c = knot_slot(slot);
    if (c.surface != surf) {
        clear_knot_cache();
        c.surface = surf;
        for (int d = 0; d < 2; ++d) {
            g_knot_domains[2 * slot + d] = surf->Domain(d);
            c.spanCount[d] = surf->SpanCount(d);
            if (c.spanCount[d] > 0) {
                c.spans[d] = static_cast<double *>(
                    zu_malloc(sizeof(double) * (static_cast<size_t>(c.spanCount[d]) + 1), "surface span vector"));
                // A count of 0 makes the test for n below pass over these spans, while the buffer
                // stays with the slot until the next clear.
                if (!surf->GetSpanVector(d, c.spans[d])) c.spanCount[d] = 0;
            }
        }
    }
    const ON_Interval &dom = g_knot_domains[2 * slot + dir];
    // The seam goes before inner knots, because a rectangle taken from the trims may reach past
    // the surface's domain.
    if (surf->IsClosed(dir)) {
        if (interval[0] < dom[0] && dom[0] < interval[1]) {
            split = dom[0];
            return true;
        }
        if (interval[0] < dom[1] && dom[1] < interval[1]) {
            split = dom[1];
            return true;
        }
    }
    const int n = c.spanCount[dir];
    if (n < 2) return false;
    long sum = 0, count = 0;
    for (int i = 0; i <= n; ++i) {
        const double k = c.spans[dir][i];
        if (interval[0] < k && k < interval[1]) {
            sum += i;
            ++count;
        }
    }
    if (!count) return false;
    // The mean index picks a middle knot and keeps the tree balanced. With knots 0 to 4 and the
    // interval [0,4], the indices 1, 2, 3 average to 2; on [0,3] the indices 1 and 2 give 3 / 2 =
    // 1.
    split = c.spans[dir][sum / count];
    return true;
}

// The nine frames of [u] x [v]: corners 0-3, centre 4, quarter points 5-8.
void frame_params(const ON_Interval &u, const ON_Interval &v, double uv[9][2]) {
    const double du = u[1] - u[0], dv = v[1] - v[0], um = u.Mid(), vm = v.Mid();
    const double p[9][2] = {{u[0], v[0]},
                            {u[1], v[0]},
                            {u[1], v[1]},
                            {u[0], v[1]},
                            {um, vm},
                            {um - du / 4, vm - dv / 4},
                            {um - du / 4, vm + dv / 4},
                            {um + du / 4, vm - dv / 4},
                            {um + du / 4, vm + dv / 4}};
    for (int i = 0; i < 9; ++i) {
        uv[i][0] = p[i][0];
        uv[i][1] = p[i][1];
    }
}

// Evaluates just the frames from first to last, so that callers can fill an array in steps and
// reuse what they have.
void eval_frames(const ON_Surface *surf, const ON_Interval &u, const ON_Interval &v, ON_Plane *frames, int first,
                 int last) {
    double uv[9][2];
    frame_params(u, v, uv);
    for (int i = first; i <= last; ++i) surf->FrameAt(uv[i][0], uv[i][1], frames[i]);
}

}  // namespace

// Finds the rectangle to cover, then fills the tree through subdivideSurface, first at knots and
// then by flatness. Without a surface it returns early with no tree built. The face is kept by
// pointer and not freed here.
SurfaceTree::SurfaceTree(const ON_BrepFace *f, bool remove_trimmed, int depth_limit, double tolerance)
    : removeTrimmed(remove_trimmed), face(f) {
    const ON_Surface *surf = face ? face->SurfaceOf() : nullptr;
    if (!surf) return;

    // The rectangle: the box of the trims, or the surface's domain when there are none
    ON_BoundingBox tb;
    bool any = false;
    for (int li = 0; li < face->LoopCount(); ++li) {
        const ON_BrepLoop *loop = face->Loop(li);
        if (!loop) continue;
        for (int ti = 0; ti < loop->TrimCount(); ++ti) {
            const ON_BrepTrim *trim = loop->Trim(ti);
            if (!trim) continue;
            // While any is false the first trim's box replaces tb; after that each box enlarges
            // it.
            trim->GetBoundingBox(tb, any);
            any = true;
        }
    }
    ON_Interval u, v;
    if (!any) {
        u = surf->Domain(0);
        v = surf->Domain(1);
    } else {
        // Has to exist before the subdivision, which passes it to the nodes it creates.
        if (removeTrimmed) curveTree = new CurveTree(face);
        u = ON_Interval(tb.m_min.x, tb.m_max.x);
        v = ON_Interval(tb.m_min.y, tb.m_max.y);
    }

    // The knot cache is keyed by the surface's address: start and end each build afresh
    clear_knot_cache();
    ON_Plane frames[9];
    // subdivideSurface expects frames 0 to 4 from its caller and adds 5 to 8 itself.
    eval_frames(surf, u, v, frames, 0, 4);
    root = subdivideSurface(surf, u, v, frames, 0, depth_limit, true, tolerance);
    clear_knot_cache();
    // The failure may come from a deep branch while upper nodes were already built, so the partial
    // tree is thrown away as a whole.
    if (estimateFailed_) {
        delete root;
        root = nullptr;
        return;
    }
    if (root) root->BuildBBox();
}

SurfaceTree::~SurfaceTree() {
    delete root;
    delete curveTree;
}

int SurfaceTree::depth() const { return root ? root->depth() : 0; }

void SurfaceTree::getLeaves(std::list<const BBNode *> &out) const {
    if (root) root->getLeaves(out);
}

const ON_Surface *SurfaceTree::getSurface() const { return face ? face->SurfaceOf() : nullptr; }

ON_2dPoint SurfaceTree::getClosestPointEstimate(const ON_3dPoint &p) const {
    ON_Interval u, v;
    return getClosestPointEstimate(p, u, v);
}

ON_2dPoint SurfaceTree::getClosestPointEstimate(const ON_3dPoint &p, ON_Interval &u, ON_Interval &v) const {
    // Thrown for a face without surface or a failed build; get_closest_point turns it into a false
    // result.
    if (!root) throw std::runtime_error("empty surface tree");
    return root->getClosestPointEstimate(p, u, v);
}

bool SurfaceTree::isFlat(const ON_Plane *frames) const { return ON_Surface_IsFlat(frames, kFrameTol); }
bool SurfaceTree::isStraight(const ON_Plane *frames) const { return ON_Surface_IsStraight(frames, kFrameTol); }
bool SurfaceTree::isFlatU(const ON_Plane *frames) const { return ON_Surface_IsFlat_U(frames, kFrameTol); }
bool SurfaceTree::isFlatV(const ON_Plane *frames) const { return ON_Surface_IsFlat_V(frames, kFrameTol); }

// Builds the upper nodes of the knot phase and the first of the flatness phase. Its estimate is
// the middle of the surface's whole domain, not of u and v. A failed box ends just this branch,
// while a failed estimate also sets the flag that stops the entire build.
BBNode *SurfaceTree::rootNodeRule(const ON_Surface *surf, const ON_Interval &u, const ON_Interval &v) {
    ON_BoundingBox b;
    if (!surface_GetBoundingBox(surf, u, v, b, false)) return nullptr;
    ON_3dPoint p;
    ON_3dVector n;
    if (!surface_EvNormal(surf, surf->Domain(0).Mid(), surf->Domain(1).Mid(), p, n)) {
        // One face that cannot be evaluated must not end the whole preparation: the tree stays
        // empty, as for a face without surface.
        zu_log("Could not evaluate estimate point on surface");
        estimateFailed_ = true;
        return nullptr;
    }
    BBNode *node = new BBNode(curveTree, b, u, v, false, false);
    node->estimate = p;
    node->normal = n;
    return node;
}

// Takes estimate and normal from the centre frame, so frames[4] must be filled. getSurfacePoint
// later aims its ray along a leaf's normal.
BBNode *SurfaceTree::surfaceBBox(const ON_Surface *surf, bool leaf, const ON_Plane *frames, const ON_Interval &u,
                                 const ON_Interval &v, double tolerance) {
    ON_BoundingBox b;
    if (!surface_GetBoundingBox(surf, u, v, b, false)) return nullptr;
    BBNode *node;
    if (leaf) {
        // The margin keeps points that lie slightly off the surface inside the leaf's box.
        for (int i = 0; i < 3; ++i) {
            b.m_min[i] -= tolerance;
            b.m_max[i] += tolerance;
        }
        node = new BBNode(curveTree, b, u, v, false, false);
        // Done for leaves alone; upper nodes get their trim flags from their children at the end
        // of subdivideSurface.
        node->prepTrims();
    } else {
        node = new BBNode(b, curveTree);
    }
    node->estimate = frames[4].origin;
    node->normal = frames[4].zaxis;
    node->uRange = u;
    node->vRange = v;
    return node;
}

// Works in two phases. In knot mode it splits at knots until none is left inside, then calls
// itself on the same rectangle with knotMode off, which splits until the patch is flat. Null means
// that the rectangle gets no node; otherwise the caller owns the result.
BBNode *SurfaceTree::subdivideSurface(const ON_Surface *surf, const ON_Interval &u, const ON_Interval &v,
                                      ON_Plane *frames, int depth, int depthLimit, bool knotMode, double tolerance) {
    // Once an estimate has failed, the remaining branches end here at once.
    if (estimateFailed_) return nullptr;
    eval_frames(surf, u, v, frames, 5, 8);
    double su = u.Mid(), sv = v.Mid();
    if (depth >= depthLimit) return surfaceBBox(surf, true, frames, u, v, tolerance);

    enum Split { kSplitU, kSplitV, kSplit4 } split;
    std::unique_ptr<BBNode> parent;
    const double du = u.Length(), dv = v.Length();
    if (knotMode) {
        const bool ku = find_knot(surf, 0, u, su);
        const bool kv = find_knot(surf, 1, v, sv);
        // The depth starts again at 0, so the limit applies to each phase. With a limit of 8, a
        // patch reached after 3 knot splits can still be halved 8 times.
        if (!ku && !kv) return subdivideSurface(surf, u, v, frames, 0, depthLimit, false, tolerance);
        parent.reset(rootNodeRule(surf, u, v));
        split = ku && kv ? kSplit4 : (ku ? kSplitU : kSplitV);
    } else {
        const double r = du / dv;
        // Flat and straight is not enough: the rectangle must not be too long either. A flat patch
        // with du 8 and dv 1 has r = 8, is split in u, and its halves with r = 4 become leaves.
        if (0.2 < r && r < 5 && isFlat(frames) && isStraight(frames))
            return surfaceBBox(surf, true, frames, u, v, tolerance);
        const bool fu = isFlatU(frames), fv = isFlatV(frames);
        parent.reset(depth == 0 ? rootNodeRule(surf, u, v) : surfaceBBox(surf, false, frames, u, v, tolerance));
        // The direction that fails its flat test is the one to split. If both fail, or the patch
        // is long the wrong way, it is cut in four; if both pass, the remaining cases fall to u
        // when r is above 5 and to v otherwise.
        if (!fu)
            split = (fv && r <= 5) ? kSplitU : kSplit4;
        else if (r > 5)
            split = kSplitU;
        else if (fv)
            split = kSplitV;
        else
            split = dv / du > 5 ? kSplit4 : kSplitV;
    }
    if (!parent) return nullptr;

    // Children rectangles in order, each with its corners and centre frame
    struct Child {
        ON_Interval u, v;
        int centre;  // parent's quarter frame that serves as the child's centre, -1 to evaluate
    };
    Child kids[4];
    int nkids;
    if (split == kSplitU) {
        // The centre of a half lies on the middle line of v, where no quarter frame stands, so it
        // has to be evaluated.
        kids[0] = {ON_Interval(u[0], su), v, -1};
        kids[1] = {ON_Interval(su, u[1]), v, -1};
        nkids = 2;
    } else if (split == kSplitV) {
        kids[0] = {u, ON_Interval(v[0], sv), -1};
        kids[1] = {u, ON_Interval(sv, v[1]), -1};
        nkids = 2;
    } else {
        // For a split at the midpoints the quarter frame is exactly the child's centre: u [0,8]
        // splits at 4 and frame 5 stands at 2, the middle of [0,4]. The children go round the
        // rectangle while the frames are numbered row by row, hence 5, 7, 8, 6.
        kids[0] = {ON_Interval(u[0], su), ON_Interval(v[0], sv), 5};
        kids[1] = {ON_Interval(su, u[1]), ON_Interval(v[0], sv), 7};
        kids[2] = {ON_Interval(su, u[1]), ON_Interval(sv, v[1]), 8};
        kids[3] = {ON_Interval(u[0], su), ON_Interval(sv, v[1]), 6};
        nkids = 4;
    }
    std::vector<BBNode *> built;
    for (int k = 0; k < nkids; ++k) {
        ON_Plane child_frames[9];
        eval_frames(surf, kids[k].u, kids[k].v, child_frames, 0, 3);
        if (kids[k].centre >= 0)
            child_frames[4] = frames[kids[k].centre];
        else
            eval_frames(surf, kids[k].u, kids[k].v, child_frames, 4, 4);
        BBNode *c = subdivideSurface(surf, kids[k].u, kids[k].v, child_frames, depth + 1, depthLimit, knotMode,
                                     tolerance);
        if (c) built.push_back(c);
    }

    // Combine the children's trim states
    parent->needsTrimCheck = false;
    // Starts true and falls with the first child that is not fully trimmed. If no child was built
    // it stays true, and the level above may then drop this node.
    parent->fullyTrimmed = true;
    for (BBNode *c : built) {
        if (!c->fullyTrimmed) parent->fullyTrimmed = false;
        if (c->needsTrimCheck) parent->needsTrimCheck = true;
    }
    for (BBNode *c : built) {
        // Deleting waits until the flags of all children have been read above.
        if (removeTrimmed && c->fullyTrimmed)
            delete c;
        else
            parent->children.push_back(c);
    }
    parent->BuildBBox();
    return parent.release();
}

// Returns 1 with uv set, or -1 with uv untouched. Leaves around newPoint are tried before those
// around p, but the distance is measured to p in both searches.
int SurfaceTree::getSurfacePoint(const ON_3dPoint &p, ON_2dPoint &uv, const ON_3dPoint &newPoint,
                                 double tolerance) const {
    if (!root) return -1;
    const ON_Surface *surf = getSurface();
    // Newton on the ray from p along the leaf's reversed normal, within the leaf's rectangle
    auto leaf_solve = [&](const BBNode *leaf, ON_2dPoint &out) {
        brep_plane_ray pr;
        if (brep_get_plane_ray(p, -leaf->normal, pr) < 0) return false;
        double cur[2] = {leaf->uRange.Mid(), leaf->vRange.Mid()};
        double best = 1e73;
        double R[2] = {0.0, 0.0};
        bool close = false;
        for (int i = 0; i < 100; ++i) {
            ON_3dPoint pt;
            ON_3dVector su, sv;
            brep_r(surf, pr, cur, pt, su, sv, R);
            const double len = std::sqrt(R[0] * R[0] + R[1] * R[1]);
            if (len < 1e-6) {
                out = ON_2dPoint(cur[0], cur[1]);
                return true;
            }
            if (len < 0.01) close = true;
            double next[2];
            brep_newton_iterate(pr, R, su, sv, cur, next);
            for (int d = 0; d < 2; ++d) {
                if (surf->IsClosed(d)) {
                    const ON_Interval dom = surf->Domain(d);
                    // On a closed surface the step is first held at the seam and then, like any
                    // other, within the leaf's rectangle, so a leaf answers for its own part
                    // alone.
                    next[d] = std::min(std::max(next[d], dom.Min()), dom.Max());
                }
                const ON_Interval &r = d == 0 ? leaf->uRange : leaf->vRange;
                next[d] = std::min(std::max(next[d], r.Min()), r.Max());
            }
            ON_3dPoint np;
            ON_3dVector nn;
            // The ray is turned to the normal at the trial point, so at convergence p lies
            // straight above the surface point, as it must for the closest one.
            surface_EvNormal(surf, next[0], next[1], np, nn);
            nn.Reverse();
            brep_get_plane_ray(p, nn, pr);
            // The position moves only when the residual beats the best so far; otherwise just the
            // ray changes.
            if (len < best) {
                best = len;
                cur[0] = next[0];
                cur[1] = next[1];
            }
        }
        if (close) out = ON_2dPoint(cur[0], cur[1]);
        return close;
    };
    // Gives 2 for a point within 1e-6, which ends the search at once, 1 for the nearest one within
    // tolerance and 0 for none. With tolerance 0.01, leaves at distances 0.004 and 0.002 leave the
    // second in uv.
    auto search = [&](const ON_3dPoint &q) {
        std::list<const BBNode *> leaves;
        root->getLeavesBoundingPoint(q, leaves);
        double best = 1e73;
        bool stored = false;
        for (const BBNode *leaf : leaves) {
            ON_2dPoint sol;
            if (!leaf_solve(leaf, sol)) continue;
            const double d = surf->PointAt(sol.x, sol.y).DistanceTo(p);
            if (std::fabs(d) < 1e-6) {
                uv = sol;
                return 2;
            }
            if (-tolerance < d && d < tolerance && d < best) {
                uv = sol;
                best = d;
                stored = true;
            }
        }
        return stored ? 1 : 0;
    };
    if (search(newPoint)) return 1;
    return search(p) ? 1 : -1;
}

// Minimises the squared distance with Newton steps on u and v, starting from the tree's estimate.
// Without a tree it builds one for this call alone, so pass one in when asking for many points. On
// false, uv is untouched.
bool get_closest_point(ON_2dPoint &uv, const ON_BrepFace *face, const ON_3dPoint &p, const SurfaceTree *tree,
                       double tolerance) {
    std::unique_ptr<SurfaceTree> temporary;
    if (!tree) {
        temporary = std::make_unique<SurfaceTree>(face, true, 8, 0.005);
        tree = temporary.get();
    }
    if (!tree->getRootNode()) return false;
    const ON_Surface *surf = face->SurfaceOf();
    if (!surf) return false;

    ON_Interval ur, vr;
    ON_2dPoint cur;
    try {
        cur = tree->getClosestPointEstimate(p, ur, vr);
    } catch (const std::exception &) {
        return false;  // a corner that cannot be evaluated (or no curve tree): no answer
    }
    // So large that the first step cannot pass the convergence test.
    double prev = 1.7976931348623157e308;
    double u = cur.x, v = cur.y;
    for (int run = 0; run < 2; ++run) {
        // The second attempt starts from the middle of the estimate's rectangle, for when the
        // first has not settled in 50 steps.
        if (run == 1) {
            u = ur.Mid();
            v = vr.Mid();
        }
        for (int i = 0; i < 50; ++i) {
            ON_3dPoint s;
            ON_3dVector su, sv, suu, suv, svv;
            if (!surf->Ev2Der(u, v, s, su, sv, suu, suv, svv)) return false;
            const ON_3dVector w = s - p;
            const double dist = w.Length();
            // Tests the change in distance, not the distance: with tolerance 0.001, going from
            // 2.0004 to 2.0001 ends the search. The clamp matters because the steps may leave the
            // domain.
            if (-tolerance < dist - prev && dist - prev < tolerance) {
                const ON_Interval U = surf->Domain(0), V = surf->Domain(1);
                uv = ON_2dPoint(std::min(std::max(u, U.Min()), U.Max()), std::min(std::max(v, V.Min()), V.Max()));
                return true;
            }
            prev = dist;
            // First and second derivatives of the squared distance, built from the surface's own
            // derivatives.
            const double g0 = 2 * (w * su), g1 = 2 * (w * sv);
            const double h00 = 2 * (su * su + w * suu), h01 = 2 * (su * sv + w * suv), h11 = 2 * (sv * sv + w * svv);
            const double det = h00 * h11 - h01 * h01;
            if (std::fabs(det) < kUnitTol) {
                // Dividing by a determinant this small would throw the point far away, so it is
                // nudged to try again nearby.
                u += kUnitTol;
                v += kUnitTol;
            } else {
                // Solves the 2 by 2 system by Cramer's rule. On a plane with unit axes, starting
                // at (0,0) with p at (3,4), g is (-6,-8) and det is 4, so one step lands on (3,4).
                u -= (h11 * g0 - h01 * g1) / det;
                v -= (h00 * g1 - h01 * g0) / det;
            }
        }
    }
    return false;
}

}  // namespace zarvik
