// An ARS as triangles between neighbouring curves, and its preparation: the triangles become a
// BoT and the BoT is prepared in its place, so the ARS traces with the BoT's ray slots.

#include <math.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_fix.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/ars.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/nmg.h>
#include <tracer/raytrace.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <vector>

#include "../tess_kill_private.h"
#include "ars_private.h"

namespace {

// Joins neighbouring curves with strips of triangles in an NMG shell, and prepares the ARS for ray
// tracing from that mesh. rt_ars_prep runs rt_ars_tess on a scratch model, converts the resulting
// shell to a BoT and hands it to rt_bot_prep. rt_ars_tess checks the points first, then makes
// faces through a table of vertices indexed by curve and point, removes the degenerate ones and
// orients the rest. Points count as the same when they differ by less than the distance tolerance
// on each axis.
bool same_point(const fastf_t *a, const fastf_t *b, double tol) {
    return fabs(a[0] - b[0]) < tol && fabs(a[1] - b[1]) < tol && fabs(a[2] - b[2]) < tol;
}

// Backtracking and closure of every curve but the last; false when a curve backtracks.
bool check_curves(const rt_ars_internal *arip, const zn_tol *tol) {
    const size_t n = arip->pts_per_curve;
    bool backtracks = false, open = false;
    for (size_t i = 0; arip->ncurves > 1 && i + 1 < arip->ncurves; i++) {
        // With n = 5 the triples 0-1-2, 1-2-3 and 2-3-4 are tested; fewer than three points give
        // no triple.
        for (size_t j = 2; j < n; j++) {
            const fastf_t *a = ars::point(arip, i, j - 2), *b = ars::point(arip, i, j - 1);
            // Coincident a and b leave no usable segment to double back along.
            if (same_point(a, b, tol->dist)) continue;
            fastf_t dist;
            point_t pca;
            const int code = zg_dist_pnt3_lseg3(&dist, pca, a, b, ars::point(arip, i, j), tol);
            // Codes 0 and 1 are taken as the third point falling back onto the segment from a to
            // b.
            if (code > 1) continue;
            zu_log("ARS curve backtracks on itself!!!\n");
            zu_log("\tCurve #%zu, points #%zu through %zu are:\n", i, j - 2, j);
            for (size_t k = j - 2; k <= j; k++) {
                const fastf_t *p = ars::point(arip, i, k);
                zu_log("\t\t%zu (%f %f %f)\n", k, p[0], p[1], p[2]);
            }
            backtracks = true;
            j += 1;  // with the loop's own step, on at j + 2
        }
        // Compares the curve's own last point, not the closing point at index n, because the faces
        // reach only to n - 1. With n = 5 these are points 0 and 4.
        const fastf_t *first = ars::point(arip, i, 0), *last = ars::point(arip, i, n - 1);
        if (n > 0 && !same_point(first, last, tol->dist)) {
            zu_log("ARS: curve #%zu is not closed in 3D (first=(%g %g %g) last=(%g %g %g) dist=%g > "
                   "tol=%g).\n",
                   i, first[0], first[1], first[2], last[0], last[1], last[2], DIST_PNT_PNT(first, last), tol->dist);
            open = true;
        }
    }
    // The verdict waits until the loop is done, so the log names the backtracking curves together.
    // An open curve only warns.
    if (backtracks) {
        zu_log("ARS tessellation skipped: solid has non-manifold geometry (backtracking curve).\n"
               "\tThis ARS solid cannot produce a valid closed mesh and will not be tessellated.\n");
        return false;
    }
    if (open)
        zu_log("WARNING: This ARS solid has non-closed 3D ring seams.\n"
               "\tTessellation will be attempted, but the result may not be a closed manifold "
               "mesh (and incorrect).\n");
    return true;
}

}  // namespace

