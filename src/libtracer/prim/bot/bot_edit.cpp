// The BoT editor: selecting a vertex, an edge or a triangle by index or with the mouse, moving
// the selection or listed vertices, splitting edges and triangles, deleting triangles, fusing
// vertices and faces, and setting the mode, orientation, flags and per-face plate data (through
// the host where it has to ask); labels, key point, descriptor and parameter query.

#include <stdio.h>
#include <string.h>
#include <tracer/edit.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/bot_edit.h>
#include <zg/plane.h>
#include <zg/tri.h>
#include <zn/vmath.h>
#include <zu/bitv.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/view.h>

#include <algorithm>

#include "edit/edit_private.h"

using rt_edit_impl::fire;

namespace {

// Fallback for the vertex fuse when the edit session carries no tolerance of its own. The third
// value is the square of the second (0.0005 * 0.0005 = 2.5e-7) and the last is 1 minus the fourth,
// so a change to one of a pair needs a change to the other.
constexpr zn_tol kStdTol = {ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999};

// Both magic numbers are checked here, because idb_ptr is an untyped pointer and the cast by
// itself would accept a different primitive. The pointer is borrowed from the edit session and
// must not be freed by the caller.
rt_bot_internal *bot_of(rt_edit *s) {
    RT_CK_DB_INTERNAL(&s->internal);
    auto *bot = static_cast<rt_bot_internal *>(s->internal.idb_ptr);
    RT_BOT_CK_MAGIC(bot);
    return bot;
}

// May be null when the session has no per-primitive state; code that writes to the result tests it
// first.
rt_bot_edit *state_of(rt_edit *s) {
    return static_cast<rt_bot_edit *>(s->prim_state);
}

// The selection as the mesh sees it: an index past the mesh (left by a fuse, say) counts as none.
struct Sel {
    // Vertex indices, with -1 for an unused slot. The slots fill from the front, and the three
    // tests below exclude one another: {4, -1, -1} is a vertex, {4, 7, -1} an edge and {4, 7, 9} a
    // triangle.
    int v[3];
    bool vertex() const { return v[0] >= 0 && v[1] < 0 && v[2] < 0; }
    bool edge() const { return v[0] >= 0 && v[1] >= 0 && v[2] < 0; }
    bool triangle() const { return v[0] >= 0 && v[1] >= 0 && v[2] >= 0; }
};

// Works on a copy, so the stored selection keeps its values even where the copy shows -1. With 5
// vertices, a stored {2, 9, -1} is seen as {2, -1, -1} and passes the vertex test. Indices taken
// from the result may go straight to vert() once they are known to be non-negative.
Sel selection_of(rt_edit *s, const rt_bot_internal *bot) {
    Sel sel = {{-1, -1, -1}};
    const rt_bot_edit *st = state_of(s);
    if (!st) return sel;
    for (int i = 0; i < 3; i++) {
        const int k = st->selection[i];
        sel.v[i] = (k >= 0 && static_cast<size_t>(k) < bot->num_vertices) ? k : -1;
    }
    return sel;
}

void clear_selection(rt_edit *s) {
    if (rt_bot_edit *st = state_of(s)) st->selection[0] = st->selection[1] = st->selection[2] = -1;
}

// No range check: i must come from selection_of() or have been compared with num_vertices. The
// index is widened before the multiplication so that 3 * i is not computed in int. The pointer
// goes stale as soon as append_vertex() reallocates the array.
fastf_t *vert(rt_bot_internal *bot, int i) {
    return &bot->vertices[3 * static_cast<size_t>(i)];
}

// The endings of the edit: report (msgs, key 20, 0), refuse (msgs, 1), log (process log, 0).
int report(rt_edit *s, const char *text) {
    zu_vls_strcat(s->msgs, text);
    fire(s, RT_EDIT_KEY_REFUSED);
    return 0;
}
int refuse(rt_edit *s, const char *text) {
    zu_vls_strcat(s->msgs, text);
    return 1;
}
// The text goes through "%s", so a percent sign in it is not taken as a conversion.
int log_only(const char *text) {
    zu_log("%s", text);
    return 0;
}

// The target of a move into t; false when there is none (the result is then in *ret).
bool move_target(rt_edit *s, point_t t, int *ret) {
    // A point set by the mouse takes precedence over typed parameters. bot_edit_xy() has already
    // put it through path_inv, so it needs no further conversion here.
    if (s->e_mvalid) {
        VMOVE(t, s->e_mpoint);
        return true;
    }
    // No parameters means that nothing has been entered yet, which is not an error: the command is
    // merely selected and the mesh stays as it is.
    if (s->e_inpara == 0) {
        *ret = 0;
        return false;
    }
    if (s->e_inpara != 3) {
        *ret = report(s, "x y z coordinates required for point movement\n");
        return false;
    }
    // Typed values are in the user's local unit, while the mesh is stored in base units. The
    // scaling has to come before the matrix, whose translation part is applied to base units.
    VSCALE(s->e_para, s->e_para, s->local2base);
    if (s->model_coords) {
        // The typed point is in model space here; path_inv brings it into the space of the
        // primitive, where the vertices live.
        MAT4X3PNT(t, s->path_inv, s->e_para);
    } else {
        VMOVE(t, s->e_para);
    }
    return true;
}

// The first face whose corners equal the selection in the same order, or -1.
long find_face(const rt_bot_internal *bot, const Sel &sel) {
    // The comparison depends on the corner order: a face (1, 2, 3) is found by the selection {1,
    // 2, 3} but not by {2, 3, 1}, although both name the same triangle. Of several identical faces
    // the one with the lowest index is returned.
    for (size_t f = 0; f < bot->num_faces; f++) {
        const int *fc = &bot->faces[3 * f];
        if (fc[0] == sel.v[0] && fc[1] == sel.v[1] && fc[2] == sel.v[2])
            return static_cast<long>(f);
    }
    return -1;
}

// A face-mode bit set of `nbits` bits holding bit old_bits[i] at map(i).
template <typename Map>
zu_bitv *remapped_bits(const zu_bitv *old, size_t old_count, size_t nbits, Map map) {
    // The old set is only read, so the caller frees it and stores the new one in its place. A map
    // result of -1, or one past nbits, drops that bit.
    zu_bitv *bv = zu_bitv_new(nbits);
    // Two limits apply, since the length of the bit set need not equal the face count: bits beyond
    // the faces carry no meaning, and bits beyond the set cannot be read.
    for (size_t i = 0; i < old_count && i < zu_bitv_length(old); i++) {
        const long to = map(i);
        if (to >= 0 && static_cast<size_t>(to) < nbits && zu_bitv_test(old, i))
            zu_bitv_set(bv, static_cast<size_t>(to));
    }
    return bv;
}

// Returns the index of the new vertex, which is the old vertex count. p must not point into
// bot->vertices, because the reallocation may move that array before p is read; the callers pass a
// local point.
size_t append_vertex(rt_bot_internal *bot, const point_t p) {
    const size_t m = bot->num_vertices;
    bot->vertices = static_cast<fastf_t *>(
        zu_realloc(bot->vertices, 3 * (m + 1) * sizeof(fastf_t), "bot vertices"));
    VMOVE(&bot->vertices[3 * m], p);
    bot->num_vertices = m + 1;
    return m;
}

// Appends face (a, b, c) with the plate data of face `from`; the face-mode bits are extended by
// the caller.
void append_face(rt_bot_internal *bot, int a, int b, int c, size_t from) {
    // The index n of the new face is also the old face count, and num_faces is raised last, once
    // the arrays have room for it. The callers that hold a pointer into bot->faces must finish
    // with it before the call, since the reallocation can move the array.
    const size_t n = bot->num_faces;
    bot->faces = static_cast<int *>(zu_realloc(bot->faces, 3 * (n + 1) * sizeof(int), "bot faces"));
    bot->faces[3 * n] = a;
    bot->faces[3 * n + 1] = b;
    bot->faces[3 * n + 2] = c;
    if (bot->thickness) {
        bot->thickness = static_cast<fastf_t *>(
            zu_realloc(bot->thickness, (n + 1) * sizeof(fastf_t), "bot thickness"));
        // The new face is a piece of `from`, so it takes over the same thickness. Meshes without a
        // thickness array skip this.
        bot->thickness[n] = bot->thickness[from];
    }
    bot->num_faces = n + 1;
}

// The two modes in which set_mode() provides the mesh with a thickness array and a face-mode bit
// set.
bool plate(int mode) {
    return mode == RT_BOT_PLATE || mode == RT_BOT_PLATE_NOCOS;
}

// Takes the mode from the first parameter, or lets the host's handler set it when there is none,
// and then brings the plate arrays in line with the change.
int set_mode(rt_edit *s, rt_bot_internal *bot) {
    // Read before anything can change it: the comparison below needs the mode from before both the
    // parameter and the host's handler.
    const int old_mode = bot->bot_mode;
    if (s->e_inpara >= 1) {
        // Only the four modes a BoT can be stored and traced with are taken: any other value
        // would stop the process in the face fuse and could not be written back.
        const int mode = static_cast<unsigned char>(rt_edit_para_to_int(s->e_para[0]));
        s->e_inpara = 0;
        if (mode < RT_BOT_SURFACE || mode > RT_BOT_PLATE_NOCOS) {
            zu_vls_printf(s->msgs, "ERROR: ECMD_BOT_MODE: unrecognized mode %d (1 to 4)\n", mode);
            return 1;
        }
        bot->bot_mode = static_cast<unsigned char>(mode);
    } else {
        fire(s, ECMD_BOT_MODE, s);
    }
    // Read back from the mesh and not from the parameter, so a mode chosen in the host's handler
    // gets the same treatment as a typed one.
    const int new_mode = bot->bot_mode;
    // Entering a plate mode starts with zero thickness and fresh face-mode bits, sized for the
    // current faces. A switch between the two plate modes matches neither branch, so the existing
    // per-face data is kept.
    if (plate(new_mode) && !plate(old_mode)) {
        if (bot->thickness) zu_free(bot->thickness, "BOT thickness");
        if (bot->face_mode) zu_bitv_free(bot->face_mode);
        // At least one element is requested, so a mesh without faces does not ask for a zero-sized
        // block.
        bot->thickness = static_cast<fastf_t *>(
            zu_calloc(std::max<size_t>(bot->num_faces, 1), sizeof(fastf_t), "BOT thickness"));
        bot->face_mode = zu_bitv_new(bot->num_faces);
    } else if (plate(old_mode) && !plate(new_mode)) {
        if (bot->thickness) zu_free(bot->thickness, "BOT thickness");
        if (bot->face_mode) zu_bitv_free(bot->face_mode);
        // The pointers are cleared because the rest of the editor tests them, and not the mode, to
        // decide whether per-face data exists.
        bot->thickness = nullptr;
        bot->face_mode = nullptr;
    }
    return 0;
}

// Serves both orientation and flags. With a parameter the byte is written directly and the
// parameter is used up; without one the host is called with `key`, which tells it which of the two
// is wanted.
int set_byte(rt_edit *s, unsigned char *field, int key) {
    if (s->e_inpara >= 1) {
        *field = static_cast<unsigned char>(rt_edit_para_to_int(s->e_para[0]));
        s->e_inpara = 0;
    } else {
        fire(s, key, s);
    }
    return 0;
}

// Closes the gap by moving the later faces down one place, so their order is kept but their
// indices drop by one. The vertices stay, even those that no face uses any longer. Both failures
// return -1 and leave the mesh unchanged.
int delete_face(rt_edit *s, rt_bot_internal *bot) {
    const Sel sel = selection_of(s, bot);
    if (!sel.triangle()) {
        log_only("No Face selected!\n");
        return -1;
    }
    const long f = find_face(bot, sel);
    if (f < 0) {
        log_only("Cannot find selected face!\n");
        return -1;
    }
    const size_t n = bot->num_faces;
    // The thickness has to move in the same step as the corners, as both arrays are indexed by
    // face. The arrays keep their allocated size; the last entry simply falls outside num_faces.
    for (size_t i = static_cast<size_t>(f); i + 1 < n; i++) {
        memcpy(&bot->faces[3 * i], &bot->faces[3 * (i + 1)], 3 * sizeof(int));
        if (bot->thickness) bot->thickness[i] = bot->thickness[i + 1];
    }
    if (bot->face_mode) {
        // Bits before the removed face stay, later ones move down one place.
        zu_bitv *bv = remapped_bits(bot->face_mode, n, n - 1, [f](size_t i) {
            // With f = 1 and the bits 0, 1 and 3 set, bit 0 stays, bit 1 maps to -1 and is
            // dropped, and bit 3 becomes bit 2.
            const long k = static_cast<long>(i);
            return k < f ? k : (k == f ? -1 : k - 1);
        });
        zu_bitv_free(bot->face_mode);
        bot->face_mode = bv;
    }
    bot->num_faces = n - 1;
    // The selected triangle no longer exists. Keeping its indices would make a second delete look
    // for it again.
    clear_selection(s);
    return 0;
}

int move_list(rt_edit *s, rt_bot_internal *bot) {
    // The count is capped at the size of e_para, so the loop below cannot read past the array
    // whatever e_inpara holds.
    const int count = std::min(s->e_inpara, RT_EDIT_MAXPARA);
    s->e_inpara = 0;
    if (count <= 3)
        return refuse(s,
                      "ERROR: ECMD_BOT_MOVEV_LIST needs \xce\x94X \xce\x94Y \xce\x94Z and at least "
                      "one vertex index (e_inpara >= 4)\n");
    // The first three parameters are the offset and the rest are vertex indices. Only the offset
    // is a length, so only it is scaled to base units. For {1, 0, 0, 5, 8} the vertices 5 and 8
    // both move by one local unit along x.
    vect_t d;
    VSCALE(d, s->e_para, s->local2base);
    for (int i = 3; i < count; i++) {
        const int k = rt_edit_para_to_int(s->e_para[i]);
        if (k < 0 || static_cast<size_t>(k) >= bot->num_vertices) {
            zu_vls_printf(s->msgs, "ERROR: vertex index %d out of range [0, %zu)\n", k,
                          bot->num_vertices);
            return 1;
        }
        // The offset is added for each listing, so an index given twice moves its vertex by twice
        // the distance.
        VADD2(vert(bot, k), vert(bot, k), d);
    }
    return 0;
}

// Puts a vertex at the middle of the selected edge and cuts the faces that contain the edge in
// two. The old face keeps its index with one half, and the other half is appended at the end, so
// existing face indices stay valid.
int split_edge(rt_edit *s, rt_bot_internal *bot) {
    const Sel sel = selection_of(s, bot);
    if (!sel.edge())
        return refuse(s,
                      "ERROR: ECMD_BOT_ESPLIT requires a single edge selection (ECMD_BOT_PICKE "
                      "first)\n");
    const int s0 = sel.v[0], s1 = sel.v[1];
    point_t mid;
    // The midpoint is built in a local variable, since append_vertex() may move the vertex array
    // that both end points are read from.
    VADD2(mid, vert(bot, s0), vert(bot, s1));
    VSCALE(mid, mid, 0.5);
    const int m = static_cast<int>(append_vertex(bot, mid));
    // The count is fixed before the loop, so the halves appended on the way are not visited
    // themselves.
    const size_t before = bot->num_faces;
    for (size_t f = 0; f < before; f++) {
        int *fc = &bot->faces[3 * f];
        // The corner where the edge starts in the face's own winding, so that both halves keep
        // the face's orientation whichever way round the edge runs in it.
        int start = -1;
        for (int k = 0; k < 3; k++) {
            const int a = fc[k], b = fc[(k + 1) % 3];
            // The edge is accepted in either direction, as neighbouring faces with consistent
            // winding run along it in opposite directions.
            if ((a == s0 && b == s1) || (a == s1 && b == s0)) start = k;
        }
        if (start < 0) continue;
        // For the edge 0-1 and a face (1, 0, 2), start is 0, so x = 1, y = 0 and o = 2. The halves
        // become (1, m, 2) and (m, 0, 2), which run round in the same direction as the original.
        const int x = fc[start], y = fc[(start + 1) % 3], o = fc[(start + 2) % 3];
        if (o < 0) continue;
        // These writes must come before append_face(), because its reallocation can leave fc
        // pointing at freed memory.
        fc[0] = x;
        fc[1] = m;
        fc[2] = o;
        append_face(bot, m, y, o, f);
        if (bot->face_mode) {
            const size_t n = bot->num_faces;
            // The set is rebuilt one bit longer for each split face, with the old bits at their
            // old places. The added bit copies that of face f, so both halves behave alike.
            zu_bitv *bv = remapped_bits(bot->face_mode, n - 1, n,
                                        [](size_t i) { return static_cast<long>(i); });
            if (zu_bitv_test(bot->face_mode, f)) zu_bitv_set(bv, n - 1);
            zu_bitv_free(bot->face_mode);
            bot->face_mode = bv;
        }
    }
    if (rt_bot_edit *st = state_of(s)) st->selection[0] = st->selection[1] = -1;
    return 0;
}

// Puts a vertex at the centroid and replaces the face by three around it. For a face (0, 1, 2) and
// a new vertex m these are (0, 1, m) in the old place, then (1, 2, m) and (2, 0, m) at the end,
// all with the original winding.
int split_face(rt_edit *s, rt_bot_internal *bot) {
    const Sel sel = selection_of(s, bot);
    if (!sel.triangle())
        return refuse(s,
                      "ERROR: ECMD_BOT_FSPLIT requires a face selection (ECMD_BOT_PICKT "
                      "first)\n");
    const long f = find_face(bot, sel);
    if (f < 0) return refuse(s, "ERROR: ECMD_BOT_FSPLIT: selected face not found\n");
    // find_face() matched in order, so these are the corners of the face in its own winding. They
    // are kept in locals because the third corner is overwritten below.
    const int s0 = sel.v[0], s1 = sel.v[1], s2 = sel.v[2];
    point_t c;
    VADD3(c, vert(bot, s0), vert(bot, s1), vert(bot, s2));
    VSCALE(c, c, 0.3333333333333333);
    const int m = static_cast<int>(append_vertex(bot, c));
    // Taken before the two appends: the new faces get the indices old_count and old_count + 1,
    // which the face-mode step needs.
    const size_t old_count = bot->num_faces;
    int *fc = &bot->faces[3 * f];
    // Done before the appends, which may move the face array and make fc stale.
    fc[2] = m;
    append_face(bot, s1, s2, m, static_cast<size_t>(f));
    append_face(bot, s2, s0, m, static_cast<size_t>(f));
    if (bot->face_mode) {
        // One rebuild covers both new faces, and they inherit the bit of the face they were cut
        // from.
        zu_bitv *bv = remapped_bits(bot->face_mode, old_count, old_count + 2,
                                    [](size_t i) { return static_cast<long>(i); });
        if (zu_bitv_test(bot->face_mode, static_cast<size_t>(f))) {
            zu_bitv_set(bv, old_count);
            zu_bitv_set(bv, old_count + 1);
        }
        zu_bitv_free(bot->face_mode);
        bot->face_mode = bv;
    }
    clear_selection(s);
    return 0;
}

// Carries out the command in edflag on the mesh, using parameters or a mouse point that were
// stored beforehand. Codes without a case of their own go to the generic edit.
int bot_edit(rt_edit *s) {
    rt_bot_internal *bot = bot_of(s);
    rt_bot_edit *st = state_of(s);
    switch (s->edflag) {
        case RT_EDIT_PRIM_TRANSLATE:
            // An edit of the whole primitive drops the selection first, here and in the scale and
            // rotate cases.
            clear_selection(s);
            rt_edit_generic_translate(s);
            return 0;
        case RT_EDIT_PRIM_SCALE:
            clear_selection(s);
            return rt_edit_generic_scale(s);
        case RT_EDIT_PRIM_ROTATE:
            clear_selection(s);
            rt_edit_generic_rotate(s);
            return 0;
        case ECMD_BOT_PICKV:
        case ECMD_BOT_PICKE:
        case ECMD_BOT_PICKT: {
            // Relies on the three pick codes being consecutive: a vertex needs 1 index, an edge 2
            // and a triangle 3.
            const int need = s->edflag - ECMD_BOT_PICKV + 1;
            // Too few parameters is not an error; they stay in place and the selection is
            // unchanged.
            if (s->e_inpara < need || !st) return 0;
            // The indices are collected here and copied to the state only when they have all
            // passed, so a bad second index does not leave half a selection. The slots that are
            // not needed stay -1, which marks the kind of selection.
            int idx[3] = {-1, -1, -1};
            for (int i = 0; i < need; i++) {
                idx[i] = rt_edit_para_to_int(s->e_para[i]);
                // Moves index the vertices directly: an index past the mesh is refused here.
                if (idx[i] < 0 || static_cast<size_t>(idx[i]) >= bot->num_vertices) {
                    zu_vls_printf(s->msgs, "ERROR: vertex index %d out of range [0, %zu)\n", idx[i],
                                  bot->num_vertices);
                    return 1;
                }
            }
            memcpy(st->selection, idx, sizeof(idx));
            s->e_inpara = 0;
            return 0;
        }
        case ECMD_BOT_MOVEV: {
            const Sel sel = selection_of(s, bot);
            // The order of the tests matters: the first one catches an empty selection, and the
            // next two tell apart the larger ones, which also have a first vertex.
            if (sel.v[0] < 0) return log_only("No BOT point selected\n");
            if (sel.edge()) return log_only("An edge is selected, not a BOT point!\n");
            if (sel.triangle()) return log_only("A triangle is selected, not a BOT point!\n");
            point_t t;
            int ret = 0;
            if (!move_target(s, t, &ret)) return ret;
            VMOVE(vert(bot, sel.v[0]), t);
            return 0;
        }
        case ECMD_BOT_MOVEE: {
            const Sel sel = selection_of(s, bot);
            if (sel.v[0] < 0 || sel.v[1] < 0) return report(s, "No BOT edge selected\n");
            if (sel.triangle()) return log_only("A triangle is selected, not a BOT edge!\n");
            point_t t;
            int ret = 0;
            if (!move_target(s, t, &ret)) return ret;
            vect_t d;
            // The offset has to be taken before the first vertex is overwritten. For an edge from
            // (0,0,0) to (1,0,0) and the target (0,0,5) it is (0,0,5), so the second end lands at
            // (1,0,5) and the edge keeps its length and direction.
            VSUB2(d, t, vert(bot, sel.v[0]));
            VMOVE(vert(bot, sel.v[0]), t);
            VADD2(vert(bot, sel.v[1]), vert(bot, sel.v[1]), d);
            return 0;
        }
        case ECMD_BOT_MOVET: {
            const Sel sel = selection_of(s, bot);
            if (!sel.triangle()) return report(s, "No BOT triangle selected\n");
            point_t t;
            int ret = 0;
            if (!move_target(s, t, &ret)) return ret;
            vect_t d;
            // As with the edge, the first corner goes to the target and the other two follow by
            // the same offset, so the triangle keeps its shape.
            VSUB2(d, t, vert(bot, sel.v[0]));
            VMOVE(vert(bot, sel.v[0]), t);
            VADD2(vert(bot, sel.v[1]), vert(bot, sel.v[1]), d);
            VADD2(vert(bot, sel.v[2]), vert(bot, sel.v[2]), d);
            return 0;
        }
        case ECMD_BOT_MODE:
            return set_mode(s, bot);
        case ECMD_BOT_ORIENT:
            return set_byte(s, &bot->orientation, ECMD_BOT_ORIENT);
        case ECMD_BOT_FLAGS:
            return set_byte(s, &bot->bot_flags, ECMD_BOT_FLAGS);
        case ECMD_BOT_THICK: {
            if (s->e_inpara != 1) {
                s->e_inpara = 0;
                return refuse(s, "ERROR: only one argument needed\n");
            }
            // Written as a negation so that a NaN, for which every comparison is false, is refused
            // as well.
            if (!(s->e_para[0] > 0.0)) {
                s->e_inpara = 0;
                return refuse(s, "ERROR: SCALE FACTOR <= 0\n");
            }
            // The host's handler finds the thickness in e_para[0], already in base units. The mesh
            // itself is not changed here.
            s->e_para[0] *= s->local2base;
            fire(s, ECMD_BOT_THICK, s);
            return 0;
        }
        case ECMD_BOT_FMODE: {
            if (s->e_inpara == 0) {
                fire(s, ECMD_BOT_FMODE, s);
                return 0;
            }
            // With a parameter the host is not involved: a non-zero value sets the bit of the
            // selected face and zero clears it. Without a matching face or a bit set the parameter
            // is used up and nothing else happens.
            const Sel sel = selection_of(s, bot);
            if (sel.triangle() && bot->face_mode) {
                const long f = find_face(bot, sel);
                if (f >= 0 && static_cast<size_t>(f) < zu_bitv_length(bot->face_mode)) {
                    if (rt_edit_para_to_int(s->e_para[0]))
                        zu_bitv_set(bot->face_mode, static_cast<size_t>(f));
                    else
                        zu_bitv_clear_bit(bot->face_mode, static_cast<size_t>(f));
                }
            }
            s->e_inpara = 0;
            return 0;
        }
        case ECMD_BOT_FDEL:
            return delete_face(s, bot);
        case ECMD_BOT_MOVEV_LIST:
            return move_list(s, bot);
        case ECMD_BOT_ESPLIT:
            return split_edge(s, bot);
        case ECMD_BOT_FSPLIT:
            return split_face(s, bot);
        case ECMD_BOT_VERTEX_FUSE: {
            // A negative result means failure; zero is a success that found nothing to merge and
            // is still reported with the remaining count.
            const int removed = rt_bot_vertex_fuse(bot, s->tolerance ? s->tolerance : &kStdTol);
            if (removed < 0)
                return refuse(s, "ERROR: ECMD_BOT_VERTEX_FUSE: rt_bot_vertex_fuse failed\n");
            zu_vls_printf(s->msgs,
                          "ECMD_BOT_VERTEX_FUSE: removed %d duplicate vertices (%zu remain)\n",
                          removed, bot->num_vertices);
            return 0;
        }
        case ECMD_BOT_FACE_FUSE: {
            const int removed = rt_bot_face_fuse(bot);
            if (removed < 0)
                return refuse(s, "ERROR: ECMD_BOT_FACE_FUSE: rt_bot_face_fuse failed\n");
            zu_vls_printf(s->msgs, "ECMD_BOT_FACE_FUSE: removed %d duplicate faces (%zu remain)\n",
                          removed, bot->num_faces);
            return 0;
        }
        default:
            return rt_edit_generic_edit(s);
    }
}

// The view point under the mouse at the depth of axes_pos.
void view_point(const rt_edit *s, const vect_t mouse, point_t v) {
    point_t axes_view;
    // Only the depth is taken from axes_pos; x and y come from the mouse, which is already in view
    // coordinates.
    MAT4X3PNT(axes_view, s->edit_view->gv_model2view, s->axes_pos);
    VSET(v, mouse[0], mouse[1], axes_view[2]);
}

void knob_origin(rt_edit *s) {
    const vect_t origin = {0.0, 0.0, 0.0};
    rt_edit_update_knob_tran(s, origin);
}

// Sends a ray through the mouse position along the view's z axis and lists the faces it meets. A
// single hit is selected directly; otherwise the host gets the list and decides.
int pick_triangle(rt_edit *s, rt_bot_internal *bot, const vect_t mouse) {
    const zview *view = s->edit_view;
    point_t start, start_view;
    vect_t dir, dir_view = {0.0, 0.0, 1.0};
    VSET(start_view, mouse[0], mouse[1], 0.0);
    MAT4X3PNT(start, view->gv_view2model, start_view);
    // Transformed as a vector, so the translation of the matrix does not enter the direction as it
    // does the start point.
    MAT4X3VEC(dir, view->gv_view2model, dir_view);

    zu_vls text = ZU_VLS_EMPTY;
    zu_vls_strcat(&text, " {");
    int hits = 0;
    for (size_t f = 0; f < bot->num_faces; f++) {
        const int *fc = &bot->faces[3 * f];
        // Faces with a corner outside the vertex array are skipped, as vert() does not check its
        // index.
        bool in_range = true;
        for (int k = 0; k < 3; k++)
            in_range = in_range && fc[k] >= 0 && static_cast<size_t>(fc[k]) < bot->num_vertices;
        if (!in_range) continue;
        point_t hit;
        if (zg_does_ray_isect_tri(start, dir, vert(bot, fc[0]), vert(bot, fc[1]), vert(bot, fc[2]),
                                  hit)) {
            zu_vls_printf(&text, " { %d %d %d }", fc[0], fc[1], fc[2]);
            hits++;
        }
    }
    zu_vls_strcat(&text, " } ");
    rt_bot_edit *st = state_of(s);
    if (hits == 1 && st) {
        int a, b, c;
        // One hit gives text such as " { { 4 7 9 } } ", from which the three numbers are read
        // back. They stand in the face's own corner order, as find_face() requires later.
        if (sscanf(zu_vls_cstr(&text), " { { %d %d %d", &a, &b, &c) == 3) {
            st->selection[0] = a;
            st->selection[1] = b;
            st->selection[2] = c;
        }
    } else {
        if (hits == 0) {
            // Clicking beside the mesh drops the selection, and the handler receives an empty
            // string in place of an empty list.
            clear_selection(s);
            zu_vls_trunc(&text, 0);
        }
        // The host picks one of the listed triangles (or learns of none) in its handler.
        void *saved = s->clbk_scratch;
        // The text belongs to this function, so the host has to use or copy it during the call.
        // The previous scratch pointer is put back before the string is freed, so no dangling
        // pointer remains in the session.
        s->clbk_scratch = const_cast<char *>(zu_vls_cstr(&text));
        fire(s, ECMD_BOT_PICKT, s);
        s->clbk_scratch = saved;
    }
    zu_vls_free(&text);
    knob_origin(s);
    return 0;
}

// Turns a mouse position into a pick, or into a target point for a later move. The moves store the
// point and leave the vertices alone; bot_edit() reads it through move_target().
int bot_edit_xy(rt_edit *s, const vect_t mouse) {
    switch (s->edflag) {
        case RT_EDIT_PRIM_TRANSLATE: {
            if (!s->edit_view) return 1;
            vect_t pos_view;
            rt_edit_prim_translate_xy(pos_view, s, mouse);
            rt_edit_update_knob_tran(s, pos_view);
            return 0;
        }
        case RT_EDIT_PRIM_SCALE:
        case ECMD_BOT_MODE:
        case ECMD_BOT_ORIENT:
        case ECMD_BOT_THICK:
        case ECMD_BOT_FMODE:
        case ECMD_BOT_FDEL:
        case ECMD_BOT_FLAGS:
        case ECMD_BOT_VERTEX_FUSE:
        case ECMD_BOT_FACE_FUSE: {
            // These commands have no mouse action of their own, so the generic handler is made to
            // see a scale. The real code must be restored afterwards, or the next edit would scale
            // the primitive.
            const int saved = s->edflag;
            s->edflag = RT_EDIT_PRIM_SCALE;
            rt_edit_generic_xy(s, mouse);
            s->edflag = saved;
            return 0;
        }
        default:
            break;
    }
    // Relies on the pick and move codes forming one unbroken range from PICKV to MOVET. That is
    // also why the default case of the switch below can stand for the three moves.
    const bool ours = s->edflag >= ECMD_BOT_PICKV && s->edflag <= ECMD_BOT_MOVET;
    if (!ours) return rt_edit_generic_xy(s, mouse);
    if (!s->edit_view) return 1;
    rt_bot_internal *bot = bot_of(s);
    rt_bot_edit *st = state_of(s);
    point_t v;
    view_point(s, mouse, v);
    // Used for the messages only, which show coordinates in the user's unit; the selection and the
    // mesh are not affected.
    const fastf_t k = s->base2local;
    char buf[256];
    switch (s->edflag) {
        case ECMD_BOT_PICKV: {
            const int found = rt_bot_find_v_nearest_pt2(bot, v, s->edit_view->gv_model2view);
            // The search result is checked before it is used as an index, and a session without
            // state has nowhere to keep the pick.
            if (found < 0 || !st) {
                zu_vls_strcat(s->msgs, "ECMD_BOT_PICKV: unable to find a vertex!\n");
                fire(s, RT_EDIT_KEY_REFUSED);
                return 1;
            }
            st->selection[0] = found;
            // The other slots must be reset, or an earlier edge or triangle would still be seen as
            // selected.
            st->selection[1] = st->selection[2] = -1;
            const fastf_t *p = vert(bot, found);
            snprintf(buf, sizeof(buf), "picked point at (%g %g %g), vertex #%d\n", p[0] * k,
                     p[1] * k, p[2] * k, found);
            zu_vls_printf(s->msgs, "%s", buf);
            fire(s, RT_EDIT_KEY_REFUSED);
            knob_origin(s);
            return 0;
        }
        case ECMD_BOT_PICKE: {
            int a = -1, b = -1;
            if (rt_bot_find_e_nearest_pt2(&a, &b, bot, v, s->edit_view->gv_model2view) != 0 ||
                !st || a < 0 || b < 0 || static_cast<size_t>(a) >= bot->num_vertices ||
                static_cast<size_t>(b) >= bot->num_vertices) {
                zu_vls_strcat(s->msgs, "ECMD_BOT_PICKE: unable to find an edge!\n");
                fire(s, RT_EDIT_KEY_REFUSED);
                return 1;
            }
            st->selection[0] = a;
            st->selection[1] = b;
            st->selection[2] = -1;
            const fastf_t *p = vert(bot, a), *q = vert(bot, b);
            snprintf(buf, sizeof(buf), "picked edge from (%g %g %g) to (%g %g %g)\n", p[0] * k,
                     p[1] * k, p[2] * k, q[0] * k, q[1] * k, q[2] * k);
            zu_vls_printf(s->msgs, "%s", buf);
            fire(s, RT_EDIT_KEY_REFUSED);
            knob_origin(s);
            return 0;
        }
        case ECMD_BOT_PICKT:
            return pick_triangle(s, bot, mouse);
        default: {  // the three moves
            point_t model;
            // Two steps: from view to model space, then through path_inv into the space of the
            // primitive. Setting e_mvalid makes move_target() prefer this point to typed values.
            MAT4X3PNT(model, s->edit_view->gv_view2model, v);
            MAT4X3PNT(s->e_mpoint, s->path_inv, model);
            s->e_mvalid = 1;
            rt_edit_update_knob_tran(s, v);
            return 0;
        }
    }
}

// Changes the mode without running the edit. The generic edmode is set first and then overridden
// for the picks and moves, so the order of these assignments matters. The host is told once both
// fields have their final values.
void bot_mode_select(rt_edit *s, int code) {
    s->edflag = code;
    s->edmode = rt_edit_impl::generic_edmode(code);
    if (code >= ECMD_BOT_PICKV && code <= ECMD_BOT_PICKT) s->edmode = 5;
    if ((code >= ECMD_BOT_MOVEV && code <= ECMD_BOT_MOVET) || code == ECMD_BOT_MOVEV_LIST)
        s->edmode = 1;
    int one = 1;
    fire(s, RT_EDIT_KEY_STATE, &one);
}

// Menu callback: selects the command and processes it at once, then notifies the host again, since
// the processing may have changed what it displays.
void bot_ed(rt_edit *s, int code) {
    bot_mode_select(s, code);
    rt_edit_process(s);
    int one = 1;
    fire(s, RT_EDIT_KEY_STATE, &one);
}

// The rows share one callback and differ in the code passed to it. The first row is the title and
// has no callback, and the row with the empty label closes the table.
edit_menu_row bot_menu[] = {
    {"BOT MENU", nullptr, 0},
    {"Pick Vertex", bot_ed, ECMD_BOT_PICKV},
    {"Pick Edge", bot_ed, ECMD_BOT_PICKE},
    {"Pick Triangle", bot_ed, ECMD_BOT_PICKT},
    {"Move Vertex", bot_ed, ECMD_BOT_MOVEV},
    {"Move Edge", bot_ed, ECMD_BOT_MOVEE},
    {"Move Triangle", bot_ed, ECMD_BOT_MOVET},
    {"Move Vertex List", bot_ed, ECMD_BOT_MOVEV_LIST},
    {"Split Edge", bot_ed, ECMD_BOT_ESPLIT},
    {"Split Face", bot_ed, ECMD_BOT_FSPLIT},
    {"Fuse Vertices", bot_ed, ECMD_BOT_VERTEX_FUSE},
    {"Fuse Faces", bot_ed, ECMD_BOT_FACE_FUSE},
    {"Delete Triangle", bot_ed, ECMD_BOT_FDEL},
    {"Select Mode", bot_ed, ECMD_BOT_MODE},
    {"Select Orientation", bot_ed, ECMD_BOT_ORIENT},
    {"Set flags", bot_ed, ECMD_BOT_FLAGS},
    {"Set Face Thickness", bot_ed, ECMD_BOT_THICK},
    {"Set Face Mode", bot_ed, ECMD_BOT_FMODE},
    {"", nullptr, 0},
};

constexpr double kNoLimit = RT_EDIT_PARAM_NO_LIMIT;
// `i` is the slot in e_para from which bot_edit() reads the index. There is no upper limit here,
// because it depends on the mesh; the pick commands test it when they run.
#define INDEX(n, l, i) \
    { n, l, RT_EDIT_PARAM_INTEGER, i, 0.0, kNoLimit, "count", 0, nullptr, nullptr, nullptr }
const rt_edit_param_desc kPickV[] = {INDEX("vertex_index", "Vertex Index", 0)};
const rt_edit_param_desc kPickE[] = {INDEX("v1", "Vertex 1", 0), INDEX("v2", "Vertex 2", 1)};
const rt_edit_param_desc kPickT[] = {INDEX("v1", "Vertex 1", 0), INDEX("v2", "Vertex 2", 1),
                                     INDEX("v3", "Vertex 3", 2)};
#undef INDEX
const rt_edit_param_desc kPos[] = {{"pos", "Position", RT_EDIT_PARAM_POINT, 0, kNoLimit, kNoLimit,
                                    "length", 0, nullptr, nullptr, nullptr}};
// Describes the three offset components only. The vertex indices follow from slot 3 on, where
// move_list() reads them.
const rt_edit_param_desc kDelta[] = {{"delta", "Delta (dx dy dz + vertex indices)",
                                      RT_EDIT_PARAM_VECTOR, 0, kNoLimit, kNoLimit, "length", 0,
                                      nullptr, nullptr, nullptr}};
// Labels and ids are parallel arrays: entry i of one belongs to entry i of the other, and the
// count in the descriptor (4 for the mode, 3 for the orientation) must match their length.
const char *const kModeLabels[] = {"surface", "solid", "plate", "plate_nocos"};
const int kModeIds[] = {1, 2, 3, 4};
const char *const kOrientLabels[] = {"unoriented", "ccw", "cw"};
const int kOrientIds[] = {1, 2, 3};
const rt_edit_param_desc kMode[] = {{"mode", "Mode", RT_EDIT_PARAM_ENUM, 0, 0.0, kNoLimit, nullptr,
                                     4, kModeLabels, kModeIds, nullptr}};
const rt_edit_param_desc kOrient[] = {{"orientation", "Orientation", RT_EDIT_PARAM_ENUM, 0, 0.0,
                                       kNoLimit, nullptr, 3, kOrientLabels, kOrientIds, nullptr}};
const rt_edit_param_desc kThick[] = {{"thickness", "Face Thickness", RT_EDIT_PARAM_SCALAR, 0, 0.0,
                                      kNoLimit, "length", 0, nullptr, nullptr, nullptr}};
const rt_edit_param_desc kFmode[] = {{"flag", "Face Mode Flag (0=append, 1=whole)",
                                      RT_EDIT_PARAM_INTEGER, 0, 0.0, 1.0, nullptr, 0, nullptr,
                                      nullptr, nullptr}};
const rt_edit_param_desc kFlags[] = {{"flags", "Bot Flags", RT_EDIT_PARAM_INTEGER, 0, 0.0, kNoLimit,
                                      nullptr, 0, nullptr, nullptr, nullptr}};
const rt_edit_cmd_desc kCmds[] = {
    {ECMD_BOT_PICKV, "Select Vertex", "selection", 1, kPickV, 0, 10, nullptr},
    {ECMD_BOT_PICKE, "Select Edge", "selection", 2, kPickE, 0, 20, nullptr},
    {ECMD_BOT_PICKT, "Select Face", "selection", 3, kPickT, 0, 30, nullptr},
    {ECMD_BOT_MOVEV, "Move Vertex", "movement", 1, kPos, 1, 40, nullptr},
    {ECMD_BOT_MOVEE, "Move Edge", "movement", 1, kPos, 1, 50, nullptr},
    {ECMD_BOT_MOVET, "Move Face", "movement", 1, kPos, 1, 60, nullptr},
    {ECMD_BOT_MOVEV_LIST, "Move Vertex List", "movement", 1, kDelta, 1, 70, nullptr},
    {ECMD_BOT_ESPLIT, "Split Edge", "topology", 0, nullptr, 0, 80, nullptr},
    {ECMD_BOT_FSPLIT, "Split Face", "topology", 0, nullptr, 0, 90, nullptr},
    {ECMD_BOT_FDEL, "Delete Face", "topology", 0, nullptr, 0, 100, nullptr},
    {ECMD_BOT_VERTEX_FUSE, "Fuse Vertices", "topology", 0, nullptr, 0, 110, nullptr},
    {ECMD_BOT_FACE_FUSE, "Fuse Faces", "topology", 0, nullptr, 0, 120, nullptr},
    {ECMD_BOT_MODE, "Set Mode", "properties", 1, kMode, 1, 130, nullptr},
    {ECMD_BOT_ORIENT, "Set Orientation", "properties", 1, kOrient, 1, 140, nullptr},
    {ECMD_BOT_THICK, "Set Face Thickness", "properties", 1, kThick, 1, 150, nullptr},
    {ECMD_BOT_FMODE, "Set Face Mode", "properties", 1, kFmode, 1, 160, nullptr},
    {ECMD_BOT_FLAGS, "Set Flags", "properties", 1, kFlags, 1, 170, nullptr},
};
// The number is the length of kCmds and has to be raised with each command added there.
const rt_edit_prim_desc kDesc = {"bot", "BOT", 17, kCmds};

}  // namespace

