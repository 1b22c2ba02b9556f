// Sketch text interface: description, get, adjust, form and params, and the segment list text.

#include <ctype.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/internal.h>
#include <tracer/prim/sketch.h>
#include <tracer/prim_util.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/str.h>
#include <zu/tcl_list.h>
#include <zu/vls.h>

#include "../curve_text_private.h"
#include "curve_seg_private.h"
#include "sketch_private.h"

namespace {

// A value within 2^-23 of a whole number prints as that number.
fastf_t snap(fastf_t v) {
    fastf_t r = nearbyint(v);
    // A whole number prints without stray digits: 24.99999999 lies 1e-8 from 25 and gives 25,
    // while 24.999 is kept as it is.
    return fabs(v - r) < VUNITIZE_TOL ? r : v;
}

// Shared by the readers describe, get and params. Both the wrapper's and the sketch's magic number
// are checked before a field is read; adjust makes the same checks itself because it needs a
// record it can write to.
const rt_sketch_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *sip = static_cast<const rt_sketch_internal *>(ip->idb_ptr);
    RT_SKETCH_CK_MAGIC(sip);
    return sip;
}

// Formats one line into a 256-character buffer and appends it.
void line(zu_vls *str, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Text past 255 characters is cut off. The longest line here holds nine %g numbers of at most 13
// characters each plus a vertex count, so it fits; a longer format would need a bigger buffer.
void line(zu_vls *str, const char *fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    zu_vls_strcat(str, buf);
}

// Passes the sketch's own vertex array along, since a segment holds only indices into it. A kind
// the shared describer does not know is treated as a fatal error, not skipped.
void describe_segment(zu_vls *str, const rt_sketch_internal *sip, const void *seg, int reverse,
                      double mm2local) {
    static const curve_text::Style kStyle = {false, true};
    if (!curve_text::describe_curve_segment(str, sip->verts, sip->vert_count, seg, reverse,
                                            mm2local, kStyle))
        zu_bomb("rt_sketch_describe: ERROR: unrecognized segment type\n");
}

// The numbers of a Tcl list in a new array (freed with zu_free) and their count.
int read_numbers(const char *text, fastf_t **out) {
    *out = nullptr;
    int len = 0;
    return rt_tcl_list_to_fastf_array(text, out, &len);
}

// Builds one segment from the words of a segment list element; null with the message set (and
// *failed) for a bad element.
void *parse_segment(zu_vls *logstr, int argc, char **argv, bool *failed) {
    // Null comes back for two reasons. With *failed set, the parser knew the kind and has already
    // written its message; with *failed still clear, the first word names no known kind and the
    // message is made here.
    void *seg = sketch::parse_curve_segment(logstr, argc, argv, true, failed);
    if (seg || *failed) return seg;
    zu_vls_sprintf(logstr, "ERROR: Unrecognized segment type: %s\n", argv[0]);
    *failed = true;
    return nullptr;
}

// Replaces the curve from the Tcl list `value`; 0, 1 with a message, or -1 when the list cannot
// be split. The old curve stays when the new one fails.
int adjust_curve(zu_vls *logstr, rt_sketch_internal *sip, const char *value) {
    // The new segments are collected apart from the sketch, and free_segment is handed over so
    // that the list parser can release those already built when a later one is bad.
    void **segs = nullptr;
    size_t built = 0;
    int ret = sketch::parse_segment_list(logstr, value, parse_segment, sketch::free_segment, &segs,
                                         &built);
    if (ret != 0) return ret;
    // Freed only now that the whole list has parsed, which is what keeps the old curve on failure.
    rt_curve_free(&sip->curve);
    // An empty list is valid and means a curve without segments. The array is released instead of
    // stored, relying on rt_curve_free having left the curve empty.
    if (built == 0) {
        zu_free(segs, "segment list");
        return 0;
    }
    // From here the curve owns the array and its segment records.
    sip->curve.count = built;
    sip->curve.segment = segs;
    // One zeroed flag per segment, so each new segment runs forward from its start to its end.
    sip->curve.reverse = (int *)zu_calloc(built, sizeof(int), "crv->reverse");
    return 0;
}

// Takes the first three numbers and ignores further ones. With fewer than three, `out` keeps its
// old value.
int set_vector(zu_vls *logstr, fastf_t *out, const char *value) {
    fastf_t *nums = nullptr;
    int n = read_numbers(value, &nums);
    if (n >= 3) VMOVE(out, nums);
    // Released before the error return below, so a list that is too short does not leak its array.
    if (nums) zu_free(nums, "array");
    if (n < 3) {
        zu_vls_strcat(logstr, "ERROR: Incorrect number of coordinates for vertex\n");
        return 1;
    }
    return 0;
}

}  // namespace

