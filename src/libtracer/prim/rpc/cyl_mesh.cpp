// Right parabolic and hyperbolic cylinders: fixed and view-driven wireframes and tessellation.
// The end faces' conic comes from the point lists of the conic refiners, in the local frame
// where the apex is at (0, 0, -|B|) and the chord at z = 0, y from -r to r; a list point
// (0, y, z) sits in the model at V + y R - z B^.

#include <math.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim_util.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include <array>
#include <vector>

#include "../wire_private.h"
#include "cyl_private.h"

namespace {

using wire::draw;
using wire::free_list;
using wire::move;
using wire::new_node;
using wire::view_count;

struct Frame {
    vect_t Hu, Bu;
    vect_t R;  // Bu x Hu
    double b;
};

Frame frame_of(const cyl::Shape &s) {
    Frame f;
    VMOVE(f.Hu, s.H);
    VUNITIZE(f.Hu);
    VMOVE(f.Bu, s.B);
    VUNITIZE(f.Bu);
    VCROSS(f.R, f.Bu, f.Hu);
    f.b = MAGNITUDE(s.B);
    return f;
}

// The chord's ends refined into the end face's conic under the tessellation tolerances.
rt_pnt_node *refined_conic(const cyl::Shape &s, const Frame &f, const zg_tess_tol *ttol) {
    double dtol, ntol, mintol;
    rt_curve_tolerances(ttol, s.r, f.b, &dtol, &ntol, &mintol);
    rt_pnt_node *head = new_node(-s.r, 0.0, new_node(s.r, 0.0, nullptr));
    if (s.hyper)
        rt_mk_hyperbola(head, s.r, f.b, s.c, dtol, ntol, mintol);
    else
        rt_mk_parabola(head, s.r, f.b, dtol, ntol, mintol);
    return head;
}

// The model point of list point p: V + y R - z B^, moved by `offset`.
void place(point_t out, const cyl::Shape &s, const Frame &f, const rt_pnt_node *p) {
    VJOIN2(out, s.V, p->p[Y], f.R, -p->p[Z], f.Bu);
}

// A closed outline: a move to the last point (the chord's far end), draws to every point.
void outline(zu_list *vhead, const std::vector<std::array<fastf_t, 3>> &pts) {
    move(vhead, pts.back().data());
    for (const auto &p : pts) draw(vhead, p.data());
}

}  // namespace

namespace {

// One half-curve from the apex outwards: V + offset + sign y R' - z B^ for every list point.
void draw_curve(zu_list *vhead, const point_t V, const vect_t Bu, const vect_t Ru,
                const rt_pnt_node *pts, const vect_t offset, double sign) {
    bool first = true;
    for (const rt_pnt_node *p = pts; p; p = p->next) {
        point_t q;
        VADD2(q, V, offset);
        VJOIN2(q, q, sign * p->p[Y], Ru, -p->p[Z], Bu);
        if (first)
            move(vhead, q);
        else
            draw(vhead, q);
        first = false;
    }
}

}  // namespace

