// The ARB editor: the ARB menu with its edge, face and rotation submenus for the five forms,
// edge and point moves through the edge-move tables, moving and rotating a face, mouse edits,
// the point text, the key point and edit axes, the edit descriptor, and the two context
// operations that set a rotated face's normal and a moved edge's direction.

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/edit.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/arb8_edit.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/view.h>

#include <string>

#include "edit/edit_private.h"
#include "prim/arb8/arb8_private.h"
#include "prim/arb8/arb_edit_private.h"

using namespace rt_edit_impl;
using namespace arb8;

namespace {

// The pointer is into the edit's own record, not a copy, so a write through it changes the solid
// at once. Code that may have to back out works on a local rt_arb_internal and copies the points
// over at the end.
rt_arb_internal *arb_of(rt_edit *s) {
    RT_CK_DB_INTERNAL(&s->internal);
    auto *arb = static_cast<rt_arb_internal *>(s->internal.idb_ptr);
    RT_ARB_CK_MAGIC(arb);
    return arb;
}

// Can be null when no edit state was created, so the entry points that may run without one test
// the result before using it. The helpers below them do not test it again.
rt_arb8_edit *state_of(rt_edit *s) {
    return static_cast<rt_arb8_edit *>(s->prim_state);
}

const zn_tol *tol_of(const rt_edit *s) {
    return tol_or_std(s->tolerance);
}

// Lets a caller find out whether a callback is registered before it depends on one: setup_rotface
// picks its source for the fixed vertex this way, and the menu choice gives up when nothing can
// show the submenu.
bool has_key(rt_edit *s, int key) {
    rt_edit_clbk f = nullptr;
    void *data = nullptr;
    return rt_edit_map_clbk_get(&f, &data, s->callbacks, key, 0) == 0 && f;
}

// The flag passed is a local int, so a callback may read it during the call but must not keep its
// address.
void fire_selected(rt_edit *s) {
    int one = 1;
    fire(s, RT_EDIT_KEY_STATE, &one);
}

// Appends `text` to msgs, clears e_inpara and refuses.
int refuse(rt_edit *s, const char *text) {
    zu_vls_strcat(s->msgs, text);
    s->e_inpara = 0;
    return 1;
}

// Typed indices outside the type's table would index past the planes or points: refused.
int refuse_index(rt_edit *s, int index) {
    zu_vls_printf(s->msgs, "ERROR: index %d out of range\n", index);
    s->e_inpara = 0;
    return 1;
}

// Menus -------------------------------------------------------------------------------------------

void arb_menu_handler(rt_edit *s, int code);

// The menu callback receives only a code, so the ARB type is baked in as the template argument.
// For ARB5 to ARB8 a code is a row of the type's edge-move table and the RETURN item carries the
// row count. The menus and tables must therefore keep the same order and length.
template <int Type>
void edge_menu_handler(rt_edit *s, int code) {
    rt_arb8_edit *st = state_of(s);
    int rows = 0;
    edge_moves(Type, &rows);
    // ARB4 has no edge items. Its codes are stored vertex indices 0, 1, 2 and 4, so its RETURN is
    // the fixed code 5 and not a row count.
    const int ret = (Type == 4) ? 5 : rows;
    if (code == ret) {
        s->edflag = ECMD_ARB_RETURN_MENU;
        s->edmode = -1;
        // RETURN is processed at once: arb_edit then clears the flag and hands the main ARB menu
        // to the menu callback.
        rt_edit_process(s);
    } else if (Type == 4) {
        st->edit_index = code;
        s->edflag = ECMD_ARB_MOVE_VERTEX;
        s->edmode = 1;
    } else {
        const EdgeMove *row = edge_moves(Type, &rows);
        // One table holds both edge rows and point rows; a row with a non-negative moved_point is
        // a point move. ARB7 code 11, "Move Point 5", is such a row, so edit_index becomes 4, the
        // stored vertex. point_move_row later turns 4 back into row 11.
        if (code >= 0 && code < rows && row[code].moved_point >= 0) {
            // "Move Point" items keep the point's stored index.
            st->edit_index = row[code].moved_point;
            s->edflag = ECMD_ARB_MOVE_VERTEX;
            s->edmode = -1;
        } else {
            // For an edge move edit_index is the table row itself, unlike the vertex index kept
            // for a point move. edflag tells later code which of the two meanings applies.
            st->edit_index = code;
            s->edflag = ECMD_ARB_MOVE_EDGE;
            s->edmode = 1;
        }
    }
    fire_selected(s);
}

// Return is the code of the menu's RETURN item: 7 for ARB8 and ARB7, 6 for ARB6 and ARB5, 5 for
// ARB4. The other codes count faces from 1 while edit_index counts from 0, so code 4 selects face
// 3.
template <int Return>
void face_menu_handler(rt_edit *s, int code) {
    if (code == Return) {
        s->edflag = ECMD_ARB_RETURN_MENU;
        s->edmode = -1;
        rt_edit_process(s);
    } else {
        // Picking a face only selects it. The face moves later, when typed values reach arb_edit
        // or a mouse position reaches rt_edit_arb_edit_xy.
        state_of(s)->edit_index = code - 1;
        s->edflag = ECMD_ARB_MOVE_FACE;
        s->edmode = 1;
    }
    fire_selected(s);
}

// Unlike a face move, a rotation first needs a fixed vertex, so the choice is processed
// immediately and setup_rotface obtains one. That function also fires the state callback, which is
// why this handler does not.
template <int Return>
void rot_menu_handler(rt_edit *s, int code) {
    if (code == Return) {
        s->edflag = ECMD_ARB_RETURN_MENU;
    } else {
        state_of(s)->edit_index = code - 1;
        s->edflag = ECMD_ARB_SETUP_ROTFACE;
        s->edmode = -1;
    }
    rt_edit_process(s);
}

// clang-format off
edit_menu_row arb_menu[] = {
    {"ARB MENU", nullptr, 0},
    {"Move Edges", arb_menu_handler, ECMD_ARB_MENU_MOVE_EDGES},
    {"Move Faces", arb_menu_handler, ECMD_ARB_MENU_MOVE_FACES},
    {"Rotate Faces", arb_menu_handler, ECMD_ARB_MENU_ROTATE_FACES},
    {"", nullptr, 0},
};

#define EDGE8(l, c) {l, edge_menu_handler<8>, c}
edit_menu_row edge8_menu[] = {
    {"ARB8 EDGES", nullptr, 0},
    EDGE8("Move Edge 12", 0), EDGE8("Move Edge 23", 1), EDGE8("Move Edge 34", 2),
    EDGE8("Move Edge 14", 3), EDGE8("Move Edge 15", 4), EDGE8("Move Edge 26", 5),
    EDGE8("Move Edge 56", 6), EDGE8("Move Edge 67", 7), EDGE8("Move Edge 78", 8),
    EDGE8("Move Edge 58", 9), EDGE8("Move Edge 37", 10), EDGE8("Move Edge 48", 11),
    EDGE8("RETURN", 12),
    {"", nullptr, 0},
};
#undef EDGE8
#define EDGE7(l, c) {l, edge_menu_handler<7>, c}
// Rows 0 to 10 are edges and row 11 moves a single point. RETURN must stay one past the last row,
// because the handler compares it with the table's row count.
edit_menu_row edge7_menu[] = {
    {"ARB7 EDGES", nullptr, 0},
    EDGE7("Move Edge 12", 0), EDGE7("Move Edge 23", 1), EDGE7("Move Edge 34", 2),
    EDGE7("Move Edge 14", 3), EDGE7("Move Edge 15", 4), EDGE7("Move Edge 26", 5),
    EDGE7("Move Edge 56", 6), EDGE7("Move Edge 67", 7), EDGE7("Move Edge 37", 8),
    EDGE7("Move Edge 57", 9), EDGE7("Move Edge 45", 10), EDGE7("Move Point 5", 11),
    EDGE7("RETURN", 12),
    {"", nullptr, 0},
};
#undef EDGE7
#define EDGE6(l, c) {l, edge_menu_handler<6>, c}
// Codes 8 and 9 are point rows. They store vertices 4 and 6, not 4 and 5, because "Point 6" of
// this form sits at stored index 6.
edit_menu_row edge6_menu[] = {
    {"ARB6 EDGES", nullptr, 0},
    EDGE6("Move Edge 12", 0), EDGE6("Move Edge 23", 1), EDGE6("Move Edge 34", 2),
    EDGE6("Move Edge 14", 3), EDGE6("Move Edge 15", 4), EDGE6("Move Edge 25", 5),
    EDGE6("Move Edge 36", 6), EDGE6("Move Edge 46", 7), EDGE6("Move Point 5", 8),
    EDGE6("Move Point 6", 9), EDGE6("RETURN", 10),
    {"", nullptr, 0},
};
#undef EDGE6
#define EDGE5(l, c) {l, edge_menu_handler<5>, c}
edit_menu_row edge5_menu[] = {
    {"ARB5 EDGES", nullptr, 0},
    EDGE5("Move Edge 12", 0), EDGE5("Move Edge 23", 1), EDGE5("Move Edge 34", 2),
    EDGE5("Move Edge 14", 3), EDGE5("Move Edge 15", 4), EDGE5("Move Edge 25", 5),
    EDGE5("Move Edge 35", 6), EDGE5("Move Edge 45", 7), EDGE5("Move Point 5", 8),
    EDGE5("RETURN", 9),
    {"", nullptr, 0},
};
#undef EDGE5
// Code 3 is left out on purpose: the fourth corner of an ARB4 is kept at stored index 4, and the
// code is used directly as that index.
edit_menu_row edge4_menu[] = {
    {"ARB4 POINTS", nullptr, 0},
    {"Move Point 1", edge_menu_handler<4>, 0},
    {"Move Point 2", edge_menu_handler<4>, 1},
    {"Move Point 3", edge_menu_handler<4>, 2},
    {"Move Point 4", edge_menu_handler<4>, 4},
    {"RETURN", edge_menu_handler<4>, 5},
    {"", nullptr, 0},
};

edit_menu_row face8_menu[] = {
    {"ARB8 FACES", nullptr, 0},
    {"Move Face 1234", face_menu_handler<7>, 1}, {"Move Face 5678", face_menu_handler<7>, 2},
    {"Move Face 1584", face_menu_handler<7>, 3}, {"Move Face 2376", face_menu_handler<7>, 4},
    {"Move Face 1265", face_menu_handler<7>, 5}, {"Move Face 4378", face_menu_handler<7>, 6},
    {"RETURN", face_menu_handler<7>, 7},
    {"", nullptr, 0},
};
// Just two faces are offered for moving. Their codes 1 and 4 are the same face numbers that the
// rotation menu of this type uses, so they become faces 0 and 3; renumbering them 1 and 2 would
// move the wrong face.
edit_menu_row face7_menu[] = {
    {"ARB7 FACES", nullptr, 0},
    {"Move Face 1234", face_menu_handler<7>, 1}, {"Move Face 2376", face_menu_handler<7>, 4},
    {"RETURN", face_menu_handler<7>, 7},
    {"", nullptr, 0},
};
edit_menu_row face6_menu[] = {
    {"ARB6 FACES", nullptr, 0},
    {"Move Face 1234", face_menu_handler<6>, 1}, {"Move Face 2365", face_menu_handler<6>, 2},
    {"Move Face 1564", face_menu_handler<6>, 3}, {"Move Face 125", face_menu_handler<6>, 4},
    {"Move Face 346", face_menu_handler<6>, 5},  {"RETURN", face_menu_handler<6>, 6},
    {"", nullptr, 0},
};
edit_menu_row face5_menu[] = {
    {"ARB5 FACES", nullptr, 0},
    {"Move Face 1234", face_menu_handler<6>, 1}, {"Move Face 125", face_menu_handler<6>, 2},
    {"Move Face 235", face_menu_handler<6>, 3},  {"Move Face 345", face_menu_handler<6>, 4},
    {"Move Face 145", face_menu_handler<6>, 5},  {"RETURN", face_menu_handler<6>, 6},
    {"", nullptr, 0},
};
edit_menu_row face4_menu[] = {
    {"ARB4 FACES", nullptr, 0},
    {"Move Face 123", face_menu_handler<5>, 1}, {"Move Face 124", face_menu_handler<5>, 2},
    {"Move Face 234", face_menu_handler<5>, 3}, {"Move Face 134", face_menu_handler<5>, 4},
    {"RETURN", face_menu_handler<5>, 5},
    {"", nullptr, 0},
};

edit_menu_row rot8_menu[] = {
    {"ARB8 FACES", nullptr, 0},
    {"Rotate Face 1234", rot_menu_handler<7>, 1}, {"Rotate Face 5678", rot_menu_handler<7>, 2},
    {"Rotate Face 1584", rot_menu_handler<7>, 3}, {"Rotate Face 2376", rot_menu_handler<7>, 4},
    {"Rotate Face 1265", rot_menu_handler<7>, 5}, {"Rotate Face 4378", rot_menu_handler<7>, 6},
    {"RETURN", rot_menu_handler<7>, 7},
    {"", nullptr, 0},
};
edit_menu_row rot7_menu[] = {
    {"ARB7 FACES", nullptr, 0},
    {"Rotate Face 1234", rot_menu_handler<7>, 1}, {"Rotate Face 567", rot_menu_handler<7>, 2},
    {"Rotate Face 145", rot_menu_handler<7>, 3},  {"Rotate Face 2376", rot_menu_handler<7>, 4},
    {"Rotate Face 1265", rot_menu_handler<7>, 5}, {"Rotate Face 4375", rot_menu_handler<7>, 6},
    {"RETURN", rot_menu_handler<7>, 7},
    {"", nullptr, 0},
};
edit_menu_row rot6_menu[] = {
    {"ARB6 FACES", nullptr, 0},
    {"Rotate Face 1234", rot_menu_handler<6>, 1}, {"Rotate Face 2365", rot_menu_handler<6>, 2},
    {"Rotate Face 1564", rot_menu_handler<6>, 3}, {"Rotate Face 125", rot_menu_handler<6>, 4},
    {"Rotate Face 346", rot_menu_handler<6>, 5},  {"RETURN", rot_menu_handler<6>, 6},
    {"", nullptr, 0},
};
edit_menu_row rot5_menu[] = {
    {"ARB5 FACES", nullptr, 0},
    {"Rotate Face 1234", rot_menu_handler<6>, 1}, {"Rotate Face 125", rot_menu_handler<6>, 2},
    {"Rotate Face 235", rot_menu_handler<6>, 3},  {"Rotate Face 345", rot_menu_handler<6>, 4},
    {"Rotate Face 145", rot_menu_handler<6>, 5},  {"RETURN", rot_menu_handler<6>, 6},
    {"", nullptr, 0},
};
edit_menu_row rot4_menu[] = {
    {"ARB4 FACES", nullptr, 0},
    {"Rotate Face 123", rot_menu_handler<5>, 1}, {"Rotate Face 124", rot_menu_handler<5>, 2},
    {"Rotate Face 234", rot_menu_handler<5>, 3}, {"Rotate Face 134", rot_menu_handler<5>, 4},
    {"RETURN", rot_menu_handler<5>, 5},
    {"", nullptr, 0},
};

// Submenus of a type (4..8): edge, face and rotation.
edit_menu_row *const kEdgeMenus[5] = {edge4_menu, edge5_menu, edge6_menu, edge7_menu, edge8_menu};
edit_menu_row *const kFaceMenus[5] = {face4_menu, face5_menu, face6_menu, face7_menu, face8_menu};
edit_menu_row *const kRotMenus[5] = {rot4_menu, rot5_menu, rot6_menu, rot7_menu, rot8_menu};
// clang-format on

void arb_menu_handler(rt_edit *s, int code) {
    // edit_index briefly carries the menu code here. The ECMD_ARB_MENU_CHOICE case reads it to
    // choose a submenu, and the submenu's handler then overwrites it with a face, row or vertex.
    state_of(s)->edit_index = code;
    s->edflag = ECMD_ARB_MENU_CHOICE;
    s->edmode = -1;
    rt_edit_process(s);
}

// Edits
// ----------------------------------------------------------------------------------------------

// The state's planes from the current points; 1 (with the message) when they cannot be made.
int recompute_planes(rt_edit *s, int type, const char *failure) {
    // The plane routine gets no message buffer, so the caller's own failure text is the only
    // message added here.
    if (rt_arb_calc_planes(nullptr, arb_of(s), type, state_of(s)->planes, tol_of(s)) < 0) {
        zu_vls_strcat(s->msgs, failure);
        return 1;
    }
    return 0;
}

// The edge-move row of a stored vertex for a point move; -1 when the type has none.
int point_move_row(int type, int vertex) {
    int rows = 0;
    const EdgeMove *table = edge_moves(type, &rows);
    // Inverse of the lookup in edge_menu_handler: for an ARB6, vertex 6 gives row 9. The second
    // test matters for a negative vertex, which would otherwise match the edge rows, whose
    // moved_point is negative too.
    for (int r = 0; r < rows; r++)
        if (table[r].moved_point == vertex && table[r].moved_point >= 0) return r;
    return -1;
}

// The context form of an edge or point move.
void arb_edit_in_context(rt_edit *s, const point_t point) {
    // Shared by typed moves, mouse moves and rt_arb_edgedir. The type and planes are worked out
    // afresh on each call, since the mouse path arrives here without going through arb_edit.
    rt_arb_internal *arb = arb_of(s);
    rt_arb8_edit *st = state_of(s);
    const int type = arb_edit_type(s->msgs, s, arb, 0, s->tolerance);
    if (type == 0) return;
    if (recompute_planes(s, type, "\nCannot calculate plane equations for ARB8\n")) return;

    // A point move keeps the stored index of its point; rt_arb_edit wants the table row of the
    // type's point move for it (ARB4 0, 1, 2, 4; ARB5 4 -> 8; ARB6 4 -> 8, 6 -> 9; ARB7
    // 4 -> 11). Other vertices, and every vertex of an ARB8, have no point move.
    int row = st->edit_index;
    // For an edge move edit_index is already a table row and is passed on unchanged; only a vertex
    // has to be translated.
    if (s->edflag == ECMD_ARB_MOVE_VERTEX) {
        row = point_move_row(type, st->edit_index);
        if (row < 0) {
            zu_vls_printf(s->msgs, "rt_arb_edit: arb%d has no point move for vertex %d\n", type,
                          st->edit_index);
            // A refused point move ends the edit: the direction flag is dropped and edflag
            // cleared, so later input is not applied to a vertex that cannot move.
            st->edge_dir_given = 0;
            s->edflag = 0;
            s->edmode = -1;
            return;
        }
    }
    // `point` is const for this function, so rt_arb_edit is given a local copy to work with.
    point_t p;
    VMOVE(p, point);
    const int ret = rt_arb_edit(s->msgs, arb, s, type, row, st->edge_dir_given != 0, p, st->planes,
                                s->tolerance);
    // The direction flag holds for one call. If it stayed set, the next typed or mouse position
    // would be taken as an edge direction.
    st->edge_dir_given = 0;
    if (ret) {
        s->edflag = 0;
        s->edmode = -1;
    }
}

// The typed point of a move: times local2base (written back into e_para), through path_inv when
// model_coords is set.
void typed_point(rt_edit *s, point_t out) {
    // Scaling happens in place, so this must run once per set of typed values. With local2base 10,
    // a typed 2 becomes 20; a second call on the same e_para would make it 200.
    VSCALE(s->e_para, s->e_para, s->local2base);
    if (s->model_coords) {
        MAT4X3PNT(out, s->path_inv, s->e_para);
    } else {
        VMOVE(out, s->e_para);
    }
}

// Takes a leading index out of four values; then requires three values. 1 when refused.
int take_index_and_point(rt_edit *s, int *index) {
    // With four values the first is an index and the rest shift down: 3, 1, 2, 5 gives index 3 and
    // the point 1, 2, 5. With three values *index keeps what the caller put there, the current
    // selection. The index is not range-checked here; the caller does that, since the limit
    // depends on the command and type.
    if (s->e_inpara == 4) {
        *index = rt_edit_para_to_int(s->e_para[0]);
        for (int i = 0; i < 3; i++) s->e_para[i] = s->e_para[i + 1];
        s->e_inpara = 3;
    }
    if (s->e_inpara != 3) return refuse(s, "ERROR: three arguments needed\n");
    return 0;
}

// The points of the planes into a repaired copy that replaces the record's points; the planes
// become the state's only then. 0, or 1 when the result cannot be repaired.
int points_from_planes(rt_edit *s, int type, const plane_t planes[6]) {
    rt_arb_internal *arb = arb_of(s);
    rt_arb_internal work = *arb;
    (void)rt_arb_calc_points(&work, type, planes, tol_of(s));
    rt_arb_internal repaired;
    // The result of rt_arb_calc_points is discarded, so the repair decides whether the edit
    // stands. It reads the working copy, and a failure leaves both the record and the state's
    // planes as they were.
    if (rt_arb_repair(&repaired, &work, tol_of(s), 1) < 0) {
        if (s->msgs)
            zu_vls_strcat(s->msgs,
                          "Error: edit produced an invalid ARB that could not be repaired.\n");
        return 1;
    }
    // Points and planes are replaced together, so the state's planes keep describing the record's
    // faces for the next edit.
    memcpy(arb->pt, repaired.pt, sizeof(arb->pt));
    memcpy(state_of(s)->planes, planes, 6 * sizeof(plane_t));
    return 0;
}

// Moves face `face` parallel to itself through `point`; 0, or 1.
int move_face_through(rt_edit *s, int face, const point_t point) {
    // A plane holds its normal in the first three entries and its distance in W. Keeping the
    // normal and setting W to normal dot point slides the face: normal 0, 0, 1 and point 5, 2, 7
    // give W = 7, the plane z = 7. The other planes stay put, so the corners slide along them. The
    // caller must have checked `face`, and the state's planes must match the current points.
    plane_t planes[6];
    memcpy(planes, state_of(s)->planes, sizeof(planes));
    planes[face][W] = VDOT(planes[face], point);
    const int type = arb_edit_type(s->msgs, s, arb_of(s), 0, s->tolerance);
    if (type == 0) return 1;
    return points_from_planes(s, type, planes);
}

// An unknown type yields 0, so the usual test `index >= face_count_of(type)` then refuses any
// index and kFaceCount is never read out of bounds.
int face_count_of(int type) {
    return (type >= 4 && type <= 8) ? kFaceCount[type - 4] : 0;
}

// common_finish asks this first, so its short-circuit keeps NaN or infinite coordinates away from
// the corner comparison and the repair.
bool finite_points(const rt_arb_internal *arb) {
    for (const auto &p : arb->pt)
        if (!finite3(p)) return false;
    return true;
}

// The number of distinct corners of a record.
int corner_count(const rt_arb_internal *arb, const zn_tol *tol) {
    // An entry that maps to itself is the first of its group, so counting those counts groups. A
    // map of 0, 1, 2, 0, 4, 4, 4, 4 has four such entries and counts 4.
    int eq[8];
    arb_equiv_map(arb, eq, tol->dist_sq);
    int n = 0;
    for (int i = 0; i < 8; i++) n += eq[i] == i;
    return n;
}

// Repairs the record after an edit. `before` (when given) is the record before a translation,
// scaling or rotation of the whole solid; such an edit keeps every corner apart, so one that
// merged corners (a solid moved so far out that its extent is lost, or scaled to nothing) is
// refused like one that left points that are not finite or that cannot be repaired, and
// `before` is put back.
int common_finish(rt_edit *s, int result, const rt_arb_internal *before = nullptr) {
    rt_arb_internal *arb = arb_of(s);
    rt_arb_internal repaired;
    // The order of the three tests matters: finite points first, then the corner count, then the
    // repair. Comparing counts works because a whole-solid move, scale or turn should leave the
    // count alone; an 8-corner solid scaled to nothing drops to 1 and is caught here.
    if (!finite_points(arb) ||
        (before && corner_count(arb, tol_of(s)) != corner_count(before, tol_of(s))) ||
        rt_arb_repair(&repaired, arb, tol_of(s), 1) < 0) {
        // Only callers that passed `before` get their points back; for the others the record keeps
        // the points it came in with.
        if (before) memcpy(arb->pt, before->pt, sizeof(arb->pt));
        if (s->msgs)
            zu_vls_strcat(s->msgs,
                          "Error: edit produced an invalid ARB that could not be repaired.\n");
        return 1;
    }
    memcpy(arb->pt, repaired.pt, sizeof(arb->pt));
    // The repair may have altered the points, so the type and planes are derived again from what
    // was stored.
    const int type = arb_edit_type(s->msgs, s, arb, 0, s->tolerance);
    if (type == 0) return 1;
    rt_arb_calc_planes(s->msgs, arb, type, state_of(s)->planes, tol_of(s));
    // The caller's own code is passed through on success, which lets the scale case report the
    // result of the generic scaling.
    return result;
}

int setup_rotface(rt_edit *s) {
    rt_arb8_edit *st = state_of(s);
    int label;
    // A registered callback takes precedence over a typed value. Its return value is the vertex
    // label, counted from 1 as in the menu texts.
    if (has_key(s, RT_EDIT_KEY_ARB_FIXV)) {
        rt_edit_clbk f = nullptr;
        void *data = nullptr;
        rt_edit_map_clbk_get(&f, &data, s->callbacks, RT_EDIT_KEY_ARB_FIXV, 0);
        label = (*f)(0, nullptr, data, s);
    } else if (s->e_inpara >= 1) {
        label = rt_edit_para_to_int(s->e_para[0]);
        // The typed value has been used up as a vertex. Left in place, it would be counted as an
        // angle by rotate_face on the next pass.
        s->e_inpara = 0;
    } else {
        zu_vls_strcat(s->msgs, "ERROR: ECMD_ARB_SETUP_ROTFACE: no callback and no e_para fixv\n");
        return common_finish(s, 0);
    }
    // The label comes from a callback or from typing, so it is checked before it is narrowed and
    // stored. Label 5 is stored as vertex 4.
    if (label < 1 || label > 8) return refuse_index(s, label);
    st->fixed_vertex = static_cast<int16_t>(label - 1);
    // From here on, processing goes to rotate_face, which uses the face in edit_index and the
    // vertex just stored.
    s->edflag = ECMD_ARB_ROTATE_FACE;
    s->edmode = 3;
    int one = 1;
    fire(s, RT_EDIT_KEY_ARB_ROTFACE, &one);
    fire(s, RT_EDIT_KEY_STATE, &one);
    return common_finish(s, 0);
}

// The inverse of prim_rot used by the face rotation (kept process-wide).
mat_t g_prim_rot_inverse;

// The input is copied first because rotate_face passes the same array as input and output. Without
// the copy, components already written would feed into the ones still to be computed.
void apply_vec(vect_t out, const mat_t m, const vect_t v) {
    vect_t in;
    VMOVE(in, v);
    MAT4X3VEC(out, m, in);
}

// Turns only the normal of the chosen plane, then hangs the plane on the fixed vertex again and
// recomputes the corners from all planes. The count in e_inpara selects the form: 0 applies
// rot_step, 2 takes a rotation and fallback angle, 3 takes angles about x, y and z, and 5 puts a
// face and a vertex before the three angles.
int rotate_face(rt_edit *s) {
    rt_arb8_edit *st = state_of(s);
    // Both indices count from 0 here, unlike the vertex label in setup_rotface. Typing 2, 0, 0, 0,
    // 45 selects face 2 and vertex 0, then shifts down to 0, 0, 45 so that the three-value form
    // below handles the rest.
    if (s->e_inpara == 5) {
        const int face = rt_edit_para_to_int(s->e_para[0]);
        const int fixv = rt_edit_para_to_int(s->e_para[1]);
        const int type = arb_edit_type(s->msgs, s, arb_of(s), 0, s->tolerance);
        if (face < 0 || face >= face_count_of(type)) return refuse_index(s, face);
        if (fixv < 0 || fixv > 7) return refuse_index(s, fixv);
        st->edit_index = face;
        st->fixed_vertex = static_cast<int16_t>(fixv);
        for (int i = 0; i < 3; i++) s->e_para[i] = s->e_para[i + 2];
        s->e_inpara = 3;
        if (type == 0) return 1;
        // The rotation starts from the state's planes, so they are refreshed before the newly
        // chosen face is turned.
        if (recompute_planes(s, type, "Cannot calculate plane equations for ARB8\n")) return 1;
    }
    const int type = arb_edit_type(s->msgs, s, arb_of(s), 0, s->tolerance);
    const int face = st->edit_index;
    if (type == 0) return 1;
    // Checked again because without the five-value form the face comes from an earlier selection,
    // and the type may have changed since then.
    if (face < 0 || face >= face_count_of(type)) return refuse_index(s, face);
    if (st->fixed_vertex < 0 || st->fixed_vertex > 7) return refuse_index(s, st->fixed_vertex);

    plane_t planes[6];
    // `n` points into this local copy. The state's planes change only when points_from_planes
    // accepts the result.
    memcpy(planes, st->planes, sizeof(planes));
    fastf_t *n = planes[face];
    if (s->e_inpara == 0) {
        // With nothing typed, the step gathered in rot_step is applied on top of the present
        // normal.
        apply_vec(n, s->rot_step, n);
    } else {
        // The inverse has to be taken before prim_rot is overwritten below. Applied to the normal,
        // it undoes the rotation accumulated so far, which lets typed angles be absolute. A matrix
        // that cannot be inverted is treated as no rotation.
        if (!zn_mat_inverse(g_prim_rot_inverse, s->prim_rot)) MAT_IDN(g_prim_rot_inverse);
        vect_t turned_back;
        MAT4X3VEC(turned_back, g_prim_rot_inverse, n);
        // The two-value form ignores the old normal and builds a unit vector from the angles: 90,
        // 0 gives 0, 1, 0 and 0, 90 gives 0, 0, 1, apart from rounding. The angles pass through
        // single precision before cos and sin.
        if (s->e_inpara == 2) {
            const double rot = static_cast<float>(s->e_para[0] * ZN_DEG2RAD);
            const double fb = static_cast<float>(s->e_para[1] * ZN_DEG2RAD);
            VSET(n, cos(rot) * cos(fb), sin(rot) * cos(fb), sin(fb));
        } else if (s->e_inpara == 3) {
            MAT_IDN(s->object_mat);
            zn_mat_angles(s->object_mat, s->e_para[0], s->e_para[1], s->e_para[2]);
            MAT_COPY(s->prim_rot, s->object_mat);
            // rot_step becomes the difference between the new and the old rotation. If prim_rot
            // was 30 degrees about z and 45 is typed, the step is 15 degrees.
            zn_mat_mul(s->rot_step, s->object_mat, g_prim_rot_inverse);
            // Here the step is meant in model coordinates, so the normal is taken out through
            // path_mat, turned, and brought back through path_inv. Matrices apply from right to
            // left, hence the order of the products.
            if (s->model_coords) {
                mat_t about, tmp, m;
                zn_mat_xform_about_pnt(about, s->rot_step, s->keypoint_pos);
                zn_mat_mul(tmp, about, s->path_mat);
                zn_mat_mul(m, s->path_inv, tmp);
                apply_vec(n, m, n);
                MAT_IDN(s->rot_step);
            } else {
                // Equivalent to applying the step in the solid's own coordinates: the old rotation
                // was removed in turned_back and the full new one is applied now.
                apply_vec(n, s->object_mat, turned_back);
            }
        } else {
            // One or four values match no form, since five have already been reduced to three. The
            // refusal is reported before any plane or point is stored.
            zu_vls_strcat(s->msgs, "Must be < rot fb | xdeg ydeg zdeg >\n");
            fire(s, RT_EDIT_KEY_REFUSED);
            return 1;
        }
        MAT_IDN(s->object_mat);
    }
    // Must come after the normal is final: the new W makes the turned plane pass through the fixed
    // vertex, which is what holds that corner on the face.
    n[W] = VDOT(n, arb_of(s)->pt[st->fixed_vertex]);

    if (points_from_planes(s, type, planes)) return 1;
    // The step is now part of the points. Leaving it would turn the face again on the next pass
    // with nothing typed.
    MAT_IDN(s->rot_step);
    fire(s, RT_EDIT_KEY_REDRAW);
    s->e_inpara = 0;
    return 1;  // processing has nothing more to do for this edit
}

// Each command starts with a fresh type and fresh planes, so the cases below may rely on state
// planes that match the points. An ARB that cannot be classified, or whose planes cannot be made,
// is refused before any case runs.
int arb_edit(rt_edit *s) {
    rt_arb_internal *arb = arb_of(s);
    rt_arb8_edit *st = state_of(s);
    if (!st) return 1;
    int type = arb_edit_type(s->msgs, s, arb, 0, s->tolerance);
    if (type == 0) return 1;
    if (recompute_planes(s, type, "\nCannot calculate plane equations for ARB8\n")) return 1;

    switch (s->edflag) {
        case RT_EDIT_PRIM_TRANSLATE: {
            // Kept so that common_finish can compare corner counts and put the points back if the
            // result is unusable. The scale and rotate cases do the same.
            const rt_arb_internal before = *arb;
            rt_edit_generic_translate(s);
            return common_finish(s, 0, &before);
        }
        case RT_EDIT_PRIM_SCALE: {
            const rt_arb_internal before = *arb;
            const int ret = rt_edit_generic_scale(s);
            return common_finish(s, ret, &before);
        }
        case RT_EDIT_PRIM_ROTATE: {
            const rt_arb_internal before = *arb;
            rt_edit_generic_rotate(s);
            return common_finish(s, 0, &before);
        }
        case ECMD_ARB_MOVE_EDGE:
        case ECMD_ARB_MOVE_VERTEX: {
            // Without typed values there is nothing to do here; mouse moves come in through
            // rt_edit_arb_edit_xy.
            if (s->e_inpara == 0) return 0;
            int index = st->edit_index;
            if (take_index_and_point(s, &index)) return 1;
            // A vertex index may be any of the eight stored points. For an edge, edge_moves
            // replaces the limit with the number of rows in the type's table.
            int limit = 8;  // a vertex
            if (s->edflag == ECMD_ARB_MOVE_EDGE) edge_moves(type, &limit);
            if (index < 0 || index >= limit) return refuse_index(s, index);
            // Stored only once the range check has passed, so a refused index leaves the earlier
            // selection in place.
            st->edit_index = index;
            point_t p;
            typed_point(s, p);
            arb_edit_in_context(s, p);
            return 0;
        }
        case ECMD_ARB_RETURN_MENU:
            s->edflag = 0;
            s->edmode = -1;
            fire(s, RT_EDIT_KEY_ARB_MENU, arb_menu);
            return common_finish(s, 0);
        case ECMD_ARB_MENU_CHOICE: {
            type = arb_edit_type(s->msgs, s, arb, 0, s->tolerance);
            if (type == 0) return -1;
            // The flag is cleared before the menu callback runs, so the choice is handled once and
            // no edit is active until a submenu item is picked.
            s->edflag = 0;
            s->edmode = -1;
            edit_menu_row *menu = nullptr;
            switch (st->edit_index) {
                case ECMD_ARB_MENU_MOVE_FACES:
                    menu = kFaceMenus[type - 4];
                    break;
                case ECMD_ARB_MENU_ROTATE_FACES:
                    menu = kRotMenus[type - 4];
                    break;
                case ECMD_ARB_MENU_MOVE_EDGES:
                    menu = kEdgeMenus[type - 4];
                    break;
                default:
                    zu_vls_strcat(s->msgs, "Bad menu item.\n");
                    fire(s, RT_EDIT_KEY_REFUSED);
                    return -1;
            }
            // Without a menu callback the submenu could not be shown, so the choice fails.
            if (!has_key(s, RT_EDIT_KEY_ARB_MENU)) return -1;
            fire(s, RT_EDIT_KEY_ARB_MENU, menu);
            return common_finish(s, 0);
        }
        case ECMD_ARB_MOVE_FACE: {
            if (s->e_inpara == 0) return 0;
            int face = st->edit_index;
            if (take_index_and_point(s, &face)) return 1;
            // The limit depends on the type: an index valid for an ARB8 can be too large for an
            // ARB4.
            if (face < 0 || face >= face_count_of(type)) return refuse_index(s, face);
            st->edit_index = face;
            point_t p;
            typed_point(s, p);
            return move_face_through(s, face, p);
        }
        case ECMD_ARB_SETUP_ROTFACE:
            return setup_rotface(s);
        case ECMD_ARB_ROTATE_FACE:
            return rotate_face(s);
        default:
            return rt_edit_generic_edit(s);
    }
}

// The model point under the mouse at the depth of axes_pos, in stored coordinates; its view
// point into `view_pt`.
void mouse_point(rt_edit *s, const vect_t mouse, point_t stored, point_t view_pt) {
    // A mouse position has no depth, so the depth of axes_pos in the view is borrowed. If the axes
    // lie at view depth 0.3 and the mouse is at 0.1, -0.2, the view point is 0.1, -0.2, 0.3. It
    // goes to model coordinates and then through path_inv into those of the stored points. The
    // caller checks edit_view, and axes_pos must be up to date.
    const zview *v = s->edit_view;
    point_t axes_view, model;
    MAT4X3PNT(axes_view, v->gv_model2view, s->axes_pos);
    VSET(view_pt, mouse[0], mouse[1], axes_view[2]);
    MAT4X3PNT(model, v->gv_view2model, view_pt);
    MAT4X3PNT(stored, s->path_inv, model);
}

// The per-type lists of the menu text and the descriptor ---------------------------------------

void append_submenu(zu_vls *out, const char *label, const edit_menu_row *menu) {
    // Builds a nested brace list with an empty second element for each item. An ARB4 edge menu
    // starts as {{Move Edges} {{{ARB4 POINTS} {}} {{Move Point 1} {}} and so on.
    std::string text = std::string("{{") + menu[0].menu_string + "} {}}";
    // The loop stops at the row with an empty string, so each menu table has to end with one.
    for (const edit_menu_row *m = menu + 1; m->menu_string[0]; m++)
        text += std::string(" {{") + m->menu_string + "} {}}";
    zu_vls_printf(out, " {{%s} {%s}}", label, text.c_str());
}

constexpr double kNoLimit = RT_EDIT_PARAM_NO_LIMIT;

// The number after the parameter type is its first slot in e_para: the face in slot 0 and the
// point from slot 1, the four-value layout that take_index_and_point expects. The range 0 to 5
// fits six faces; arb_edit applies the tighter limit of smaller types.
const rt_edit_param_desc kMoveFaceParams[] = {
    {"face", "Face Index", RT_EDIT_PARAM_INTEGER, 0, 0, 5, nullptr, 0, nullptr, nullptr, nullptr},
    {"pt", "Point X Y Z", RT_EDIT_PARAM_POINT, 1, kNoLimit, kNoLimit, "length", 0, nullptr, nullptr,
     nullptr},
};
const rt_edit_param_desc kMoveEdgeParams[] = {
    {"edge", "Edge Index", RT_EDIT_PARAM_INTEGER, 0, 0, 11, nullptr, 0, nullptr, nullptr, nullptr},
    {"pt", "Endpoint X Y Z", RT_EDIT_PARAM_POINT, 1, kNoLimit, kNoLimit, "length", 0, nullptr,
     nullptr, nullptr},
};
const rt_edit_param_desc kMoveVertexParams[] = {
    {"vtx", "Vertex Index", RT_EDIT_PARAM_INTEGER, 0, 0, 7, nullptr, 0, nullptr, nullptr, nullptr},
    {"pt", "New Position X Y Z", RT_EDIT_PARAM_POINT, 1, kNoLimit, kNoLimit, "length", 0, nullptr,
     nullptr, nullptr},
};
// Slots 0, 1 and 2 to 4 make up the five-value form of rotate_face, so the order here and the
// shifting there must change together.
const rt_edit_param_desc kRotateFaceParams[] = {
    {"face", "Face Index", RT_EDIT_PARAM_INTEGER, 0, 0, 5, nullptr, 0, nullptr, nullptr, nullptr},
    {"fixv", "Fixed Vertex Index", RT_EDIT_PARAM_INTEGER, 1, 0, 7, nullptr, 0, nullptr, nullptr,
     nullptr},
    {"rot", "Euler Angles X Y Z", RT_EDIT_PARAM_VECTOR, 2, kNoLimit, kNoLimit, "degrees", 0,
     nullptr, nullptr, nullptr},
};
// The descriptor record has no place for options: the context option "type" ("Geometry Type",
// forcing treatment as a specific arb type) is read by arb_edit_type.
const rt_edit_cmd_desc kArbCmds[] = {
    {ECMD_ARB_MOVE_FACE, "Move Face", "geometry", 2, kMoveFaceParams, 1, 10, "arb8"},
    {ECMD_ARB_MOVE_EDGE, "Move Edge", "geometry", 2, kMoveEdgeParams, 1, 20, "arb8,arb7,arb6,arb5"},
    {ECMD_ARB_MOVE_VERTEX, "Move Vertex", "geometry", 2, kMoveVertexParams, 1, 30,
     "arb8,arb7,arb6,arb5,arb4"},
    {ECMD_ARB_ROTATE_FACE, "Rotate Face", "geometry", 3, kRotateFaceParams, 1, 40, "arb8"},
};
// The 4 is the length of kArbCmds and has to follow when a command is added or removed.
const rt_edit_prim_desc kArbDesc = {"arb8", "ARB", 4, kArbCmds};

// The classification arrays of the point text's reader (kept process-wide).
int g_first_of[8];

// For each stored point the first stored point it coincides with (itself when none).
void coincident_groups(const rt_arb_internal *arb, const zn_tol *tol, int first_of[8]) {
    // Taking first_of[j] rather than j makes each member name the head of its group, even when
    // tolerance links points in a chain. If points 4 to 7 coincide, all four entries are 4. A head
    // never has a higher index than its members.
    for (int i = 0; i < 8; i++) {
        first_of[i] = i;
        for (int j = 0; j < i; j++) {
            if (coincide(arb->pt[i], arb->pt[j], tol->dist)) {
                first_of[i] = first_of[j];
                break;
            }
        }
    }
}

}  // namespace