// Appends to `str` with a leading space, so the text can follow the other attributes directly. The
// SL query of rt_sketch_get uses it too, so that answer also carries the name and the braces.
extern "C" int rt_curve_to_tcl_list(struct zu_vls *str, const struct rt_curve *crv) {
    zu_vls_strcat(str, " SL {");
    for (size_t i = 0; i < crv->count; i++) sketch::append_curve_segment(str, crv->segment[i]);
    zu_vls_strcat(str, " }");
    return 0;
}

extern "C" int rt_sketch_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                                  double mm2local) {
    ZU_CK_MAGIC(str, ZU_VLS_MAGIC, "zu_vls");
    const rt_sketch_internal *sip = record_of(ip);

    zu_vls_strcat(str, "2D sketch (SKETCH)\n");
    // Lengths are scaled to local units before snapping, so that a value that is whole in those
    // units prints whole: 25.4 mm with mm2local 1/25.4 prints as 1.
    line(str, "\tV = (%g %g %g),  A = (%g %g %g), B = (%g %g %g)\n\t%lu vertices\n",
         snap(sip->V[0] * mm2local), snap(sip->V[1] * mm2local), snap(sip->V[2] * mm2local),
         snap(sip->u_vec[0] * mm2local), snap(sip->u_vec[1] * mm2local),
         snap(sip->u_vec[2] * mm2local), snap(sip->v_vec[0] * mm2local),
         snap(sip->v_vec[1] * mm2local), snap(sip->v_vec[2] * mm2local),
         (unsigned long)sip->vert_count);
    // The summary ends here up to a verbosity of 99; from 100 on, vertices and curve follow.
    if (verbose <= 99) {
        zu_vls_strcat(str, "    use -v (verbose) for all data\n");
        return 0;
    }

    if (sip->vert_count > 0) {
        zu_vls_strcat(str, "\tVertices:\n\t");
        for (size_t i = 0; i < sip->vert_count; i++) {
            line(str, " %lu-(%g %g)", (unsigned long)i, snap(sip->verts[i][0]),
                 snap(sip->verts[i][1]));
            // Breaks the line after each third vertex, that is after numbers 2, 5, 8 and so on.
            if (i % 3 == 2) zu_vls_strcat(str, "\n\t");
        }
    }
    zu_vls_strcat(str, "\n");
    zu_vls_strcat(str, "\n\tCurve:\n");
    // A curve may come without a reverse array; its segments then count as forward.
    for (size_t i = 0; i < sip->curve.count; i++)
        describe_segment(str, sip, sip->curve.segment[i],
                         sip->curve.reverse ? sip->curve.reverse[i] : 0, mm2local);
    return 0;
}

