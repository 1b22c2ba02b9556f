// Editing of half-spaces: the plane's distance, its parameter text and the parameter query.

#include <stdio.h>
#include <string.h>
#include <tracer/edit.h>
#include <tracer/internal.h>
#include <tracer/prim/half.h>
#include <tracer/prim/quadric_edit.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include "edit/edit_private.h"

namespace {

// Offers the plane distance as the one editable value of a half-space, through a table for the
// user interface, an edit step, a query and a line of text. The tables nest, parameter inside
// command inside primitive, and are handed out as static data that callers must not free. Inside
// the record d is in base units; each way in multiplies by local2base and each way out by
// base2local.
const rt_edit_param_desc kD[] = {{"d", "Plane Distance", RT_EDIT_PARAM_SCALAR, 0,
                                  RT_EDIT_PARAM_NO_LIMIT, RT_EDIT_PARAM_NO_LIMIT, "length", 0,
                                  nullptr, nullptr, nullptr}};
const rt_edit_cmd_desc kCmds[] = {{ECMD_HALF_SET_D, "Set D", "geometry", 1, kD, 0, 10, nullptr}};
const rt_edit_prim_desc kDesc = {"half", "Halfspace", 1, kCmds};

rt_half_internal *half_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *half = static_cast<rt_half_internal *>(ip->idb_ptr);
    RT_HALF_CK_MAGIC(half);
    return half;
}

}  // namespace

extern "C" {

void rt_edit_half_set_edit_mode(struct rt_edit *s, int mode) {
    if (!s) return;
    s->edflag = mode;
    s->edmode = rt_edit_impl::generic_edmode(mode);
}

const struct rt_edit_prim_desc *rt_edit_half_edit_desc(void) {
    return &kDesc;
}

int rt_edit_half_edit(struct rt_edit *s) {
    if (!s) return 1;
    // Every mode other than setting d is left to the generic edit, whose result is passed on.
    if (s->edflag != ECMD_HALF_SET_D) return rt_edit_generic_edit(s);
    rt_half_internal *half = half_of(&s->internal);
    // Any distance is a plane: zero and negative values are taken as they are.
    if (s->e_inpara == 1) half->d = s->e_para[0] * s->local2base;
    // With e_inpara other than 1 the distance stays as it was, and the result is still 0.
    return 0;
}

void rt_edit_half_write_params(struct zu_vls *p, const struct rt_db_internal *ip,
                               const struct zn_tol *, fastf_t base2local) {
    if (!p || !ip) return;
    const rt_half_internal *half = half_of(ip);
    zu_vls_printf(p, "Plane: %.9f %.9f %.9f %.9f\n", half->N[0], half->N[1], half->N[2],
                  half->d * base2local);
}

int rt_edit_half_read_params(struct rt_db_internal *ip, const char *fc, const struct zn_tol *,
                             fastf_t local2base) {
    if (!fc) return 1;
    rt_half_internal *half = half_of(ip);
    // Reading starts after the last colon, so the "Plane:" label is optional.
    const char *colon = strrchr(fc, ':');
    const char *nums = colon ? colon + 1 : fc;
    double v[4];
    const int got = sscanf(nums, "%lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3]);
    // Only numbers that were really parsed are stored, since the rest of v is uninitialised. "0 0
    // 1" replaces the normal and keeps d; text without numbers changes nothing, and the result is
    // 0 in each case.
    for (int i = 0; i < got && i < 3; i++) half->N[i] = v[i];
    if (got == 4) half->d = v[3] * local2base;
    return 0;
}

int rt_edit_half_get_params(struct rt_edit *s, int cmd_id, fastf_t *vals) {
    if (!s || !vals || cmd_id != ECMD_HALF_SET_D) return 1;
    // Reverses the scaling of the edit step: 2 entered with local2base 25.4 is kept as 50.8 and
    // reported as 2 again.
    vals[0] = half_of(&s->internal)->d * s->base2local;
    return 0;
}

}  // extern "C"