extern "C" {

const char *rt_edit_arb_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                 struct rt_edit *s, const struct zn_tol *tol) {
    if (!pt || !s) return nullptr;
    // A name that does not start with V, or no name, falls back to the first vertex.
    const char *name = (keystr && keystr[0] == 'V') ? keystr : "V1";
    return rt_arb_keypoint(pt, name, mat, &s->internal, tol);
}

// Picks the stored vertex that stands for the current selection and places the axes there.
// mouse_point later takes its depth from this position, so the choice also affects how mouse moves
// are read. Vertex 0 serves when nothing more specific applies.
void rt_edit_arb_axes_pos(struct rt_edit *s, const struct rt_db_internal *ip) {
    if (!s || !ip) return;
    const int type = rt_arb_std_type(ip, tol_of(s));
    const auto *arb = static_cast<const rt_arb_internal *>(ip->idb_ptr);
    const rt_arb8_edit *st = state_of(s);
    int vertex = 0;
    if (st) {
        const int idx = st->edit_index;
        switch (s->edflag) {
            case ECMD_ARB_MOVE_EDGE: {
                int rows = 0;
                const EdgeMove *table = edge_moves(type, &rows);
                // A point row has no first edge vertex, so its moved point is used instead. An
                // ARB4 has no edge rows to use and stays at vertex 0.
                if (type >= 5 && idx >= 0 && idx < rows)
                    vertex = table[idx].v1 >= 0 ? table[idx].v1 : table[idx].moved_point;
                break;
            }
            case ECMD_ARB_MOVE_VERTEX:
                // edit_index is used directly for ARB4 and ARB6, where several points can move.
                // ARB5 and ARB7 each have one movable point, at stored index 4, so the index need
                // not be consulted.
                if ((type == 4 || type == 6) && idx >= 0 && idx < 8)
                    vertex = idx;
                else if (type == 5 || type == 7)
                    vertex = 4;
                break;
            case ECMD_ARB_MOVE_FACE:
                // The first corner listed for the face represents it.
                if (idx >= 0 && idx < face_count_of(type)) vertex = kFaces[type - 4][idx][0];
                break;
            case ECMD_ARB_ROTATE_FACE:
                if (st->fixed_vertex >= 0 && st->fixed_vertex < 8) vertex = st->fixed_vertex;
                break;
            default:
                break;
        }
    }
    // path_mat carries the stored point into model coordinates.
    MAT4X3PNT(s->axes_pos, s->path_mat, arb->pt[vertex]);
}

