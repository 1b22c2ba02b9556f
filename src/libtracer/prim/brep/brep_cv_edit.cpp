// The B-rep editor: one control vertex of a NURBS face surface selected and moved, or set.

#include <brepkit/brep.h>
#include <brepkit/nurbs_surface.h>
#include <nurbsolid/brep_debug.h>
#include <tracer/edit.h>
#include <tracer/internal.h>
#include <tracer/prim/brep.h>
#include <tracer/prim/brep_bspline_edit.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include "edit/edit_private.h"
#include "edit/editor_kit.h"

using namespace rt_edit_kit;

namespace {

// Keeps one selected control vertex of a B-rep face and edits it in place. The selection is a face
// index plus i and j, held in the state that prim_state points to; the select command fills it
// after checking its ranges, and the move and set commands refuse to run until it is filled.
// Commands enter through rt_edit_brep_edit, which first offers them to the generic handler. Typed
// lengths arrive in local units and are scaled to base units before the geometry changes, and
// values shown or read back are scaled the other way.
rt_brep_internal *brep_of(rt_edit *s) {
    RT_CK_DB_INTERNAL(&s->internal);
    auto *b = static_cast<rt_brep_internal *>(s->internal.idb_ptr);
    RT_BREP_CK_MAGIC(b);
    return b;
}

rt_brep_edit *state_of(rt_edit *s) {
    return static_cast<rt_brep_edit *>(s->prim_state);
}

// The NURBS surface of face `f`, or null when the face has none (or does not exist).
ON_NurbsSurface *face_surface(ON_Brep *brep, int f, int *si = nullptr) {
    if (!brep || f < 0 || f >= brep->m_F.Count()) return nullptr;
    const int index = brep->m_F[f].m_si;
    // Stored before the surface is checked, so a caller can get the index even when null is
    // returned. A bad face index leaves *si untouched.
    if (si) *si = index;
    if (index < 0 || index >= brep->m_S.Count() || !brep->m_S[index]) return nullptr;
    // The cast gives null for a surface of another kind, such as a plane, so callers handle one
    // failure value for both cases.
    return ON_NurbsSurface::Cast(brep->m_S[index]);
}

// The selected control vertex's surface, or null when the selection is not valid.
ON_NurbsSurface *selected_surface(rt_edit *s, int *si = nullptr) {
    const rt_brep_edit *st = state_of(s);
    if (!st || st->face < 0) return nullptr;
    ON_NurbsSurface *ns = face_surface(brep_of(s)->brep, st->face, si);
    // The stored indices are checked again on each use, since the surface may have changed since
    // the selection was made.
    if (!ns || st->i < 0 || st->j < 0 || st->i >= ns->CVCount(0) || st->j >= ns->CVCount(1))
        return nullptr;
    return ns;
}

int select_cv(rt_edit *s, rt_brep_edit *st) {
    if (s->e_inpara != 3) return report(s, "ECMD_BREP_SRF_SELECT: face_index cv_i cv_j required\n");
    ON_Brep *brep = brep_of(s)->brep;
    // A missing B-rep counts as zero faces, so every index is then rejected by the range test
    // below.
    const int faces = brep ? brep->m_F.Count() : 0;
    const int f = rt_edit_para_to_int(s->e_para[0]);
    if (f < 0 || f >= faces) {
        zu_vls_printf(s->msgs, "ECMD_BREP_SRF_SELECT: face_index %d out of range [0,%d)\n", f,
                      faces);
        return report(s, "");
    }
    ON_NurbsSurface *ns = face_surface(brep, f);
    if (!ns) {
        zu_vls_printf(s->msgs, "ECMD_BREP_SRF_SELECT: face %d does not have a NURBS surface\n", f);
        return report(s, "");
    }
    const int i = rt_edit_para_to_int(s->e_para[1]);
    const int j = rt_edit_para_to_int(s->e_para[2]);
    // With 4x6 CVs, i runs from 0 to 3 and j from 0 to 5.
    if (i < 0 || j < 0 || i >= ns->CVCount(0) || j >= ns->CVCount(1)) {
        zu_vls_printf(s->msgs, "ECMD_BREP_SRF_SELECT: cv (%d,%d) out of range; face %d has %dx%d CVs\n",
                      i, j, f, ns->CVCount(0), ns->CVCount(1));
        return report(s, "");
    }
    // Written only after every check has passed, so a failed select keeps the previous selection.
    st->face = f;
    st->i = i;
    st->j = j;
    const double *cv = ns->CV(i, j);
    zu_vls_printf(s->msgs, "Selected brep face %d CV (%d,%d) at (%.9f, %.9f, %.9f)\n", f, i, j,
                  cv[0] * s->base2local, cv[1] * s->base2local, cv[2] * s->base2local);
    return report(s, "");
}

// Serves both commands by reducing them to a translation: a relative move uses the typed vector
// directly, an absolute one first subtracts the present position.
int move_cv(rt_edit *s, bool absolute) {
    rt_brep_edit *st = state_of(s);
    const char *tag = absolute ? "ECMD_BREP_SRF_CV_SET" : "ECMD_BREP_SRF_CV_MOVE";
    if (!st || st->face < 0) {
        zu_vls_printf(s->msgs, "%s: no CV selected (use select_surface_cv first)\n", tag);
        return report(s, "");
    }
    if (s->e_inpara != 3) {
        zu_vls_printf(s->msgs, absolute ? "%s: x y z required\n" : "%s: dx dy dz required\n", tag);
        return report(s, "");
    }
    int si = -1;
    ON_NurbsSurface *ns = face_surface(brep_of(s)->brep, st->face, &si);
    // Only the absolute form needs the surface here, to read where the vertex is now. The relative
    // form just passes the surface index on.
    if (absolute && !ns) {
        zu_vls_printf(s->msgs, "ECMD_BREP_SRF_CV_SET: face %d surface is not NURBS\n", st->face);
        return report(s, "");
    }
    vect_t d;
    // With local2base 25.4, a typed 2 becomes 50.8. This must come before the subtraction below,
    // because the stored coordinates are in base units.
    VSCALE(d, s->e_para, s->local2base);
    if (absolute) {
        ON_3dPoint now;
        if (ns->GetCV(st->i, st->j, now)) {
            // A target x of 10 with the vertex at 4 leaves a delta of 6.
            d[0] -= now.x;
            d[1] -= now.y;
            d[2] -= now.z;
        }
    }
    if (brep_translate_scv(brep_of(s)->brep, si, st->i, st->j, d[0], d[1], d[2]) < 0) {
        zu_vls_printf(s->msgs, "%s: brep_translate_scv failed\n", tag);
        return report(s, "");
    }
    return 0;
}

constexpr double kNL = RT_EDIT_PARAM_NO_LIMIT;
// The order matches the e_para slots that select_cv reads. The upper ends are open because the
// real limits depend on the loaded B-rep, so select_cv checks them at run time.
constexpr rt_edit_param_desc kSelect[] = {
    param("face_index", "Face Index", RT_EDIT_PARAM_SCALAR, 0, 0, kNL, "count"),
    param("cv_i", "CV Row (i)", RT_EDIT_PARAM_SCALAR, 1, 0, kNL, "count"),
    param("cv_j", "CV Column (j)", RT_EDIT_PARAM_SCALAR, 2, 0, kNL, "count")};
constexpr rt_edit_param_desc kDelta[] = {
    param("delta", "Translation", RT_EDIT_PARAM_VECTOR, 0, kNL, kNL, "length")};
constexpr rt_edit_param_desc kPos[] = {
    param("pos", "Position", RT_EDIT_PARAM_POINT, 0, kNL, kNL, "length")};
// The number before each parameter array is that array's length and must change with it: three
// scalars for select, one vector or point for the others.
constexpr rt_edit_cmd_desc kCmds[] = {
    {ECMD_BREP_SRF_SELECT, "Select Surface CV", "surface", 3, kSelect, 0, 10, nullptr},
    {ECMD_BREP_SRF_CV_MOVE, "Move Surface CV", "surface", 1, kDelta, 1, 20, nullptr},
    {ECMD_BREP_SRF_CV_SET, "Set Surface CV Position", "surface", 1, kPos, 1, 30, nullptr},
};
constexpr rt_edit_prim_desc kDesc = {"brep", "BREP", count_of(kCmds), kCmds};

}  // namespace

