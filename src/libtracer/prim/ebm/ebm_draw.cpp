// The extruded bitmap drawn, tessellated and measured: the wireframe of boundary walls, the base
// face of ordered outline loops extruded through the depth, surface area, centroid, key point
// and mirror image.

#include <math.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_extrude.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_shell.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/ebm.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zv/vlist.h>

#include <map>
#include <utility>
#include <vector>

#include "../cell_grid_private.h"
#include "../mirror_private.h"
#include "ebm_private.h"

// One straight boundary run between solid and empty cells, on a grid line.
struct ebm_edge {
    int32_t x1, y1;   // start
    int32_t x2, y2;   // end
    int32_t solid_right;  // 1 when the solid lies right of the edge seen from +z
    struct vertex *v;     // vertex of the start point, once the loop is made
};

namespace {

// Cell reader of a record: outside the grid, or without a bitmap, every cell is empty.
struct Cells {
    const unsigned char *bits;
    int64_t w, n;
    explicit Cells(const rt_ebm_internal *eip) : bits(rt_ebm_bitmap(eip)), w(eip->w), n(eip->n) {}
    bool solid(int64_t x, int64_t y) const {
        if (!bits || x < 0 || y < 0 || x >= w || y >= n) return false;
        return EBM_CELL(bits, w, x, y) != 0;
    }
};

void local_point(point_t out, const mat_t mat, double x, double y, double z) {
    const point_t p = {x, y, z};
    MAT4X3PNT(out, mat, p);
}

// The loop-ordering step: the edges rearranged into closed loops, each starting with its
// leftmost-lowest vertical edge; the loops' lengths through `sizes`.
std::vector<ebm_edge *> sort_edges(std::vector<ebm_edge> &edges, std::vector<int> *sizes) {
    // Edges sit in the list in the reverse of the order found: index edges.size()-1 first.
    const int count = (int)edges.size();
    std::vector<char> alive(count, 1);
    std::map<std::pair<int, int>, std::vector<int>> at;
    for (int i = 0; i < count; i++) {
        at[{edges[i].x1, edges[i].y1}].push_back(i);
        at[{edges[i].x2, edges[i].y2}].push_back(i);
    }
    auto vertical = [&](int i) { return edges[i].x1 == edges[i].x2; };
    std::vector<ebm_edge *> sorted;
    int left = count;
    while (left > 0) {
        int cand = -1;
        for (int i = count - 1; i >= 0; i--) {
            if (!alive[i] || !vertical(i)) continue;
            if (cand < 0 || edges[i].x1 < edges[cand].x1 || edges[i].y1 < edges[cand].y1)
                cand = i;
        }
        if (cand < 0) zu_bomb("rt_ebm_tess: rt_ebm_sort_edges: no vertical edges left!\n");
        alive[cand] = 0;
        left--;
        sorted.push_back(&edges[cand]);
        const int sx = edges[cand].x1, sy = edges[cand].y1;
        int bx = sx, by = sy, cx = edges[cand].x2, cy = edges[cand].y2;
        int loop = 1;
        while (cx != sx || cy != sy) {
            const bool want_vertical = loop % 2 == 0;
            std::vector<int> found;
            auto it = at.find({cx, cy});
            if (it != at.end()) {
                for (int i : it->second)
                    if (alive[i] && vertical(i) == want_vertical) found.push_back(i);
            }
            // In list order: the later found edge stands nearer the front.
            if (found.size() == 2 && found[0] < found[1]) std::swap(found[0], found[1]);
            if (found.size() > 2)
                zu_bomb("rt_ebm_tess: rt_ebm_sort_edges: too many edges at one point\n");
            if (found.empty()) zu_bomb("rt_ebm_tess: rt_ebm_sort_edges: no edge to continue loop\n");
            int take = found[0];
            if (found.size() == 2) {
                // Two solid (or two empty) areas meet at a corner: turn right.
                auto far_end = [&](int i, int *x, int *y) {
                    const bool starts_here = edges[i].x1 == cx && edges[i].y1 == cy;
                    *x = starts_here ? edges[i].x2 : edges[i].x1;
                    *y = starts_here ? edges[i].y2 : edges[i].y1;
                };
                auto qualifies = [&](int i) {
                    int x, y;
                    far_end(i, &x, &y);
                    if (cy < by) return x < cx;   // arrived downwards
                    if (cy > by) return x > cx;   // upwards
                    if (cx < bx) return y > cy;   // leftwards
                    return y < cy;                // rightwards
                };
                take = qualifies(found[0]) ? found[0] : found[1];
            }
            ebm_edge &e = edges[take];
            if (e.x2 == cx && e.y2 == cy) {
                std::swap(e.x1, e.x2);
                std::swap(e.y1, e.y2);
                e.solid_right = !e.solid_right;
            }
            bx = cx;
            by = cy;
            cx = e.x2;
            cy = e.y2;
            alive[take] = 0;
            left--;
            sorted.push_back(&e);
            loop++;
            if (left == 0 && (cx != sx || cy != sy))
                zu_bomb("rt_ebm_tess: rt_ebm_sort_edges: no edge to continue loop\n");
        }
        sizes->push_back(loop);
    }
    return sorted;
}

}  // namespace

