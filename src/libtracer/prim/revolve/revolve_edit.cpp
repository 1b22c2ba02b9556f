// Editing of revolutions: the vertex, axis, start vector, sweep angle and sketch name, and the
// values read back.

#include <tracer/edit.h>
#include <tracer/internal.h>
#include <tracer/prim/annot_datum_revolve_edit.h>
#include <tracer/prim/revolve.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include "edit/edit_private.h"
#include "edit/editor_kit.h"

using namespace rt_edit_kit;

namespace {

// Applies typed edits to a revolution's record and reads its values back for display.
// rt_edit_revolve_edit offers each command to the shared generic_prim_edit first and passes on to
// revolve_edit only what that left unhandled. The record keeps base units and radians, while the
// user sees local units and degrees, so revolve_edit and rt_edit_revolve_get_params must convert
// in opposite directions. The descriptor tables announce the same command codes that both switches
// test.
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

// The pointer leads into the edit state's own solid, so writing through it changes the solid being
// edited.
rt_revolve_internal *revolve_of(rt_edit *s) {
    RT_CK_DB_INTERNAL(&s->internal);
    auto *r = static_cast<rt_revolve_internal *>(s->internal.idb_ptr);
    RT_REVOLVE_CK_MAGIC(r);
    return r;
}

int revolve_edit(rt_edit *s) {
    rt_revolve_internal *r = revolve_of(s);
    fastf_t *vec = nullptr;
    const char *missing = nullptr;
    // The three vector cases only pick a target and a message, and share the count check and the
    // store after the switch. The angle and the name need other input and return from their own
    // cases.
    switch (s->edflag) {
        case ECMD_REVOLVE_SET_V:
            vec = r->V;
            missing = "ECMD_REVOLVE_SET_V: x y z required\n";
            break;
        case ECMD_REVOLVE_SET_AXIS:
            vec = r->axis;
            missing = "ECMD_REVOLVE_SET_AXIS: nx ny nz required\n";
            break;
        case ECMD_REVOLVE_SET_R:
            vec = r->R;
            missing = "ECMD_REVOLVE_SET_R: rx ry rz required\n";
            break;
        case ECMD_REVOLVE_SET_ANG:
            if (s->e_inpara != 1)
                return report(s, "ECMD_REVOLVE_SET_ANG: angle (degrees) required\n");
            // An angle takes no local2base factor: a typed 180 is stored as about 3.14159 whatever
            // the unit.
            r->ang = s->e_para[0] * kDegToRad;
            return 0;
        case ECMD_REVOLVE_SET_SKT:
            // The count is tested first, so str_args[0] is read only when there is one.
            if (s->str_count < 1 || s->str_args[0][0] == '\0')
                return report(s, "ECMD_REVOLVE_SET_SKT: sketch name required\n");
            zu_vls_strcpy(&r->sk_name, s->str_args[0]);
            return 0;
        default:
            return rt_edit_generic_edit(s);
    }
    // Checked before the store, so a wrong count leaves the vector as it was.
    if (s->e_inpara != 3) return report(s, missing);
    // Axis and start vector are scaled like the vertex and not normalised: (0, 0, 1) at local2base
    // 25.4 is stored as (0, 0, 25.4).
    VSCALE(vec, s->e_para, s->local2base);
    return 0;
}

constexpr rt_edit_param_desc kV[] = {param("v", "Vertex position", RT_EDIT_PARAM_POINT, 0,
                                           RT_EDIT_PARAM_NO_LIMIT, RT_EDIT_PARAM_NO_LIMIT,
                                           "length")};
constexpr rt_edit_param_desc kAxis[] = {param("axis", "Axis direction", RT_EDIT_PARAM_VECTOR, 0,
                                              RT_EDIT_PARAM_NO_LIMIT, RT_EDIT_PARAM_NO_LIMIT,
                                              "length")};
constexpr rt_edit_param_desc kR[] = {param("r", "Start-plane vector", RT_EDIT_PARAM_VECTOR, 0,
                                           RT_EDIT_PARAM_NO_LIMIT, RT_EDIT_PARAM_NO_LIMIT,
                                           "length")};
constexpr rt_edit_param_desc kAng[] = {param("ang", "Sweep angle", RT_EDIT_PARAM_SCALAR, 0,
                                             RT_EDIT_PARAM_NO_LIMIT, RT_EDIT_PARAM_NO_LIMIT,
                                             "degrees")};
constexpr rt_edit_param_desc kSkt[] = {
    param("sketch_name", "Sketch name", RT_EDIT_PARAM_STRING, 0, 0, 0, "")};
// A new command needs a row here and a case in revolve_edit, plus one in
// rt_edit_revolve_get_params if it has numbers to show.
constexpr rt_edit_cmd_desc kCmds[] = {
    {ECMD_REVOLVE_SET_V, "Set Vertex", "geometry", 1, kV, 1, 10, nullptr},
    {ECMD_REVOLVE_SET_AXIS, "Set Axis", "geometry", 1, kAxis, 1, 20, nullptr},
    {ECMD_REVOLVE_SET_R, "Set Start Vector", "geometry", 1, kR, 1, 30, nullptr},
    {ECMD_REVOLVE_SET_ANG, "Set Sweep Angle", "geometry", 1, kAng, 1, 40, nullptr},
    {ECMD_REVOLVE_SET_SKT, "Set Sketch Name", "geometry", 1, kSkt, 1, 50, nullptr},
};
constexpr rt_edit_prim_desc kDesc = {"revolve", "Revolve", count_of(kCmds), kCmds};

}  // namespace

extern "C" {

int rt_edit_revolve_edit(struct rt_edit *s) {
    if (!s) return 1;
    bool handled;
    const int ret = generic_prim_edit(s, &handled);
    // ret counts only when handled is true; otherwise the result comes from revolve_edit.
    return handled ? ret : revolve_edit(s);
}

// The description has static storage: it stays valid for the whole run and must not be freed.
const struct rt_edit_prim_desc *rt_edit_revolve_edit_desc(void) {
    return &kDesc;
}

// Returns how many numbers were written, so vals needs room for three. The result is 0 for a null
// argument, an unknown command and the sketch name, which is no number.
int rt_edit_revolve_get_params(struct rt_edit *s, int cmd_id, fastf_t *vals) {
    if (!s || !vals) return 0;
    const rt_revolve_internal *r = revolve_of(s);
    switch (cmd_id) {
        case ECMD_REVOLVE_SET_V:
            VSCALE(vals, r->V, s->base2local);
            return 3;
        case ECMD_REVOLVE_SET_AXIS:
            VSCALE(vals, r->axis, s->base2local);
            return 3;
        case ECMD_REVOLVE_SET_R:
            VSCALE(vals, r->R, s->base2local);
            return 3;
        case ECMD_REVOLVE_SET_ANG:
            vals[0] = r->ang * kRadToDeg;
            return 1;
        default:
            return 0;
    }
}

}  // extern "C"
