// Editing of the sketch vertex by vertex and segment by segment: picks by index and by mouse
// proximity, moving, adding and deleting vertices, moving segments, appending lines, arcs and
// Bezier curves, deleting segments and toggling their reverse flags; the command dispatcher, the
// mode selector, the menu and the descriptor of the whole sketch editor, whose curve-shaping
// commands live in sketch_curve_edit.cpp.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/edit.h>
#include <tracer/internal.h>
#include <tracer/prim/sketch.h>
#include <tracer/prim/sketch_edit.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/view.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "edit/edit_private.h"
#include "sketch_edit_private.h"
#include "sketch_private.h"

using namespace rt_edit_impl;

namespace sketch_edit {

// Formats the message into a 512-byte buffer, so longer text is cut short, and appends it to the
// edit log. It returns 1 so that a command can report and fail in one return statement. With
// Inpara::clear the entered parameters are dropped; otherwise they stay in place for the caller.
int refuse(rt_edit *s, Inpara inpara, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    char buf[512];
    vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    zu_vls_strcat(s->msgs, buf);
    if (inpara == Inpara::clear) s->e_inpara = 0;
    return 1;
}

// The magic number of the wrapper is checked before its pointer is used, and that of the sketch
// before the sketch is handed out. The result is borrowed from the edit state and must not be
// freed.
rt_sketch_internal *sketch_of(rt_edit *s) {
    RT_CK_DB_INTERNAL(&s->internal);
    auto *skt = static_cast<rt_sketch_internal *>(s->internal.idb_ptr);
    RT_SKETCH_CK_MAGIC(skt);
    return skt;
}

// May be null when the edit has no primitive state, so callers test the result before reading a
// selection from it.
rt_sketch_edit *state_of(rt_edit *s) {
    return static_cast<rt_sketch_edit *>(s->prim_state);
}

// The stored index is checked again on every use, because the curve may have changed since the
// pick. With 3 segments a stored 3 gives -1, and so does a slot that holds a null pointer. Callers
// can index the curve with any non-negative result.
int selected_segment(rt_edit *s, const rt_sketch_internal *skt) {
    const rt_sketch_edit *st = state_of(s);
    if (!st || st->curr_seg < 0 || static_cast<size_t>(st->curr_seg) >= skt->curve.count ||
        !skt->curve.segment[st->curr_seg])
        return -1;
    return st->curr_seg;
}

// The sign is tested before the cast to unsigned; otherwise -1 would turn into a huge value. With
// 4 vertices, 0 to 3 pass and 4 fails.
bool vertex_ok(const rt_sketch_internal *skt, long long i) {
    return i >= 0 && static_cast<unsigned long long>(i) < skt->vert_count;
}

// Returns the index of the new vertex, which is the old count: a sketch with 4 vertices gets
// number 4. The reallocation may move the array, so pointers into verts taken before the call are
// no longer valid.
int append_vertex(rt_sketch_internal *skt, fastf_t u, fastf_t v) {
    const size_t n = skt->vert_count;
    skt->verts =
        static_cast<point2d_t *>(zu_realloc(skt->verts, (n + 1) * sizeof(point2d_t), "sketch verts"));
    V2SET(skt->verts[n], u, v);
    skt->vert_count = n + 1;
    return static_cast<int>(n);
}

// The curve takes over the segment, and pos may run from 0 to count, where count means append.
// Both arrays are grown before anything is shifted, so that flags stay lined up with their
// segments.
void insert_segment(rt_sketch_internal *skt, size_t pos, void *seg) {
    rt_curve &crv = skt->curve;
    const size_t n = crv.count;
    crv.segment = static_cast<void **>(
        zu_realloc(crv.segment, (n + 1) * sizeof(void *), "crv->segments"));
    // A curve without reverse flags gets them now, all clear.
    if (!crv.reverse)
        crv.reverse = static_cast<int *>(zu_calloc(n + 1, sizeof(int), "crv->reverse"));
    else
        crv.reverse = static_cast<int *>(zu_realloc(crv.reverse, (n + 1) * sizeof(int), "crv->reverse"));
    // With 3 segments and pos 1, the two entries from 1 on move to 2 and 3, leaving slot 1 free.
    // The ranges overlap, which is why memmove is needed.
    memmove(&crv.segment[pos + 1], &crv.segment[pos], (n - pos) * sizeof(void *));
    memmove(&crv.reverse[pos + 1], &crv.reverse[pos], (n - pos) * sizeof(int));
    crv.segment[pos] = seg;
    crv.reverse[pos] = 0;
    crv.count = n + 1;
}

}  // namespace sketch_edit

