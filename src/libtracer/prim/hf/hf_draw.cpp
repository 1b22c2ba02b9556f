// The height field drawn and converted: the wireframe, the declining tessellation, the key
// point, the conversion into a displacement map and the B-rep through the displacement map's.

#include <math.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/dsp.h>
#include <tracer/prim/hf.h>
#include <tracer/raytrace.h>
#include <zg/tol.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/cv.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/mapped_file.h>
#include <zu/vls.h>
#include <zv/vlist.h>

#include <algorithm>

#include "hf_private.h"

namespace {

// A displacement map built from the field: its file, counts and placement; null (logged) for
// double samples or a placement that cannot be inverted.
rt_dsp_internal *dsp_of(const rt_hf_internal *hip) {
    // The map's sample buffer holds unsigned 16-bit values, so a field of doubles has no direct
    // counterpart.
    if (!hip->shorts) {
        zu_log("cannot convert float HF to DSP\n");
        return nullptr;
    }
    vect_t x, y, n;
    // Works on copies, so the field's own axes stay as they are, and makes them unit length so
    // that the cell sizes below alone set the scale.
    VMOVE(x, hip->x);
    VMOVE(y, hip->y);
    hf::unitize(x);
    hf::unitize(y);
    VCROSS(n, x, y);
    hf::unitize(n);
    // w samples span w - 1 cells: an xlen of 100 mm with 11 samples gives cells of 10 mm.
    const double sx = hip->xlen / (hip->w - 1), sy = hip->ylen / (hip->n - 1);
    // The columns are one cell along x, one cell along y, one height unit along the normal, and
    // the origin. Grid position (2, 3) at height 0 therefore lands at v + 2 * sx * x + 3 * sy * y.
    mat_t stom = {x[X] * sx, y[X] * sy, n[X] * hip->file2mm, hip->v[X],
                  x[Y] * sx, y[Y] * sy, n[Y] * hip->file2mm, hip->v[Y],
                  x[Z] * sx, y[Z] * sy, n[Z] * hip->file2mm, hip->v[Z],
                  0,         0,         0,                   1};
    mat_t mtos;
    // The inverse is computed before anything is allocated, so this failure has nothing to
    // release.
    if (!zn_mat_inverse(mtos, stom)) {
        zu_log("rt_hf_to_dsp(%s): singular matrix\n", hip->dfile);
        return nullptr;
    }
    // Zeroed memory leaves dsp_buf null; no samples are attached here, and a caller that needs
    // them must supply them.
    auto *dsp = static_cast<rt_dsp_internal *>(zu_calloc(1, sizeof(rt_dsp_internal), "rt_dsp_internal"));
    dsp->magic = RT_DSP_INTERNAL_MAGIC;
    zu_vls_init(&dsp->dsp_name);
    // The map gets its own copy of the file name, which must outlast the field when rt_hf_to_dsp
    // frees it.
    zu_vls_strcpy(&dsp->dsp_name, hip->dfile);
    dsp->dsp_xcnt = (uint32_t)hip->w;
    dsp->dsp_ycnt = (uint32_t)hip->n;
    dsp->dsp_smooth = 0;
    dsp->dsp_cuttype = DSP_CUT_DIR_ADAPT;
    dsp->dsp_datasrc = RT_DSP_SRC_FILE;
    if (rt_debug & RT_DEBUG_HF) zu_log("Converting from cut-style lower-left/upper-right to adaptive\n");
    MAT_COPY(dsp->dsp_stom, stom);
    MAT_COPY(dsp->dsp_mtos, mtos);
    return dsp;
}

// Undoes dsp_of for a map that was never handed on. It does not free dsp_buf, since the samples
// there are only borrowed.
void release_dsp(rt_dsp_internal *dsp) {
    zu_vls_free(&dsp->dsp_name);
    dsp->magic = 0;
    zu_free(dsp, "rt_dsp_internal");
}

}  // namespace

