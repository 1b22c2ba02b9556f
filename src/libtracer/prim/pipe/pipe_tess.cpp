// Pipe tessellation: a ring of vertices carried along every straight piece and stepped round
// every bend, with end faces, makes one closed shell of a new NMG region.

#include <math.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/pipe.h>
#include <tracer/prim_util.h>
#include <zg/tol.h>
#include <zg/vert_tree.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/log.h>

#include <array>
#include <map>
#include <vector>

#include "pipe_private.h"

namespace {

constexpr double kTiny = 1e-77;
constexpr double kSame = 1.1920928955078125e-07;  // 2^-23
// Positions and sizes beyond a million kilometres: the faces' angles about their edges, which
// the edge fusing sorts by, are lost in rounding next to the tolerance-sized rings.
constexpr double kHuge = 1e12;

using Ring = std::vector<vertex *>;

// The ring size for the tolerances; 0 when the pipe is too thin to make anything.
int ring_size(const zg_tess_tol *ttol, double m, double dist) {
    if (!(m > dist)) return 0;
    int n = 6;
    const double a = ttol->abs, e = ttol->rel, t = ttol->norm;
    if (a > kTiny && 2.0 * a < m) n = (int)fmax(6.0, ceil(M_PI / acos(1.0 - 2.0 * a / m)));
    if (e > kTiny) {
        int k = 6;
        const double em = e * m / 2.0, half = m / 2.0;
        const double c = 1.0 - em / half;
        if (em < half && em > kTiny && half > kTiny && c > kTiny && c - 1.0 < -kTiny) {
            const double ang = acos(c);
            if (!(ang > kTiny))
                k = 3600;
            else
                k = (int)fmin(3600.0, fmax(6.0, floor(M_PI / ang + 0.99)));
        }
        if (k > n) n = k;
    }
    if (t > kTiny) {
        const double f = rt_prim_min_norm_tol();
        if (t < f)
            zu_log("Warning: pipe tessellation norm tolerance clamped from %g rad to %g rad to "
                   "prevent excessively dense mesh\n",
                   t, f);
        const double k = ceil(M_PI / fmax(t, f));
        if (k > n) n = (int)fmin(k, 3600.0);
    }
    return n;
}

int bend_steps(const zg_tess_tol *ttol, double theta, double ro, double radius) {
    double k = 1.0;
    const double a = ttol->abs, e = ttol->rel, t = ttol->norm;
    if (a > 0.0 && a < ro + radius)
        k = fmax(1.0, ceil(theta / (2.0 * acos(1.0 - a / (ro + radius)))));
    if (e > 0.0 && e < 1.0) k = fmax(k, ceil(theta / (2.0 * acos(1.0 - e))));
    if (t > 0.0) {
        const double f = rt_prim_min_norm_tol();
        if (t < f)
            zu_log("Warning: pipe bend tessellation norm tolerance clamped from %g rad to %g rad "
                   "to prevent excessively dense mesh\n",
                   t, f);
        k = fmax(k, ceil(theta / (2.0 * fmax(t, f))));
    }
    if (!(k <= 3600.0)) k = 3600.0;
    return (int)k;
}

struct Tess {
    model *m = nullptr;
    shell *s = nullptr;
    const zn_tol *tol = nullptr;
    int n = 0;
    double delta = 0.0;
    vect_t r1 = {0, 0, 0}, r2 = {0, 0, 0};
    Ring outer, inner;
    bool failed = false;

    // A radius whose ring puts neighbours within the distance tolerance of each other makes no
    // surface: the edge fusing would take their edges for edges of no length.
    // Far from the origin the ring's points may also fall together in floating point.
    bool present(double radius, double dist, const point_t c) const {
        if (!(radius > dist && 2.0 * radius * sin(M_PI / n) > dist)) return false;
        point_t a, b;
        ring_point(a, c, radius, 0);
        ring_point(b, c, radius, 1);
        return DIST_PNT_PNT_SQ(a, b) > tol->dist_sq;
    }