extern "C" int rt_sketch_get(struct zu_vls *logstr, const struct rt_db_internal *ip,
                             const char *attr) {
    ZU_CK_MAGIC(logstr, ZU_VLS_MAGIC, "zu_vls");
    const rt_sketch_internal *sip = record_of(ip);

    // Without an attribute the whole sketch is written as the type word and name-value pairs,
    // under the names rt_sketch_adjust accepts. %.25g gives more than the 17 digits a double needs
    // to be read back unchanged.
    if (!attr) {
        zu_vls_strcpy(logstr, "sketch");
        zu_vls_printf(logstr, " V {%.25g %.25g %.25g}", sip->V[0], sip->V[1], sip->V[2]);
        zu_vls_printf(logstr, " A {%.25g %.25g %.25g}", sip->u_vec[0], sip->u_vec[1], sip->u_vec[2]);
        zu_vls_printf(logstr, " B {%.25g %.25g %.25g}", sip->v_vec[0], sip->v_vec[1], sip->v_vec[2]);
        zu_vls_strcat(logstr, " VL {");
        sketch::append_vertices(logstr, sip->verts, sip->vert_count);
        zu_vls_strcat(logstr, " }");
        rt_curve_to_tcl_list(logstr, &sip->curve);
        return 0;
    }
    // These tests compare the whole string, so "V" is answered here while "V3" falls through to
    // the vertex lookup.
    if (strcmp(attr, "V") == 0 || strcmp(attr, "A") == 0 || strcmp(attr, "B") == 0) {
        const fastf_t *v = attr[0] == 'V' ? sip->V : (attr[0] == 'A' ? sip->u_vec : sip->v_vec);
        zu_vls_printf(logstr, "%.25g %.25g %.25g", v[0], v[1], v[2]);
        return 0;
    }
    if (strcmp(attr, "VL") == 0) {
        sketch::append_vertices(logstr, sip->verts, sip->vert_count);
        return 0;
    }
    if (strcmp(attr, "SL") == 0) return rt_curve_to_tcl_list(logstr, &sip->curve);
    // Has to stay behind the tests for V and VL, since it takes whatever else begins with V.
    if (attr[0] == 'V') return sketch::get_vertex(logstr, sip->verts, sip->vert_count, attr);
    zu_vls_strcat(logstr, "ERROR: Unknown attribute, choices are V, A, B, VL, SL, or V#\n");
    return 1;
}

extern "C" int rt_sketch_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                                const char **argv) {
    ZU_CK_MAGIC(logstr, ZU_VLS_MAGIC, "zu_vls");
    RT_CK_DB_INTERNAL(ip);
    auto *sip = static_cast<rt_sketch_internal *>(ip->idb_ptr);
    RT_SKETCH_CK_MAGIC(sip);

    // Pairs are applied in order and the first failure stops the loop, leaving earlier pairs in
    // force. A single word left at the end is not looked at, and a name that matches no branch is
    // passed over without a message.
    for (; argc >= 2; argc -= 2, argv += 2) {
        const char *name = argv[0];
        const char *value = argv[1];
        int ret = 0;
        if (strcmp(name, "V") == 0) {
            ret = set_vector(logstr, sip->V, value);
        } else if (strcmp(name, "A") == 0) {
            ret = set_vector(logstr, sip->u_vec, value);
        } else if (strcmp(name, "B") == 0) {
            ret = set_vector(logstr, sip->v_vec, value);
        } else if (strcmp(name, "VL") == 0) {
            ret = sketch::adjust_vertex_list(logstr, &sip->verts, &sip->vert_count, value);
        } else if (strcmp(name, "SL") == 0) {
            ret = adjust_curve(logstr, sip, value);
        } else if (name[0] == 'V' && isdigit((unsigned char)name[1])) {
            long i = atol(name + 1);
            // Checked against the count as earlier pairs left it. With four vertices V0 to V3 are
            // accepted and V4 is refused.
            if (i < 0 || (size_t)i >= sip->vert_count) {
                zu_vls_strcat(logstr, "ERROR: Illegal vertex number\n");
                return 1;
            }
            fastf_t *nums = nullptr;
            int n = read_numbers(value, &nums);
            // Only the first two numbers are used; a shorter list leaves the vertex as it was.
            if (n >= 2) V2MOVE(sip->verts[i], nums);
            if (nums) zu_free(nums, "array");
            if (n < 2) {
                zu_vls_strcat(logstr, "ERROR: Incorrect number of coordinates for vertex\n");
                return 1;
            }
        }
        if (ret != 0) return ret;
    }
    return 0;
}

extern "C" int rt_sketch_form(struct zu_vls *logstr, const struct rt_functab *ftp) {
    ZU_CK_MAGIC(logstr, ZU_VLS_MAGIC, "zu_vls");
    RT_CK_FUNCTAB(ftp);
    // The doubled percent signs come out as single ones, so the caller reads a literal %f as the
    // placeholder for a number.
    zu_vls_printf(logstr,
                  "V {%%f %%f %%f} A {%%f %%f %%f} B {%%f %%f %%f} VL {{%%f %%f} {%%f %%f} ...} "
                  "SL {{segment_data} {segment_data}}");
    return 0;
}

extern "C" int rt_sketch_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip) {
    (void)ps;
    // Called only for its magic checks. No parameter is reported and `ps` stays untouched.
    record_of(ip);
    return 0;
}
