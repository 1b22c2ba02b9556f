#pragma once
// Pieces shared by the nodes of the trim and surface trees.
#include <brepkit/brep.h>

#include <stdexcept>

namespace zarvik::detail {

/// Widens every axis of box whose extent is below 2^-32 by 0.001 on both sides.
inline void widen_degenerate_axes(ON_BoundingBox &box) {
    for (int i = 0; i < 3; ++i) {
        if (box.m_max[i] - box.m_min[i] < 2.3283064365386963e-10) {
            box.m_min[i] -= 0.001;
            box.m_max[i] += 0.001;
        }
    }
}

/// The closest-point estimate of a node: descends to the child whose estimate is nearest p (a tie
/// moves to the later child), then picks among the leaf's four corners over the leaf's surface
/// (surface_of(leaf)) and its own estimate. Throws when there is no surface or a corner cannot be
/// evaluated.
template <class Node, class SurfaceOf>
ON_2dPoint closest_point_estimate(const Node *node, const ON_3dPoint &p, SurfaceOf surface_of, ON_Interval &u,
                                  ON_Interval &v) {
    while (!node->children.empty()) {
        const Node *best = node->children.front();
        for (const Node *c : node->children) best = node->closer(p, best, c);
        node = best;
    }
    const ON_Surface *surf = surface_of(node);
    if (!surf) throw std::runtime_error("tree node without a surface");
    const ON_Interval &ur = node->uRange, &vr = node->vRange;
    const ON_2dPoint cand[5] = {ON_2dPoint(ur.Min(), vr.Min()), ON_2dPoint(ur.Max(), vr.Min()),
                                ON_2dPoint(ur.Max(), vr.Max()), ON_2dPoint(ur.Min(), vr.Max()),
                                ON_2dPoint(ur.Mid(), vr.Mid())};
    ON_3dPoint pts[5];
    for (int i = 0; i < 4; ++i)
        if (!surf->EvPoint(cand[i].x, cand[i].y, pts[i])) throw std::runtime_error("surface evaluation failed");
    pts[4] = node->estimate;
    int best = 0;
    for (int i = 1; i < 5; ++i)
        if (pts[i].DistanceTo(p) < pts[best].DistanceTo(p)) best = i;
    u = node->uRange;
    v = node->vRange;
    return cand[best];
}

}  // namespace zarvik::detail