    // A ring that a surface can start from or a face can close: every vertex made and placed,
    // and no two neighbours the same vertex (a bend merges the vertices of a ring of no size).
    static bool complete(const Ring &ring) {
        for (size_t k = 0; k < ring.size(); k++) {
            const vertex *v = ring[k];
            if (!v || !v->vg_p || v == ring[(k + 1) % ring.size()]) return false;
        }
        return !ring.empty();
    }

    void ring_point(point_t out, const point_t c, double radius, int k) const {
        const double a = k * delta;
        VJOIN2(out, c, radius * cos(a), r1, radius * sin(a), r2);
    }

    // Sets the point of a vertex that a face has just made.
    static void place(vertex *v, const point_t p) {
        if (v && !v->vg_p) nmg_vertex_gv(v, p);
    }

    // Gives every vertex use of the triangle fu the normal of its vertex, and the uses on the
    // other side the opposite one.
    static void normals(faceuse *fu, const std::map<vertex *, std::array<double, 3>> &nrm) {
        for (faceuse *side : {fu, fu->fumate_p}) {
            const double sign = side == fu ? 1.0 : -1.0;
            for (zu_list *ll = side->lu_hd.forw; ll != &side->lu_hd; ll = ll->forw) {
                auto *lu = reinterpret_cast<loopuse *>(ll);
                for (zu_list *el = lu->down_hd.forw; el != &lu->down_hd; el = el->forw) {
                    auto *eu = reinterpret_cast<edgeuse *>(el);
                    auto it = nrm.find(eu->vu_p->v_p);
                    if (it == nrm.end()) continue;
                    vect_t v;
                    VSCALE(v, it->second.data(), sign);
                    nmg_vertexuse_nv(eu->vu_p, v);
                }
            }
        }
    }

    // A triangle through the three slots; none when two slots hold one vertex (a ring that
    // merged with the one before it), which would make an edge from a vertex to itself.
    static bool repeated(vertex **const *t) {
        return (*t[0] && (*t[0] == *t[1] || *t[0] == *t[2])) || (*t[1] && *t[1] == *t[2]);
    }
    faceuse *triangle(vertex **a, vertex **b, vertex **c) {
        vertex **tri[3] = {a, b, c};
        if (repeated(tri)) return nullptr;
        return nmg_cmface(s, tri, 3);
    }

    // The plane of a new triangle; a triangle without one is killed.
    // The plane of a new triangle. A triangle without one is killed when the walk is over:
    // killing it at once could free a vertex that a ring still holds.
    // A triangle with two corners within the distance tolerance of each other goes the same
    // way: an edge between them would be one of no length to the edge fusing.
    bool plane(faceuse *fu, const char *who) {
        if (!has_short_edge(fu) && triangle_plane(fu)) return true;
        zu_log("%s: nmg_calc_face_g failed\n", who);
        doomed.push_back(fu);
        return false;
    }
    // The plane of a triangle from its corners in loop order (the general fit of the NMG
    // library is not needed for three points, and stops the process on some slivers); false
    // for a triangle without a normal.
    static bool triangle_plane(faceuse *fu) {
        const auto *lu = reinterpret_cast<const loopuse *>(fu->lu_hd.forw);
        const fastf_t *c[3];
        int k = 0;
        for (const zu_list *el = lu->down_hd.forw; el != &lu->down_hd && k < 3; el = el->forw)
            c[k++] = reinterpret_cast<const edgeuse *>(el)->vu_p->v_p->vg_p->coord;
        if (k < 3) return false;
        vect_t e1, e2;
        plane_t pl;
        VSUB2(e1, c[1], c[0]);
        VSUB2(e2, c[2], c[0]);
        VCROSS(pl, e1, e2);
        const double len = MAGNITUDE(pl);
        if (!(len > 0.0) || !isfinite(len)) return false;
        VSCALE(pl, pl, 1.0 / len);
        pl[W] = VDOT(pl, c[0]);
        nmg_face_g(fu, pl);
        return true;
    }