extern "C" {

void *rt_edit_brep_prim_edit_create(struct rt_edit *) {
    auto *st = static_cast<rt_brep_edit *>(zu_malloc(sizeof(rt_brep_edit), "rt_brep_edit"));
    // -1 marks "nothing selected"; zeros would name a real vertex, CV (0,0) of face 0.
    st->face = st->i = st->j = -1;
    return st;
}

void rt_edit_brep_prim_edit_destroy(void *state) {
    if (state) zu_free(state, "rt_brep_edit");
}

// Clears the selection but keeps the allocation, which destroy releases.
void rt_edit_brep_prim_edit_reset(struct rt_edit *s) {
    if (!s || !s->prim_state) return;
    rt_brep_edit *st = state_of(s);
    st->face = st->i = st->j = -1;
}

void rt_edit_brep_set_edit_mode(struct rt_edit *s, int mode) {
    if (!s) return;
    // Runs first so that the edmode values below override what it sets; other modes keep its
    // choice. fire_selected follows once edmode is final.
    select_generic(s, mode);
    if (mode == ECMD_BREP_SRF_SELECT) s->edmode = 5;
    if (mode == ECMD_BREP_SRF_CV_MOVE || mode == ECMD_BREP_SRF_CV_SET) s->edmode = 1;
    fire_selected(s);
}

const struct rt_edit_prim_desc *rt_edit_brep_edit_desc(void) {
    return &kDesc;
}

int rt_edit_brep_edit(struct rt_edit *s) {
    if (!s) return 1;
    bool handled;
    const int ret = generic_prim_edit(s, &handled);
    // Only when the generic code did not take the command does edflag decide here.
    if (handled) return ret;
    switch (s->edflag) {
        case ECMD_BREP_SRF_SELECT: {
            // Called just for its checks on the internal record; the result is not needed.
            brep_of(s);
            rt_brep_edit *st = state_of(s);
            if (!st) return 1;
            return select_cv(s, st);
        }
        case ECMD_BREP_SRF_CV_MOVE:
            return move_cv(s, false);
        case ECMD_BREP_SRF_CV_SET:
            return move_cv(s, true);
        default:
            return rt_edit_generic_edit(s);
    }
}

int rt_edit_brep_edit_xy(struct rt_edit *s, const vect_t mousevec) {
    if (!s || !mousevec) return 1;
    switch (s->edflag) {
        // Both CV commands share the mouse handling of a whole-primitive translation.
        case RT_EDIT_PRIM_TRANSLATE: case ECMD_BREP_SRF_CV_MOVE: case ECMD_BREP_SRF_CV_SET:
            return mouse_translate(s, mousevec);
        case RT_EDIT_PRIM_SCALE: case ECMD_BREP_SRF_SELECT:
            return mouse_scale(s, mousevec);
        default:
            return rt_edit_generic_xy(s, mousevec);
    }
}

// Returns how many values were written, 0 when there are none to give; vals needs room for three.
int rt_edit_brep_get_params(struct rt_edit *s, int cmd_id, fastf_t *vals) {
    if (!s || !vals) return 0;
    const rt_brep_edit *st = state_of(s);
    if (!st) return 0;
    switch (cmd_id) {
        case ECMD_BREP_SRF_SELECT:
            // With no selection this still returns 3, with each value -1.
            vals[0] = st->face;
            vals[1] = st->i;
            vals[2] = st->j;
            return 3;
        case ECMD_BREP_SRF_CV_MOVE:
        case ECMD_BREP_SRF_CV_SET: {
            // Revalidates the selection, so one that no longer fits the surface gives 0 rather
            // than an out-of-range read.
            ON_NurbsSurface *ns = selected_surface(s);
            ON_3dPoint p;
            if (!ns || !ns->GetCV(st->i, st->j, p)) return 0;
            vals[0] = p.x * s->base2local;
            vals[1] = p.y * s->base2local;
            vals[2] = p.z * s->base2local;
            return 3;
        }
        default:
            return 0;
    }
}

}  // extern "C"
