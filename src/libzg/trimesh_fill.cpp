// Hole filling: boundary loops closed by patches made from the loops' own vertices.
#include <zn/vmath.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "trimesh_private.h"

namespace zg_trimesh_detail {

namespace {

// Packs a directed side into one key, so side_id(1, 2) and side_id(2, 1) differ. The cast of b to
// 32 unsigned bits keeps a negative value from spreading its sign over the bits of a.
uint64_t side_id(int a, int b) {
    return ((uint64_t)(uint32_t)a << 32) | (uint32_t)b;
}

using Patch = std::vector<Face>;

// Twice the signed area of the 2D triangle p, q, r.
fastf_t orient2(const fastf_t *p, const fastf_t *q, const fastf_t *r) {
    // Positive when p, q, r turn counter-clockwise, 0 when they are collinear: (0,0), (1,0), (0,1)
    // gives 1.
    return (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]);
}

// Ear clipping of a counter-clockwise simple polygon; false when no ear can be found.
bool ear_clip(const std::vector<std::array<fastf_t, 2>> &poly, std::vector<Face> &tris) {
    // Holds the polygon corners not yet clipped, in order. The triangles written to tris index
    // poly, not the mesh, so the caller has to translate them.
    std::vector<int> idx(poly.size());
    for (size_t i = 0; i < poly.size(); i++) idx[i] = (int)i;
    while (idx.size() > 3) {
        size_t m = idx.size();
        bool clipped = false;
        for (size_t i = 0; i < m && !clipped; i++) {
            int a = idx[(i + m - 1) % m], b = idx[i], c = idx[(i + 1) % m];
            const fastf_t *pa = poly[(size_t)a].data(), *pb = poly[(size_t)b].data(),
                          *pc = poly[(size_t)c].data();
            // A reflex or straight corner cannot be an ear.
            if (orient2(pa, pb, pc) <= 0.0) continue;
            bool empty = true;
            for (int o : idx) {
                if (o == a || o == b || o == c) continue;
                const fastf_t *po = poly[(size_t)o].data();
                // Zero counts as inside, so a corner lying on the ear's border, or at the same
                // position as one of its tips, also blocks the clip.
                if (orient2(pa, pb, po) >= 0.0 && orient2(pb, pc, po) >= 0.0 &&
                    orient2(pc, pa, po) >= 0.0) {
                    empty = false;
                    break;
                }
            }
            if (!empty) continue;
            tris.push_back({a, b, c});
            idx.erase(idx.begin() + (long)i);
            clipped = true;
        }
        // A full pass without an ear would repeat forever. Triangles clipped so far stay in tris,
        // so a false result means its contents must be dropped.
        if (!clipped) return false;
    }
    if (orient2(poly[(size_t)idx[0]].data(), poly[(size_t)idx[1]].data(),
                poly[(size_t)idx[2]].data()) <= 0.0)
        return false;
    tris.push_back({idx[0], idx[1], idx[2]});
    return true;
}

// The loop laid out on the unit circle by arc length, then ear-clipped.
bool patch_by_parameterisation(const VertexList &verts, const std::vector<int> &loop,
                               Patch &patch) {
    size_t n = loop.size();
    if (n < 3) return false;
    std::vector<fastf_t> s(n);
    fastf_t sum = 0.0;
    for (size_t k = 0; k < n; k++) {
        const Vertex &a = verts[(size_t)loop[k]], &b = verts[(size_t)loop[(k + 1) % n]];
        sum += DIST_PNT_PNT(a, b);
        // s[k] is the distance along the loop from vertex 0 to vertex k + 1, which is why vertex k
        // takes its angle from s[k - 1]. Sides 1, 1, 2 give s = 1, 2, 4 and angles 0, pi/2, pi.
        s[k] = sum;
    }
    fastf_t perimeter = s[n - 1];
    // With all vertices at one point the angles below would divide by zero.
    if (perimeter <= 0.0) return false;
    std::vector<std::array<fastf_t, 2>> poly(n);
    poly[0] = {1.0, 0.0};
    for (size_t k = 1; k < n; k++) {
        fastf_t theta = 2.0 * ZN_PI * s[k - 1] / perimeter;
        poly[k] = {std::cos(theta), std::sin(theta)};
    }
    std::vector<Face> tris;
    if (!ear_clip(poly, tris)) return false;
    // Translates polygon corners to mesh vertices. This happens only after a complete clip, so
    // patch is untouched on failure.
    for (const Face &t : tris)
        patch.push_back({loop[(size_t)t[0]], loop[(size_t)t[1]], loop[(size_t)t[2]]});
    return true;
}

struct FrontRecord {
    int a, b, c;  // side a->b and the third vertex of the face that runs it
};

// Each pass closes the best-scoring pair of neighbouring sides with a triangle and puts one side
// in their place, until three remain. A loop of 5 takes two passes plus the final triangle, 3 in
// all.
bool patch_by_advancing_front(const VertexList &verts, const std::vector<int> &loop,
                              const std::unordered_map<uint64_t, int> &third, Patch &patch) {
    size_t n = loop.size();
    if (n < 3) return false;
    if (n == 3) {
        patch.push_back({loop[0], loop[1], loop[2]});
        return true;
    }
    std::vector<FrontRecord> front;
    for (size_t i = 0; i < n; i++) {
        int a = loop[i], b = loop[(i + 1) % n];
        auto it = third.find(side_id(a, b));
        // A side with no known face uses a as its third vertex, which makes its normal zero and
        // leaves the direction to the neighbouring side.
        front.push_back({a, b, it != third.end() ? it->second : a});
    }
    const fastf_t kLowest = -std::numeric_limits<fastf_t>::infinity();
    while (front.size() > 3) {
        size_t best = 0;
        fastf_t best_score = kLowest;
        bool usable = false;
        for (size_t i = 0; i < front.size(); i++) {
            const FrontRecord &ri = front[i], &rj = front[(i + 1) % front.size()];
            const fastf_t *ai = verts[(size_t)ri.a].data(), *bi = verts[(size_t)ri.b].data(),
                          *ci = verts[(size_t)ri.c].data();
            const fastf_t *aj = verts[(size_t)rj.a].data(), *bj = verts[(size_t)rj.b].data(),
                          *cj = verts[(size_t)rj.c].data();
            vect_t u, w, e1, e2, n1, n2, nsum;
            VSUB2(u, bi, ai);
            VSUB2(w, bj, aj);
            VSUB2(e1, ci, ai);
            VCROSS(n1, u, e1);
            VSUB2(e2, cj, aj);
            VCROSS(n2, w, e2);
            // Neither normal is unitised, so the larger face weighs more in the sum.
            VADD2(nsum, n1, n2);
            fastf_t nlen = MAGNITUDE(nsum), ulen = MAGNITUDE(u), wlen = MAGNITUDE(w);
            fastf_t score = kLowest;
            // Degenerate pairs keep the lowest score and cannot win, because the comparison below
            // is strict.
            if (!(nlen < 1e-10 || ulen < 1e-10 || wlen < 1e-10)) {
                VSCALE(u, u, 1.0 / ulen);
                VSCALE(w, w, 1.0 / wlen);
                vect_t uw;
                VCROSS(uw, u, w);
                // The negated turn angle from u to w, seen along the summed normal. The mesh lies
                // left of each side and the hole right, so the sharpest right turn wins: with
                // normal +z, u = (1,0,0) and w = (0,-1,0) score pi/2, a straight run 0, a left
                // turn less.
                score = -std::atan2(VDOT(uw, nsum) / nlen, VDOT(u, w));
                usable = true;
            }
            if (score > best_score) {
                best_score = score;
                best = i;
            }
        }
        if (!usable) return false;
        size_t next = (best + 1) % front.size();
        // Copied by value, since the front is overwritten and shortened while both records are
        // still needed.
        FrontRecord ri = front[best], rj = front[next];
        patch.push_back({ri.a, ri.b, rj.b});
        // The new side takes ri.b as third vertex, so later passes compute its normal from the
        // triangle just added.
        front[best] = {ri.a, rj.b, ri.b};
        front.erase(front.begin() + (long)next);
    }
    patch.push_back({front[0].a, front[1].a, front[2].a});
    return true;
}

}  // namespace