extern "C" {

// Fills pl with labels for the selection and, for a triangle, lines with three segments from the
// centroid to the corners, which takes room for six points. num_lines is written for a triangle
// only, so the caller has to initialise it.
void rt_edit_bot_labels(int *num_lines, point_t *lines, struct rt_point_labels *pl, int max_pl,
                        const mat_t xform, struct rt_edit *s, const struct zn_tol *) {
    if (!s || !pl || max_pl < 1) return;
    rt_bot_internal *bot = bot_of(s);
    const Sel sel = selection_of(s, bot);
    int n = 0;
    auto xf = [&](point_t out, int i) { MAT4X3PNT(out, xform, vert(bot, i)); };
    // An edge produces two labels, "edge" at its middle and "pt" at its first vertex; the second
    // is left out when max_pl is 1.
    if (sel.edge()) {
        point_t mid;
        VADD2(mid, vert(bot, sel.v[0]), vert(bot, sel.v[1]));
        VSCALE(mid, mid, 0.5);
        MAT4X3PNT(pl[n].pt, xform, mid);
        snprintf(pl[n].str, sizeof(pl[n].str), "edge");
        n++;
    } else if (sel.triangle() && num_lines && lines) {
        point_t p[3], c;
        // The corners are transformed first and the centroid is formed from the results, so the
        // segments are in the space that xform leads to.
        for (int k = 0; k < 3; k++) xf(p[k], sel.v[k]);
        VADD3(c, p[0], p[1], p[2]);
        VSCALE(c, c, 1.0 / 3.0);
        *num_lines = 3;
        for (int k = 0; k < 3; k++) {
            VMOVE(lines[2 * k], c);
            VMOVE(lines[2 * k + 1], p[k]);
        }
    }
    if (sel.v[0] >= 0 && n < max_pl) {
        xf(pl[n].pt, sel.v[0]);
        snprintf(pl[n].str, sizeof(pl[n].str), "pt");
        n++;
    }
    // An empty string ends the list. When the labels fill pl completely there is no room for it,
    // so a reader must also stop at max_pl.
    if (n < max_pl) pl[n].str[0] = '\0';
}

const char *rt_edit_bot_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                 struct rt_edit *s, const struct zn_tol *tol) {
    if (!pt || !s) return nullptr;
    // The generic key point supplies the name and a position. The position is then replaced by the
    // first selected vertex, if there is one, while the name stays.
    const char *name = rt_edit_generic_keypoint(pt, keystr, mat, s, tol);
    rt_bot_internal *bot = bot_of(s);
    const Sel sel = selection_of(s, bot);
    if (sel.v[0] >= 0) MAT4X3PNT(*pt, mat, vert(bot, sel.v[0]));
    return name;
}