extern "C" {

void rt_ebm_plot_wall(int x1, int y1, int x2, int y2, const mat_t mat, struct zu_list *vhead,
                      double d) {
    point_t p;
    local_point(p, mat, x1, y1, 0);
    zv_vlist_append(&rt_vlfree, vhead, p, ZV_VLIST_LINE_MOVE);
    local_point(p, mat, x1, y1, d);
    zv_vlist_append(&rt_vlfree, vhead, p, ZV_VLIST_LINE_DRAW);
    local_point(p, mat, x2, y2, d);
    zv_vlist_append(&rt_vlfree, vhead, p, ZV_VLIST_LINE_DRAW);
    local_point(p, mat, x2, y2, 0);
    zv_vlist_append(&rt_vlfree, vhead, p, ZV_VLIST_LINE_DRAW);
    local_point(p, mat, x1, y1, 0);
    zv_vlist_append(&rt_vlfree, vhead, p, ZV_VLIST_LINE_DRAW);
}

int rt_ebm_plot(struct zu_list *vhead, struct rt_db_internal *ip, const struct zg_tess_tol *,
                const struct zn_tol *, const struct zview *) {
    const rt_ebm_internal *eip = ebm::record_of(ip);
    const Cells c(eip);
    // Walls across x, then across y: one per maximal run of boundary cell sides.
    for (int64_t i = 0; i <= c.w; i++) {
        int64_t start = -1;
        for (int64_t y = 0; y <= c.n; y++) {
            const bool boundary = c.solid(i - 1, y) != c.solid(i, y);
            if (boundary && start < 0) start = y;
            if (!boundary && start >= 0) {
                rt_ebm_plot_wall((int)i, (int)start, (int)i, (int)y, eip->mat, vhead, eip->d);
                start = -1;
            }
        }
    }
    for (int64_t j = 0; j <= c.n; j++) {
        int64_t start = -1;
        for (int64_t x = 0; x <= c.w; x++) {
            const bool boundary = c.solid(x, j - 1) != c.solid(x, j);
            if (boundary && start < 0) start = x;
            if (!boundary && start >= 0) {
                rt_ebm_plot_wall((int)start, (int)j, (int)x, (int)j, eip->mat, vhead, eip->d);
                start = -1;
            }
        }
    }
    return 0;
}

int rt_ebm_tess(struct nmgregion **rp, struct model *m, struct rt_db_internal *ip,
                const struct zg_tess_tol *, const struct zn_tol *tol) {
    NMG_CK_TOL(tol);
    NMG_CK_MODEL(m);
    const rt_ebm_internal *eip = ebm::record_of(ip);
    *rp = nullptr;

    // The base is swept along the mapped depth; a depth that is zero, not a number, or lies in
    // the base's plane (a damaged record or matrix) sweeps no solid, and the mesh extrusion
    // would stop the process on it.
    {
        const point_t ux = {1, 0, 0}, uy = {0, 1, 0}, up = {0, 0, eip->d};
        vect_t mx, my, h, normal;
        MAT4X3VEC(mx, eip->mat, ux);
        MAT4X3VEC(my, eip->mat, uy);
        MAT4X3VEC(h, eip->mat, up);
        VCROSS(normal, mx, my);
        const double len = MAGNITUDE(normal);
        if (!(len > 0.0) || !(fabs(VDOT(h, normal)) / len >= 1.0e-4)) {
            zu_log("rt_ebm_tess: the depth does not leave the base's plane\n");
            return -1;
        }
    }
    {
        // The mesher fuses corners closer than the tolerance: a projective or squashing matrix
        // would leave edges without length, which stops it.
        const point_t cell = {1.0, 1.0, eip->d}, lo = {0.0, 0.0, 0.0};
        const point_t hi = {(double)eip->w, (double)eip->n, eip->d};
        if (!cell_grid::mesh_placement_ok(eip->mat, cell, lo, hi, tol->dist)) {
            zu_log("rt_ebm_tess: the matrix is no affine placement keeping the cell corners "
                   "apart\n");
            return -1;
        }
    }
    const Cells c(eip);

    // Vertical edges on the lines x = i, then horizontal ones on y = j, split where the solid
    // side changes.
    std::vector<ebm_edge> edges;
    for (int64_t i = 0; i <= c.w; i++) {
        int64_t y = 0;
        while (y <= c.n) {
            if (c.solid(i - 1, y) == c.solid(i, y)) {
                y++;
                continue;
            }
            const bool right = c.solid(i, y);
            int64_t ye = y + 1;
            while (c.solid(i - 1, ye) != c.solid(i, ye) && c.solid(i, ye) == right) ye++;
            edges.push_back({(int32_t)i, (int32_t)y, (int32_t)i, (int32_t)ye, right ? 1 : 0,
                             nullptr});
            y = ye;
        }
    }
    for (int64_t j = 0; j <= c.n; j++) {
        int64_t x = 0;
        while (x <= c.w) {
            if (c.solid(x, j - 1) == c.solid(x, j)) {
                x++;
                continue;
            }
            const bool right = c.solid(x, j - 1);
            int64_t xe = x + 1;
            while (c.solid(xe, j - 1) != c.solid(xe, j) && c.solid(xe, j - 1) == right) xe++;
            edges.push_back({(int32_t)x, (int32_t)j, (int32_t)xe, (int32_t)j, right ? 1 : 0,
                             nullptr});
            x = xe;
        }
    }
    if (edges.empty()) return -1;  // no solid cell: nothing to extrude

    std::vector<int> sizes;
    std::vector<ebm_edge *> loops = sort_edges(edges, &sizes);

    nmgregion *r = nmg_mrsv(m);
    shell *s = reinterpret_cast<shell *>(r->s_hd.forw);
    faceuse *first = nullptr;
    size_t at = 0;
    for (int k : sizes) {
        ebm_edge **loop = &loops[at];
        at += (size_t)k;
        if (loop[k - 1]->solid_right) {
            // Clockwise from +z: an outer boundary, a face of its own.
            std::vector<vertex **> vertp(k);
            for (int i = 0; i < k; i++) vertp[i] = &loop[i]->v;
            faceuse *fu = nmg_cmface(s, vertp.data(), k);
            for (int i = 0; i < k; i++) {
                point_t p;
                local_point(p, eip->mat, loop[i]->x1, loop[i]->y1, 0);
                nmg_vertex_gv(loop[i]->v, p);
            }
            if (nmg_fu_planeeqn(fu, tol) < 0) {
                nmg_kr(r);
                return -1;
            }
            if (!first) first = fu;
        } else {
            // A hole, added to the first face against its orientation.
            std::vector<vertex *> loop_verts(k);
            for (int i = 0; i < k; i++) loop_verts[i] = loop[k - 1 - i]->v;
            nmg_add_loop_to_face(s, first, loop_verts.data(), k, OT_OPPOSITE);
            for (int i = 0; i < k; i++) {
                ebm_edge *e = loop[k - 1 - i];
                e->v = loop_verts[i];
                if (!e->v->vg_p) {
                    point_t p;
                    local_point(p, eip->mat, e->x1, e->y1, 0);
                    nmg_vertex_gv(e->v, p);
                }
            }
        }
    }
    nmg_shell_coplanar_face_merge(s, tol, 1, &rt_vlfree);

    // Extrude the base through the depth.
    vect_t h;
    const point_t up = {0, 0, eip->d};
    MAT4X3VEC(h, eip->mat, up);
    faceuse *fu = reinterpret_cast<faceuse *>(s->fu_hd.forw);
    nmg_extrude_face(fu, h, &rt_vlfree, tol);
    nmg_region_a(r, tol);
    nmg_mark_edges_real(&s->l.magic, &rt_vlfree);
    *rp = r;
    return 0;
}

void rt_ebm_surf_area(fastf_t *area, const struct rt_db_internal *ip) {
    if (!area || !ip) return;
    const rt_ebm_internal *eip = ebm::record_of(ip);
    if (fabs(zn_mat_determinant(eip->mat)) < 1e-77) {
        *area = -1.0;
        return;
    }
    if (eip->w == 0 || eip->n == 0) {
        *area = 0.0;
        return;
    }
    const Cells c(eip);
    // Half the cross product of the diagonals of a face with mapped corners.
    auto quad = [&](const point_t a, const point_t b, const point_t cc, const point_t d) {
        point_t ma, mb, mc, md;
        MAT4X3PNT(ma, eip->mat, a);
        MAT4X3PNT(mb, eip->mat, b);
        MAT4X3PNT(mc, eip->mat, cc);
        MAT4X3PNT(md, eip->mat, d);
        vect_t d1, d2, x;
        VSUB2(d1, mc, ma);
        VSUB2(d2, md, mb);
        VCROSS(x, d1, d2);
        return 0.5 * MAGNITUDE(x);
    };
    const double d = eip->d;
    double sum = 0.0;
    for (int64_t y = 0; y < c.n; y++) {
        for (int64_t x = 0; x < c.w; x++) {
            if (!c.solid(x, y)) continue;
            const double x0 = x - 0.5, x1 = x + 0.5, y0 = y - 0.5, y1 = y + 0.5;
            for (double z : {0.0, d}) {
                const point_t a = {x0, y0, z}, b = {x1, y0, z}, cc = {x1, y1, z}, e = {x0, y1, z};
                sum += quad(a, b, cc, e);
            }
            const struct {
                int dx, dy;
                double ax, ay, bx, by;
            } sides[4] = {{1, 0, x1, y0, x1, y1},
                          {-1, 0, x0, y0, x0, y1},
                          {0, 1, x0, y1, x1, y1},
                          {0, -1, x0, y0, x1, y0}};
            for (const auto &sd : sides) {
                if (c.solid(x + sd.dx, y + sd.dy)) continue;
                const point_t a = {sd.ax, sd.ay, 0}, b = {sd.bx, sd.by, 0},
                              cc = {sd.bx, sd.by, d}, e = {sd.ax, sd.ay, d};
                sum += quad(a, b, cc, e);
            }
        }
    }
    *area = sum;
}

void rt_ebm_centroid(point_t *cent, const struct rt_db_internal *ip) {
    if (!cent || !ip) return;
    const rt_ebm_internal *eip = ebm::record_of(ip);
    zu_log("WARNING: EBM centroids have not been verified\n");
    // Every solid cell counts, whatever its byte, as in the shot and the area.
    const Cells c(eip);
    double sx = 0.0, sy = 0.0, count = 0.0;
    for (int64_t y = 0; y < c.n; y++) {
        for (int64_t x = 0; x < c.w; x++) {
            if (!c.solid(x, y)) continue;
            sx += (double)x;
            sy += (double)y;
            count += 1.0;
        }
    }
    const point_t local = {sx / count + 0.5, sy / count + 0.5, eip->d / 2.0};
    MAT4X3PNT(*cent, eip->mat, local);
}

const char *rt_ebm_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                            const struct rt_db_internal *ip, const struct zn_tol *) {
    if (!pt || !ip) return nullptr;
    const rt_ebm_internal *eip = ebm::record_of(ip);
    if (keystr && strcmp(keystr, "V") != 0) return nullptr;
    const point_t origin = {0, 0, 0};
    point_t local;
    MAT4X3PNT(local, eip->mat, origin);
    MAT4X3PNT(*pt, mat, local);
    return "V";
}

void rt_ebm_mirror(struct rt_db_internal *ip, const plane_t plane) {
    mirror::local_to_model(const_cast<rt_ebm_internal *>(ebm::record_of(ip))->mat, plane);
}

}  // extern "C"
