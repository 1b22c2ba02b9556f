#pragma once
// Helpers shared by the torus and elliptical torus sources: tolerance and count rules of their
// drawings and meshes, vertex normals on face uses, label points and sampled measures.

#include <math.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <tracer/crofton.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <zn/defines.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zv/view.h>
#include <zv/vlist.h>

namespace toroidal {

// The distance tolerance of a drawing or mesh: the absolute one when it is set and the relative
// one is unset or (as a raw number) larger; else `len` times the relative one (0.1 when unset).
inline double chosen_tol(double abs, double rel, double len) {
    const bool rel_set = rel > 0.0 && rel < 1.0;
    if (abs > 0.0 && (!rel_set || rel > abs)) return abs;
    return len * (rel_set ? rel : 0.1);
}

// The least count that a normal angle (raised to `floor`) asks of a wireframe circle.
inline int plot_angle_count(double angle, double floor) {
    return (int)(M_PI / fmax(angle, floor) + 0.99);
}

// The least count that a normal angle (raised to `floor`) asks of a meshed circle.
inline int tess_angle_count(double angle, double floor) {
    return (int)(M_PI / fmax(angle, floor)) + 1;
}

// A count for a curve of length `len` at view point spacing `spacing`: formed in floating point
// and clamped to lo..3600 before it becomes an int (a zero spacing gives lo).
inline int view_count(double len, double spacing, int lo) {
    if (!(spacing > 0.0)) return lo;
    const double n = len / spacing;
    if (!(n > lo)) return lo;
    if (!(n < 3600.0)) return 3600;
    return (int)n;
}

// The cross-section count of a view-driven drawing from the object's box, its size on screen
// and the view's curve scale: 3 to 3600 (3 without a box or a size).
inline int section_count(rt_db_internal *ip, const zn_tol *tol, const zview *v, double s_size) {
    const rt_functab *ft = ip->idb_functab;
    if (!ft || !ft->ft_bbox || !(s_size > 0.0)) return 3;
    point_t lo, hi;
    if (ft->ft_bbox(ip, &lo, &hi, tol) != 0) return 3;
    const zv_settings *set = v->gv_settings ? v->gv_settings : &v->gv_local_settings;
    const double size = (fabs(hi[X] - lo[X]) + fabs(hi[Y] - lo[Y]) + fabs(hi[Z] - lo[Z])) / 3.0;
    const double count = size / (s_size * 0.5 / set->curve_scale);
    if (!(count > 3.0)) return 3;
    return count < 3600.0 ? (int)count : 3600;
}

inline void move(zu_list *vhead, const fastf_t *p) {
    zv_vlist_append(&rt_vlfree, vhead, p, ZV_VLIST_LINE_MOVE);
}

inline void draw(zu_list *vhead, const fastf_t *p) {
    zv_vlist_append(&rt_vlfree, vhead, p, ZV_VLIST_LINE_DRAW);
}

// Normals on the face uses of v: n where the use's face has the face's orientation, -n where
// it is the opposite use.
inline void set_vertex_normal(vertex *v, const vect_t n) {
    vect_t rev;
    VREVERSE(rev, n);
    for (zu_list *p = v->vu_hd.forw; p != &v->vu_hd; p = p->forw) {
        auto *vu = reinterpret_cast<vertexuse *>(p);
        NMG_CK_VERTEXUSE(vu);
        faceuse *fu = nmg_find_fu_of_vu(vu);
        if (!fu) continue;
        if (fu->orientation == OT_SAME)
            nmg_vertexuse_nv(vu, n);
        else if (fu->orientation == OT_OPPOSITE)
            nmg_vertexuse_nv(vu, rev);
    }
}

// A point through `mat` (as a point), or unchanged without one.
inline void map_point(point_t out, const mat_t mat, const point_t p) {
    if (mat) {
        MAT4X3PNT(out, mat, p);
    } else {
        VMOVE(out, p);
    }
}

inline void set_label(rt_point_labels *l, const char *text, const mat_t mat, const point_t p) {
    memset(l->str, 0, sizeof(l->str));
    strncpy(l->str, text, sizeof(l->str) - 1);
    map_point(l->pt, mat, p);
}

// Sampled measures of an object without a closed form, on a copy that names the row of `id`.
inline void sampled(fastf_t *area, fastf_t *vol, const rt_db_internal *ip, int id) {
    rt_db_internal copy = *ip;
    copy.idb_type = id;
    copy.idb_functab = &OBJ[id];
    const rt_crofton_params params = {50000, 0.0, 0.0};
    rt_crofton_sample(area, vol, &copy, &params);
}

}  // namespace toroidal
