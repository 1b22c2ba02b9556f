// Editing of right parabolic cylinders: the lengths of B and H and the half-width, mouse scaling
// and the parameter text.

#include <tracer/edit.h>
#include <tracer/internal.h>
#include <tracer/prim/quadric_edit.h>
#include <tracer/prim/rpc.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/vls.h>

#include "edit/edit_private.h"
#include "prim/quadric_edit_private.h"

using namespace quadric_edit;

namespace {

// Edits a parabolic cylinder record in place, by typed number, by mouse or through a text form. An
// edit starts when a menu callback or rt_edit_rpc_set_edit_mode passes a command code to rpc_mode;
// the edit functions then branch on s->edflag. The text functions skip that state and work
// straight on the record through the table built by fields_of. A new command needs its code in
// kModes, kScaling, rpc_menu, kCmds and the switch of rt_edit_rpc_edit.
rt_rpc_internal *rpc_of(rt_edit *s) {
    RT_CK_DB_INTERNAL(&s->internal);
    auto *r = static_cast<rt_rpc_internal *>(s->internal.idb_ptr);
    RT_RPC_CK_MAGIC(r);
    return r;
}

const CodeMode kModes[] = {{ECMD_RPC_SET_B, 2}, {ECMD_RPC_SET_H, 2}, {ECMD_RPC_SET_R, 2}};
const int kScaling[] = {RT_EDIT_PRIM_SCALE, ECMD_RPC_SET_B, ECMD_RPC_SET_H, ECMD_RPC_SET_R};

void rpc_mode(rt_edit *s, int code) {
    // The 3 is the length of kModes and has to grow with it.
    select_mode(s, code, kModes, 3, true);
}

// The row with the empty label and null callback closes the menu, so new rows go above it.
edit_menu_row rpc_menu[] = {
    {"RPC MENU", nullptr, 0},
    {"Set B", rpc_mode, ECMD_RPC_SET_B},
    {"Set H", rpc_mode, ECMD_RPC_SET_H},
    {"Set r", rpc_mode, ECMD_RPC_SET_R},
    {"", nullptr, 0},
};

#define SCALAR(n, l)                                                                        \
    {                                                                                       \
        n, l, RT_EDIT_PARAM_SCALAR, 0, 1e-10, RT_EDIT_PARAM_NO_LIMIT, "length", 0, nullptr, \
            nullptr, nullptr                                                                \
    }
const rt_edit_param_desc kP0[] = {SCALAR("b", "Half-Width B")};
const rt_edit_param_desc kP1[] = {SCALAR("h", "Height (magnitude)")};
const rt_edit_param_desc kP2[] = {SCALAR("r", "Rectangular Half-Width")};
#undef SCALAR
const rt_edit_cmd_desc kCmds[] = {
    {ECMD_RPC_SET_B, "Set B", "geometry", 1, kP0, 1, 10, nullptr},
    {ECMD_RPC_SET_H, "Set H", "geometry", 1, kP1, 1, 20, nullptr},
    {ECMD_RPC_SET_R, "Set r", "geometry", 1, kP2, 1, 30, nullptr},
};
// The 3 must equal the number of entries in kCmds, since a bare pointer carries no length.
const rt_edit_prim_desc kDesc = {"rpc", "Right Parabolic Cylinder", 3, kCmds};

// The entries point into the record itself, so whatever read_fields stores through them changes
// the cylinder directly. Reader and writer share this table, which keeps their labels and order
// the same.
void fields_of(rt_rpc_internal *r, Field f[4]) {
    f[0] = {"Vertex", r->V, 3, Conv::Length};
    f[1] = {"Height", r->H, 3, Conv::Length};
    f[2] = {"Breadth", r->B, 3, Conv::Length};
    f[3] = {"Half-width", &r->r, 1, Conv::Length};
}

}  // namespace

extern "C" {

void rt_edit_rpc_set_edit_mode(struct rt_edit *s, int mode) {
    if (s) rpc_mode(s, mode);
}

struct edit_menu_row *rt_edit_rpc_menu_item(const struct zn_tol *) {
    return rpc_menu;
}

const struct rt_edit_prim_desc *rt_edit_rpc_edit_desc(void) {
    return &kDesc;
}

int rt_edit_rpc_edit(struct rt_edit *s) {
    if (!s) return 1;
    switch (s->edflag) {
        case ECMD_RPC_SET_B: {
            rt_rpc_internal *r = rpc_of(s);
            // A nonzero prelude ends the edit with 1 before B is touched; the H and r cases follow
            // the same pattern.
            if (one_number_prelude(s)) return 1;
            return set_vector_length(s, r->B);
        }
        case ECMD_RPC_SET_H: {
            rt_rpc_internal *r = rpc_of(s);
            if (one_number_prelude(s)) return 1;
            return set_vector_length(s, r->H);
        }
        case ECMD_RPC_SET_R: {
            rt_rpc_internal *r = rpc_of(s);
            if (one_number_prelude(s)) return 1;
            return set_value(s, &r->r);
        }
        default:
            return rt_edit_generic_edit(s);
    }
}

int rt_edit_rpc_edit_xy(struct rt_edit *s, const vect_t mousevec) {
    if (!s || !mousevec) return 1;
    // The 4 is the length of kScaling. Modes outside that table go to the generic mouse handler.
    if (one_of(s->edflag, kScaling, 4)) return mouse_scale(s, mousevec);
    return rt_edit_generic_xy(s, mousevec);
}

void rt_edit_rpc_write_params(struct zu_vls *p, const struct rt_db_internal *ip,
                              const struct zn_tol *, fastf_t base2local) {
    if (!p || !ip) return;
    // The record is taken as writable because fields_of wants plain pointers, though here its
    // values are just printed.
    auto *r = static_cast<rt_rpc_internal *>(ip->idb_ptr);
    RT_RPC_CK_MAGIC(r);
    Field f[4];
    fields_of(r, f);
    write_fields(p, f, 4, base2local);
}

int rt_edit_rpc_read_params(struct rt_db_internal *ip, const char *fc, const struct zn_tol *,
                            fastf_t local2base) {
    if (!fc) return 1;
    RT_CK_DB_INTERNAL(ip);
    auto *r = static_cast<rt_rpc_internal *>(ip->idb_ptr);
    RT_RPC_CK_MAGIC(r);
    Field f[4];
    fields_of(r, f);
    // The factor here is local2base, the inverse of the one used for writing, so text written and
    // read in the same local unit gives the same lengths.
    return read_fields(fc, f, 4, local2base);
}

}  // extern "C"
