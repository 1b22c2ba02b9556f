// A truncated general cone as an NMG region with exact NURBS faces: each cap a bilinear patch
// trimmed by a rational circle in its parameter space, the lateral face a rational
// quadratic-by-linear surface between the two end ellipses.

#include <math.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nurb.h>
#include <topomesh/nurb_eval.h>
#include <tracer/internal.h>
#include <tracer/prim/tgc.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/magic.h>
#include <zu/malloc.h>

#include "../nurb_face_private.h"


namespace {

constexpr int kCapPtType = RT_NURB_MAKE_PT_TYPE(3, 2, 0);   // x, y, z
constexpr int kTrimPtType = RT_NURB_MAKE_PT_TYPE(3, 3, 1);  // u w, v w, w
constexpr int kSidePtType = RT_NURB_MAKE_PT_TYPE(4, 3, 1);  // x w, y w, z w, w

const double kCircleKnots[12] = {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1};
const double kLinearKnots[4] = {0, 0, 1, 1};

fastf_t *copy_of(const double *src, size_t n, const char *label) {
    auto *out = static_cast<fastf_t *>(zu_malloc(n * sizeof(fastf_t), label));
    memcpy(out, src, n * sizeof(fastf_t));
    return out;
}

// The frame of an end: (x, y, 0) goes to centre + x first + y second.
void end_frame(mat_t m, const point_t centre, const vect_t first, const vect_t second) {
    vect_t normal;
    VCROSS(normal, first, second);
    VUNITIZE(normal);
    MAT_IDN(m);
    for (int i = 0; i < 3; i++) {
        m[4 * i] = first[i];
        m[4 * i + 1] = second[i];
        m[4 * i + 2] = normal[i];
        m[4 * i + 3] = centre[i];
    }
}


// A cap face made on one vertex slot, its edge's parameters set.
faceuse *make_cap(shell *s, vertex **slot) {
    vertex **slots[1] = {slot};
    faceuse *fu = nmg_cmface(s, slots, 1);
    edgeuse *eu = prim::first_eu(fu);
    prim::set_param(eu->vu_p, 0.0, 0.0);
    prim::set_param(eu->eumate_p->vu_p, 1.0, 0.0);
    return fu;
}

}  // namespace

// Gives a cap faceuse its bilinear surface under the end frame `m` and its trimming circle; the
// flip mirrors u so that the base faces the other way.
static void rt_tgc_nurb_cap(faceuse *fu, const mat_t m, int flip) {
    const double e = flip ? 1.0 : -1.0, g = flip ? -1.0 : 1.0;
    const double local[4][3] = {{e, -1, 0}, {g, -1, 0}, {e, 1, 0}, {g, 1, 0}};
    auto *mesh = static_cast<fastf_t *>(zu_malloc(12 * sizeof(fastf_t), "rt_tgc_nurb_cap: mesh"));
    for (int i = 0; i < 4; i++) MAT4X3PNT(&mesh[3 * i], m, local[i]);
    nmg_face_g_snurb(fu, 2, 2, 4, 4, copy_of(kLinearKnots, 4, "rt_tgc_nurb_cap: u knots"),
                     copy_of(kLinearKnots, 4, "rt_tgc_nurb_cap: v knots"), 2, 2, kCapPtType, mesh);

    // The edge's vertex sits at the tip of the end's first axis.
    fastf_t pt[4];
    nmg_nurb_s_eval(fu->f_p->g.snurb_p, flip ? 0.0 : 1.0, 0.5, pt);
    edgeuse *eu = prim::first_eu(fu);
    nmg_vertex_gv(eu->vu_p->v_p, pt);

    const double r = M_SQRT1_2;
    const double top[9][3] = {{1, 0.5, 1}, {r, r, r}, {0.5, 1, 1}, {0, r, r},    {0, 0.5, 1},
                              {0, 0, r},   {0.5, 0, 1}, {r, 0, r}, {1, 0.5, 1}};
    const double base[9][3] = {{0, 0.5, 1}, {0, 0, r},   {0.5, 0, 1}, {r, 0, r},  {1, 0.5, 1},
                               {r, r, r},   {0.5, 1, 1}, {0, r, r},   {0, 0.5, 1}};
    nmg_edge_g_cnurb(eu, 3, 12, copy_of(kCircleKnots, 12, "rt_tgc_nurb_cap: trim knots"), 9,
                     kTrimPtType, copy_of(&(flip ? base : top)[0][0], 27, "rt_tgc_nurb_cap: trim"));
}