void rt_edit_arb_write_params(struct zu_vls *p, const struct rt_db_internal *ip,
                              const struct zn_tol *tol, fastf_t base2local) {
    if (!p || !ip) return;
    RT_CK_DB_INTERNAL(ip);
    const auto *arb = static_cast<const rt_arb_internal *>(ip->idb_ptr);
    RT_ARB_CK_MAGIC(arb);
    // Writes one line per distinct corner, so duplicates are left out and the labels run on
    // without gaps. An ARB4 with its corners at stored points 0, 1, 2 and 4 prints pt[1] to pt[4];
    // the label is not the stored index.
    int first_of[8];
    coincident_groups(arb, tol_or_std(tol), first_of);
    int n = 0;
    for (int i = 0; i < 8; i++) {
        if (first_of[i] != i) continue;
        zu_vls_printf(p, "pt[%d]: %.9f %.9f %.9f\n", ++n, arb->pt[i][0] * base2local,
                      arb->pt[i][1] * base2local, arb->pt[i][2] * base2local);
    }
}

int rt_edit_arb_read_params(struct rt_db_internal *ip, const char *fc, const struct zn_tol *tol,
                            fastf_t local2base) {
    RT_CK_DB_INTERNAL(ip);
    auto *arb = static_cast<rt_arb_internal *>(ip->idb_ptr);
    RT_ARB_CK_MAGIC(arb);
    // The groups come from the record as it stands, before any point is overwritten. The text must
    // therefore have one line for each distinct corner of the present solid, in the order
    // rt_edit_arb_write_params prints them.
    coincident_groups(arb, tol_or_std(tol), g_first_of);
    if (!fc) return 1;

    std::string text(fc);
    // The first carriage return decides the line ending for the whole text. Without a line feed
    // right after it, lines end at a plain newline.
    const char *first_cr = strchr(fc, '\r');
    const bool crlf = first_cr && first_cr[1] == '\n';
    const char *term = crlf ? "\r\n" : "\n";
    const size_t step = crlf ? 2 : 1;

    size_t pos = 0;
    double vals[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < 8; i++) {
        if (g_first_of[i] != i) continue;
        // Text with fewer lines than distinct corners fails here. Points read before that have
        // already been written to the record.
        if (pos >= text.size()) return 1;
        const size_t end = text.find(term, pos);
        std::string line =
            text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // Skipping past the last colon drops a label such as pt[1]:, so both labelled lines and
        // bare numbers are accepted.
        const size_t colon = line.rfind(':');
        const char *nums = line.c_str() + (colon == std::string::npos ? 0 : colon + 1);
        // A line without three numbers keeps the values of the line before.
        double got[3];
        // The numbers are read into a separate array, so a line with only one or two of them
        // cannot partly change the kept values.
        if (sscanf(nums, "%lf %lf %lf", &got[0], &got[1], &got[2]) == 3)
            memcpy(vals, got, sizeof(vals));
        VSCALE(arb->pt[i], vals, local2base);
        // A last line without a terminator puts pos beyond the end, so the next corner, if one is
        // still due, fails the length check above.
        pos = (end == std::string::npos) ? text.size() + 1 : end + step;
    }
    // Duplicates are copied from their group's head after all heads have been read, so corners
    // that coincided within tolerance now coincide exactly.
    for (int i = 0; i < 8; i++)
        if (g_first_of[i] != i) VMOVE(arb->pt[i], arb->pt[g_first_of[i]]);
    return 0;
}

