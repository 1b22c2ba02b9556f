// Editing of right hyperbolic cylinders: the lengths of B and H, the half-width and the
// distance to the asymptotes, mouse scaling and the parameter
// text.

#include <tracer/edit.h>
#include <tracer/internal.h>
#include <tracer/prim/quadric_edit.h>
#include <tracer/prim/rhc.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/vls.h>

#include "edit/edit_private.h"
#include "prim/quadric_edit_private.h"

using namespace quadric_edit;

namespace {

// Edits the record in place, by a typed number, by the mouse or from parameter text. The menu rows
// and rt_edit_rhc_set_edit_mode both go through rhc_mode to choose a mode, and the two edit entry
// points then branch on s->edflag, so the mode has to be chosen first. Flags without a case of
// their own go to the generic editor. Writing and reading the text share one field list, which
// keeps labels and order the same in both directions.
rt_rhc_internal *rhc_of(rt_edit *s) {
    RT_CK_DB_INTERNAL(&s->internal);
    auto *r = static_cast<rt_rhc_internal *>(s->internal.idb_ptr);
    RT_RHC_CK_MAGIC(r);
    return r;
}

// rhc_mode passes the length of this table as a literal 4, so a new mode needs both changed.
const CodeMode kModes[] = {
    {ECMD_RHC_SET_B, 2}, {ECMD_RHC_SET_H, 2}, {ECMD_RHC_SET_R, 2}, {ECMD_RHC_SET_C, 2}};
// The flags for which mouse movement scales; rt_edit_rhc_edit_xy passes the count 5 by hand.
const int kScaling[] = {RT_EDIT_PRIM_SCALE, ECMD_RHC_SET_B, ECMD_RHC_SET_H, ECMD_RHC_SET_R,
                        ECMD_RHC_SET_C};

void rhc_mode(rt_edit *s, int code) {
    select_mode(s, code, kModes, 4, true);
}

// Not const, because rt_edit_rhc_menu_item hands out this very array through a mutable pointer.
// The title and closing rows have no callback.
edit_menu_row rhc_menu[] = {
    {"RHC MENU", nullptr, 0},
    {"Set B", rhc_mode, ECMD_RHC_SET_B},
    {"Set H", rhc_mode, ECMD_RHC_SET_H},
    {"Set r", rhc_mode, ECMD_RHC_SET_R},
    {"Set c", rhc_mode, ECMD_RHC_SET_C},
    {"", nullptr, 0},
};

// Describes one length with a lower limit of 1e-10 and no upper limit, which leaves zero and
// negative input outside the described range.
#define SCALAR(n, l)                                                                        \
    {                                                                                       \
        n, l, RT_EDIT_PARAM_SCALAR, 0, 1e-10, RT_EDIT_PARAM_NO_LIMIT, "length", 0, nullptr, \
            nullptr, nullptr                                                                \
    }
const rt_edit_param_desc kP0[] = {SCALAR("b", "Half-Width B")};
const rt_edit_param_desc kP1[] = {SCALAR("h", "Height (magnitude)")};
const rt_edit_param_desc kP2[] = {SCALAR("r", "Rectangular Half-Width")};
const rt_edit_param_desc kP3[] = {SCALAR("c", "Asymptote Constant c")};
#undef SCALAR
// The codes here are the ones rt_edit_rhc_edit has cases for; kDesc repeats the number of rows as
// a literal 4.
const rt_edit_cmd_desc kCmds[] = {
    {ECMD_RHC_SET_B, "Set B", "geometry", 1, kP0, 1, 10, nullptr},
    {ECMD_RHC_SET_H, "Set H", "geometry", 1, kP1, 1, 20, nullptr},
    {ECMD_RHC_SET_R, "Set r", "geometry", 1, kP2, 1, 30, nullptr},
    {ECMD_RHC_SET_C, "Set c", "geometry", 1, kP3, 1, 40, nullptr},
};
const rt_edit_prim_desc kDesc = {"rhc", "Right Hyperbolic Cylinder", 4, kCmds};

// The entries point into the record, so reading through them changes it directly and they must not
// outlive it. The array size is repeated by both callers.
void fields_of(rt_rhc_internal *r, Field f[5]) {
    f[0] = {"Vertex", r->V, 3, Conv::Length};
    f[1] = {"Height", r->H, 3, Conv::Length};
    f[2] = {"Breadth", r->B, 3, Conv::Length};
    f[3] = {"Half-width", &r->r, 1, Conv::Length};
    f[4] = {"Dist_to_asymptotes", &r->c, 1, Conv::Length};
}

}  // namespace

