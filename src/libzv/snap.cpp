// Snapping of pointer input to drawn segments, data-line crossings and the reference grid.

#include <float.h>
#include <math.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zv/scene_obj.h>
#include <zv/snap.h>
#include <zv/view.h>
#include <zv/view_set.h>
#include <zv/vlist.h>

namespace {

// Best and second-best candidate of one snap; data-line segments also remember where they came
// from.
struct SnapState {
    // Neither point means anything until its distance has dropped below DBL_MAX, so best may be
    // read once updates is non-zero and second once second_d has been set.
    point_t best;
    fastf_t best_d = DBL_MAX;
    const zv_data_line_state *best_rec = nullptr;
    int best_idx = -1;
    point_t second;
    fastf_t second_d = DBL_MAX;
    const zv_data_line_state *second_rec = nullptr;
    int second_idx = -1;
    // Counts accepted offers of both kinds; zero tells zv_snap_lines_3d that nothing lay within
    // tolerance.
    int updates = 0;
};

// The result points into the view or at the settings it refers to, so it must not be kept longer
// than they live.
const zv_settings *active_settings(const zview *v) {
    return v->gv_settings ? v->gv_settings : &v->gv_local_settings;
}

// Squared snap radius in model units for lines of width w.
fastf_t snap_tol_sq(const zview *v, int w) {
    // The fallback is a squared value as well: it stands for a radius of 100 model units.
    if (w < 0 || v->gv_width == 0 || v->gv_height == 0) return 10000.0;
    const fastf_t mean_dim = (v->gv_width + v->gv_height) / 2.0;
    // A view size of 1000 in a 500 by 500 window with factor 10 and w 1 gives t = 1 * 1000 * 10 /
    // 500 = 20, returned as 400. Widths 0 and 1 give the same radius.
    const fastf_t t = (w > 1 ? w : 1) * v->gv_size * active_settings(v)->snap_tol_factor / mean_dim;
    return t * t;
}

// Offers one candidate point at squared distance d; returns the update kind (0 none, 1 best, 2
// second).
inline int offer(SnapState &st, const point_t c, fastf_t d, fastf_t tol,
                 const zv_data_line_state *rec, int idx) {
    if (d > tol) return 0;
    // The strict comparison passes a tie on to the second slot. Squared distances 4, 1, 1 offered
    // in that order leave best_d and second_d both at 1, so two lines equally near the pointer can
    // fill both slots.
    if (d < st.best_d) {
        // The old best has to move down before its fields are overwritten, or both slots would
        // hold the new candidate.
        VMOVE(st.second, st.best);
        st.second_d = st.best_d;
        st.second_rec = st.best_rec;
        st.second_idx = st.best_idx;
        VMOVE(st.best, c);
        st.best_d = d;
        st.best_rec = rec;
        st.best_idx = idx;
        st.updates++;
        return 1;
    }
    if (d < st.second_d) {
        VMOVE(st.second, c);
        st.second_d = d;
        st.second_rec = rec;
        st.second_idx = idx;
        st.updates++;
        return 2;
    }
    return 0;
}

// Offers every line segment of an object's chain; a move between two lines does not join them.
void snap_obj(SnapState &st, const zv_scene_obj *s, const point_t p, fastf_t tol) {
    const zu_list *hd = &s->vlist;
    // A zero-filled head has a null forw and an empty list points back at itself; neither has
    // segments.
    if (!hd->forw || hd->forw == hd) return;
    // Declared outside the chunk loop so that a line continuing from one chunk into the next keeps
    // the segment between them.
    const fastf_t *cur = nullptr;
    for (const zu_list *e = hd->forw; e && e != hd; e = e->forw) {
        // The cast relies on the list link being the first member of zv_vlist.
        const zv_vlist *vp = (const zv_vlist *)e;
        const size_t n = vp->nused;
        for (size_t i = 0; i < n; i++) {
            const int cmd = vp->cmd[i];
            if (cmd == ZV_VLIST_LINE_MOVE) {
                cur = vp->pt[i];
            } else if (cmd == ZV_VLIST_LINE_DRAW) {
                // A draw with no point before it makes no segment and just sets the start for the
                // next one.
                if (cur) {
                    point_t c;
                    const fastf_t d = zg_distsq_lseg3_pt(c, cur, vp->pt[i], p);
                    // The null record and index -1 mark a scene-object hit, which keeps it out of
                    // the crossing step in zv_snap_lines_3d.
                    if (d <= tol) offer(st, c, d, tol, nullptr, -1);
                }
                cur = vp->pt[i];
            }
        }
    }
}

void snap_table(SnapState &st, const zu_ptbl *t, const point_t p, fastf_t tol) {
    // The magic number tells an initialised table from zeroed storage, whose buffer must not be
    // read.
    if (!t || t->l.magic != ZU_PTBL_MAGIC) return;
    for (int64_t i = 0; i < t->count; i++) {
        const zv_scene_obj *s = (const zv_scene_obj *)t->buffer[i];
        if (s) snap_obj(st, s, p, tol);
    }
}

// Offers the segments of one data-lines record; returns the kind of its last update.
int snap_data_lines(SnapState &st, const zv_data_line_state *rec, const point_t p, fastf_t tol) {
    int last = 0;
    if (!rec->points) return 0;
    // Points are taken in pairs, so five points give two segments and the last point is ignored.
    const int nseg = rec->num_points / 2;
    for (int k = 0; k < nseg; k++) {
        point_t c;
        const fastf_t d = zg_distsq_lseg3_pt(c, rec->points[2 * k], rec->points[2 * k + 1], p);
        const int kind = offer(st, c, d, tol, rec, k);
        if (kind) last = kind;
    }
    return last;
}

}  // namespace