    bool has_short_edge(const faceuse *fu) const {
        const auto *lu = reinterpret_cast<const loopuse *>(fu->lu_hd.forw);
        for (const zu_list *el = lu->down_hd.forw; el != &lu->down_hd; el = el->forw) {
            const auto *eu = reinterpret_cast<const edgeuse *>(el);
            const vertex *a = eu->vu_p->v_p, *b = eu->eumate_p->vu_p->v_p;
            if (!a->vg_p || !b->vg_p) return true;
            if (DIST_PNT_PNT_SQ(a->vg_p->coord, b->vg_p->coord) <= tol->dist_sq) return true;
        }
        return false;
    }
    std::vector<faceuse *> doomed;

    bool start(const point_t p0, double ro, double ri, double next_id, double dist) {
        outer.assign(n, nullptr);
        inner.assign(n, nullptr);
        if (!present(ro, dist, p0)) return true;
        if (ro < ri) {
            zu_log("Inner radius larger than outer radius at start of pipe solid\n");
            return true;
        }
        if (fabs(ri - ro) < dist) return true;
        faceuse *fu = nmg_cface(s, outer.data(), n);
        for (int k = 0; k < n; k++) {
            point_t pt;
            ring_point(pt, p0, ro, k);
            place(outer[k], pt);
        }
        if (present(ri, dist, p0)) {
            // The hole runs against the outer loop: its vertices are given in reverse.
            Ring rev(n, nullptr);
            fu = nmg_add_loop_to_face(s, fu, rev.data(), n, OT_OPPOSITE);
            for (int k = 0; k < n; k++) {
                inner[k] = rev[n - 1 - k];
                point_t pt;
                ring_point(pt, p0, ri, k);
                place(inner[k], pt);
            }
        } else if (next_id > dist && present(next_id / 2.0, dist, p0)) {
            vertex *apex = nullptr;
            fu = nmg_add_loop_to_face(s, fu, &apex, 1, OT_OPPOSITE);
            place(apex, p0);
        }
        // The face lies in the plane through P0 across the pipe, its normal pointing back out of
        // it (h = r1 x r2). Decision: a start face without a plane ends the tessellation with -1,
        // not the process.
        plane_t pl;
        VCROSS(pl, r1, r2);
        pl[W] = VDOT(pl, p0);
        if (!(MAGSQ(pl) > 0.5) || !isfinite(pl[W])) {
            zu_log("tesselate_pipe_start: nmg_calc_face_g failed\n");
            return false;
        }
        nmg_face_g(fu, pl);
        nmg_mark_edges_real(&fu->l.magic, &rt_vlfree);
        return true;
    }

    // One surface (outer, or inner with `in` set) of a straight piece.
    void linear_surface(Ring &ring, const point_t sp, const point_t ep, double r0, double r1v,
                        double len, const vect_t h, bool in, double dist) {
        const bool at_start = present(r0, dist, sp) && complete(ring);
        const bool at_end = present(r1v, dist, ep);
        if (!at_start && !at_end) {
            ring.assign(n, nullptr);
            return;
        }
        std::map<vertex *, std::array<double, 3>> nrm;
        std::vector<std::array<double, 3>> norms(n);
        for (int k = 0; k < n; k++) {
            vect_t v;
            const double a = k * delta;
            VSCALE(v, h, (r0 - r1v) / len);
            VJOIN2(v, v, cos(a), r1, sin(a), r2);
            if (in) VREVERSE(v, v);
            pipe_prim::unit(v);
            norms[k] = {v[X], v[Y], v[Z]};
        }
        Ring fresh(n, nullptr);
        vertex *apex = nullptr;
        std::vector<faceuse *> made;
        auto add = [&](vertex **a, vertex **b, vertex **c, int k) {
            faceuse *fu = in ? triangle(c, b, a) : triangle(a, b, c);
            if (!fu) {
                if (in)
                    zu_log("tesselate_pipe_linear: failed to make inner face #%d irad=%g, "
                           "end_irad=%g\n",
                           k, r0, r1v);
                else
                    zu_log("tesselate_pipe_linear: failed to make outer face #%d orad=%g, "
                           "end_orad=%g\n",
                           k, r0, r1v);
                return;
            }
            made.push_back(fu);
        };
        if (at_start && at_end) {
            for (int k = 0; k < n; k++) {
                const int k1 = (k + 1) % n;
                add(&ring[k1], &ring[k], &fresh[k], k);
                point_t pt;
                ring_point(pt, ep, r1v, k);
                place(fresh[k], pt);
                add(&ring[k1], &fresh[k], &fresh[k1], k);
                ring_point(pt, ep, r1v, k1);
                place(fresh[k1], pt);
            }
        } else if (at_start) {
            for (int k = 0; k < n; k++) {
                add(&ring[(k + 1) % n], &ring[k], &apex, k);
                place(apex, ep);
            }
            fresh[0] = apex;
        } else {
            apex = ring[0];
            for (int k = 0; k < n; k++) {
                const int k1 = (k + 1) % n;
                add(&apex, &fresh[k], &fresh[k1], k);
                place(apex, sp);
                point_t pt;
                ring_point(pt, ep, r1v, k);
                place(fresh[k], pt);
                ring_point(pt, ep, r1v, k1);
                place(fresh[k1], pt);
            }
        }
        for (int k = 0; k < n; k++) {
            if (ring[k]) nrm[ring[k]] = norms[k];
            if (fresh[k]) nrm[fresh[k]] = norms[k];
        }
        for (faceuse *fu : made)
            if (plane(fu, "tesselate_pipe_linear")) normals(fu, nrm);
        ring = fresh;
    }

