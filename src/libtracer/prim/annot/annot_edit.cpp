// Editing of annotations: the text and size of the first text segment, the anchor point and the
// 2-D vertices; and the mode selection and mouse edit that the annotation, datum and revolution
// editors share.

#include <tracer/edit.h>
#include <tracer/internal.h>
#include <tracer/prim/annot.h>
#include <tracer/prim/annot_datum_revolve_edit.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include "edit/edit_private.h"
#include "edit/editor_kit.h"

using namespace rt_edit_kit;

namespace {

// Applies one edit step to an annotation held in a rt_edit session and describes those steps for a
// user interface. rt_edit_annot_edit offers the step to the shared primitive code first, and just
// what that leaves unhandled reaches annot_edit, which switches on edflag and reads its arguments
// from e_para or str_args. Typed lengths for the anchor and vertices pass through local2base on
// the way in, and rt_edit_annot_get_params turns the anchor back with base2local. The stateless,
// mode and mouse entry points touch no annotation data, so other editors can use them too.
rt_annot_internal *annot_of(rt_edit *s) {
    RT_CK_DB_INTERNAL(&s->internal);
    auto *a = static_cast<rt_annot_internal *>(s->internal.idb_ptr);
    RT_ANNOT_CK_MAGIC(a);
    return a;
}

// The first segment that is a text segment, or null.
txt_seg *first_text(rt_annot_internal *a) {
    // Segments of other kinds and null slots are passed over, so a label that follows some lines
    // or arcs is still found. When an annotation has several labels, the text commands reach just
    // the one with the lowest index.
    for (size_t i = 0; i < a->ant.count; i++) {
        auto *magic = static_cast<uint32_t *>(a->ant.segments[i]);
        if (magic && *magic == ANN_TSEG_MAGIC) return static_cast<txt_seg *>(a->ant.segments[i]);
    }
    return nullptr;
}

// Each case checks its argument count before it touches the record, so a refused command leaves
// the annotation as it was. An edflag that is none of the annotation's own goes on to the generic
// editor.
int annot_edit(rt_edit *s) {
    rt_annot_internal *a = annot_of(s);
    switch (s->edflag) {
        case ECMD_ANNOT_SET_TEXT: {
            // str_count is tested first because str_args[0] holds usable text only when at least
            // one string was given. An empty string is refused as well, so this command cannot
            // blank a label.
            if (s->str_count < 1 || s->str_args[0][0] == '\0')
                return report(s, "ECMD_ANNOT_SET_TEXT: text string required\n");
            txt_seg *t = first_text(a);
            if (!t) return report(s, "ECMD_ANNOT_SET_TEXT: no text segment found\n");
            zu_vls_strcpy(&t->label, s->str_args[0]);
            return 0;
        }
        case ECMD_ANNOT_SET_POS:
            if (s->e_inpara != 3) return report(s, "ECMD_ANNOT_SET_POS: x y z required\n");
            // The anchor is replaced, not shifted: the three typed numbers are the new position in
            // local units.
            VSCALE(a->V, s->e_para, s->local2base);
            return 0;
        case ECMD_ANNOT_SET_TSEG_TXT_SIZE: {
            if (s->e_inpara != 1) return report(s, "ECMD_ANNOT_SET_TSEG_TXT_SIZE: size required\n");
            txt_seg *t = first_text(a);
            if (!t) return report(s, "ECMD_ANNOT_SET_TSEG_TXT_SIZE: no text segment found\n");
            t->txt_size = s->e_para[0];
            return 0;
        }
        case ECMD_ANNOT_VERT_MOVE: {
            if (s->e_inpara != 3) return report(s, "ECMD_ANNOT_VERT_MOVE: vert_index du dv required\n");
            // The index arrives as a floating-point parameter like the others and has to become an
            // integer before it can be compared or used as a subscript.
            const int i = rt_edit_para_to_int(s->e_para[0]);
            // The sign is tested before the cast, since a negative int turned into size_t would
            // become a huge number. With 4 vertices, indices 0 to 3 pass and 4 is refused.
            if (i < 0 || static_cast<size_t>(i) >= a->vert_count) {
                zu_vls_printf(s->msgs, "ECMD_ANNOT_VERT_MOVE: vertex %d out of range [0,%zu)\n", i,
                              a->vert_count);
                rt_edit_impl::fire(s, RT_EDIT_KEY_REFUSED);
                return 0;
            }
            // The vertex moves by an offset, so repeating the command moves it again. With
            // local2base at 25.4, a du of 2 adds 50.8 to the stored coordinate.
            a->verts[i][0] += s->e_para[1] * s->local2base;
            a->verts[i][1] += s->e_para[2] * s->local2base;
            return 0;
        }
        default:
            return rt_edit_generic_edit(s);
    }
}

constexpr rt_edit_param_desc kText[] = {
    param("text", "Label text", RT_EDIT_PARAM_STRING, 0, 0, 0, "")};
constexpr rt_edit_param_desc kPos[] = {
    param("pos", "Anchor position (3-D)", RT_EDIT_PARAM_POINT, 0, RT_EDIT_PARAM_NO_LIMIT,
          RT_EDIT_PARAM_NO_LIMIT, "length")};
constexpr rt_edit_param_desc kSize[] = {
    param("txt_size", "Text size", RT_EDIT_PARAM_SCALAR, 0, 0, RT_EDIT_PARAM_NO_LIMIT, "length")};
// The index takes parameter slot 0 and the delta starts at slot 1, which matches annot_edit
// reading e_para[0] as the index and e_para[1] and e_para[2] as du and dv.
constexpr rt_edit_param_desc kVert[] = {
    param("vert_index", "Vertex index", RT_EDIT_PARAM_SCALAR, 0, 0, RT_EDIT_PARAM_NO_LIMIT,
          "count"),
    param("delta", "2-D delta (du,dv)", RT_EDIT_PARAM_VECTOR, 1, RT_EDIT_PARAM_NO_LIMIT,
          RT_EDIT_PARAM_NO_LIMIT, "length")};
constexpr rt_edit_cmd_desc kCmds[] = {
    {ECMD_ANNOT_SET_TEXT, "Set Text", "text", 1, kText, 1, 10, nullptr},
    {ECMD_ANNOT_SET_POS, "Set Anchor Position", "layout", 1, kPos, 1, 20, nullptr},
    {ECMD_ANNOT_SET_TSEG_TXT_SIZE, "Set Text Size", "text", 1, kSize, 1, 30, nullptr},
    {ECMD_ANNOT_VERT_MOVE, "Move Vertex", "layout", 2, kVert, 1, 40, nullptr},
};
constexpr rt_edit_prim_desc kDesc = {"annot", "Annotation", count_of(kCmds), kCmds};

}  // namespace