using namespace sketch_edit;

namespace {

// The vertex-index fields of a segment, in its list order; `known` is false for a segment of an
// unknown kind.
std::vector<int *> vertex_fields(void *seg, bool *known = nullptr) {
    // The pointers lead into the segment itself, so callers can renumber vertices through them.
    // They hold only as long as the segment and its control point array stay allocated. An index
    // that occurs twice is listed twice.
    std::vector<int *> out;
    if (known) *known = true;
    // Each segment struct begins with its magic number, which is read here to learn the kind
    // before casting.
    switch (*static_cast<uint32_t *>(seg)) {
        case CURVE_LSEG_MAGIC: {
            auto *l = static_cast<line_seg *>(seg);
            out = {&l->start, &l->end};
            break;
        }
        case CURVE_CARC_MAGIC: {
            auto *a = static_cast<carc_seg *>(seg);
            out = {&a->start, &a->end};
            break;
        }
        case CURVE_BEZIER_MAGIC: {
            auto *b = static_cast<bezier_seg *>(seg);
            // A Bezier curve of degree d has d + 1 control points, hence the inclusive bound:
            // degree 3 yields four fields. Without an array the list stays empty.
            if (b->ctl_points)
                for (int i = 0; i <= b->degree; i++) out.push_back(&b->ctl_points[i]);
            break;
        }
        case CURVE_NURB_MAGIC: {
            auto *n = static_cast<nurb_seg *>(seg);
            if (n->ctl_points)
                for (int i = 0; i < n->c_size; i++) out.push_back(&n->ctl_points[i]);
            break;
        }
        default:
            if (known) *known = false;
            break;
    }
    return out;
}

// Gives -1 when there is no state, nothing is picked, or the stored index no longer names a
// vertex.
int selected_vertex(rt_edit *s, const rt_sketch_internal *skt) {
    const rt_sketch_edit *st = state_of(s);
    if (!st || !vertex_ok(skt, st->curr_vert)) return -1;
    return st->curr_vert;
}

// Snaps the vertex to the grid as view points are snapped.
void snap_vertex(rt_edit *s, point2d_t v) {
    fastf_t p[2] = {v[0], v[1]};
    rt_edit_snap_point(p, s);
    // The array parameter is a pointer to the caller's vertex, so writing the snapped pair back
    // changes the sketch directly.
    V2SET(v, p[0], p[1]);
}

// An index typed as a parameter takes precedence; without one, a mouse position stored earlier by
// rt_edit_sketch_edit_xy is used. Each failure leaves the former selection as it was.
int pick_vertex(rt_edit *s, rt_sketch_internal *skt, rt_sketch_edit *st) {
    if (s->e_inpara) {
        const int i = rt_edit_para_to_int(s->e_para[0]);
        if (!vertex_ok(skt, i))
            return refuse(s, Inpara::clear, "ERROR: vertex index %d out of range [0, %zu)\n", i,
                          skt->vert_count);
        st->curr_vert = i;
        s->e_inpara = 0;
        return 0;
    }
    if (!st->pick_pending) return refuse(s, Inpara::keep, "ERROR: vertex index required\n");
    // The request is used up before the remaining checks, so a pick that fails for want of a view
    // or of vertices is not repeated by the next call.
    st->pick_pending = 0;
    if (!s->edit_view)
        return refuse(s, Inpara::keep,
                      "ERROR: ECMD_SKETCH_PICK_VERTEX proximity: no view attached\n");
    if (skt->vert_count == 0)
        return refuse(s, Inpara::keep,
                      "ERROR: ECMD_SKETCH_PICK_VERTEX proximity: sketch has no vertices\n");
    mat_t m;
    // The object matrix acts first and the view matrix second, taking a point from the sketch's
    // own space to view space, where the mouse position lies.
    zn_mat_mul(m, s->edit_view->gv_model2view, s->object_mat);
    fastf_t best = std::numeric_limits<fastf_t>::infinity();
    int winner = -1;
    for (size_t i = 0; i < skt->vert_count; i++) {
        point_t p, q;
        // The 2D vertex becomes a 3D point as V + u * u_vec + v * v_vec.
        VJOIN2(p, skt->V, skt->verts[i][0], skt->u_vec, skt->verts[i][1], skt->v_vec);
        MAT4X3PNT(q, m, p);
        // Depth is left out, so the nearest vertex is the one that looks nearest on screen.
        // Squared distances are enough for comparing: offsets of 0.3 and 0.4 give 0.25.
        const fastf_t dx = q[0] - st->pick_pt[0], dy = q[1] - st->pick_pt[1];
        const fastf_t d = dx * dx + dy * dy;
        // The strict comparison lets the lowest index win when several vertices are equally near.
        // A distance that is not a number never wins, which is how winner can still be -1 after
        // the loop.
        if (d < best) {
            best = d;
            winner = static_cast<int>(i);
        }
    }
    if (winner < 0)
        return refuse(s, Inpara::keep, "ERROR: ECMD_SKETCH_PICK_VERTEX proximity: failed\n");
    st->curr_vert = winner;
    return 0;
}

// Places the selected vertex at an absolute position, unlike the segment and list moves, which add
// offsets. Every segment that names this vertex follows, since segments store indices and not
// coordinates.
int move_vertex(rt_edit *s, rt_sketch_internal *skt) {
    const int v = selected_vertex(s, skt);
    if (v < 0)
        return refuse(s, Inpara::keep,
                      "ERROR: no vertex selected (use ECMD_SKETCH_PICK_VERTEX first)\n");
    if (s->e_inpara < 2)
        return refuse(s, Inpara::clear, "ERROR: two parameters required (U V in mm)\n");
    // Entered values are in local units and the sketch stores base units: with local2base at 10,
    // an entered 2 is stored as 20. Snapping comes afterwards, so the final position can differ
    // from the entered one.
    V2SET(skt->verts[v], s->e_para[0] * s->local2base, s->e_para[1] * s->local2base);
    snap_vertex(s, skt->verts[v]);
    s->e_inpara = 0;
    return 0;
}

// Only the range is checked here. A null slot can be picked, but selected_segment then reports it
// as no selection.
int pick_segment(rt_edit *s, rt_sketch_internal *skt, rt_sketch_edit *st) {
    if (!s->e_inpara) return refuse(s, Inpara::keep, "ERROR: segment index required\n");
    const int i = rt_edit_para_to_int(s->e_para[0]);
    if (i < 0 || static_cast<size_t>(i) >= skt->curve.count)
        return refuse(s, Inpara::clear, "ERROR: segment index %d out of range [0, %zu)\n", i,
                      skt->curve.count);
    st->curr_seg = i;
    s->e_inpara = 0;
    return 0;
}

// Adds one offset to the vertices of the selected segment. They are not snapped one by one, so
// their positions relative to each other stay the same. Neighbouring segments that share a vertex
// are dragged along at that end.
int move_segment(rt_edit *s, rt_sketch_internal *skt) {
    const int k = selected_segment(s, skt);
    if (k < 0)
        return refuse(s, Inpara::keep,
                      "ERROR: no segment selected (use ECMD_SKETCH_PICK_SEGMENT first)\n");
    if (s->e_inpara < 2)
        return refuse(s, Inpara::clear, "ERROR: two parameters required (dU dV in mm)\n");
    const fastf_t du = s->e_para[0] * s->local2base, dv = s->e_para[1] * s->local2base;
    // Each distinct vertex of the segment moves once, however often its list names it; indices
    // that name no vertex of the sketch are passed over.
    std::vector<int> moved;
    for (int *f : vertex_fields(skt->curve.segment[k])) {
        const int v = *f;
        // In an arc whose start and end are both vertex 4, the second mention is skipped; without
        // this test the vertex would move by twice the offset.
        if (!vertex_ok(skt, v) || std::find(moved.begin(), moved.end(), v) != moved.end()) continue;
        moved.push_back(v);
        skt->verts[v][0] += du;
        skt->verts[v][1] += dv;
    }
    s->e_inpara = 0;
    return 0;
}

// Both indices are checked before anything is allocated, so a refusal has nothing to release and
// leaves the curve unchanged.
int append_line(rt_edit *s, rt_sketch_internal *skt) {
    if (s->e_inpara < 2)
        return refuse(s, Inpara::clear, "ERROR: two vertex indices required (start end)\n");
    const int a = rt_edit_para_to_int(s->e_para[0]), b = rt_edit_para_to_int(s->e_para[1]);
    if (!vertex_ok(skt, a) || !vertex_ok(skt, b))
        return refuse(s, Inpara::clear, "ERROR: vertex index out of range (have %zu verts)\n",
                      skt->vert_count);
    auto *l = static_cast<line_seg *>(zu_calloc(1, sizeof(line_seg), "curve segment"));
    l->magic = CURVE_LSEG_MAGIC;
    l->start = a;
    l->end = b;
    // Inserting at count appends, and the curve owns the segment from here on.
    insert_segment(skt, skt->curve.count, l);
    s->e_inpara = 0;
    return 0;
}

int append_arc(rt_edit *s, rt_sketch_internal *skt) {
    if (s->e_inpara < 5)
        return refuse(s, Inpara::clear,
                      "ERROR: 5 parameters required (start_vi end_vi radius_mm center_is_left "
                      "orientation)\n");
    const int a = rt_edit_para_to_int(s->e_para[0]), b = rt_edit_para_to_int(s->e_para[1]);
    if (!vertex_ok(skt, a) || !vertex_ok(skt, b))
        return refuse(s, Inpara::clear, "ERROR: vertex index out of range (have %zu verts)\n",
                      skt->vert_count);
    auto *c = static_cast<carc_seg *>(zu_calloc(1, sizeof(carc_seg), "curve segment"));
    c->magic = CURVE_CARC_MAGIC;
    c->start = a;
    c->end = b;
    // Of the five parameters only the radius is a length, so it alone is converted to base units.
    c->radius = s->e_para[2] * s->local2base;
    c->center_is_left = rt_edit_para_to_int(s->e_para[3]);
    c->orientation = rt_edit_para_to_int(s->e_para[4]);
    // Vertex indices start at 0, so -1 refers to no vertex.
    c->center = -1;
    insert_segment(skt, skt->curve.count, c);
    s->e_inpara = 0;
    return 0;
}

int append_bezier(rt_edit *s, rt_sketch_internal *skt) {
    // The limit keeps the loop below inside e_para even if the count claims more values than the
    // array holds.
    const int n = std::min(s->e_inpara, RT_EDIT_MAXPARA);
    if (n < 2)
        return refuse(s, Inpara::clear,
                      "ERROR: at least 2 vertex indices required (e_inpara = degree+1 control "
                      "points)\n");
    auto *b = static_cast<bezier_seg *>(zu_calloc(1, sizeof(bezier_seg), "curve segment"));
    b->magic = CURVE_BEZIER_MAGIC;
    // The number of parameters decides the degree: 4 indices make a curve of degree 3.
    b->degree = n - 1;
    b->ctl_points = static_cast<int *>(zu_calloc(n, sizeof(int), "bsg->ctl_points"));
    for (int i = 0; i < n; i++) {
        const int v = rt_edit_para_to_int(s->e_para[i]);
        if (!vertex_ok(skt, v)) {
            // The segment is not yet part of the curve, so it must be released here. Its magic
            // number and control point array are already set, and the remaining entries are zero
            // from the allocation.
            sketch::free_segment(b);
            return refuse(s, Inpara::clear, "ERROR: control point index %d out of range\n", v);
        }
        b->ctl_points[i] = v;
    }
    insert_segment(skt, skt->curve.count, b);
    s->e_inpara = 0;
    return 0;
}

// Works in two passes: the first looks for uses of the vertex and may refuse, the second
// renumbers. Nothing is changed until the search is finished, so a refusal leaves the sketch
// intact.
int delete_vertex(rt_edit *s, rt_sketch_internal *skt, rt_sketch_edit *st) {
    const int v = selected_vertex(s, skt);
    if (v < 0) return refuse(s, Inpara::keep, "ERROR: no vertex selected\n");
    for (size_t i = 0; i < skt->curve.count; i++) {
        if (!skt->curve.segment[i]) continue;
        for (int *f : vertex_fields(skt->curve.segment[i]))
            if (*f == v)
                return refuse(s, Inpara::keep,
                              "ERROR: vertex %d is referenced by a segment; delete the segment "
                              "first\n",
                              v);
    }
    // Closes the gap: deleting vertex 2 of 5 moves the 2 vertices behind it down by one. The array
    // keeps its allocated size.
    memmove(&skt->verts[v], &skt->verts[v + 1], (skt->vert_count - v - 1) * sizeof(point2d_t));
    skt->vert_count--;
    // Vertices behind the deleted one now have an index lower by one, so after deleting vertex 2 a
    // reference to 4 must become 3. Skipping this would silently attach segments to the wrong
    // points.
    for (size_t i = 0; i < skt->curve.count; i++) {
        if (!skt->curve.segment[i]) continue;
        for (int *f : vertex_fields(skt->curve.segment[i]))
            if (*f > v) (*f)--;
    }
    // The old index now names the following vertex or none at all, so the selection is dropped.
    st->curr_vert = -1;
    s->e_inpara = 0;
    return 0;
}

// Removes the segment and its reverse flag but leaves its vertices in the sketch, where other
// segments may still use them.
int delete_segment(rt_edit *s, rt_sketch_internal *skt, rt_sketch_edit *st) {
    const int k = selected_segment(s, skt);
    if (k < 0) return refuse(s, Inpara::keep, "ERROR: no segment selected\n");
    rt_curve &crv = skt->curve;
    // When free_segment returns false the block has not been released, so it is freed here as
    // plain memory.
    if (!sketch::free_segment(crv.segment[k])) zu_free(crv.segment[k], "curve segment");
    // Counts the entries behind the removed one: with 5 segments and k = 1, three move down. Flags
    // move by the same amount to stay paired with their segments.
    const size_t later = crv.count - k - 1;
    memmove(&crv.segment[k], &crv.segment[k + 1], later * sizeof(void *));
    if (crv.reverse) memmove(&crv.reverse[k], &crv.reverse[k + 1], later * sizeof(int));
    crv.count--;
    st->curr_seg = -1;
    s->e_inpara = 0;
    return 0;
}

// The first two parameters are the offset, the rest are vertex indices: 5, 0, 2, 7 shifts vertices
// 2 and 7 by 5 local units in U. The current vertex selection plays no part and is not changed.
int move_vertex_list(rt_edit *s, rt_sketch_internal *skt) {
    if (s->e_inpara < 3)
        return refuse(s, Inpara::keep,
                      "ERROR: ECMD_SKETCH_MOVE_VERTEX_LIST: need U-delta, V-delta, and at least one "
                      "vertex index (e_inpara=%d)\n",
                      s->e_inpara);
    const fastf_t du = s->e_para[0] * s->local2base, dv = s->e_para[1] * s->local2base;
    const int n = std::min(s->e_inpara, RT_EDIT_MAXPARA);
    bool any = false;
    for (int i = 2; i < n; i++) {
        const int v = rt_edit_para_to_int(s->e_para[i]);
        // A bad index is passed over without stopping the others. If none is valid, a warning is
        // logged, but the command still counts as successful.
        if (!vertex_ok(skt, v)) continue;
        skt->verts[v][0] += du;
        skt->verts[v][1] += dv;
        // Each vertex is snapped separately, so the distances between the moved vertices may
        // change.
        snap_vertex(s, skt->verts[v]);
        any = true;
    }
    s->e_inpara = 0;
    if (!any)
        zu_vls_strcat(s->msgs, "WARNING: ECMD_SKETCH_MOVE_VERTEX_LIST: no valid vertices moved\n");
    return 0;
}

// The new vertex becomes the selected one, so a following move command acts on it without a pick.
// No segment refers to it yet.
int add_vertex(rt_edit *s, rt_sketch_internal *skt, rt_sketch_edit *st) {
    if (s->e_inpara < 2)
        return refuse(s, Inpara::keep,
                      "ERROR: ECMD_SKETCH_ADD_VERTEX: two parameters required (U V in local "
                      "units)\n");
    const int v = append_vertex(skt, s->e_para[0] * s->local2base, s->e_para[1] * s->local2base);
    // The vertex is addressed anew through skt->verts, because append_vertex may have moved the
    // array.
    snap_vertex(s, skt->verts[v]);
    st->curr_vert = v;
    s->e_inpara = 0;
    return 0;
}

// Flips only the flag; the segment's own vertex order is not touched.
int toggle_segment_reverse(rt_edit *s, rt_sketch_internal *skt) {
    const int k = selected_segment(s, skt);
    if (k < 0)
        return refuse(s, Inpara::keep,
                      "ERROR: ECMD_SKETCH_TOGGLE_SEGMENT_REVERSE: no segment selected\n");
    rt_curve &crv = skt->curve;
    // A curve may come without flags, which delete_segment also allows for. They are created clear
    // for all segments, so the first toggle sets the selected one to 1.
    if (!crv.reverse) crv.reverse = static_cast<int *>(zu_calloc(crv.count, sizeof(int), "crv->reverse"));
    crv.reverse[k] = crv.reverse[k] ? 0 : 1;
    return 0;
}

// Runs the command named by edflag and passes on its result: 0 for success and 1 for a refusal in
// the commands defined here.
int sketch_command(rt_edit *s) {
    rt_sketch_internal *skt = sketch_of(s);
    rt_sketch_edit *st = state_of(s);
    // The state is made with every bound context; without one, nothing can be selected.
    rt_sketch_edit none = {-1, -1, {0.0, 0.0, 0.0}, 0};
    if (!st) st = &none;
    // The knot and weight commands read as many values as the count says: it cannot exceed
    // the parameter array.
    if (s->e_inpara > RT_EDIT_MAXPARA) s->e_inpara = RT_EDIT_MAXPARA;
    switch (s->edflag) {
        case ECMD_SKETCH_PICK_VERTEX: return pick_vertex(s, skt, st);
        case ECMD_SKETCH_MOVE_VERTEX: return move_vertex(s, skt);
        case ECMD_SKETCH_PICK_SEGMENT: return pick_segment(s, skt, st);
        case ECMD_SKETCH_MOVE_SEGMENT: return move_segment(s, skt);
        case ECMD_SKETCH_APPEND_LINE: return append_line(s, skt);
        case ECMD_SKETCH_APPEND_ARC: return append_arc(s, skt);
        case ECMD_SKETCH_APPEND_BEZIER: return append_bezier(s, skt);
        case ECMD_SKETCH_DELETE_VERTEX: return delete_vertex(s, skt, st);
        case ECMD_SKETCH_DELETE_SEGMENT: return delete_segment(s, skt, st);
        case ECMD_SKETCH_MOVE_VERTEX_LIST: return move_vertex_list(s, skt);
        case ECMD_SKETCH_SPLIT_SEGMENT: return split_segment(s, skt);
        case ECMD_SKETCH_APPEND_NURB: return append_nurb(s, skt);
        case ECMD_SKETCH_NURB_EDIT_KV: return nurb_edit_kv(s, skt);
        case ECMD_SKETCH_NURB_EDIT_WEIGHTS: return nurb_edit_weights(s, skt);
        case ECMD_SKETCH_ADD_VERTEX: return add_vertex(s, skt, st);
        case ECMD_SKETCH_TOGGLE_ARC_ORIENT: return toggle_arc_orient(s, skt);
        case ECMD_SKETCH_SET_ARC_RADIUS: return set_arc_radius(s, skt);
        case ECMD_SKETCH_SET_TANGENCY: return set_tangency(s, skt);
        case ECMD_SKETCH_SET_PLANE: return set_plane(s, skt);
        // The caller admits only codes from ECMD_SKETCH_PICK_VERTEX to
        // ECMD_SKETCH_TOGGLE_SEGMENT_REVERSE, so the last of these needs no case of its own. A new
        // code inside that range without a case would end up here too.
        default: return toggle_segment_reverse(s, skt);
    }
}

// Serves both as the callback of the menu rows and as the body of rt_edit_sketch_set_edit_mode.
// The generic edit mode is set first and then replaced for picks and moves.
void sketch_mode(rt_edit *s, int code) {
    if (!s) return;
    s->edflag = code;
    s->edmode = generic_edmode(code);
    switch (code) {
        case ECMD_SKETCH_PICK_VERTEX: case ECMD_SKETCH_PICK_SEGMENT:
            s->edmode = 5;
            break;
        case ECMD_SKETCH_MOVE_VERTEX: case ECMD_SKETCH_MOVE_SEGMENT:
        case ECMD_SKETCH_MOVE_VERTEX_LIST:
            s->edmode = 1;
            break;
        default:
            break;
    }
    // Processing starts at once, so edflag and edmode must both be set before this call.
    rt_edit_process(s);
}

// The first row is the title and the last an empty end row; neither has a callback. Each row
// between them hands its own command code to sketch_mode.
edit_menu_row sketch_menu[] = {
    {"SKETCH MENU", nullptr, 0},
    {"Pick Vertex", sketch_mode, ECMD_SKETCH_PICK_VERTEX},
    {"Move Vertex", sketch_mode, ECMD_SKETCH_MOVE_VERTEX},
    {"Move Vertex List", sketch_mode, ECMD_SKETCH_MOVE_VERTEX_LIST},
    {"Pick Segment", sketch_mode, ECMD_SKETCH_PICK_SEGMENT},
    {"Move Segment", sketch_mode, ECMD_SKETCH_MOVE_SEGMENT},
    {"Append Line", sketch_mode, ECMD_SKETCH_APPEND_LINE},
    {"Append Arc", sketch_mode, ECMD_SKETCH_APPEND_ARC},
    {"Append Bezier", sketch_mode, ECMD_SKETCH_APPEND_BEZIER},
    {"Delete Vertex", sketch_mode, ECMD_SKETCH_DELETE_VERTEX},
    {"Delete Segment", sketch_mode, ECMD_SKETCH_DELETE_SEGMENT},
    {"Split Segment", sketch_mode, ECMD_SKETCH_SPLIT_SEGMENT},
    {"Append NURB", sketch_mode, ECMD_SKETCH_APPEND_NURB},
    {"NURB Edit KV", sketch_mode, ECMD_SKETCH_NURB_EDIT_KV},
    {"NURB Edit Weights", sketch_mode, ECMD_SKETCH_NURB_EDIT_WEIGHTS},
    {"Add Vertex", sketch_mode, ECMD_SKETCH_ADD_VERTEX},
    {"Toggle Arc Orient", sketch_mode, ECMD_SKETCH_TOGGLE_ARC_ORIENT},
    {"Set Arc Radius", sketch_mode, ECMD_SKETCH_SET_ARC_RADIUS},
    {"Set Arc Tangency", sketch_mode, ECMD_SKETCH_SET_TANGENCY},
    {"Set Sketch Plane", sketch_mode, ECMD_SKETCH_SET_PLANE},
    {"Toggle Seg Reverse", sketch_mode, ECMD_SKETCH_TOGGLE_SEGMENT_REVERSE},
    {"", nullptr, 0},
};

constexpr double kNoLimit = RT_EDIT_PARAM_NO_LIMIT;
// Only the lower bound is fixed. The upper one depends on how many vertices or segments the sketch
// has, so the commands check it when they run.
const rt_edit_param_desc kIndex[] = {{"index", "Index", RT_EDIT_PARAM_INTEGER, 0, 0.0, kNoLimit,
                                      "count", 0, nullptr, nullptr, nullptr}};
const rt_edit_param_desc kPoint[] = {{"point", "Point", RT_EDIT_PARAM_POINT, 0, kNoLimit, kNoLimit,
                                      "length", 0, nullptr, nullptr, nullptr}};

// The argument order differs from the field order of the struct: the macro takes the sort order
// before the parameter count, while the struct has it near the end.
#define SK_CMD(code, label, cat, order, n, params) {code, label, cat, n, params, 1, order, nullptr}
const rt_edit_cmd_desc kSketchCmds[] = {
    SK_CMD(ECMD_SKETCH_PICK_VERTEX, "Pick Vertex", "selection", 10, 1, kIndex),
    SK_CMD(ECMD_SKETCH_MOVE_VERTEX, "Move Vertex", "movement", 20, 1, kPoint),
    SK_CMD(ECMD_SKETCH_PICK_SEGMENT, "Pick Segment", "selection", 30, 1, kIndex),
    SK_CMD(ECMD_SKETCH_MOVE_SEGMENT, "Move Segment", "movement", 40, 1, kPoint),
    SK_CMD(ECMD_SKETCH_APPEND_LINE, "Append Line", "topology", 50, 0, nullptr),
    SK_CMD(ECMD_SKETCH_APPEND_ARC, "Append Arc", "topology", 60, 0, nullptr),
    SK_CMD(ECMD_SKETCH_APPEND_BEZIER, "Append Bezier", "topology", 70, 0, nullptr),
    SK_CMD(ECMD_SKETCH_DELETE_VERTEX, "Delete Vertex", "topology", 80, 1, kIndex),
    SK_CMD(ECMD_SKETCH_DELETE_SEGMENT, "Delete Segment", "topology", 90, 1, kIndex),
    SK_CMD(ECMD_SKETCH_MOVE_VERTEX_LIST, "Move Vertex List", "movement", 100, 1, kPoint),
    SK_CMD(ECMD_SKETCH_SPLIT_SEGMENT, "Split Segment", "topology", 110, 1, kIndex),
    SK_CMD(ECMD_SKETCH_APPEND_NURB, "Append NURB", "topology", 120, 0, nullptr),
    SK_CMD(ECMD_SKETCH_NURB_EDIT_KV, "NURB Edit KV", "topology", 130, 0, nullptr),
    SK_CMD(ECMD_SKETCH_NURB_EDIT_WEIGHTS, "NURB Edit Weights", "topology", 140, 0, nullptr),
    SK_CMD(ECMD_SKETCH_ADD_VERTEX, "Add Vertex", "topology", 150, 1, kPoint),
    SK_CMD(ECMD_SKETCH_TOGGLE_ARC_ORIENT, "Toggle Arc Orient", "topology", 160, 1, kIndex),
    SK_CMD(ECMD_SKETCH_SET_ARC_RADIUS, "Set Arc Radius", "topology", 170, 1, kIndex),
    SK_CMD(ECMD_SKETCH_SET_TANGENCY, "Set Arc Tangency", "topology", 180, 0, nullptr),
    SK_CMD(ECMD_SKETCH_SET_PLANE, "Set Sketch Plane", "geometry", 190, 0, nullptr),
    SK_CMD(ECMD_SKETCH_TOGGLE_SEGMENT_REVERSE, "Toggle Seg Reverse", "topology", 200, 1, kIndex),
};
#undef SK_CMD
// The number of commands is computed from the table, so a row added there is counted without a
// change here.
const rt_edit_prim_desc kSketchDesc = {
    "sketch", "Sketch", static_cast<int>(sizeof(kSketchCmds) / sizeof(kSketchCmds[0])),
    kSketchCmds};

}  // namespace

