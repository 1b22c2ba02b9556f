// Editing of tori: the two radii (refused silently when the tube would be wider than the centre
// circle), mouse scaling, the parameter text and the parameter query.

#include <tracer/edit.h>
#include <tracer/internal.h>
#include <tracer/prim/quadric_edit.h>
#include <tracer/prim/tor.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include "edit/edit_private.h"
#include "prim/quadric_edit_private.h"

using namespace quadric_edit;

namespace {

// Checks the container first and the record's magic second, since the cast alone would accept a
// record of another type. The pointer leads into the edit's own internal, so a write through it
// changes the edited torus at once.
rt_tor_internal *tor_of(rt_edit *s) {
    RT_CK_DB_INTERNAL(&s->internal);
    auto *tor = static_cast<rt_tor_internal *>(s->internal.idb_ptr);
    RT_TOR_CK_MAGIC(tor);
    return tor;
}

// Generic code 5, the parameter pick, which a torus does not offer.
constexpr int kParamsPick = 5;

const CodeMode kModes[] = {{ECMD_TOR_SET_RADIUS_1, 2}, {ECMD_TOR_SET_RADIUS_2, 2}};

// The literal 2 is the row count of kModes and has to grow with that table.
void tor_mode(rt_edit *s, int code) {
    select_mode(s, code, kModes, 2, true);
}

// The first row is a title without a callback, and the row with an empty label closes the table.
// The array is handed out by pointer, so all callers share this one copy.
edit_menu_row tor_menu[] = {
    {"TORUS MENU", nullptr, 0},
    {"Set Radius 1", tor_mode, ECMD_TOR_SET_RADIUS_1},
    {"Set Radius 2", tor_mode, ECMD_TOR_SET_RADIUS_2},
    {"", nullptr, 0},
};

// Both radii share the lower bound 1e-10 and have no upper bound here. That the tube may not
// exceed the centre circle depends on the current torus, so rt_edit_tor_edit checks it instead.
#define SCALAR(n, l)                                                                        \
    {                                                                                       \
        n, l, RT_EDIT_PARAM_SCALAR, 0, 1e-10, RT_EDIT_PARAM_NO_LIMIT, "length", 0, nullptr, \
            nullptr, nullptr                                                                \
    }
const rt_edit_param_desc kR1[] = {SCALAR("r1", "Major Radius")};
const rt_edit_param_desc kR2[] = {SCALAR("r2", "Minor Radius")};
#undef SCALAR
const rt_edit_cmd_desc kCmds[] = {
    {ECMD_TOR_SET_RADIUS_1, "Set Radius 1", "radius", 1, kR1, 1, 10, nullptr},
    {ECMD_TOR_SET_RADIUS_2, "Set Radius 2", "radius", 1, kR2, 1, 20, nullptr},
};
// The count 2 has to match the rows of kCmds.
const rt_edit_prim_desc kDesc = {"tor", "Torus", 2, kCmds};

// Writing and reading the parameter text both take their labels, order and conversions from here,
// so the two stay in step. Each entry points into the record itself rather than to a copy, so the
// table is valid only while the record lives.
void fields_of(rt_tor_internal *tor, Field f[4]) {
    f[0] = {"Vertex", tor->v, 3, Conv::Length};
    f[1] = {"Normal", tor->h, 3, Conv::Normal};
    f[2] = {"radius_1", &tor->r_a, 1, Conv::Length};
    f[3] = {"radius_2", &tor->r_h, 1, Conv::Length};
}

// Yields an empty string when the edit has no table row, so the messages can still be formatted.
const char *row_label(const rt_edit *s) {
    const rt_edit_functab *row = rt_edit_impl::row_of(s);
    return row ? row->ft_label : "";
}

}  // namespace

