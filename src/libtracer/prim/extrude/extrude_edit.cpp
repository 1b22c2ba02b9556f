// Extrusion measures (volume, centroid) and its text access: parameter query and change, the
// parameter template, the parameter hook and the key points.

#include <stdlib.h>
#include <string.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/extrude.h>
#include <tracer/prim_util.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "../swept_private.h"
#include "extrude_private.h"

namespace {

// Parses exactly three numbers from `value` into out; false otherwise (out unchanged).
bool parse_triple(const char *value, fastf_t *out) {
    fastf_t *array = nullptr;
    int len = 0;
    int n = rt_tcl_list_to_fastf_array(value, &array, &len);
    bool ok = n == 3;
    if (ok) VMOVE(out, array);
    // The parsed array is this function's to release, also when the count was wrong.
    if (array) zu_free(array, "rt_tcl_list_to_fastf_array");
    return ok;
}

// `other` keeps its direction and takes the length of `changed`.
void match_length(fastf_t *other, const fastf_t *changed) {
    // With A changed to (3, 4, 0), a B of (0, 0, 2) becomes (0, 0, 5).
    const double len = MAGNITUDE(changed);
    VUNITIZE(other);
    VSCALE(other, other, len);
}

// fmt has to contain exactly three floating-point conversions.
void append_triple(zu_vls *str, const char *fmt, const fastf_t *v) {
    zu_vls_printf(str, fmt, v[0], v[1], v[2]);
}

}  // namespace

extern "C" {

void rt_extrude_volume(fastf_t *vol, const struct rt_db_internal *ip) {
    const rt_extrude_internal *eip = extrude::record_of(ip);
    // With no sketch the error is logged and *vol keeps whatever the caller put there.
    if (extrude::no_sketch(eip, "rt_extrude_volume")) return;
    rt_db_internal tmp;
    swept::wrap_sketch(&tmp, eip->sketch);
    fastf_t area = 0.0;
    rt_sketch_surf_area(&area, &tmp);
    *vol = MAGNITUDE(eip->u_vec) * MAGNITUDE(eip->H) * area * MAGNITUDE(eip->v_vec);
}

void rt_extrude_centroid(point_t *cent, const struct rt_db_internal *ip) {
    const rt_extrude_internal *eip = extrude::record_of(ip);
    if (extrude::no_sketch(eip, "rt_extrude_centroid")) return;
    rt_db_internal tmp;
    swept::wrap_sketch(&tmp, eip->sketch);
    point_t c = {0.0, 0.0, 0.0};
    rt_sketch_centroid(&c, &tmp);
    point_t out;
    // c[0] and c[1] count as multiples of A and B. The cross-section is the same at every height,
    // so half of H completes the centroid: c = (1, 2) with unit A and B along x and y, V at the
    // origin and H = (0, 0, 4) gives (1, 2, 2).
    VJOIN2(out, eip->V, c[0], eip->u_vec, c[1], eip->v_vec);
    VJOIN1(out, out, 0.5, eip->H);
    VMOVE(*cent, out);
}

int rt_extrude_get(struct zu_vls *logstr, const struct rt_db_internal *ip, const char *attr) {
    const rt_extrude_internal *eip = extrude::record_of(ip);
    const char *name = eip->sketch_name ? eip->sketch_name : "";
    // A null attr asks for the whole solid as key and value pairs; the 25 digits let a double be
    // read back unchanged.
    if (!attr) {
        zu_vls_strcat(logstr, "extrude");
        append_triple(logstr, " V {%.25g %.25g %.25g}", eip->V);
        append_triple(logstr, " H {%.25g %.25g %.25g}", eip->H);
        append_triple(logstr, " A {%.25g %.25g %.25g}", eip->u_vec);
        append_triple(logstr, " B {%.25g %.25g %.25g}", eip->v_vec);
        zu_vls_printf(logstr, " S %s", name);
        return 0;
    }
    // The first letter alone decides, so any attr that starts with V answers as V. The lower-case
    // sk_name matches no case and is compared after the switch.
    switch (attr[0]) {
        case 'V':
            append_triple(logstr, "%.25g %.25g %.25g", eip->V);
            return 0;
        case 'H':
            append_triple(logstr, "%.25g %.25g %.25g", eip->H);
            return 0;
        case 'A':
            append_triple(logstr, "%.25g %.25g %.25g", eip->u_vec);
            return 0;
        case 'B':
            append_triple(logstr, "%.25g %.25g %.25g", eip->v_vec);
            return 0;
        case 'S':
            zu_vls_printf(logstr, "%s", name);
            return 0;
        default:
            break;
    }
    if (strcmp(attr, "sk_name") == 0) {
        zu_vls_printf(logstr, "%s", name);
        return 0;
    }
    zu_vls_strcat(logstr, "ERROR: unrecognized attribute, must be V, H, A, B, or S!");
    return 1;
}

// Pairs are applied in order as they are read, so an error in a later pair leaves the earlier ones
// in force. A last key without a value is ignored.
int rt_extrude_tcladjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                         const char **argv) {
    rt_extrude_internal *eip = extrude::record_of(ip);
    for (; argc >= 2; argc -= 2, argv += 2) {
        const char *key = argv[0], *value = argv[1];
        switch (key[0]) {
            case 'V':
                if (!parse_triple(value, eip->V)) {
                    zu_vls_strcat(logstr, "ERROR: incorrect number of coordinates for vertex\n");
                    return 1;
                }
                continue;
            case 'H':
            case 'A':
            case 'B': {
                fastf_t *target = key[0] == 'H' ? eip->H
                                  : key[0] == 'A' ? eip->u_vec
                                                  : eip->v_vec;
                if (!parse_triple(value, target)) {
                    zu_vls_strcat(logstr, "ERROR: incorrect number of coordinates for vector\n");
                    return 1;
                }
                // A and B are kept equal in length: the one just set decides, and the other is
                // rescaled in its own direction. When both are given, the later one fixes the
                // length.
                if (key[0] == 'A') match_length(eip->v_vec, eip->u_vec);
                if (key[0] == 'B') match_length(eip->u_vec, eip->v_vec);
                continue;
            }
            case 'K':
                eip->keypoint = atoi(value);
                continue;
            case 'S':
                break;
            default:
                // An unknown key is skipped with its value and without a message. Leaving the
                // switch by break, as S and sk_name do, leads to the renaming below.
                if (strcmp(key, "sk_name") != 0) continue;
                break;
        }
        if (eip->sketch_name) zu_free(eip->sketch_name, "rt_extrude_internal sketch_name");
        eip->sketch_name = zu_strdup(value);
    }
    // Reports failure when the solid ends up without a sketch name, even if every pair was
    // accepted.
    return eip->sketch_name ? 0 : 1;
}