extern "C" {

// Generic edits get the first chance, and ret is meaningful only if prim_generic_edit reports that
// it dealt with the request. The range test relies on the sketch codes being numbered without
// foreign codes between the first and the last.
int rt_edit_sketch_edit(struct rt_edit *s) {
    if (!s) return 1;
    int ret;
    if (prim_generic_edit(s, &ret)) return ret;
    if (s->edflag >= ECMD_SKETCH_PICK_VERTEX && s->edflag <= ECMD_SKETCH_TOGGLE_SEGMENT_REVERSE)
        return sketch_command(s);
    return rt_edit_generic_edit(s);
}

// In vertex pick mode the mouse position is only recorded; the search happens when pick_vertex
// next runs without parameters. Other modes go to the generic mouse handling.
int rt_edit_sketch_edit_xy(struct rt_edit *s, const vect_t mousevec) {
    if (!s || !mousevec) return 1;
    if (s->edflag == ECMD_SKETCH_PICK_VERTEX) {
        rt_sketch_edit *st = state_of(s);
        if (st) {
            // Depth is set to zero because pick_vertex compares only the first two coordinates.
            VSET(st->pick_pt, mousevec[0], mousevec[1], 0.0);
            st->pick_pending = 1;
        }
        return 0;
    }
    return rt_edit_generic_xy(s, mousevec);
}

// The zeroed allocation leaves no pick pending, but 0 is a valid index, so both selections must be
// set to -1 explicitly. The caller owns the result and releases it with
// rt_edit_sketch_prim_edit_destroy.
void *rt_edit_sketch_prim_edit_create(struct rt_edit *) {
    auto *st = static_cast<rt_sketch_edit *>(
        zu_calloc(1, sizeof(rt_sketch_edit), "struct rt_sketch_edit"));
    st->curr_vert = -1;
    st->curr_seg = -1;
    return st;
}

void rt_edit_sketch_prim_edit_destroy(void *state) {
    if (state) zu_free(state, "struct rt_sketch_edit");
}

// Returns the state to what creation gives, except for the stored mouse position, which is not
// read while no pick is pending.
void rt_edit_sketch_prim_edit_reset(struct rt_edit *s) {
    rt_sketch_edit *st = s ? state_of(s) : nullptr;
    if (!st) return;
    st->curr_vert = -1;
    st->curr_seg = -1;
    st->pick_pending = 0;
}

void rt_edit_sketch_set_edit_mode(struct rt_edit *s, int mode) {
    sketch_mode(s, mode);
}

// Returns the shared static table, which the caller must not free; the tolerance is not used.
struct edit_menu_row *rt_edit_sketch_menu_item(const struct zn_tol *) {
    return sketch_menu;
}

// The descriptor has static lifetime, so the pointer stays valid and is not to be freed.
const struct rt_edit_prim_desc *rt_edit_sketch_edit_desc(void) {
    return &kSketchDesc;
}

}  // extern "C"