extern "C" {

void rt_edit_tor_set_edit_mode(struct rt_edit *s, int mode) {
    if (s) tor_mode(s, mode);
}

struct edit_menu_row *rt_edit_tor_menu_item(const struct zn_tol *) {
    return tor_menu;
}

const struct rt_edit_prim_desc *rt_edit_tor_edit_desc(void) {
    return &kDesc;
}

// Returns 1 when the request is refused outright and 0 otherwise. A radius that fails the size
// test below also gives 0, with the torus unchanged.
int rt_edit_tor_edit(struct rt_edit *s) {
    if (!s) return 1;
    switch (s->edflag) {
        case kParamsPick:
            zu_vls_printf(s->msgs, "%s: params edit pick undefined for tor\n", row_label(s));
            rt_edit_impl::fire(s, RT_EDIT_KEY_REFUSED);
            return 1;
        case ECMD_TOR_SET_RADIUS_1:
        case ECMD_TOR_SET_RADIUS_2: {
            rt_tor_internal *tor = tor_of(s);
            // Runs before either radius is touched, so a failure here leaves the torus as it was.
            if (one_number_prelude(s)) return 1;
            const bool r1 = s->edflag == ECMD_TOR_SET_RADIUS_1;
            fastf_t v;
            // v holds a usable value only when torus_radius returns true; otherwise the edit ends
            // with both radii kept.
            if (!torus_radius(s, r1 ? tor->r_a : tor->r_h, &v)) return 0;
            // A tube wider than the centre circle would make the torus cut itself: kept as it is.
            if (r1 && tor->r_h <= v) tor->r_a = v;
            // Equality passes in both directions. With r_a = 10 and r_h = 3, a new r_a of 2 is
            // dropped because 3 <= 2 fails, while a new r_h of 10 is taken.
            if (!r1 && tor->r_a >= v) tor->r_h = v;
            return 0;
        }
        default:
            return rt_edit_generic_edit(s);
    }
}

int rt_edit_tor_edit_xy(struct rt_edit *s, const vect_t mousevec) {
    if (!s || !mousevec) return 1;
    switch (s->edflag) {
        // Stretching along a single axis gives a shape that two radii cannot describe, so these
        // modes are caught here before the default case could pass them to the generic handler.
        case RT_EDIT_OBJ_SCALE_X:
        case RT_EDIT_OBJ_SCALE_Y:
        case RT_EDIT_OBJ_SCALE_Z:
            zu_vls_printf(s->msgs, "%s: non-uniform scaling is not supported by %s objects\n",
                          row_label(s), row_label(s));
            rt_edit_impl::fire(s, RT_EDIT_KEY_REFUSED);
            return 1;
        case ECMD_TOR_SET_RADIUS_1:
        case ECMD_TOR_SET_RADIUS_2:
            return mouse_scale(s, mousevec);
        case kParamsPick:
            zu_vls_printf(s->msgs, "%s: XY params edit pick undefined for tor\n", row_label(s));
            rt_edit_impl::fire(s, RT_EDIT_KEY_REFUSED);
            return 1;
        default:
            return rt_edit_generic_xy(s, mousevec);
    }
}

void rt_edit_tor_write_params(struct zu_vls *p, const struct rt_db_internal *ip,
                              const struct zn_tol *, fastf_t base2local) {
    if (!p || !ip) return;
    auto *tor = static_cast<rt_tor_internal *>(ip->idb_ptr);
    RT_TOR_CK_MAGIC(tor);
    Field f[4];
    fields_of(tor, f);
    write_fields(p, f, 4, base2local);
}

// Takes the inverse factor of the writer, local2base, because the text is in local units and the
// record in base units. A null text gives 1 before the record is looked at.
int rt_edit_tor_read_params(struct rt_db_internal *ip, const char *fc, const struct zn_tol *,
                            fastf_t local2base) {
    if (!fc) return 1;
    RT_CK_DB_INTERNAL(ip);
    auto *tor = static_cast<rt_tor_internal *>(ip->idb_ptr);
    RT_TOR_CK_MAGIC(tor);
    Field f[4];
    fields_of(tor, f);
    return read_fields(fc, f, 4, local2base);
}

// The result is the count of values stored in vals: 1 for a radius command, 0 for any other
// command, -1 for a null argument. With base2local = 0.1, an r_a of 50 is reported as 5.
int rt_edit_tor_get_params(struct rt_edit *s, int cmd_id, fastf_t *vals) {
    if (!s || !vals) return -1;
    const rt_tor_internal *tor = tor_of(s);
    if (cmd_id == ECMD_TOR_SET_RADIUS_1) {
        vals[0] = tor->r_a * s->base2local;
        return 1;
    }
    if (cmd_id == ECMD_TOR_SET_RADIUS_2) {
        vals[0] = tor->r_h * s->base2local;
        return 1;
    }
    return 0;
}

}  // extern "C"