extern "C" {

int rt_hf_plot(struct zu_list *vhead, struct rt_db_internal *ip, const struct zg_tess_tol *ttol,
               const struct zn_tol *, const struct zview *) {
    const rt_hf_internal *hip = hf::record_of(ip);
    const void *samples = rt_hf_samples(hip);
    const int64_t w = hip->w, n = hip->n;
    vect_t xstep, ystep, hvec, up;
    // One step is the distance between neighbouring samples, so index w - 1 falls exactly on the
    // far edge.
    VSCALE(xstep, hip->x, hip->xlen / (w - 1));
    VSCALE(ystep, hip->y, hip->ylen / (n - 1));
    VCROSS(up, hip->x, hip->y);
    // The rise for one sample unit, scaled to millimetres.
    VSCALE(hvec, up, hip->zscale * hip->file2mm);
    // Places sample (i, j) at v + i * xstep + j * ystep, raised by its height. Without samples
    // every height is 0, so a flat grid is still drawn.
    auto at = [&](int64_t i, int64_t j, point_t p) {
        const double s = samples ? hf::sample(samples, hip->shorts, (int)w, (int)n, i, j) : 0.0;
        VJOIN2(p, hip->v, (double)i, xstep, (double)j, ystep);
        VJOIN1(p, p, s, hvec);
    };
    auto move = [&](const point_t p) { zv_vlist_append(&rt_vlfree, vhead, p, ZV_VLIST_LINE_MOVE); };
    auto draw = [&](const point_t p) { zv_vlist_append(&rt_vlfree, vhead, p, ZV_VLIST_LINE_DRAW); };
    point_t vx, vxy, vy, p;
    VJOIN1(vx, hip->v, hip->xlen, hip->x);
    VJOIN2(vxy, hip->v, hip->xlen, hip->x, hip->ylen, hip->y);
    VJOIN1(vy, hip->v, hip->ylen, hip->y);

    // Base outline, then the front, back, left and right profiles.
    move(hip->v);
    draw(vx);
    draw(vxy);
    draw(vy);
    draw(hip->v);
    move(hip->v);
    // This profile starts from the base corner v, climbs to the terrain, and drops to vx
    // afterwards, which also draws the vertical edges at both ends. The back profile does the same
    // between vy and vxy.
    for (int64_t i = 0; i < w; i++) {
        at(i, 0, p);
        draw(p);
    }
    draw(vx);
    move(vy);
    for (int64_t i = 0; i < w; i++) {
        at(i, n - 1, p);
        draw(p);
    }
    draw(vxy);
    // The side profiles begin on the terrain itself, because the four vertical corner edges are
    // already drawn.
    at(0, 0, p);
    move(p);
    for (int64_t j = 1; j < n; j++) {
        at(0, j, p);
        draw(p);
    }
    at(w - 1, 0, p);
    move(p);
    for (int64_t j = 1; j < n; j++) {
        at(w - 1, j, p);
        draw(p);
    }

    // Interior lines every `step` samples.
    const double rel = ttol ? ttol->rel : 0.0;
    double step_f;
    // With no relative tolerance the step comes from a point budget. Two sets of lines hold about
    // 2 (w - 1)(n - 1) / step^2 points, and this is solved for step. For w = n = 1001, goal is
    // 15987, the root is about 11.2, and the step becomes 12.
    if (fabs(rel) < 1e-77) {
        const double goal = 19991.0 - 2.0 * (double)(w + n);
        // Once w + n exceeds 9995 the outline uses up the budget, and the drawing ends with the
        // profiles alone.
        if (goal < 1.0) return 0;
        step_f = ceil(sqrt(2.0 * (double)(w - 1) * (double)(n - 1) / goal));
    } else {
        // A relative tolerance is a fraction of the longer side: 0.01 of 1001 samples gives 10.01,
        // cut to a step of 10.
        step_f = rel * (double)std::max(w, n);
    }
    // A step past the grid draws no interior line either way.
    if (!(step_f < (double)std::max(w, n))) step_f = (double)std::max(w, n);
    // The limit just applied also replaces a NaN, since the comparison is negated, so the
    // conversion to an integer stays in range.
    int64_t step = (int64_t)step_f, half;
    // A step of zero or less would keep the loops below from ending, so it is raised to 1. Lines
    // then start at index 1, as row and column 0 are already drawn as profiles.
    if (step <= 1) {
        step = 1;
        half = 1;
    } else {
        // Starting half a step in centres the lines: a step of 12 gives 6, 18, 30 and so on.
        half = step / 2;
    }
    for (int64_t j = half; j < n - half; j += step) {
        // Each line starts and ends on the border whatever the step, so that it meets the side
        // profiles instead of stopping short.
        at(0, j, p);
        move(p);
        for (int64_t i = half; i < w; i += step) {
            at(i, j, p);
            draw(p);
        }
        at(w - 1, j, p);
        draw(p);
    }
    for (int64_t i = half; i < w - half; i += step) {
        at(i, 0, p);
        move(p);
        for (int64_t j = half; j < n; j += step) {
            at(i, j, p);
            draw(p);
        }
        at(i, n - 1, p);
        draw(p);
    }
    return 0;
}

int rt_hf_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *,
               const struct zg_tess_tol *, const struct zn_tol *) {
    // Tessellation is declined: the caller gets a null region and -1, and a supplied model is only
    // checked.
    if (r) *r = nullptr;
    if (m) NMG_CK_MODEL(m);
    return -1;
}