int rt_extrude_form(struct zu_vls *logstr, const struct rt_functab *ftp) {
    RT_CK_FUNCTAB(ftp);
    // The doubled percent signs come out single, so the caller receives a template that still
    // contains %f, %s and %d.
    zu_vls_printf(logstr,
                  "V {%%f %%f %%f} H {%%f %%f %%f} A {%%f %%f %%f} B {%%f %%f %%f} S %%s K %%d");
    return 0;
}

// Adds nothing to ps; the record is merely checked, and that when both arguments are given.
int rt_extrude_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip) {
    if (ps && ip) RT_CK_DB_INTERNAL(ip);
    return 0;
}

const char *rt_extrude_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                const struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    if (!pt || !ip) return nullptr;
    const rt_extrude_internal *eip = extrude::record_of(ip);
    // Static, because the returned name has to outlive the call.
    static const char kV[] = "V", kV1[] = "V1";
    if (!mat) mat = zn_mat_identity;
    // A null keystr means V.
    if (!keystr || strcmp(keystr, kV) == 0) {
        MAT4X3PNT(*pt, mat, eip->V);
        return kV;
    }
    if (strcmp(keystr, kV1) == 0) {
        // V1 is the sketch's first vertex placed in space, so it exists when a sketch with
        // vertices is loaded; otherwise the answer is null and *pt is left alone.
        if (!eip->sketch || !eip->sketch->verts || eip->sketch->vert_count == 0) return nullptr;
        point_t p;
        extrude::place(p, eip, eip->sketch->verts[0]);
        MAT4X3PNT(*pt, mat, p);
        return kV1;
    }
    return nullptr;
}

}  // extern "C"