int rt_edit_bot_edit(struct rt_edit *s) {
    return s ? bot_edit(s) : 1;
}

int rt_edit_bot_edit_xy(struct rt_edit *s, const vect_t mousevec) {
    if (!s || !mousevec) return 1;
    return bot_edit_xy(s, mousevec);
}

void *rt_edit_bot_prim_edit_create(struct rt_edit *) {
    auto *st = static_cast<rt_bot_edit *>(zu_malloc(sizeof(rt_bot_edit), "struct rt_bot_edit"));
    // The block comes uninitialised from the allocator, and zero would be a valid vertex index, so
    // the empty selection has to be written explicitly.
    st->selection[0] = st->selection[1] = st->selection[2] = -1;
    return st;
}

void rt_edit_bot_prim_edit_destroy(void *state) {
    if (state) zu_free(state, "struct rt_bot_edit");
}

void rt_edit_bot_prim_edit_reset(struct rt_edit *s) {
    if (s) clear_selection(s);
}

void rt_edit_bot_set_edit_mode(struct rt_edit *s, int mode) {
    if (s) bot_mode_select(s, mode);
}

struct edit_menu_row *rt_edit_bot_menu_item(const struct zn_tol *) {
    return bot_menu;
}

const struct rt_edit_prim_desc *rt_edit_bot_edit_desc(void) {
    return &kDesc;
}