extern "C" {

// There is no per-edit state to allocate, so the matching destroy and reset functions have nothing
// to release or clear.
void *rt_edit_stateless_create(struct rt_edit *) {
    return nullptr;
}

void rt_edit_stateless_destroy(void *) {}

void rt_edit_stateless_reset(struct rt_edit *) {}

void rt_edit_param_set_edit_mode(struct rt_edit *s, int mode) {
    if (!s) return;
    // The mode is stored before fire_selected runs, so whatever responds to that call already sees
    // the new edflag.
    s->edflag = mode;
    s->edmode = 1;
    fire_selected(s);
}

int rt_edit_param_edit_xy(struct rt_edit *s, const vect_t mousevec) {
    if (!s || !mousevec) return 1;
    // Just the primitive scale mode turns mouse motion into scaling; every other mode, the
    // annotation's own commands included, is treated as a translation.
    if (s->edflag == RT_EDIT_PRIM_SCALE) {
        mouse_scale(s, mousevec);
    } else {
        mouse_translate(s, mousevec);
    }
    return 0;
}

int rt_edit_annot_edit(struct rt_edit *s) {
    if (!s) return 1;
    bool handled;
    // The result counts only if handled comes back true, so generic_prim_edit has to set the flag
    // on each path.
    const int ret = generic_prim_edit(s, &handled);
    return handled ? ret : annot_edit(s);
}

const struct rt_edit_prim_desc *rt_edit_annot_edit_desc(void) {
    return &kDesc;
}

// The return value is the number of entries written to vals, so the caller needs room for three.
// Zero means the command has no current value to show, as for the vertex move, or that there is no
// text segment.
int rt_edit_annot_get_params(struct rt_edit *s, int cmd_id, fastf_t *vals) {
    if (!s || !vals) return 0;
    rt_annot_internal *a = annot_of(s);
    switch (cmd_id) {
        case ECMD_ANNOT_SET_POS:
            VSCALE(vals, a->V, s->base2local);
            return 3;
        case ECMD_ANNOT_SET_TSEG_TXT_SIZE: {
            const txt_seg *t = first_text(a);
            if (!t) return 0;
            vals[0] = t->txt_size;
            return 1;
        }
        default:
            return 0;
    }
}

}  // extern "C"
