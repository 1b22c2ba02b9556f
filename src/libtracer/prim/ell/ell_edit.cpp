// Editing of ellipsoids and spheres (a sphere is stored as an ellipsoid): the axis lengths, the
// sphere's centre and radius, mouse scaling, the parameter text and the parameter queries.

#include <math.h>
#include <tracer/edit.h>
#include <tracer/internal.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/quadric_edit.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include "edit/edit_private.h"
#include "prim/quadric_edit_private.h"

using namespace quadric_edit;

namespace {

// Checks both magic numbers and returns a pointer into the edit state itself, so whatever a caller
// writes through it changes the record in place.
rt_ell_internal *ell_of(rt_edit *s) {
    RT_CK_DB_INTERNAL(&s->internal);
    auto *ell = static_cast<rt_ell_internal *>(s->internal.idb_ptr);
    RT_ELL_CK_MAGIC(ell);
    return ell;
}

const CodeMode kEllModes[] = {
    {ECMD_ELL_SET_A, 2}, {ECMD_ELL_SET_B, 2}, {ECMD_ELL_SET_C, 2}, {ECMD_ELL_SET_ABC, 2}};
const CodeMode kSphModes[] = {{ECMD_SPH_SET_V, 1}, {ECMD_SPH_SET_RADIUS, 2}};
const int kEllScaling[] = {RT_EDIT_PRIM_SCALE, ECMD_ELL_SET_A, ECMD_ELL_SET_B, ECMD_ELL_SET_C,
                           ECMD_ELL_SET_ABC};

// The 4 is the entry count of kEllModes and must change with the table. This is also the handler
// of each selectable row in ell_menu.
void ell_mode(rt_edit *s, int code) {
    select_mode(s, code, kEllModes, 4, true);
}

// No row count goes with the table when rt_edit_ell_menu_item hands it out, so new rows belong
// before the closing null row.
edit_menu_row ell_menu[] = {
    {"ELLIPSOID MENU", nullptr, 0},
    {"Set A", ell_mode, ECMD_ELL_SET_A},
    {"Set B", ell_mode, ECMD_ELL_SET_B},
    {"Set C", ell_mode, ECMD_ELL_SET_C},
    {"Set A,B,C", ell_mode, ECMD_ELL_SET_ABC},
    {"", nullptr, 0},
};

constexpr double kNoLimit = RT_EDIT_PARAM_NO_LIMIT;
// Descriptor of one length with a lower bound of 1e-10 and no upper bound. The bound keeps zero
// and negative lengths out of the described range; kV leaves both ends open because a coordinate
// may have either sign.
#define SCALAR(n, l) \
    { n, l, RT_EDIT_PARAM_SCALAR, 0, 1e-10, kNoLimit, "length", 0, nullptr, nullptr, nullptr }
const rt_edit_param_desc kA[] = {SCALAR("a", "Semi-Axis A")};
const rt_edit_param_desc kB[] = {SCALAR("b", "Semi-Axis B")};
const rt_edit_param_desc kC[] = {SCALAR("c", "Semi-Axis C")};
const rt_edit_param_desc kABC[] = {SCALAR("abc", "Uniform Radius")};
const rt_edit_param_desc kR[] = {SCALAR("r", "Radius")};
#undef SCALAR
const rt_edit_param_desc kV[] = {{"v", "Center (X Y Z)", RT_EDIT_PARAM_POINT, 0, kNoLimit, kNoLimit,
                                  "length", 0, nullptr, nullptr, nullptr}};

const rt_edit_cmd_desc kEllCmds[] = {
    {ECMD_ELL_SET_A, "Set A", "geometry", 1, kA, 1, 10, "ell"},
    {ECMD_ELL_SET_B, "Set B", "geometry", 1, kB, 1, 20, "ell"},
    {ECMD_ELL_SET_C, "Set C", "geometry", 1, kC, 1, 30, "ell"},
    {ECMD_ELL_SET_ABC, "Set A,B,C", "geometry", 1, kABC, 1, 40, "ell,sph"},
};
// The 4 must match the number of rows in kEllCmds, just as the 2 in kSphDesc must match kSphCmds.
const rt_edit_prim_desc kEllDesc = {"ell", "Ellipsoid", 4, kEllCmds};
const rt_edit_cmd_desc kSphCmds[] = {
    {ECMD_SPH_SET_V, "Set V", "geometry", 1, kV, 0, 10, nullptr},
    {ECMD_SPH_SET_RADIUS, "Set Radius", "geometry", 1, kR, 0, 20, nullptr},
};
const rt_edit_prim_desc kSphDesc = {"sph", "Sphere", 2, kSphCmds};

// v <- v x |to| / |v|; a zero v stays zero.
void scale_to_length_of(vect_t v, const vect_t to) {
    const fastf_t len = MAGNITUDE(v);
    // Without this exit a zero vector would cause a division by zero, and it has no direction to
    // keep anyway.
    if (len < SMALL_FASTF) return;
    VSCALE(v, v, MAGNITUDE(to) / len);
}

// Applies the operation that s->edflag selects. The axis commands change lengths and keep
// directions; everything else goes to the generic editors. A return of 1 means the edit was
// refused.
int ell_edit(rt_edit *s) {
    switch (s->edflag) {
        case ECMD_ELL_SET_A:
        case ECMD_ELL_SET_B:
        case ECMD_ELL_SET_C:
        case ECMD_ELL_SET_ABC: {
            rt_ell_internal *ell = ell_of(s);
            // Runs before any axis is picked, so a refused entry leaves the record as it was.
            if (one_number_prelude(s)) return 1;
            fastf_t *v = (s->edflag == ECMD_ELL_SET_B)   ? ell->B
                         : (s->edflag == ECMD_ELL_SET_C) ? ell->C
                                                         : ell->A;
            if (set_vector_length(s, v)) return 1;
            // A already has its new length here, and B and C copy it, so this must follow
            // set_vector_length. With lengths 2, 3 and 4 and a new length of 5, B is scaled by 5/3
            // and C by 5/4, which makes all three 5 long.
            if (s->edflag == ECMD_ELL_SET_ABC) {
                scale_to_length_of(ell->B, ell->A);
                scale_to_length_of(ell->C, ell->A);
            }
            return 0;
        }
        case RT_EDIT_PRIM_TRANSLATE:
            rt_edit_generic_translate(s);
            return 0;
        case RT_EDIT_PRIM_SCALE:
            return rt_edit_generic_scale(s);
        case RT_EDIT_PRIM_ROTATE:
            rt_edit_generic_rotate(s);
            return 0;
        default:
            return rt_edit_generic_edit(s);
    }
}

// The index order V, A, B, C must stay in step with the labels in rt_edit_ell_read_params; i must
// be 0 to 3, as no range check is made.
fastf_t *ell_vec(rt_ell_internal *ell, int i) {
    fastf_t *const v[4] = {ell->V, ell->A, ell->B, ell->C};
    return v[i];
}

}  // namespace

