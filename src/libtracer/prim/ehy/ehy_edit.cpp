// Editing of elliptical hyperboloids: the length of H, the two semi-axis lengths (the
// semi-minor never longer than the semi-major) and the distance to the asymptotes, mouse scaling
// and the parameter text.

#include <tracer/edit.h>
#include <tracer/internal.h>
#include <tracer/prim/ehy.h>
#include <tracer/prim/quadric_edit.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/vls.h>

#include "edit/edit_private.h"
#include "prim/quadric_edit_private.h"

using namespace quadric_edit;

namespace {

// Gives the edit session's own record, not a copy, so whatever the edit operations change through
// it takes effect in place.
rt_ehy_internal *ehy_of(rt_edit *s) {
    RT_CK_DB_INTERNAL(&s->internal);
    auto *r = static_cast<rt_ehy_internal *>(s->internal.idb_ptr);
    RT_EHY_CK_MAGIC(r);
    return r;
}

// ehy_mode passes the length of this table as a literal 4, so a new row needs that number changed
// as well.
const CodeMode kModes[] = {
    {ECMD_EHY_SET_H, 2}, {ECMD_EHY_SET_A, 2}, {ECMD_EHY_SET_B, 2}, {ECMD_EHY_SET_C, 2}};
// The edit codes for which mouse movement means scaling. rt_edit_ehy_edit_xy passes the length as
// a literal 5; a code missing here falls through to the generic mouse handling.
const int kScaling[] = {RT_EDIT_PRIM_SCALE, ECMD_EHY_SET_H, ECMD_EHY_SET_A, ECMD_EHY_SET_B,
                        ECMD_EHY_SET_C};

void ehy_mode(rt_edit *s, int code) {
    select_mode(s, code, kModes, 4, true);
}

// Each selectable row carries its edit code, which ehy_mode receives when the row is picked. The
// first and last rows have no handler: one is the title, the other closes the table.
edit_menu_row ehy_menu[] = {
    {"EHY MENU", nullptr, 0},
    {"Set H", ehy_mode, ECMD_EHY_SET_H},
    {"Set A", ehy_mode, ECMD_EHY_SET_A},
    {"Set B", ehy_mode, ECMD_EHY_SET_B},
    {"Set c", ehy_mode, ECMD_EHY_SET_C},
    {"", nullptr, 0},
};

// One scalar length parameter with a lower limit of 1e-10 and no upper limit, which keeps zero and
// negative lengths out of the described range. The macro is undefined again once the four
// descriptions are built.
#define SCALAR(n, l)                                                                        \
    {                                                                                       \
        n, l, RT_EDIT_PARAM_SCALAR, 0, 1e-10, RT_EDIT_PARAM_NO_LIMIT, "length", 0, nullptr, \
            nullptr, nullptr                                                                \
    }
const rt_edit_param_desc kP0[] = {SCALAR("h", "Height (magnitude)")};
const rt_edit_param_desc kP1[] = {SCALAR("r1", "Semi-Axis A")};
const rt_edit_param_desc kP2[] = {SCALAR("r2", "Semi-Axis B")};
const rt_edit_param_desc kP3[] = {SCALAR("c", "Asymptote Constant c")};
#undef SCALAR
const rt_edit_cmd_desc kCmds[] = {
    {ECMD_EHY_SET_H, "Set H", "geometry", 1, kP0, 1, 10, nullptr},
    {ECMD_EHY_SET_A, "Set A", "geometry", 1, kP1, 1, 20, nullptr},
    {ECMD_EHY_SET_B, "Set B", "geometry", 1, kP2, 1, 30, nullptr},
    {ECMD_EHY_SET_C, "Set c", "geometry", 1, kP3, 1, 40, nullptr},
};
// The 4 has to match the number of rows in kCmds.
const rt_edit_prim_desc kDesc = {"ehy", "Elliptical Hyperboloid", 4, kCmds};

// The entries point into the record, so reading parameters through them writes straight to the
// solid. Writer and reader share this one table, which keeps names, order and conversions the same
// in both directions. A has a conversion of its own because it is a direction and not a length.
void fields_of(rt_ehy_internal *r, Field f[6]) {
    f[0] = {"Vertex", r->V, 3, Conv::Length};
    f[1] = {"Height", r->H, 3, Conv::Length};
    f[2] = {"Semi-major axis", r->A, 3, Conv::UnitAxis};
    f[3] = {"Semi-major length", &r->r_1, 1, Conv::Length};
    f[4] = {"Semi-minor length", &r->r_2, 1, Conv::Length};
    f[5] = {"Dist to asymptotes", &r->c, 1, Conv::Length};
}

}  // namespace