extern "C" int rt_ars_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                           const struct zg_tess_tol *, const struct zn_tol *tol) {
    RT_CK_DB_INTERNAL(ip);
    auto *arip = static_cast<rt_ars_internal *>(ip->idb_ptr);
    RT_ARS_CK_MAGIC(arip);
    // The closing point is included, hence the + 1. This has to precede the tolerance tests: a
    // comparison with NaN is false, so such a point would simply pass as distinct.
    for (size_t i = 0; i < arip->ncurves; i++)
        for (size_t k = 0; k < 3 * (arip->pts_per_curve + 1); k++)
            if (!isfinite(arip->curves[i][k])) {
                zu_log("rt_ars_tess(): ARS points are not all finite numbers\n");
                return -1;
            }
    for (size_t i = 0; i < arip->ncurves; i++)
        if (!within_tolerance_reach(arip->curves[i], 3 * (arip->pts_per_curve + 1), tol)) {
            zu_log("rt_ars_tess(): ARS points lie too far out for the tolerance\n");
            return -1;
        }
    // The last check before anything is built: a failure up to here leaves the model and *r
    // untouched.
    if (!check_curves(arip, tol)) return -1;

    *r = nmg_mrsv(m);
    auto *s = reinterpret_cast<shell *>((*r)->s_hd.forw);
    const size_t n = arip->pts_per_curve;
    const size_t stride = n + 1;
    // One slot per point, closing point included, null until a face uses it. The table is sized
    // once because nmg_cmface is given pointers into it.
    std::vector<vertex *> verts(arip->ncurves * stride, nullptr);
    std::vector<faceuse *> doomed;
    doomed.reserve(64);

    auto slot = [&](size_t i, size_t j) { return &verts[i * stride + j]; };
    // Makes one triangle from three (curve, point) pairs. Coincident or collinear corners are
    // dropped silently, so where a curve shrinks to a single point each quad yields at most one
    // triangle.
    auto make = [&](size_t i, size_t j, const size_t c[3][2], const char *fmt) {
        const fastf_t *p[3];
        for (int k = 0; k < 3; k++) p[k] = ars::point(arip, c[k][0], c[k][1]);
        if (!zg_3pnts_distinct(p[0], p[1], p[2], tol) ||
            zg_3pnts_collinear(const_cast<fastf_t *>(p[0]), const_cast<fastf_t *>(p[1]),
                               const_cast<fastf_t *>(p[2]), tol))
            return;
        vertex **slots[3];
        for (int k = 0; k < 3; k++) {
            slots[k] = slot(c[k][0], c[k][1]);
            // Looking for a vertex already at this place lets faces from different slots share it,
            // which joins the strips and the seam.
            if (!*slots[k]) *slots[k] = nmg_find_pnt_in_shell(s, p[k], tol);
        }
        faceuse *fu = nmg_cmface(s, slots, 3);
        if (!fu) {
            zu_log(fmt, i, j);
            return;
        }
        // Only new vertices get coordinates; a shared one keeps those of the point that created
        // it.
        for (int k = 0; k < 3; k++)
            if (!(*slots[k])->vg_p) nmg_vertex_gv(*slots[k], p[k]);
        if (nmg_calc_face_g(fu, &rt_vlfree)) {
            zu_log("Degenerate face created, will kill it later\n");
            // Removal waits until the strips are finished, since the table still points at this
            // face's vertices and later faces may use them.
            doomed.push_back(fu);
        }
    };

    for (size_t i = 0; i + 1 < arip->ncurves; i++) {
        // Pinched means that points 1 and n - 2 coincide, so the first and last columns fold onto
        // each other at this curve. With n = 5, points 1 and 3 are compared and columns 0 and 3
        // skipped. For n = 3 both indices are 1 and the test would be trivially true.
        const bool pinched = n >= 2 && n - 2 != 1 &&
                             same_point(ars::point(arip, i, 1), ars::point(arip, i, n - 2), tol->dist);
        // Written as j + 2 <= n so that n of 0 or 1 gives no columns instead of wrapping the
        // unsigned subtraction.
        for (size_t j = 0; j + 2 <= n; j++) {
            if (pinched && i > 0 && (j == 0 || j == n - 2)) continue;
            const size_t a[3][2] = {{i, j}, {i, j + 1}, {i + 1, j + 1}};
            make(i, j, a, "rt_ars_tess() nmg_cmface failed, skipping face a[%zu][%zu]\n");
            // The two triangles run along their common diagonal, (i, j) to (i + 1, j + 1), in
            // opposite directions, which gives them matching orientation.
            const size_t b[3][2] = {{i + 1, j}, {i, j}, {i + 1, j + 1}};
            make(i, j, b, "rt_ars_tess() nmg_cmface failed, skipping face b[%zu][%zu]\n");
        }
    }

    // The table goes first: slots of vertices that die with a degenerate face must not be used.
    verts.clear();
    for (faceuse *fu : doomed) nmg_kfu(fu);
    if (shell_is_empty(s)) {
        zu_log("rt_ars_tess(): no face could be made\n");
        // The caller keeps its model but must not see the region that has just been killed, so *r
        // is cleared.
        nmg_kr(*r);
        *r = nullptr;
        return -1;
    }
    // Runs only once the degenerate faces are gone, on the shell's final set of faces.
    nmg_fix_normals(s, &rt_vlfree, tol);
    nmg_mark_edges_real(&s->l.magic, &rt_vlfree);
    nmg_region_a(*r, tol);
    return 0;
}

extern "C" int rt_ars_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    RT_CK_DB_INTERNAL(ip);
    const char *name = stp->st_dp ? stp->st_dp->d_namep : "";
    model *m = nmg_mm();
    nmgregion *r = nullptr;
    // The null tessellation tolerance is harmless here, as rt_ars_tess leaves that parameter
    // unused.
    if (rt_ars_tess(&r, m, ip, nullptr, &rtip->rti_tol) != 0 || !r) {
        zu_log("Failed to tessellate ARS (%s)\n", name);
        nmg_km(m);
        return -1;
    }
    auto *s = reinterpret_cast<shell *>(r->s_hd.forw);
    rt_bot_internal *bot = nmg_bot(s, &rt_vlfree, &rtip->rti_tol);
    // The scratch model is finished with whether or not the conversion worked, so it is killed
    // before the result is tested.
    nmg_km(m);
    if (!bot) {
        zu_log("Failed to convert ARS to BOT (%s)\n", name);
        return -1;
    }
    // A temporary wrapper presents the BoT to rt_bot_prep; the caller's ip keeps its ARS record.
    rt_db_internal tmp;
    RT_DB_INTERNAL_INIT(&tmp);
    tmp.idb_major_type = 1;
    tmp.idb_type = ID_BOT;
    tmp.idb_functab = &OBJ[ID_BOT];
    tmp.idb_ptr = bot;
    const int ret = rt_bot_prep(stp, &tmp, rtip);
    // The BoT belongs to this function whatever rt_bot_prep returned: its contents go first, then
    // the struct itself.
    rt_bot_internal_free(bot);
    zu_free(bot, "rt_bot_internal");
    zu_avs_free(&tmp.idb_attrs);
    return ret;
}
