// Annotation text interface: description, get, adjust, form and params.

#include <ctype.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/internal.h>
#include <tracer/prim/annot.h>
#include <tracer/prim_util.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/str.h>
#include <zu/tcl_list.h>
#include <zu/vls.h>

#include "../curve_text_private.h"
#include "../sketch/curve_seg_private.h"
#include "annot_private.h"

namespace {

// Moves annotations between memory and text: a readable description, a machine-readable attribute
// form, and updates from attribute and value pairs. Curve segments are offered first to the shared
// sketch or curve code, and what that does not recognise is tried here as a label. rt_annot_adjust
// changes the record in place, with adjust_segments replacing the segment list only after the
// whole new list has parsed. Printed descriptions are rounded for reading, while rt_annot_get
// writes numbers with up to 25 significant digits.
const char *const kPositionNames[] = {"bottom left", "bottom center", "bottom right",
                                      "middle left", "middle center", "middle right",
                                      "top left",    "top center",    "top right"};

// A value within 2^-23 of a whole number prints as that number.
fastf_t snap(fastf_t v) {
    // For example, 2.99999999 differs from 3 by 1e-8, which is below the tolerance, so 3 is
    // returned. 2.999 is too far off and comes back unchanged.
    fastf_t r = nearbyint(v);
    return fabs(v - r) < VUNITIZE_TOL ? r : v;
}

const rt_annot_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *aip = static_cast<const rt_annot_internal *>(ip->idb_ptr);
    RT_ANNOT_CK_MAGIC(aip);
    return aip;
}

// The sign test comes first, as a negative index cast to size_t would turn into a very large one.
bool in_range(const rt_annot_internal *aip, int idx) {
    return idx >= 0 && (size_t)idx < aip->vert_count;
}

// "<what> at (x y)"-style line for a vertex, or the vertex number when it is out of range.
void describe_vertex(zu_vls *str, const rt_annot_internal *aip, int idx, const char *at,
                     const char *at_vertex) {
    // The two format strings must suit their arguments: at takes two floating-point values and
    // at_vertex takes one int.
    if (in_range(aip, idx))
        zu_vls_printf(str, at, snap(aip->verts[idx][0]), snap(aip->verts[idx][1]));
    else
        zu_vls_printf(str, at_vertex, idx);
}

void describe_segment(zu_vls *str, const rt_annot_internal *aip, const void *seg, int reverse,
                      double mm2local) {
    static const curve_text::Style kStyle = {true, false};
    // A true result means the curve code has printed the segment, so only kinds it doesn't know
    // reach the switch.
    if (curve_text::describe_curve_segment(str, aip->verts, aip->vert_count, seg, reverse,
                                           mm2local, kStyle))
        return;
    switch (*(const uint32_t *)seg) {
        case ANN_TSEG_MAGIC: {
            auto *tsg = (const txt_seg *)seg;
            describe_vertex(str, aip, tsg->ref_pt, "\t\tReference point (%g %g)\n",
                            "\t\tReference point vertex #%d\n");
            zu_vls_printf(str, "\t\tRelative position: %s\n", annot::position_name(tsg->rel_pos));
            zu_vls_printf(str, "\tLabel text: %s\n", zu_vls_cstr(&tsg->label));
            zu_vls_printf(str, "\tText size: %.1f\n", tsg->txt_size);
            zu_vls_printf(str, "\tText rotation angle: %.1f\n", tsg->txt_rot_angle);
            return;
        }
        default:
            // An unknown kind aborts here, whereas append_segment_list passes over it without
            // output.
            zu_bomb("rt_annot_describe: ERROR: unrecognized segment type\n");
    }
}

void append_vertex_list(zu_vls *str, const rt_annot_internal *aip) {
    sketch::append_vertices(str, aip->verts, aip->vert_count);
}

void append_segment_list(zu_vls *str, const rt_annot_internal *aip) {
    // The leading space separates this from the vertex list in the full output. It is also there
    // when SL is asked for on its own.
    zu_vls_strcat(str, " SL {");
    for (size_t i = 0; i < aip->ant.count; i++) {
        const void *seg = aip->ant.segments[i];
        // A true result means the text of this segment has already been appended.
        if (sketch::append_curve_segment(str, seg)) continue;
        if (*(const uint32_t *)seg == ANN_TSEG_MAGIC) {
            auto *tsg = (const txt_seg *)seg;
            zu_vls_printf(str,
                          " { label %s ref_pt %d position %s txt_size %.25g txt_rot_angle "
                          "%.25g }",
                          zu_vls_cstr(&tsg->label), tsg->ref_pt,
                          annot::position_name(tsg->rel_pos), tsg->txt_size, tsg->txt_rot_angle);
        }
    }
    zu_vls_strcat(str, " }");
}

// The numbers of a Tcl list in a new array (freed with zu_free) and their count.
int read_numbers(const char *text, fastf_t **out) {
    *out = nullptr;
    int len = 0;
    return rt_tcl_list_to_fastf_array(text, out, &len);
}