int rt_edit_arb_edit(struct rt_edit *s) {
    if (!s) return 1;
    return arb_edit(s);
}

// Mouse counterpart of arb_edit: positions come from the view instead of e_para. Whole-solid and
// unknown modes go to the generic routines, while edge, vertex and face moves convert the mouse to
// a stored point first.
int rt_edit_arb_edit_xy(struct rt_edit *s, const vect_t mousevec) {
    if (!s || !mousevec) return 1;
    switch (s->edflag) {
        case RT_EDIT_PRIM_TRANSLATE: {
            if (!s->edit_view) return 1;
            vect_t pos_view;
            rt_edit_prim_translate_xy(pos_view, s, mousevec);
            rt_edit_update_knob_tran(s, pos_view);
            return 0;
        }
        case RT_EDIT_PRIM_SCALE:
        case ECMD_ARB_SETUP_ROTFACE:
        case ECMD_ARB_ROTATE_FACE: {
            // These modes share the generic scale handling of the mouse, which is chosen by
            // edflag. The flag is swapped for the call and then restored, so a face rotation stays
            // selected.
            const int saved = s->edflag;
            s->edflag = RT_EDIT_PRIM_SCALE;
            rt_edit_generic_xy(s, mousevec);
            s->edflag = saved;
            return 0;
        }
        case ECMD_ARB_MOVE_EDGE:
        case ECMD_ARB_MOVE_VERTEX: {
            if (!s->edit_view || !state_of(s)) return 1;
            point_t stored, view_pt;
            mouse_point(s, mousevec, stored, view_pt);
            arb_edit_in_context(s, stored);
            // The knob translation is given the view point, while the edit itself used the stored
            // coordinates.
            rt_edit_update_knob_tran(s, view_pt);
            return 0;
        }
        case ECMD_ARB_MOVE_FACE: {
            rt_arb8_edit *st = state_of(s);
            if (!s->edit_view || !st) return 1;
            point_t stored, view_pt;
            mouse_point(s, mousevec, stored, view_pt);
            const int type = arb_edit_type(s->msgs, s, arb_of(s), 0, s->tolerance);
            // There is no index refusal on this path: an unclassified ARB or a face outside its
            // type simply leaves the solid unmoved.
            if (type != 0 && st->edit_index >= 0 && st->edit_index < face_count_of(type))
                move_face_through(s, st->edit_index, stored);
            rt_edit_update_knob_tran(s, view_pt);
            return 0;
        }
        default:
            return rt_edit_generic_xy(s, mousevec);
    }
}