void fill_holes(const VertexList &verts, FaceList &faces, const FillParams &params) {
    // Directed sides with the third vertex of their face, and the boundary sides by start vertex.
    std::unordered_map<uint64_t, int> third;
    third.reserve(3 * faces.size());
    for (const Face &f : faces)
        for (int k = 0; k < 3; k++)
            third[side_id(f[(size_t)k], f[(size_t)(k + 1) % 3])] = f[(size_t)(k + 2) % 3];
    // An ordered map makes the loops, and so the added faces, come out in ascending order of start
    // vertex.
    std::map<int, std::vector<int>> boundary;
    for (const Face &f : faces) {
        for (int k = 0; k < 3; k++) {
            int a = f[(size_t)k], b = f[(size_t)(k + 1) % 3];
            // A side is on the boundary when no face runs it the other way.
            if (!third.count(side_id(b, a))) boundary[a].push_back(b);
        }
    }
    if (boundary.empty()) return;

    // Walk the loops.
    std::vector<std::vector<int>> loops;
    std::unordered_set<uint64_t> used;
    // Allows boundary.size() steps, just enough for a loop through every boundary vertex once:
    // with 3 vertices, two steps append and the third sees the start again.
    size_t max_steps = boundary.size() + 1;
    for (const auto &[start, ends] : boundary) {
        for (int first_end : ends) {
            if (used.count(side_id(start, first_end))) continue;
            std::vector<int> loop = {start};
            used.insert(side_id(start, first_end));
            int prev = start, v = first_end;
            bool closed = false;
            for (size_t steps = 1; steps < max_steps; steps++) {
                if (v == start) {
                    closed = true;
                    break;
                }
                auto it = boundary.find(v);
                if (it == boundary.end()) break;
                int next = -1;
                for (int w : it->second)
                    if (w != prev) {
                        next = w;
                        break;
                    }
                // Stops at a dead end or at a side already walked; such a walk stays open and
                // gives no loop.
                if (next < 0 || used.count(side_id(v, next))) break;
                loop.push_back(v);
                used.insert(side_id(v, next));
                prev = v;
                v = next;
            }
            if (closed && loop.size() >= 3) loops.push_back(std::move(loop));
        }
    }

    for (const std::vector<int> &loop : loops) {
        // A limit of 0 means no limit, and a loop of exactly the limit is still filled.
        if (params.vertex_limit != 0 && loop.size() > params.vertex_limit) continue;
        Patch patch;
        bool ok = (params.method == 1) ? patch_by_advancing_front(verts, loop, third, patch)
                                       : patch_by_parameterisation(verts, loop, patch);
        if (!ok && params.fallback && params.method != 1) {
            // A failed attempt may leave triangles behind, so the patch is emptied before the
            // other method fills it.
            patch.clear();
            ok = patch_by_advancing_front(verts, loop, third, patch);
        }
        if (!ok || patch.empty()) continue;
        fastf_t area = 0.0;
        for (const Face &t : patch) area += face_area(verts, t);
        // An area equal to the limit is rejected, and so is a NaN area, as the comparison is
        // negated. A limit of 0 or less turns the check off.
        if (params.area_limit > 0.0 && !(area < params.area_limit)) continue;
        // Patches run along the loop; reversed they meet the faces already on each side.
        for (Face t : patch) {
            // {5, 6, 7} becomes {5, 7, 6}, which runs 6->5 against the existing face's 5->6.
            std::swap(t[1], t[2]);
            faces.push_back(t);
        }
    }
}

}  // namespace zg_trimesh_detail