// Releases the segments and the array that held them, so the caller must not use segs again. Null
// slots are allowed.
void free_segments(void **segs, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (segs[i]) annot::free_segment(segs[i]);
    zu_free(segs, "ant->segments");
}

void *new_segment(size_t size) {
    return zu_calloc(1, size, "annotation segment");
}

// Builds one segment from the words of a segment list element; null with the message set (and
// *failed) for a bad element.
void *parse_segment(zu_vls *logstr, int argc, char **argv, bool *failed) {
    const char *kind = argv[0];
    void *seg = sketch::parse_curve_segment(logstr, argc, argv, false, failed);
    // Null without *failed means the keyword was not a curve kind, so it may still be a label.
    // Null with *failed is a real error whose message is already set, and it must not be
    // overwritten.
    if (seg || *failed) return seg;
    if (strcmp(kind, "txt") == 0) {
        auto *tsg = (txt_seg *)new_segment(sizeof(txt_seg));
        // The record is zeroed, so fields with no matching key stay 0. A position code left at 0
        // is outside 1 to 9 and prints as "unknown".
        tsg->magic = ANN_TSEG_MAGIC;
        zu_vls_init(&tsg->label);
        // Words after the kind are taken as key and value pairs. The i + 1 test drops a last key
        // that has no value, so argv is not read past its end.
        for (int i = 1; i + 1 < argc; i += 2) {
            const char *v = argv[i + 1];
            // Only the first letter of a key is looked at, and it must be a capital. Keys starting
            // with another letter are skipped together with their value.
            switch (argv[i][0]) {
                case 'L':
                    // The label is emptied first, so when the key is repeated the text from an
                    // earlier one does not remain.
                    zu_vls_trunc(&tsg->label, 0);
                    zu_opt_vls(nullptr, 1, &v, &tsg->label);
                    break;
                case 'P':
                    zu_opt_int(nullptr, 1, &v, &tsg->rel_pos);
                    break;
                case 'R':
                    zu_opt_int(nullptr, 1, &v, &tsg->ref_pt);
                    break;
                default:
                    break;
            }
        }
        return tsg;
    }
    zu_vls_sprintf(logstr, "ERROR: Unrecognized segment type: %s\n", kind);
    *failed = true;
    return nullptr;
}

// Replaces the segment list from the Tcl list `value`; 0, 1 with a message, or -1 when the list
// cannot be split. The old list stays when the new one fails.
int adjust_segments(zu_vls *logstr, rt_annot_internal *aip, const char *value) {
    void **segs = nullptr;
    size_t built = 0;
    // Each list element is handed to parse_segment, and free_segment is passed along for releasing
    // segments. The result goes into local variables, so the record is untouched until success is
    // known.
    int ret = sketch::parse_segment_list(logstr, value, parse_segment, annot::free_segment, &segs,
                                         &built);
    if (ret != 0) return ret;

    // The replaced segments are released with the arrays that held them.
    if (aip->ant.segments) free_segments(aip->ant.segments, aip->ant.count);
    if (aip->ant.reverse) zu_free(aip->ant.reverse, "ant->reverse");
    aip->ant.count = built;
    aip->ant.segments = segs;
    // New segments all start with a reverse flag of 0, and flags set on the old list are lost. The
    // array has to stay parallel to the segments, since describing and exporting index both with
    // the same i.
    aip->ant.reverse = (int *)zu_calloc(built ? built : 1, sizeof(int), "ant->reverse");
    return 0;
}

}  // namespace

const char *annot::position_name(int code) {
    // The table is indexed from 0 while codes start at 1, so code 5 reads entry 4, "middle
    // center". The range check keeps a stored or typed bad code from reading outside the table.
    if (code < 1 || code > 9) return "unknown";
    return kPositionNames[code - 1];
}

extern "C" int rt_annot_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                                 double mm2local) {
    ZU_CK_MAGIC(str, ZU_VLS_MAGIC, "zu_vls");
    const rt_annot_internal *aip = record_of(ip);

    zu_vls_strcat(str, "2D annotations (annotation)\n");
    zu_vls_printf(str, "\tV = (%g %g %g)\n\t%lu vertices\n", snap(aip->V[0] * mm2local),
                  snap(aip->V[1] * mm2local), snap(aip->V[2] * mm2local),
                  (unsigned long)aip->vert_count);
    // The short form stops after the anchor and the vertex count.
    if (!verbose) return 0;

    if (aip->vert_count > 0) {
        zu_vls_strcat(str, "\tVertices:\n\t");
        for (size_t i = 0; i < aip->vert_count; i++) {
            zu_vls_printf(str, " %lu-(%g %g)", (unsigned long)i, snap(aip->verts[i][0]),
                          snap(aip->verts[i][1]));
            // Breaks the line after every third vertex, that is after indices 2, 5, 8 and so on.
            if (i % 3 == 2) zu_vls_strcat(str, "\n\t");
        }
        zu_vls_strcat(str, "\n");
    }
    zu_vls_strcat(str, "\n\tAnt:\n");
    for (size_t i = 0; i < aip->ant.count; i++)
        describe_segment(str, aip, aip->ant.segments[i], aip->ant.reverse[i], mm2local);
    return 0;
}