namespace cyl {

int plot(zu_list *vhead, const Shape &s, const zg_tess_tol *ttol) {
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    if (!valid(s)) return -2;
    const Frame f = frame_of(s);
    rt_pnt_node *head = refined_conic(s, f, ttol);

    std::vector<std::array<fastf_t, 3>> front, back;
    for (rt_pnt_node *p = head; p; p = p->next) {
        std::array<fastf_t, 3> a, b;
        place(a.data(), s, f, p);
        VADD2(b.data(), a.data(), s.H);
        front.push_back(a);
        back.push_back(b);
    }
    free_list(head);

    // Each end: the chord first, then the conic back to where it started; then the rulings.
    outline(vhead, front);
    outline(vhead, back);
    for (size_t i = 0; i < front.size(); i++) {
        move(vhead, front[i].data());
        draw(vhead, back[i].data());
    }
    return 0;
}

int adaptive_plot(zu_list *vhead, rt_db_internal *ip, const Shape &s, const zn_tol *tol,
                  const zview *view, double s_size) {
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    if (!valid(s)) return -2;
    const Frame f = frame_of(s);
    const double b = f.b, r = s.r;

    // Points on one half of the curve, from the view's point spacing.
    const double spacing = rt_view_point_spacing(view, s_size);
    int n = 3;
    if (spacing > 0.0) {
        n = view_count(2.0 * sqrt(b * b + r * r) / spacing, 3);
        if (n < 4) n = 3;
    }

    // The half-curve from the apex to the chord's end.
    rt_pnt_node *head = new_node(0.0, -b, new_node(r, 0.0, nullptr));
    if (s.hyper)
        rt_hyperbola_insert_pnts(head, n - 2, s.c, semi_axis(r, b, s.c));
    else
        rt_parabola_insert_pnts(head, n - 2, r, b);

    // Both end curves, each as two halves drawn from the apex outwards.
    vect_t Ru, U, Rpp;
    VCROSS(Ru, f.Bu, s.H);
    VUNITIZE(Ru);
    VCROSS(U, s.H, s.B);
    VUNITIZE(U);
    VCROSS(Rpp, s.B, s.H);
    VUNITIZE(Rpp);
    const vect_t zero = {0.0, 0.0, 0.0};
    const fastf_t *offsets[2] = {zero, s.H};
    for (const fastf_t *offset : offsets) {
        draw_curve(vhead, s.V, f.Bu, Ru, head, offset, 1.0);
        draw_curve(vhead, s.V, f.Bu, Ru, head, offset, -1.0);
    }
    free_list(head);

    // Rails along H, as many as the solid's size on screen calls for.
    double m = 0.0;
    if (ip->idb_functab && ip->idb_functab->ft_bbox) {
        point_t min, max;
        ip->idb_functab->ft_bbox(ip, &min, &max, tol);
        const double e = (fabs(max[X] - min[X]) + fabs(max[Y] - min[Y]) + fabs(max[Z] - min[Z])) / 3.0;
        const zv_settings *set = s.hyper && view->gv_settings ? view->gv_settings
                                                               : &view->gv_local_settings;
        m = e / (s_size * 0.5 / set->curve_scale);
    }
    const int lines = view_count(m, 2) < 3 ? 2 : view_count(m, 2);
    const int k = (int)(lines / 2 + 0.5);
    const double step = b / (k + 1);
    const double a = s.hyper ? semi_axis(r, b, s.c) : 0.0;
    for (double depth = 0.0; depth <= b; depth += step) {
        double hw;
        if (s.hyper) {
            const double t = (b + s.c - depth) / s.c;
            hw = sqrt(fmax(0.0, a * a * (t * t - 1.0)));
        } else {
            hw = sqrt(fmax(0.0, (r * r / b) * (b - depth)));
        }
        for (int side = -1; side <= 1; side += 2) {
            point_t p, q;
            VJOIN2(p, s.V, depth, f.Bu, side * hw, U);
            VADD2(q, p, s.H);
            move(vhead, p);
            draw(vhead, q);
        }
    }

    // The rectangular face.
    point_t corners[4];
    VJOIN1(corners[0], s.V, r, Rpp);
    VADD2(corners[1], corners[0], s.H);
    VJOIN2(corners[2], s.V, -r, Rpp, 1.0, s.H);
    VJOIN1(corners[3], s.V, -r, Rpp);
    move(vhead, corners[0]);
    for (int i = 1; i < 4; i++) draw(vhead, corners[i]);
    draw(vhead, corners[0]);
    return 0;
}

int tess(nmgregion **r, model *m, const Shape &s, const zg_tess_tol *ttol, const zn_tol *tol) {
    NMG_CK_MODEL(m);
    ZN_CK_TOL(tol);
    ZG_CK_TESS_TOL(ttol);
    if (!valid(s)) return -2;
    const Frame f = frame_of(s);
    rt_pnt_node *head = refined_conic(s, f, ttol);

    // Points closer than twice the distance tolerance to the last kept one are dropped.
    if (s.hyper) {
        const double min_sq = 4.0 * tol->dist * tol->dist;
        rt_pnt_node *kept = head;
        while (kept->next) {
            rt_pnt_node *p = kept->next;
            vect_t d;
            VSUB2(d, p->p, kept->p);
            if (MAGSQ(d) < min_sq) {
                kept->next = p->next;
                zu_free(p, "rt_pnt_node");
            } else {
                kept = p;
            }
        }
    }

    // Points and exact surface normals: the local gradient carried into the model.
    std::vector<std::array<fastf_t, 3>> front, back, normals;
    const double b = f.b;
    for (rt_pnt_node *p = head; p; p = p->next) {
        const double y = p->p[Y], z = p->p[Z];
        double gy, gz;
        if (s.hyper) {
            gy = (b * b + 2.0 * b * s.c) * y;
            gz = -s.r * s.r * (b + s.c + z);
        } else {
            gy = 2.0 * y;
            gz = -s.r * s.r / b;
        }
        std::array<fastf_t, 3> pt, bk, nrm;
        place(pt.data(), s, f, p);
        VADD2(bk.data(), pt.data(), s.H);
        VCOMB2(nrm.data(), gy, f.R, -gz, f.Bu);
        VUNITIZE(nrm.data());
        front.push_back(pt);
        back.push_back(bk);
        normals.push_back(nrm);
    }
    free_list(head);
    const size_t N = front.size();
    // A conic thinned to a single point makes no faces.
    if (N < 2) return -1;

    *r = nmg_mrsv(m);
    shell *sh = reinterpret_cast<shell *>((*r)->s_hd.forw);

    std::vector<vertex *> fv(N + 1, nullptr), bv(N + 1, nullptr), made(N, nullptr);
    std::vector<faceuse *> faces;
    faces.push_back(nmg_cface(sh, fv.data(), (int)N));
    nmg_mark_edges_real(&faces[0]->l.magic, &rt_vlfree);
    faces.push_back(nmg_cface(sh, made.data(), (int)N));
    nmg_mark_edges_real(&faces[1]->l.magic, &rt_vlfree);
    // The back face was made in the same order; reversed, back i lies opposite front i.
    for (size_t i = 0; i < N; i++) bv[i] = made[N - 1 - i];
    fv[N] = fv[0];
    bv[N] = bv[0];

    for (size_t i = 0; i < N; i++) {
        vertex *quad[4] = {fv[i], bv[i], bv[i + 1], fv[i + 1]};
        faces.push_back(nmg_cface(sh, quad, 4));
    }
    // The last quadrilateral, from the chord's far end back to its start, is the flat face.
    faceuse *rect = faces.back();
    nmg_mark_edges_real(&rect->l.magic, &rt_vlfree);

    for (size_t i = 0; i < N; i++) {
        NMG_CK_VERTEX(fv[i]);
        NMG_CK_VERTEX(bv[i]);
        nmg_vertex_gv(fv[i], front[i].data());
        nmg_vertex_gv(bv[i], back[i].data());
    }
    for (faceuse *fu : faces) {
        if (nmg_fu_planeeqn(fu, tol) < 0) return -1;
    }

    // Vertex normals on the curved quadrilaterals only.
    const face *flat[3] = {faces[0]->f_p, faces[1]->f_p, rect->f_p};
    for (size_t i = 0; i < N; i++) {
        vect_t rev;
        VREVERSE(rev, normals[i].data());
        vertex *both[2] = {fv[i], bv[i]};
        for (vertex *v : both) {
            for (zu_list *p = v->vu_hd.forw; p != &v->vu_hd; p = p->forw) {
                auto *vu = reinterpret_cast<vertexuse *>(p);
                faceuse *fu = nmg_find_fu_of_vu(vu);
                if (!fu) zu_bomb("rt_rpc_tess: vertexuse without a faceuse\n");
                if (fu->f_p == flat[0] || fu->f_p == flat[1] || fu->f_p == flat[2]) continue;
                if (fu->orientation == OT_SAME)
                    nmg_vertexuse_nv(vu, normals[i].data());
                else if (fu->orientation == OT_OPPOSITE)
                    nmg_vertexuse_nv(vu, rev);
            }
        }
    }

    nmg_gluefaces(faces.data(), (int)faces.size(), &rt_vlfree, tol);
    nmg_region_a(*r, tol);
    return 0;
}

}  // namespace cyl