    void linear(const point_t sp, const point_t ep, double o0, double o1, double i0, double i1,
                double dist) {
        vect_t h;
        VSUB2(h, ep, sp);
        const double len = MAGNITUDE(h);
        VSCALE(h, h, 1.0 / len);
        linear_surface(outer, sp, ep, o0, o1, len, h, false, dist);
        linear_surface(inner, sp, ep, i0, i1, len, h, true, dist);
    }

    bool bend(const point_t bs, const point_t be, const point_t v, double ro, double ri, int steps,
              double dist) {
        vect_t a, b, axis;
        VSUB2(a, bs, v);
        VSUB2(b, be, v);
        VCROSS(axis, a, b);
        pipe_prim::unit(axis);
        vect_t bx;
        VCROSS(bx, axis, a);
        double theta = atan2(VDOT(bx, b) / MAGNITUDE(bx), VDOT(a, b) / MAGNITUDE(a));
        if (theta < 0.0) theta += 2.0 * M_PI;
        mat_t rot;
        zn_mat_arb_rot(rot, v, axis, theta / steps);

        zg_vert_tree *tree = zg_vert_tree_create();
        for (int j = 0; j < n; j++) {
            point_t p = {0, 0, 0};
            if (outer[j] && outer[j]->vg_p) VMOVE(p, outer[j]->vg_p->coord);
            zg_vert_tree_add(tree, p[X], p[Y], p[Z], tol->dist_sq);
        }
        point_t centre;
        VMOVE(centre, bs);
        bool ok = true;
        for (int step = 0; step < steps && ok; step++) {
            point_t nc;
            MAT4X3PNT(nc, rot, centre);
            vect_t n1, n2;
            MAT4X3VEC(n1, rot, r1);
            MAT4X3VEC(n2, rot, r2);
            VMOVE(r1, n1);
            VMOVE(r2, n2);
            ok = bend_surface(outer, centre, nc, ro, false, tree) &&
                 (!present(ri, dist, centre) || bend_surface(inner, centre, nc, ri, true, nullptr));
            VMOVE(centre, nc);
        }
        zg_vert_tree_destroy(tree);
        return ok;
    }