// With no attribute the whole annotation is written as one line of names and values; otherwise
// only the requested value is. The result is 1, with a message, for an attribute that doesn't
// begin with V and is not SL.
extern "C" int rt_annot_get(struct zu_vls *logstr, const struct rt_db_internal *ip,
                            const char *attr) {
    ZU_CK_MAGIC(logstr, ZU_VLS_MAGIC, "zu_vls");
    const rt_annot_internal *aip = record_of(ip);

    if (!attr) {
        zu_vls_printf(logstr, "annotation V {%.25g %.25g %.25g}", aip->V[0], aip->V[1], aip->V[2]);
        zu_vls_strcat(logstr, " VL {");
        append_vertex_list(logstr, aip);
        zu_vls_strcat(logstr, " }");
        append_segment_list(logstr, aip);
        return 0;
    }
    if (strcmp(attr, "V") == 0) {
        zu_vls_printf(logstr, "%.25g %.25g %.25g", aip->V[0], aip->V[1], aip->V[2]);
        return 0;
    }
    if (strcmp(attr, "VL") == 0) {
        append_vertex_list(logstr, aip);
        return 0;
    }
    if (strcmp(attr, "SL") == 0) {
        append_segment_list(logstr, aip);
        return 0;
    }
    // V and VL have been dealt with above, so any other name that starts with V is passed on as a
    // vertex request such as V3. This test has to stay after the exact matches.
    if (attr[0] == 'V') return sketch::get_vertex(logstr, aip->verts, aip->vert_count, attr);
    zu_vls_strcat(logstr, "ERROR: Unknown attribute, choices are V, VL, SL, or V#\n");
    return 1;
}

extern "C" int rt_annot_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                               const char **argv) {
    ZU_CK_MAGIC(logstr, ZU_VLS_MAGIC, "zu_vls");
    RT_CK_DB_INTERNAL(ip);
    auto *aip = static_cast<rt_annot_internal *>(ip->idb_ptr);
    RT_ANNOT_CK_MAGIC(aip);

    // Pairs are applied in order and each takes effect at once, so when a later pair fails, the
    // changes from earlier ones remain. A name without a value at the end is ignored, and so is a
    // pair whose name matches no branch.
    for (; argc >= 2; argc -= 2, argv += 2) {
        const char *name = argv[0];
        const char *value = argv[1];
        if (strcmp(name, "V") == 0) {
            fastf_t *nums = nullptr;
            int n = read_numbers(value, &nums);
            // The anchor is written only when exactly three numbers were read. The array is freed
            // whatever the count, since a list of the wrong length may still have produced one.
            if (n == 3) VMOVE(aip->V, nums);
            if (nums) zu_free(nums, "array");
            if (n != 3) {
                zu_vls_strcat(logstr, "ERROR: Incorrect number of coordinates for vertex\n");
                return 1;
            }
        } else if (strcmp(name, "VL") == 0) {
            if (sketch::adjust_vertex_list(logstr, &aip->verts, &aip->vert_count, value) != 0)
                return 1;
        } else if (strcmp(name, "SL") == 0) {
            int ret = adjust_segments(logstr, aip, value);
            // The code is passed on unchanged, so a list that cannot be split reaches the caller
            // as -1 and not as 1.
            if (ret != 0) return ret;
        } else if (name[0] == 'V' && isdigit((unsigned char)name[1])) {
            // Only existing vertices can be changed this way. With 4 vertices V3 is accepted and
            // V4 is refused; VL is what replaces the list itself.
            long i = atol(name + 1);
            if (i < 0 || (size_t)i >= aip->vert_count) {
                zu_vls_strcat(logstr, "ERROR: Illegal vertex number\n");
                return 1;
            }
            fastf_t *nums = nullptr;
            int n = read_numbers(value, &nums);
            if (n == 2) V2MOVE(aip->verts[i], nums);
            if (nums) zu_free(nums, "array");
            if (n != 2) {
                zu_vls_strcat(logstr, "ERROR: Incorrect number of coordinates for vertex\n");
                return 1;
            }
        }
    }
    return 0;
}

extern "C" int rt_annot_form(struct zu_vls *logstr, const struct rt_functab *ftp) {
    ZU_CK_MAGIC(logstr, ZU_VLS_MAGIC, "zu_vls");
    RT_CK_FUNCTAB(ftp);
    // The doubled percent signs print as single ones, so the caller receives a template with
    // literal %f placeholders.
    zu_vls_printf(logstr,
                  "V {%%f %%f %%f} VL {{%%f %%f} {%%f %%f} ...} SL {{segment_data} "
                  "{segment_data}}");
    return 0;
}

extern "C" int rt_annot_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip) {
    (void)ps;
    // Called only for its checks, which stop on a record that is not an annotation. No parameters
    // are added to ps.
    record_of(ip);
    return 0;
}