extern "C" {

// Objects and data lines compete in one SnapState, objects first, so a data line has to be
// strictly nearer to displace an object as best. The result 0 leaves out untouched.
int zv_snap_lines_3d(point_t out, const zview *v, const point_t p) {
    if (!out || !v || !p) return 0;
    const zv_settings *set = active_settings(v);
    const int flags = set->snap_flags;
    SnapState st;

    // Segments of scene objects
    if (flags != ZV_SNAP_DATA) {
        // A filled snap_objs list replaces the four object tables instead of adding to them. Its
        // kind filters compare the whole flag word, so they apply when that one bit is set alone.
        const zu_ptbl *so = &set->snap_objs;
        if (so->l.magic == ZU_PTBL_MAGIC && so->count > 0) {
            for (int64_t i = 0; i < so->count; i++) {
                const zv_scene_obj *s = (const zv_scene_obj *)so->buffer[i];
                if (!s) continue;
                if (flags == ZV_SNAP_VIEW && !(s->type_flags & ZV_VIEW_OBJS)) continue;
                if (flags == ZV_SNAP_DB && !(s->type_flags & ZV_DB_OBJS)) continue;
                const zv_obj_settings *os = s->settings ? s->settings : &s->local_settings;
                snap_obj(st, s, p, snap_tol_sq(v, os->line_width));
            }
        } else {
            // An empty group of table bits or kind bits selects the whole group.
            int where = flags & (ZV_SNAP_SHARED | ZV_SNAP_LOCAL);
            if (!where) where = ZV_SNAP_SHARED | ZV_SNAP_LOCAL;
            // With ZV_SNAP_LOCAL alone, kinds becomes both and the view's own two tables are
            // searched; with flags 0 the shared tables of the set join them.
            int kinds = flags & (ZV_SNAP_DB | ZV_SNAP_VIEW);
            if (!kinds) kinds = ZV_SNAP_DB | ZV_SNAP_VIEW;
            const zview_set_internal *si = (v->gv_set && v->gv_set->i) ? v->gv_set->i : nullptr;
            const fastf_t tol = snap_tol_sq(v, 1);
            if (kinds & ZV_SNAP_DB) {
                if ((where & ZV_SNAP_SHARED) && si) snap_table(st, &si->shared_db_objs, p, tol);
                if (where & ZV_SNAP_LOCAL) snap_table(st, v->gv_objs.db_objs, p, tol);
            }
            if (kinds & ZV_SNAP_VIEW) {
                if ((where & ZV_SNAP_SHARED) && si) snap_table(st, &si->shared_view_objs, p, tol);
                if (where & ZV_SNAP_LOCAL) snap_table(st, v->gv_objs.view_objs, p, tol);
            }
        }
    }

    // Data lines, and the crossing of two of them
    if (flags == 0 || (flags & ZV_SNAP_DATA)) {
        const zv_data_line_state *a = &v->gv_data.lines;
        const zv_data_line_state *b = &v->gv_sdata.lines;
        const int f = snap_data_lines(st, a, p, snap_tol_sq(v, a->line_width));
        const fastf_t tol_b = snap_tol_sq(v, b->line_width);
        const int g = snap_data_lines(st, b, p, tol_b);
        // The sum reaches 2 when both records ended on a new best (1 + 1) or when either ended on
        // a second best. Both record pointers must be set too, since an object segment has no
        // points to look up here.
        if (f + g >= 2 && st.best_rec && st.second_rec) {
            const point_t *sa = &st.best_rec->points[2 * st.best_idx];
            const point_t *sb = &st.second_rec->points[2 * st.second_idx];
            point_t ca, cb;
            // The nearest points of two segments that really cross coincide and dab is 0; segments
            // passing close by are accepted up to the tolerance.
            const fastf_t dab = zg_distsq_lseg3_lseg3(ca, cb, sa[0], sa[1], sb[0], sb[1]);
            const fastf_t da = DIST_PNT_PNT_SQ(p, ca);
            const fastf_t db = DIST_PNT_PNT_SQ(p, cb);
            if (dab <= tol_b && da <= tol_b && db <= tol_b) {
                // The crossing replaces the best candidate even when it is farther from p, and a
                // tie goes to cb.
                if (db <= da)
                    VMOVE(st.best, cb);
                else
                    VMOVE(st.best, ca);
            }
        }
    }

    if (!st.updates) return 0;
    VMOVE(out, st.best);
    return 1;
}

int zv_snap_lines_2d(zview *v, fastf_t *vx, fastf_t *vy) {
    if (!v || !vx || !vy) return 0;
    // The pointer is placed at view depth 0 and distances are taken in model space, so a line far
    // in front of or behind that plane can miss although it looks close on screen.
    const point_t vp = {*vx, *vy, 0.0};
    point_t mp, out;
    MAT4X3PNT(mp, v->gv_view2model, vp);
    if (!zv_snap_lines_3d(out, v, mp)) return 0;
    point_t sv;
    MAT4X3PNT(sv, v->gv_model2view, out);
    *vx = sv[0];
    *vy = sv[1];
    return 1;
}

void zv_view_center_linesnap(zview *v) {
    if (!v) return;
    // gv_center stores the negated centre in its translation elements, hence the sign change here
    // and again when it is written back.
    const point_t center = {-v->gv_center[3], -v->gv_center[7], -v->gv_center[11]};
    point_t vc;
    MAT4X3PNT(vc, v->gv_model2view, center);
    (void)zv_snap_lines_2d(v, &vc[0], &vc[1]);
    // The depth in vc was not touched by the snap, so the centre shifts within the view plane.
    // Without a hit vc is unchanged and the centre returns to where it was.
    point_t mc;
    MAT4X3PNT(mc, v->gv_view2model, vc);
    MAT_DELTAS(v->gv_center, -mc[0], -mc[1], -mc[2]);
    zv_update(v);
}

int zv_snap_grid_2d(zview *v, fastf_t *vx, fastf_t *vy) {
    if (!v || !vx || !vy) return 0;
    const zv_grid_state *g = &active_settings(v)->grid;
    // A spacing near zero would be a divisor below.
    if (fabs(g->res_h) < SMALL_FASTF || fabs(g->res_v) < SMALL_FASTF) return 0;

    const fastf_t sf = v->gv_scale;
    const fastf_t gx = g->res_h * v->gv_base2local;
    const fastf_t gy = g->res_v * v->gv_base2local;
    const fastf_t fx = *vx * sf;
    const fastf_t fy = *vy * sf;
    point_t a;
    MAT4X3PNT(a, v->gv_model2view, g->anchor);
    const fastf_t ax = sf * a[0];
    const fastf_t ay = sf * a[1];
    // Counts whole cells from the anchor. With fx 27, ax 3 and gx 10 the quotient is 2.4,
    // round(2.4 - 27) is -25, and 27 - 25 gives cell 2, so the result is 3 + 20 = 23.
    const fastf_t nx = floor(fx) + round((fx - ax) / gx - floor(fx));
    const fastf_t ny = floor(fy) + round((fy - ay) / gy - floor(fy));
    // Grid points lie at the anchor plus whole cells; scaling the anchor by the spacing as well
    // would move the points off the grid whenever the anchor is off centre.
    *vx = (ax + gx * nx) / sf;
    *vy = (ay + gy * ny) / sf;
    return 1;
}

}  // extern "C"