extern "C" {

void rt_edit_ell_set_edit_mode(struct rt_edit *s, int mode) {
    if (s) ell_mode(s, mode);
}

// Returns the shared static table, so the caller must not free it.
struct edit_menu_row *rt_edit_ell_menu_item(const struct zn_tol *) {
    return ell_menu;
}

const struct rt_edit_prim_desc *rt_edit_ell_edit_desc(void) {
    return &kEllDesc;
}

int rt_edit_ell_edit(struct rt_edit *s) {
    return s ? ell_edit(s) : 1;
}

int rt_edit_ell_edit_xy(struct rt_edit *s, const vect_t mousevec) {
    if (!s || !mousevec) return 1;
    // Mouse movement means scaling only while one of the five listed modes is active; any other
    // mode takes the generic path.
    if (one_of(s->edflag, kEllScaling, 5)) return mouse_scale(s, mousevec);
    return rt_edit_generic_xy(s, mousevec);
}

// The labels and their order match those in rt_edit_ell_read_params, so that text written here can
// be read back. Change both together.
void rt_edit_ell_write_params(struct zu_vls *p, const struct rt_db_internal *ip,
                              const struct zn_tol *, fastf_t base2local) {
    if (!p || !ip) return;
    auto *ell = static_cast<rt_ell_internal *>(ip->idb_ptr);
    RT_ELL_CK_MAGIC(ell);
    const Field f[] = {{"Vertex", ell->V, 3, Conv::Length},
                       {"A", ell->A, 3, Conv::Length},
                       {"B", ell->B, 3, Conv::Length},
                       {"C", ell->C, 3, Conv::Length}};
    write_fields(p, f, 4, base2local);
}

int rt_edit_ell_read_params(struct rt_db_internal *ip, const char *fc, const struct zn_tol *,
                            fastf_t local2base) {
    if (!fc) return 1;
    RT_CK_DB_INTERNAL(ip);
    auto *ell = static_cast<rt_ell_internal *>(ip->idb_ptr);
    RT_ELL_CK_MAGIC(ell);
    Field f[4];
    const char *labels[4] = {"Vertex", "A", "B", "C"};
    // Each field points straight into the record, so the values read need no copying back
    // afterwards.
    for (int i = 0; i < 4; i++) f[i] = {labels[i], ell_vec(ell, i), 3, Conv::Length};
    return read_fields(fc, f, 4, local2base);
}

// Returns the number of values stored: 1 for a known command, 0 for an unknown one, and -1 when a
// pointer is null.
int rt_edit_ell_get_params(struct rt_edit *s, int cmd_id, fastf_t *vals) {
    if (!s || !vals) return -1;
    const rt_ell_internal *ell = ell_of(s);
    const fastf_t *v;
    switch (cmd_id) {
        case ECMD_ELL_SET_A:
        // The uniform command reports the length of A alone, the same axis that ell_edit sets
        // first and copies to the others.
        case ECMD_ELL_SET_ABC:
            v = ell->A;
            break;
        case ECMD_ELL_SET_B:
            v = ell->B;
            break;
        case ECMD_ELL_SET_C:
            v = ell->C;
            break;
        default:
            return 0;
    }
    vals[0] = MAGNITUDE(v) * s->base2local;
    return 1;
}

void rt_edit_sph_set_edit_mode(struct rt_edit *s, int mode) {
    if (s) select_mode(s, mode, kSphModes, 2, false);
}

const struct rt_edit_prim_desc *rt_edit_sph_edit_desc(void) {
    return &kSphDesc;
}

// Handles the two sphere commands itself and leaves the rest to ell_edit, so translation, scaling,
// rotation and the uniform axis command work on spheres too.
int rt_edit_sph_edit(struct rt_edit *s) {
    if (!s) return 1;
    switch (s->edflag) {
        case ECMD_SPH_SET_V: {
            rt_ell_internal *ell = ell_of(s);
            // The centre needs exactly three numbers; with any other count the call succeeds and
            // changes nothing.
            if (s->e_inpara == 3) VSCALE(ell->V, s->e_para, s->local2base);
            return 0;
        }
        case ECMD_SPH_SET_RADIUS: {
            rt_ell_internal *ell = ell_of(s);
            if (s->e_inpara != 1) return 0;
            const fastf_t r = s->e_para[0] * s->local2base;
            // The negated comparison also catches NaN, which would pass a plain r < SMALL_FASTF
            // test. The check comes before any axis is touched, so a rejected radius leaves the
            // sphere intact.
            if (!(r >= SMALL_FASTF) || !isfinite(r)) {
                zu_vls_strcat(s->msgs, "ERROR: radius must be positive\n");
                return 1;
            }
            const fastf_t la = MAGNITUDE(ell->A);
            // One common factor keeps the directions and proportions of the axes. For |A| = 2 and
            // r = 5 all three are multiplied by 2.5.
            if (la > SMALL_FASTF) {
                const fastf_t f = r / la;
                VSCALE(ell->A, ell->A, f);
                VSCALE(ell->B, ell->B, f);
                VSCALE(ell->C, ell->C, f);
            } else {
                // A zero A gives neither a direction nor a divisor, so the axes are rebuilt along
                // x, y and z.
                VSET(ell->A, r, 0.0, 0.0);
                VSET(ell->B, 0.0, r, 0.0);
                VSET(ell->C, 0.0, 0.0, r);
            }
            return 0;
        }
        default:
            return ell_edit(s);
    }
}

// Here 0 means success and 1 means failure, unlike rt_edit_ell_get_params, which returns a count.
// vals needs room for three numbers for the centre and one for the radius.
int rt_edit_sph_get_params(struct rt_edit *s, int cmd_id, fastf_t *vals) {
    if (!s || !vals) return 1;
    const rt_ell_internal *ell = ell_of(s);
    switch (cmd_id) {
        case ECMD_SPH_SET_V:
            VSCALE(vals, ell->V, s->base2local);
            return 0;
        case ECMD_SPH_SET_RADIUS:
            // Only A is measured, which relies on a sphere's three axes being equally long.
            vals[0] = MAGNITUDE(ell->A) * s->base2local;
            return 0;
        default:
            return 1;
    }
}

}  // extern "C"