    bool bend_surface(Ring &ring, const point_t oc, const point_t nc, double radius, bool in,
                      zg_vert_tree *tree) {
        if (!complete(ring)) return true;  // nothing to sweep: the surface starts later
        Ring fresh(n, nullptr);
        std::vector<point_t> pts(n);
        for (int j = 0; j < n; j++) ring_point(pts[j], nc, radius, j);
        std::map<vertex *, std::array<double, 3>> nrm;
        auto normal_of = [&](vertex *vx, const point_t c) {
            if (!vx || !vx->vg_p) return;
            vect_t d;
            VSUB2(d, vx->vg_p->coord, c);
            pipe_prim::unit(d);
            if (in) VREVERSE(d, d);
            nrm[vx] = {d[X], d[Y], d[Z]};
        };
        std::vector<faceuse *> made;
        for (int j = 0; j < n; j++) {
            const int j1 = (j + 1) % n;
            if (tree) {
                const long idx = zg_vert_tree_add(tree, V3ARGS(pts[j]), tol->dist_sq);
                if (idx == j || idx == j1) {
                    fresh[j] = ring[idx];
                    continue;
                }
            }
            vertex **t1[3], **t2[3];
            if (in) {
                t1[0] = &ring[j], t1[1] = &ring[j1], t1[2] = &fresh[j];
                t2[0] = &fresh[j], t2[1] = &ring[j1], t2[2] = &fresh[j1];
            } else {
                t1[0] = &ring[j1], t1[1] = &ring[j], t1[2] = &fresh[j];
                t2[0] = &ring[j1], t2[1] = &fresh[j], t2[2] = &fresh[j1];
            }
            for (vertex ***t : {t1, t2}) {
                if (repeated(t)) continue;
                faceuse *fu = nmg_cmface(s, t, 3);
                // Decision: a bend triangle that cannot be made ends the tessellation with -1.
                if (!fu) {
                    zu_log("tesselate_pipe_bend(): nmg_cmface failed\n");
                    return false;
                }
                place(fresh[j], pts[j]);
                place(fresh[j1], pts[j1]);
                made.push_back(fu);
            }
        }
        for (int j = 0; j < n; j++) {
            normal_of(ring[j], oc);
            normal_of(fresh[j], nc);
        }
        for (faceuse *fu : made)
            if (plane(fu, "tesselate_pipe_bend")) normals(fu, nrm);
        ring = fresh;
        return true;
    }

    void end(const point_t pn, double od, double id, double prev_id, double dist) {
        if (!(od > dist) || !present(od / 2.0, dist, pn) || fabs(od - id) < dist) return;
        if (!complete(outer)) return;
        // Faces here keep the order of the vertices they are given, and the ring runs round
        // the way back into the pipe: the end face takes it reversed, so that its loop turns
        // about the outward plane that Newell's method then finds.
        Ring rev(outer.rbegin(), outer.rend());
        faceuse *fu = nmg_cface(s, rev.data(), n);
        if (!fu) {
            zu_log("tesselate_pipe_end(): nmg_cface failed\n");
            return;
        }
        plane_t pl;
        nmg_loop_plane_newell(reinterpret_cast<loopuse *>(fu->lu_hd.forw), pl);
        nmg_face_g(fu, pl);
        if (id > dist && present(id / 2.0, dist, pn)) {
            Ring verts = inner;
            if (complete(verts)) nmg_add_loop_to_face(s, fu, verts.data(), n, OT_OPPOSITE);
        } else if (prev_id > dist && present(prev_id / 2.0, dist, pn)) {
            vertex *apex = nullptr;
            nmg_add_loop_to_face(s, fu, &apex, 1, OT_OPPOSITE);
            place(apex, pn);
        }
        nmg_mark_edges_real(&fu->l.magic, &rt_vlfree);
    }
};

bool coincide(const point_t a, const point_t b) {
    return fabs(a[X] - b[X]) < kSame && fabs(a[Y] - b[Y]) < kSame && fabs(a[Z] - b[Z]) < kSame;
}

}  // namespace