extern "C" {

void rt_edit_rhc_set_edit_mode(struct rt_edit *s, int mode) {
    if (s) rhc_mode(s, mode);
}

struct edit_menu_row *rt_edit_rhc_menu_item(const struct zn_tol *) {
    return rhc_menu;
}

const struct rt_edit_prim_desc *rt_edit_rhc_edit_desc(void) {
    return &kDesc;
}

int rt_edit_rhc_edit(struct rt_edit *s) {
    if (!s) return 1;
    switch (s->edflag) {
        // A new length of B leaves r and c alone, so the curve is derived anew rather than
        // stretched: with r = 4 and c = 1.5, going from |B| = 1 to 2 moves the semi-axis from 3 to
        // about 1.9.
        case ECMD_RHC_SET_B: {
            rt_rhc_internal *r = rhc_of(s);
            // A nonzero result ends the edit before the field is set; the other cases keep this
            // order.
            if (one_number_prelude(s)) return 1;
            return set_vector_length(s, r->B);
        }
        case ECMD_RHC_SET_H: {
            rt_rhc_internal *r = rhc_of(s);
            if (one_number_prelude(s)) return 1;
            return set_vector_length(s, r->H);
        }
        case ECMD_RHC_SET_R: {
            rt_rhc_internal *r = rhc_of(s);
            if (one_number_prelude(s)) return 1;
            // r and c are stored as plain numbers and go by address, whereas the lengths of B and
            // H exist only within their vectors.
            return set_value(s, &r->r);
        }
        case ECMD_RHC_SET_C: {
            rt_rhc_internal *r = rhc_of(s);
            if (one_number_prelude(s)) return 1;
            return set_value(s, &r->c);
        }
        default:
            // RT_EDIT_PRIM_SCALE arrives here as well, although the mouse handler treats it like
            // the four modes above.
            return rt_edit_generic_edit(s);
    }
}

int rt_edit_rhc_edit_xy(struct rt_edit *s, const vect_t mousevec) {
    if (!s || !mousevec) return 1;
    if (one_of(s->edflag, kScaling, 5)) return mouse_scale(s, mousevec);
    return rt_edit_generic_xy(s, mousevec);
}

void rt_edit_rhc_write_params(struct zu_vls *p, const struct rt_db_internal *ip,
                              const struct zn_tol *, fastf_t base2local) {
    if (!p || !ip) return;
    // The cast yields a mutable record even though ip is const, as fields_of needs one.
    auto *r = static_cast<rt_rhc_internal *>(ip->idb_ptr);
    RT_RHC_CK_MAGIC(r);
    Field f[5];
    fields_of(r, f);
    write_fields(p, f, 5, base2local);
}

int rt_edit_rhc_read_params(struct rt_db_internal *ip, const char *fc, const struct zn_tol *,
                            fastf_t local2base) {
    // Missing text gives 1 before the record is looked at; otherwise the result is that of
    // read_fields.
    if (!fc) return 1;
    RT_CK_DB_INTERNAL(ip);
    auto *r = static_cast<rt_rhc_internal *>(ip->idb_ptr);
    RT_RHC_CK_MAGIC(r);
    Field f[5];
    fields_of(r, f);
    return read_fields(fc, f, 5, local2base);
}

}  // extern "C"