// Writes the current values for a command into vals, lengths in the user's unit, and returns how
// many were written. Zero means there is nothing to show, such as a move without a suitable
// selection. vals needs room for three values.
int rt_edit_bot_get_params(struct rt_edit *s, int cmd_id, fastf_t *vals) {
    if (!s || !vals) return 0;
    rt_bot_internal *bot = bot_of(s);
    const rt_bot_edit *st = state_of(s);
    const Sel sel = selection_of(s, bot);
    const fastf_t k = s->base2local;
    switch (cmd_id) {
        case ECMD_BOT_PICKV:
        case ECMD_BOT_PICKE:
        case ECMD_BOT_PICKT: {
            const int n = cmd_id - ECMD_BOT_PICKV + 1;
            // Reports the stored indices themselves, not the filtered copy, with -1 for an empty
            // slot or a session without state.
            for (int i = 0; i < n; i++) vals[i] = st ? st->selection[i] : -1;
            return n;
        }
        case ECMD_BOT_MOVEV:
            if (sel.v[0] < 0) return 0;
            VSCALE(vals, vert(bot, sel.v[0]), k);
            return 3;
        case ECMD_BOT_MOVEE:
            if (sel.v[0] < 0 || sel.v[1] < 0) return 0;
            VADD2(vals, vert(bot, sel.v[0]), vert(bot, sel.v[1]));
            VSCALE(vals, vals, 0.5);
            VSCALE(vals, vals, k);
            return 3;
        case ECMD_BOT_MOVET:
            if (!sel.triangle()) return 0;
            VADD3(vals, vert(bot, sel.v[0]), vert(bot, sel.v[1]), vert(bot, sel.v[2]));
            // One factor does both jobs: dividing the sum of the corners by 3 and converting it to
            // the user's unit.
            VSCALE(vals, vals, k / 3.0);
            return 3;
        case ECMD_BOT_MODE:
            vals[0] = bot->bot_mode;
            return 1;
        case ECMD_BOT_ORIENT:
            vals[0] = bot->orientation;
            return 1;
        case ECMD_BOT_FLAGS:
            vals[0] = bot->bot_flags;
            return 1;
        case ECMD_BOT_THICK:
        case ECMD_BOT_FMODE: {
            // Zero is set first and the count is 1 in every case, so a missing face or missing
            // plate data reads the same as a stored zero.
            vals[0] = 0.0;
            const long f = sel.triangle() ? find_face(bot, sel) : -1;
            if (f < 0) return 1;
            if (cmd_id == ECMD_BOT_THICK && bot->thickness) vals[0] = bot->thickness[f] * k;
            if (cmd_id == ECMD_BOT_FMODE && bot->face_mode &&
                static_cast<size_t>(f) < zu_bitv_length(bot->face_mode))
                vals[0] = zu_bitv_test(bot->face_mode, static_cast<size_t>(f)) ? 1.0 : 0.0;
            return 1;
        }
        default:
            return 0;
    }
}

}  // extern "C"