extern "C" int rt_tgc_tnurb(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                            const struct zn_tol *tol) {
    RT_CK_DB_INTERNAL(ip);
    const auto *tip = static_cast<const rt_tgc_internal *>(ip->idb_ptr);
    RT_TGC_CK_MAGIC(tip);
    *r = nmg_mrsv(m);
    shell *s = reinterpret_cast<shell *>((*r)->s_hd.forw);

    point_t top_centre;
    VADD2(top_centre, tip->V, tip->H);
    mat_t top_frame, base_frame;
    end_frame(top_frame, top_centre, tip->C, tip->D);
    end_frame(base_frame, tip->V, tip->A, tip->B);

    vertex *vt = nullptr, *vb = nullptr;
    faceuse *top_fu = make_cap(s, &vt);
    rt_tgc_nurb_cap(top_fu, top_frame, 0);
    faceuse *base_fu = make_cap(s, &vb);
    rt_tgc_nurb_cap(base_fu, base_frame, 1);

    // The lateral face: rows are the circle carried through the top and the base frames.
    vertex **slots[4] = {&vt, &vt, &vb, &vb};
    faceuse *side = nmg_cmface(s, slots, 4);
    const double r2 = M_SQRT1_2;
    const double circle[9][3] = {{1, 0, 1},  {1, -1, r2}, {0, -1, 1}, {-1, -1, r2}, {-1, 0, 1},
                                 {-1, 1, r2}, {0, 1, 1},  {1, 1, r2}, {1, 0, 1}};
    auto *mesh =
        static_cast<fastf_t *>(zu_malloc(2 * 9 * 4 * sizeof(fastf_t), "rt_tgc_tnurb: mesh"));
    for (int row = 0; row < 2; row++) {
        const fastf_t *frame = row == 0 ? top_frame : base_frame;
        for (int k = 0; k < 9; k++) {
            const double w = circle[k][2];
            const hvect_t h = {circle[k][0] * w, circle[k][1] * w, 0.0, w};
            MAT4X4PNT(&mesh[4 * (9 * row + k)], frame, h);
        }
    }
    nmg_face_g_snurb(side, 3, 2, 12, 4, copy_of(kCircleKnots, 12, "rt_tgc_tnurb: u knots"),
                     copy_of(kLinearKnots, 4, "rt_tgc_tnurb: v knots"), 2, 9, kSidePtType, mesh);

    fastf_t pt[4];
    nmg_nurb_s_eval(side->f_p->g.snurb_p, 0.0, 0.0, pt);
    VSCALE(pt, pt, 1.0 / pt[3]);
    nmg_vertex_gv(vt, pt);

    const double params[4][2][2] = {{{0, 0}, {1, 0}}, {{1, 0}, {1, 1}}, {{1, 1}, {0, 1}},
                                    {{0, 1}, {0, 0}}};
    edgeuse *eus[4];
    eus[0] = prim::first_eu(side);
    for (int i = 1; i < 4; i++) eus[i] = reinterpret_cast<edgeuse *>(eus[i - 1]->l.forw);
    for (int i = 0; i < 4; i++) {
        NMG_CK_EDGEUSE(eus[i]);
        prim::set_param(eus[i]->vu_p, params[i][0][0], params[i][0][1]);
        prim::set_param(eus[i]->eumate_p->vu_p, params[i][1][0], params[i][1][1]);
        if (i == 2) {
            nmg_nurb_s_eval(side->f_p->g.snurb_p, 1.0, 1.0, pt);
            VSCALE(pt, pt, 1.0 / pt[3]);
            nmg_vertex_gv(vb, pt);
        }
    }
    for (edgeuse *eu : eus) nmg_edge_g_cnurb_plinear(eu);

    nmg_je(prim::first_eu(top_fu), eus[0]);
    nmg_je(prim::first_eu(base_fu), eus[2]);
    nmg_region_a(*r, tol);
    return 0;
}