void *rt_edit_arb_prim_edit_create(struct rt_edit *) {
    // Zeroed memory is a usable start: selection 0, fixed vertex 0 and no edge direction pending.
    // The block is to be released through rt_edit_arb_prim_edit_destroy, which uses the same
    // allocator and label.
    return zu_calloc(1, sizeof(rt_arb8_edit), "struct rt_arb8_edit");
}

void rt_edit_arb_prim_edit_destroy(void *state) {
    if (state) zu_free(state, "struct rt_arb8_edit");
}

int rt_edit_arb_menu_str(struct zu_vls *out, const struct rt_db_internal *ip,
                         const struct zn_tol *tol) {
    if (!out || !ip) return 1;
    const int type = rt_arb_std_type(ip, tol_or_std(tol));
    // An ARB that cannot be classified has no menus to list.
    if (type < 4 || type > 8) return 1;
    // The type found in the record picks the three submenus, so the text changes when corners
    // merge or separate.
    zu_vls_strcat(out, "{{ARB MENU} {}}");
    append_submenu(out, "Move Edges", kEdgeMenus[type - 4]);
    append_submenu(out, "Move Faces", kFaceMenus[type - 4]);
    append_submenu(out, "Rotate Faces", kRotMenus[type - 4]);
    return 0;
}