extern "C" int rt_pipe_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                            const struct zg_tess_tol *ttol, const struct zn_tol *tol) {
    *r = nullptr;
    const rt_pipe_internal *pip = pipe_prim::record_of(ip);
    const std::vector<const wdb_pipe_pnt *> pts = pipe_prim::point_list(pip);
    if (pts.size() < 2) return 0;
    // A value that is not a finite number (a NaN from an edit, say), or one out of range (see
    // kHuge), gives no shell.
    for (const wdb_pipe_pnt *p : pts) {
        const double v[6] = {p->coord[X], p->coord[Y], p->coord[Z], p->id, p->od, p->bend_radius};
        for (double x : v) {
            if (!(fabs(x) < kHuge)) {
                zu_log("rt_pipe_tess: pipe point is not finite or out of range\n");
                return -1;
            }
        }
    }
    double maxod = 0.0;
    for (const wdb_pipe_pnt *p : pts)
        if (p->od > kTiny && p->od > maxod) maxod = p->od;
    const double dist = tol->dist;
    const int n = ring_size(ttol, maxod, dist);
    if (n == 0) return 0;

    *r = nmg_mrsv(m);
    Tess t;
    t.m = m;
    t.s = reinterpret_cast<shell *>((*r)->s_hd.forw);
    t.tol = tol;
    t.n = n;
    t.delta = 2.0 * M_PI / n;
    vect_t h;
    VSUB2(h, pts[0]->coord, pts[1]->coord);
    pipe_prim::unit(h);
    zn_vec_ortho(t.r1, h);
    VCROSS(t.r2, h, t.r1);
    // A region that cannot be finished, or that ends up without a face, is removed again.
    auto give_up = [&](int ret) {
        for (faceuse *fu : t.doomed) nmg_kfu(fu);
        nmg_kr(*r);
        *r = nullptr;
        return ret;
    };
    if (!t.start(pts[0]->coord, pts[0]->od / 2.0, pts[0]->id / 2.0, pts[1]->id, dist))
        return give_up(-1);

    point_t s;
    VMOVE(s, pts[0]->coord);
    const wdb_pipe_pnt *before = pts[0];
    for (size_t k = 1; k < pts.size(); k++) {
        const wdb_pipe_pnt *p = pts[k];
        const bool last = k + 1 == pts.size();
        if (coincide(p->coord, s)) {
            if (last) break;
            continue;
        }
        if (last) {
            t.linear(s, p->coord, before->od / 2.0, p->od / 2.0, before->id / 2.0, p->id / 2.0,
                     dist);
            before = p;
            break;
        }
        const wdb_pipe_pnt *b = pts[k + 1];
        vect_t raw1, raw2, v1, v2, cr;
        VSUB2(raw1, s, p->coord);
        VSUB2(raw2, b->coord, p->coord);
        VMOVE(v1, raw1);
        VMOVE(v2, raw2);
        pipe_prim::unit(v1);
        pipe_prim::unit(v2);
        VCROSS(cr, raw1, raw2);
        const double angle = M_PI - acos(VDOT(v1, v2));
        const double tl = p->bend_radius * tan(angle / 2.0);
        const point_t zero = {0, 0, 0};
        if (coincide(cr, zero) || isnan(tl) || fabs(tl) < 1e-39) {
            t.linear(s, p->coord, before->od / 2.0, p->od / 2.0, before->id / 2.0, p->id / 2.0,
                     dist);
            VMOVE(s, p->coord);
            before = p;
            continue;
        }
        point_t bs, be, v;
        VJOIN1(bs, p->coord, tl, v1);
        VJOIN1(be, p->coord, tl, v2);
        vect_t n0, w;
        VMOVE(n0, cr);
        pipe_prim::unit(n0);
        VCROSS(w, v1, n0);
        VJOIN1(v, bs, -p->bend_radius, w);
        // A bend that starts where the last piece ended needs no straight piece before it.
        if (!coincide(s, bs))
            t.linear(s, bs, before->od / 2.0, p->od / 2.0, before->id / 2.0, p->id / 2.0, dist);
        const int steps = bend_steps(ttol, angle, p->od / 2.0, p->bend_radius);
        if (!t.bend(bs, be, v, p->od / 2.0, p->id / 2.0, steps, dist)) return give_up(-1);
        VMOVE(s, be);
        before = p;
    }
    const wdb_pipe_pnt *pl = pts.back();
    const wdb_pipe_pnt *pp = pts[pts.size() - 2];
    t.end(pl->coord, pl->od, pl->id, pp->id, dist);
    for (faceuse *fu : t.doomed) nmg_kfu(fu);
    t.doomed.clear();
    if (ZU_LIST_IS_EMPTY(&t.s->fu_hd)) return give_up(0);
    nmg_rebound(m, tol);
    nmg_edge_fuse(&t.s->l.magic, &rt_vlfree, tol);
    return 0;
}
