// Winding numbers of the vertices of each operand about the other: one vertex of each
// connected part is found by a ray to a point beyond the other operand, counting the faces it
// crosses with the same perturbed tests as the crossings; the rest follow along the edges, each
// crossing an edge makes adding its sign.

#include <float.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "mesh_engine.h"

namespace zarvik::mesh_bool {

void classify_vertices(Arrangement &ar) {
    const uint32_t nv = ar.num_vert();
    ar.winding.assign(nv, 0);
    // Vertex adjacency through the edges.
    std::vector<uint32_t> start(nv + 1, 0), adj(2 * ar.edges.size());
    for (const Edge &e : ar.edges) start[e.v0 + 1]++, start[e.v1 + 1]++;
    for (uint32_t v = 0; v < nv; v++) start[v + 1] += start[v];
    {
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (uint32_t i = 0; i < ar.edges.size(); i++) {
            adj[fill[ar.edges[i].v0]++] = i;
            adj[fill[ar.edges[i].v1]++] = i;
        }
    }
    // Each operand's box, and room for the far point of the rays after all vertices.
    double lo[2][3], hi[2][3];
    for (int s = 0; s < 2; s++)
        for (int c = 0; c < 3; c++) lo[s][c] = 1e300, hi[s][c] = -1e300;
    for (uint32_t v = 0; v < nv; v++) {
        const int s = ar.in_a_vert(v) ? 0 : 1;
        for (int c = 0; c < 3; c++) {
            lo[s][c] = std::min(lo[s][c], ar.vpos(v)[c]);
            hi[s][c] = std::max(hi[s][c], ar.vpos(v)[c]);
        }
    }
    std::vector<double> pos = ar.pos;
    pos.resize(pos.size() + 3);
    const uint32_t far = nv;

    std::vector<char> seen(nv, 0);
    std::vector<uint32_t> queue;
    for (uint32_t seed = 0; seed < nv; seed++) {
        if (seen[seed] || start[seed] == start[seed + 1]) continue;
        const bool in_a = ar.in_a_vert(seed);
        const int other = in_a ? 1 : 0;
        const double *p = ar.vpos(seed);
        int w = 0;
        bool inside_box = true;
        for (int c = 0; c < 3; c++) inside_box = inside_box && p[c] >= lo[other][c] && p[c] <= hi[other][c];
        if (inside_box) {
            // The ray along +x to a point past the other operand's box.
            double *q = &pos[3 * (size_t)far];
            q[0] = std::max(hi[other][0], p[0]) + 1.0 + std::abs(hi[other][0]) * 0.5;
            if (!std::isfinite(q[0])) q[0] = DBL_MAX;  // past a box that reaches the largest doubles
            q[1] = p[1];
            q[2] = p[2];
            const uint32_t f_lo = in_a ? ar.nt_a : 0, f_hi = in_a ? ar.num_tri() : ar.nt_a;
            for (uint32_t f = f_lo; f < f_hi; f++) {
                const uint32_t a = ar.tri[3 * f], b = ar.tri[3 * f + 1], c = ar.tri[3 * f + 2];
                const double *pa = ar.vpos(a), *pb = ar.vpos(b), *pc = ar.vpos(c);
                if (std::max({pa[0], pb[0], pc[0]}) < p[0]) continue;
                if (std::min({pa[1], pb[1], pc[1]}) > p[1] || std::max({pa[1], pb[1], pc[1]}) < p[1]) continue;
                if (std::min({pa[2], pb[2], pc[2]}) > p[2] || std::max({pa[2], pb[2], pc[2]}) < p[2]) continue;
                Points P{pos.data(), ar.nv_a, ar.move.empty() ? nullptr : ar.move.data(), far};
                P.rank = ar.rank.empty() ? nullptr : ar.rank.data();
                const int sp = orient3d_sos(P, a, b, c, seed);
                const int sq = orient3d_sos(P, a, b, c, far);
                if (sp == sq) continue;
                const int o1 = orient3d_sos(P, seed, far, a, b);
                if (o1 != orient3d_sos(P, seed, far, b, c) ||
                    o1 != orient3d_sos(P, seed, far, c, a))
                    continue;
                // Entering on the way out means the seed lies outside that sheet.
                w -= sp > 0 ? 1 : -1;
            }
        }
        ar.winding[seed] = w;
        seen[seed] = 1;
        queue.assign(1, seed);
        while (!queue.empty()) {
            const uint32_t v = queue.back();
            queue.pop_back();
            for (uint32_t i = start[v]; i < start[v + 1]; i++) {
                const Edge &e = ar.edges[adj[i]];
                const uint32_t u = e.v0 == v ? e.v1 : e.v0;
                if (seen[u]) continue;
                int delta = 0;
                for (uint32_t x : ar.edge_crossings[adj[i]]) delta += ar.crossings[x].sign;
                ar.winding[u] = ar.winding[v] + (e.v0 == v ? delta : -delta);
                seen[u] = 1;
                queue.push_back(u);
            }
        }
    }
}

}  // namespace zarvik::mesh_bool