const char *rt_hf_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                           const struct rt_db_internal *ip, const struct zn_tol *) {
    if (!pt || !ip) return nullptr;
    const rt_hf_internal *hip = hf::record_of(ip);
    if (keystr && strcmp(keystr, "V") != 0) return nullptr;
    // The matrix is read directly, so unlike the key string it must not be null.
    MAT4X3PNT(*pt, mat, hip->v);
    return "V";
}

int rt_hf_to_dsp(struct rt_db_internal *ip) {
    const rt_hf_internal *hip = hf::record_of(ip);
    if (!hip->shorts) {
        zu_log("cannot convert float HF to DSP\n");
        return -1;
    }
    // The map reads its heights anew from the file: it must hold exactly w * n network-order
    // unsigned 16-bit samples.
    const uint64_t bytes = 2 * (uint64_t)hip->w * (uint64_t)hip->n;
    // The size is computed in 64 bits because large grids pass the 32-bit range: 50000 by 50000
    // samples take 5,000,000,000 bytes. Formats are compared as optimized cookies, not as text.
    if (!hip->mp || hip->mp->buflen != bytes ||
        zu_cv_optimize(zu_cv_cookie(hip->fmt)) != zu_cv_optimize(zu_cv_cookie("nus"))) {
        zu_log("cannot convert HF data '%s' to DSP\n", hip->dfile);
        return -1;
    }
    rt_dsp_internal *dsp = dsp_of(hip);
    if (!dsp) return -1;
    // The field is freed only once the map is complete, so each failure above leaves ip a valid
    // height field. After this line hip is dangling, and ip is relabelled to own the map.
    rt_db_free_internal(ip);
    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_DSP;
    ip->idb_functab = &OBJ[ID_DSP];
    ip->idb_ptr = dsp;
    return 0;
}

void rt_hf_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol) {
    const rt_hf_internal *hip = hf::record_of(ip);
    rt_dsp_internal *dsp = dsp_of(hip);
    // If no map can be built, *b is left as the caller set it; the same holds below when there are
    // no samples.
    if (!dsp) return;
    // The map borrows the field's samples for the call, so the B-rep follows the terrain.
    dsp->dsp_buf = static_cast<uint16_t *>(const_cast<void *>(rt_hf_samples(hip)));
    // A temporary container on the stack gives rt_dsp_brep the form it expects. It is not freed as
    // a database object, so the map is released by hand.
    rt_db_internal tmp;
    RT_DB_INTERNAL_INIT(&tmp);
    tmp.idb_major_type = DB5_MAJORTYPE_ZARVIK;
    tmp.idb_type = ID_DSP;
    tmp.idb_functab = &OBJ[ID_DSP];
    tmp.idb_ptr = dsp;
    if (dsp->dsp_buf) rt_dsp_brep(b, &tmp, tol);
    // Ends the loan before the map is released; the samples still belong to the field, which
    // remains in ip unchanged.
    dsp->dsp_buf = nullptr;
    release_dsp(dsp);
}

}  // extern "C"