extern "C" {

void rt_edit_ehy_set_edit_mode(struct rt_edit *s, int mode) {
    if (s) ehy_mode(s, mode);
}

struct edit_menu_row *rt_edit_ehy_menu_item(const struct zn_tol *) {
    return ehy_menu;
}

const struct rt_edit_prim_desc *rt_edit_ehy_edit_desc(void) {
    return &kDesc;
}

// Carries out the operation selected by edflag. In each of the four cases a nonzero result from
// one_number_prelude ends the edit with 1 before the record is changed here.
int rt_edit_ehy_edit(struct rt_edit *s) {
    if (!s) return 1;
    switch (s->edflag) {
        case ECMD_EHY_SET_H: {
            rt_ehy_internal *r = ehy_of(s);
            if (one_number_prelude(s)) return 1;
            return set_vector_length(s, r->H);
        }
        case ECMD_EHY_SET_A: {
            rt_ehy_internal *r = ehy_of(s);
            if (one_number_prelude(s)) return 1;
            // The other radius goes along as the bound, and the flag tells which side of it the
            // new value belongs: true for the semi-major length, false for the semi-minor one
            // below.
            return set_semi_axis(s, &r->r_1, r->r_2, true);
        }
        case ECMD_EHY_SET_B: {
            rt_ehy_internal *r = ehy_of(s);
            if (one_number_prelude(s)) return 1;
            return set_semi_axis(s, &r->r_2, r->r_1, false);
        }
        case ECMD_EHY_SET_C: {
            rt_ehy_internal *r = ehy_of(s);
            if (one_number_prelude(s)) return 1;
            return set_value(s, &r->c);
        }
        // Plain primitive scaling has no case here, so it is handled by the generic edit along
        // with the other common operations.
        default:
            return rt_edit_generic_edit(s);
    }
}

// Returns 1 when the session or the mouse vector is null. Otherwise the edit code alone decides
// between scaling and the generic handling.
int rt_edit_ehy_edit_xy(struct rt_edit *s, const vect_t mousevec) {
    if (!s || !mousevec) return 1;
    if (one_of(s->edflag, kScaling, 5)) return mouse_scale(s, mousevec);
    return rt_edit_generic_xy(s, mousevec);
}

// Does nothing when the output string or the internal is null. base2local turns the stored base
// units into those shown, and rt_edit_ehy_read_params takes the opposite factor.
void rt_edit_ehy_write_params(struct zu_vls *p, const struct rt_db_internal *ip,
                              const struct zn_tol *, fastf_t base2local) {
    if (!p || !ip) return;
    auto *r = static_cast<rt_ehy_internal *>(ip->idb_ptr);
    RT_EHY_CK_MAGIC(r);
    Field f[6];
    fields_of(r, f);
    write_fields(p, f, 6, base2local);
}

// Returns 1 without touching the record when there is no text; otherwise the result of read_fields
// is passed on.
int rt_edit_ehy_read_params(struct rt_db_internal *ip, const char *fc, const struct zn_tol *,
                            fastf_t local2base) {
    if (!fc) return 1;
    RT_CK_DB_INTERNAL(ip);
    auto *r = static_cast<rt_ehy_internal *>(ip->idb_ptr);
    RT_EHY_CK_MAGIC(r);
    Field f[6];
    fields_of(r, f);
    return read_fields(fc, f, 6, local2base);
}

}  // extern "C"