void rt_edit_arb_set_edit_mode(struct rt_edit *, int) {}

struct edit_menu_row *rt_edit_arb_menu_item(const struct zn_tol *) {
    // Returns the static table itself, so the caller must not free it.
    return arb_menu;
}

const struct rt_edit_prim_desc *rt_edit_arb_edit_desc(void) {
    return &kArbDesc;
}

// Takes the new normal as three numbers after the command name; its length does not matter. With 0
// 0 2 and a fixed vertex at z = 5, the normal becomes 0, 0, 1 and W becomes 5, so the face lies in
// z = 5.
int rt_arb_f_eqn(struct rt_edit *s, int argc, const char **argv) {
    if (!s || argc != 4 || !argv) return 1;
    if (s->internal.idb_type != ID_ARB8 || !s->internal.idb_ptr) {
        zu_vls_strcat(s->msgs, "Eqn: type must be GENARB8\n");
        return 1;
    }
    // edit_index means a face, and fixed_vertex has been chosen, only while a face is being
    // rotated.
    if (s->edflag != ECMD_ARB_ROTATE_FACE) {
        zu_vls_strcat(s->msgs, "Eqn: must be rotating a face\n");
        return 1;
    }
    rt_arb_internal *arb = arb_of(s);
    rt_arb8_edit *st = state_of(s);
    if (!st || st->edit_index < 0 || st->edit_index > 5 || st->fixed_vertex < 0 ||
        st->fixed_vertex > 7)
        return 1;
    fastf_t *n = st->planes[st->edit_index];
    VSET(n, atof(argv[1]), atof(argv[2]), atof(argv[3]));
    VUNITIZE(n);
    // Computed after the normal has unit length, since W has to be in the same scale as the
    // normal.
    n[W] = VDOT(n, arb->pt[st->fixed_vertex]);
    const int type = arb_edit_type(s->msgs, s, arb, 0, s->tolerance);
    if (type == 0) return 1;
    return rt_arb_calc_points(arb, type, st->planes, tol_of(s)) == 0 ? 0 : 1;
}

