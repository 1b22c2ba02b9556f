// Editing of particles: the length of H and the two end radii, mouse scaling and the parameter
// text.

#include <math.h>
#include <tracer/edit.h>
#include <tracer/internal.h>
#include <tracer/prim/part.h>
#include <tracer/prim/quadric_edit.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include "edit/edit_private.h"
#include "prim/quadric_edit_private.h"

using namespace quadric_edit;

namespace {

// Checks the magic of the session's internal and then of the record, so a session holding another
// primitive is caught here. The pointer leads into the session's own record: what is written
// through it changes the particle being edited.
rt_part_internal *part_of(rt_edit *s) {
    RT_CK_DB_INTERNAL(&s->internal);
    auto *part = static_cast<rt_part_internal *>(s->internal.idb_ptr);
    RT_PART_CK_MAGIC(part);
    return part;
}

// part_mode passes the number of rows by hand, so a row added here needs that 3 raised as well.
const CodeMode kModes[] = {{ECMD_PART_SET_H, 2}, {ECMD_PART_SET_VRAD, 2}, {ECMD_PART_SET_HRAD, 2}};
// The modes in which a mouse movement scales. RT_EDIT_PRIM_SCALE is handled here only for the
// mouse; in rt_edit_part_edit it falls to the generic edit. rt_edit_part_edit_xy passes the length
// 4 by hand.
const int kScaling[] = {RT_EDIT_PRIM_SCALE, ECMD_PART_SET_H, ECMD_PART_SET_VRAD,
                        ECMD_PART_SET_HRAD};

// Sets an end radius (convention 3). A radius of zero has no factor to be scaled by: a typed
// value is taken as it stands.
int set_radius(rt_edit *s, fastf_t *r) {
    // The comparison is negated so that a radius that is not a number also takes the typed value.
    // A typed 5 with path_mat[15] of 2 stores 10.
    if (s->e_inpara == 1 && !(fabs(*r) >= SMALL_FASTF)) {
        *r = s->e_para[0] * s->path_mat[15];
        return 0;
    }
    return set_value(s, r);
}

void part_mode(rt_edit *s, int code) {
    select_mode(s, code, kModes, 3, true);
}

// The codes are the ones rt_edit_part_edit switches on. The table is not const because
// rt_edit_part_menu_item hands it out through a plain pointer.
edit_menu_row part_menu[] = {
    {"Particle MENU", nullptr, 0},
    {"Set H", part_mode, ECMD_PART_SET_H},
    {"Set v", part_mode, ECMD_PART_SET_VRAD},
    {"Set h", part_mode, ECMD_PART_SET_HRAD},
    {"", nullptr, 0},
};

// One parameter row for all three commands, which differ only in name and label; undefined again
// once the last table is built.
#define SCALAR(n, l)                                                                        \
    {                                                                                       \
        n, l, RT_EDIT_PARAM_SCALAR, 0, 1e-10, RT_EDIT_PARAM_NO_LIMIT, "length", 0, nullptr, \
            nullptr, nullptr                                                                \
    }
const rt_edit_param_desc kH[] = {SCALAR("h", "Height (magnitude)")};
const rt_edit_param_desc kV[] = {SCALAR("vrad", "V-End Radius")};
const rt_edit_param_desc kHr[] = {SCALAR("hrad", "H-End Radius")};
#undef SCALAR
// The descriptors point at one another and have static storage, so the pointer from
// rt_edit_part_edit_desc stays valid for the whole run. The row count is repeated in kDesc.
const rt_edit_cmd_desc kCmds[] = {
    {ECMD_PART_SET_H, "Set H", "geometry", 1, kH, 1, 10, nullptr},
    {ECMD_PART_SET_VRAD, "Set v radius", "geometry", 1, kV, 1, 20, nullptr},
    {ECMD_PART_SET_HRAD, "Set h radius", "geometry", 1, kHr, 1, 30, nullptr},
};
const rt_edit_prim_desc kDesc = {"part", "Particle", 3, kCmds};

// Shared by the writer and the reader, so names, order and units of the parameter text agree on
// both sides. Each field points into the record itself, which is how reading the text changes the
// particle.
void fields_of(rt_part_internal *part, Field f[4]) {
    f[0] = {"Vertex", part->part_V, 3, Conv::Length};
    f[1] = {"Height", part->part_H, 3, Conv::Length};
    f[2] = {"v radius", &part->part_vrad, 1, Conv::Length};
    f[3] = {"h radius", &part->part_hrad, 1, Conv::Length};
}

}  // namespace

extern "C" {

void rt_edit_part_set_edit_mode(struct rt_edit *s, int mode) {
    if (s) part_mode(s, mode);
}

struct edit_menu_row *rt_edit_part_menu_item(const struct zn_tol *) {
    return part_menu;
}

const struct rt_edit_prim_desc *rt_edit_part_edit_desc(void) {
    return &kDesc;
}

int rt_edit_part_edit(struct rt_edit *s) {
    if (!s) return 1;
    switch (s->edflag) {
        case ECMD_PART_SET_H:
        case ECMD_PART_SET_VRAD:
        case ECMD_PART_SET_HRAD: {
            rt_part_internal *part = part_of(s);
            // A nonzero answer ends the edit before any field of the record has been touched.
            if (one_number_prelude(s)) return 1;
            if (s->edflag == ECMD_PART_SET_H) return set_vector_length(s, part->part_H);
            return set_radius(
                s, s->edflag == ECMD_PART_SET_VRAD ? &part->part_vrad : &part->part_hrad);
        }
        default:
            return rt_edit_generic_edit(s);
    }
}

int rt_edit_part_edit_xy(struct rt_edit *s, const vect_t mousevec) {
    if (!s || !mousevec) return 1;
    if (one_of(s->edflag, kScaling, 4)) return mouse_scale(s, mousevec);
    return rt_edit_generic_xy(s, mousevec);
}

void rt_edit_part_write_params(struct zu_vls *p, const struct rt_db_internal *ip,
                               const struct zn_tol *, fastf_t base2local) {
    if (!p || !ip) return;
    // The record is fetched without const because fields_of serves the reader too.
    auto *part = static_cast<rt_part_internal *>(ip->idb_ptr);
    RT_PART_CK_MAGIC(part);
    Field f[4];
    fields_of(part, f);
    write_fields(p, f, 4, base2local);
}

int rt_edit_part_read_params(struct rt_db_internal *ip, const char *fc, const struct zn_tol *,
                             fastf_t local2base) {
    if (!fc) return 1;
    RT_CK_DB_INTERNAL(ip);
    auto *part = static_cast<rt_part_internal *>(ip->idb_ptr);
    RT_PART_CK_MAGIC(part);
    Field f[4];
    fields_of(part, f);
    return read_fields(fc, f, 4, local2base);
}

}  // extern "C"