// Accepts either two angles in degrees or three vector components after the command name. 0 90
// points along z, as does 0 0 1.
int rt_arb_edgedir(struct rt_edit *s, int argc, const char **argv) {
    if (!s || !argc || !argv) return 1;
    if (s->edflag != ECMD_ARB_MOVE_EDGE) {
        zu_vls_strcat(s->msgs, "Not moving an ARB edge\n");
        return 1;
    }
    if (s->internal.idb_type != ID_ARB8 || !s->internal.idb_ptr) {
        zu_vls_strcat(s->msgs, "Edgedir: solid type must be an ARB\n");
        return 1;
    }
    vect_t dir;
    if (argc == 3) {
        const double rot = atof(argv[1]) * ZN_DEG2RAD;
        const double fb = atof(argv[2]) * ZN_DEG2RAD;
        VSET(dir, cos(rot) * cos(fb), sin(rot) * cos(fb), sin(fb));
    } else if (argc == 4) {
        VSET(dir, atof(argv[1]), atof(argv[2]), atof(argv[3]));
    } else {
        return 1;
    }
    // Written as a negated comparison so that a NaN length is refused too. atof yields 0 for text
    // that is not a number, so three such words give a zero vector and end here as well.
    if (!(MAGNITUDE(dir) >= SMALL_FASTF)) {
        zu_vls_strcat(s->msgs, "BAD slope\n");
        return 1;
    }
    rt_arb8_edit *st = state_of(s);
    if (!st) return 1;
    // Set just before the call because it makes arb_edit_in_context pass `dir` on as a direction
    // instead of a position; that call clears it again once rt_arb_edit has run.
    st->edge_dir_given = 1;
    arb_edit_in_context(s, dir);
    rt_edit_process(s);
    return 0;
}

}  // extern "C"
