// The BoT editor: selections, moves of the selection and of listed vertices, mode changes with
// their plate data, the host keys, splits, deletion, fusing and the triangle pick.

#include <gtest/gtest.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/bot_edit.h>
#include <zu/bitv.h>

#include "../db/db_fixture.h"
#include "prim_edit_fixture.h"

namespace {

class BotEditor : public PrimEditDb {
  protected:
    // Writes three meshes for the tests to open by name: "cube" for a closed solid, "square" for
    // plate data and shared edges, and "ten" for index ranges and a repeated vertex. The base
    // SetUp runs first because the mk_bot calls write to wdb_.
    void SetUp() override {
        PrimEditDb::SetUp();
        // A closed unit cube.
        const fastf_t cube_v[24] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0,
                                    0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
        const int cube_f[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
        ASSERT_EQ(mk_bot(wdb_, "cube", RT_BOT_SOLID, RT_BOT_CCW, 0, 8, 12, cube_v, cube_f, nullptr,
                         nullptr),
                  0);
        // A unit square of two counter-clockwise plates sharing the diagonal 0-2; the second face
        // has its face-mode bit set.
        const fastf_t sq_v[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        const int sq_f[6] = {0, 1, 2, 0, 2, 3};
        const fastf_t thick[2] = {1, 2};
        // One bit per face. With just the second set and the thicknesses 1 and 2, a test can tell
        // from which face a new one took its data.
        zu_bitv *bits = zu_bitv_new(2);
        zu_bitv_set(bits, 1);
        ASSERT_EQ(
            mk_bot(wdb_, "square", RT_BOT_PLATE, RT_BOT_CCW, 0, 4, 2, sq_v, sq_f, thick, bits), 0);
        // The bits belong to this method and are no longer needed once the mesh is written.
        zu_bitv_free(bits);
        // Ten vertices on a line; vertex 9 repeats vertex 0.
        fastf_t line_v[30];
        for (int i = 0; i < 10; i++) VSET(&line_v[3 * i], i, 0, 0);
        VSET(&line_v[27], 0, 0, 0);
        // The second face uses vertex 9, so the repeat is a vertex in use and not a stray one that
        // a cleanup could drop.
        const int line_f[6] = {0, 1, 5, 2, 3, 9};
        ASSERT_EQ(mk_bot(wdb_, "ten", RT_BOT_SURFACE, RT_BOT_UNORIENTED, 0, 10, 2, line_v, line_f,
                         nullptr, nullptr),
                  0);
    }

    static rt_bot_internal *bot(rt_edit *s) {
        return static_cast<rt_bot_internal *>(s->internal.idb_ptr);
    }
    // Up to three vertex indices, with -1 in the unused places: one index means a vertex, two an
    // edge and three a triangle. All three at -1 is no selection.
    static int *sel(rt_edit *s) { return static_cast<rt_bot_edit *>(s->prim_state)->selection; }
    static const fastf_t *vert(rt_edit *s, int i) { return &bot(s)->vertices[3 * i]; }
};

TEST_F(BotEditor, MoveEdgeMovesBothEnds) {
    rt_edit *s = edit("cube");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(apply(s, ID_BOT, ECMD_BOT_PICKE, {4, 7}), 0);
    EXPECT_EQ(sel(s)[0], 4);
    EXPECT_EQ(sel(s)[1], 7);
    EXPECT_EQ(sel(s)[2], -1);
    // The typed point is the target of the first selected vertex, and the second moves by the same
    // offset. Vertex 4 goes from (0,0,1) by (0.5,0.5,1), which takes vertex 7 from (0,1,1) to
    // (0.5,1.5,2).
    EXPECT_EQ(apply(s, ID_BOT, ECMD_BOT_MOVEE, {0.5, 0.5, 2}), 0);
    EXPECT_VEC(vert(s, 4), 0.5, 0.5, 2);
    EXPECT_VEC(vert(s, 7), 0.5, 1.5, 2);

    // "Move Vertex" with an edge selected only tells the log.
    DbLogCapture log;
    // The command still returns 0, so the log line and the unmoved vertex are the evidence that it
    // was declined.
    EXPECT_EQ(apply(s, ID_BOT, ECMD_BOT_MOVEV, {9, 9, 9}), 0);
    EXPECT_EQ(log.text(), "An edge is selected, not a BOT point!\n");
    EXPECT_VEC(vert(s, 4), 0.5, 0.5, 2);
}

TEST_F(BotEditor, ModeChangesKeepThePlateData) {
    rt_edit *s = edit("cube");
    ASSERT_NE(s, nullptr);
    rt_bot_internal *b = bot(s);
    // The cube was stored without plate arrays. Mode 3 has to create both, one zero thickness and
    // one clear bit for each of the 12 faces.
    EXPECT_EQ(apply(s, ID_BOT, ECMD_BOT_MODE, {3}), 0);
    ASSERT_NE(b->thickness, nullptr);
    ASSERT_NE(b->face_mode, nullptr);
    EXPECT_EQ(zu_bitv_length(b->face_mode), 12u);
    EXPECT_EQ(zu_bitv_count_set(b->face_mode), 0u);
    for (size_t f = 0; f < 12; f++) EXPECT_EQ(b->thickness[f], 0.0);
    // Comparing the pointer, not the values, shows that going to mode 4 and back reuses the array.
    // Mode 1 then releases both arrays and nulls the pointers, so kept must not be read after it.
    fastf_t *kept = b->thickness;
    EXPECT_EQ(apply(s, ID_BOT, ECMD_BOT_MODE, {4}), 0);
    EXPECT_EQ(apply(s, ID_BOT, ECMD_BOT_MODE, {3}), 0);
    EXPECT_EQ(b->thickness, kept);
    EXPECT_EQ(apply(s, ID_BOT, ECMD_BOT_MODE, {1}), 0);
    EXPECT_EQ(b->thickness, nullptr);
    EXPECT_EQ(b->face_mode, nullptr);
    EXPECT_EQ(b->bot_mode, RT_BOT_SURFACE);
}

// A mode the BoT cannot be traced or stored with is refused and the record stays as it was, so a
// face fuse after it runs instead of ending the process.
TEST_F(BotEditor, UnknownModeIsRefusedAndFusingStillWorks) {
    rt_edit *s = edit("cube");
    ASSERT_NE(s, nullptr);
    rt_bot_internal *b = bot(s);
    const unsigned char before = b->bot_mode;
    // 0 and 5 are the nearest values outside 1 to 4. The message shows the mode as an unsigned
    // byte, so -1 is reported as 255.
    for (double mode : {0.0, 5.0, 200.0, -1.0}) {
        SCOPED_TRACE(mode);
        // msgs() does not empty the buffer, so each round clears it; otherwise the second
        // comparison would see two errors.
        zu_vls_trunc(s->msgs, 0);
        EXPECT_EQ(apply(s, ID_BOT, ECMD_BOT_MODE, {mode}), 1);
        EXPECT_EQ(msgs(s), "ERROR: ECMD_BOT_MODE: unrecognized mode " +
                               std::to_string(static_cast<unsigned char>(static_cast<int>(mode))) +
                               " (1 to 4)\n");
        EXPECT_EQ(b->bot_mode, before);
    }
    EXPECT_EQ(apply(s, ID_BOT, ECMD_BOT_FACE_FUSE, {}), 0);
    EXPECT_EQ(b->num_faces, 12u);
}

TEST_F(BotEditor, ThicknessGoesToTheHostInMillimetres) {
    rt_edit *s = edit("cube");
    ASSERT_NE(s, nullptr);
    // One local unit is now 10 mm, so the typed 2 must reach the callback as 20.
    s->local2base = 10;
    // Starts at a value the edit cannot produce, so a callback that never ran would show up.
    double seen = -1;
    // The editor leaves the thickness to the host: the callback gets the session as extra and
    // finds the converted value in e_para[0].
    rt_edit_map_clbk_set(
        s->callbacks, ECMD_BOT_THICK, 0,
        [](int, const char **, void *data, void *extra) {
            *static_cast<double *>(data) = static_cast<rt_edit *>(extra)->e_para[0];
            return 0;
        },
        &seen);
    EXPECT_EQ(apply(s, ID_BOT, ECMD_BOT_THICK, {2}), 0);
    EXPECT_DOUBLE_EQ(seen, 20);
    EXPECT_EQ(apply(s, ID_BOT, ECMD_BOT_THICK, {0}), 1);
    EXPECT_EQ(msgs(s), "ERROR: SCALE FACTOR <= 0\n");
}

TEST_F(BotEditor, SplitEdgeOfTwoTrianglesInheritsThePlateData) {
    rt_edit *s = edit("square");
    ASSERT_NE(s, nullptr);
    // The edge is the shared diagonal, so both faces are split. Its midpoint becomes vertex 4 at
    // (0.5, 0.5, 0), giving five vertices and four faces.
    EXPECT_EQ(apply(s, ID_BOT, ECMD_BOT_PICKE, {0, 2}), 0);
    EXPECT_EQ(apply(s, ID_BOT, ECMD_BOT_ESPLIT, {}), 0);
    rt_bot_internal *b = bot(s);
    ASSERT_EQ(b->num_vertices, 5u);
    ASSERT_EQ(b->num_faces, 4u);
    EXPECT_VEC(vert(s, 4), 0.5, 0.5, 0);
    // The two original faces keep their places and the new halves are appended in the same order:
    // face 2 takes its data from face 0 and face 3 from face 1.
    const double thick[4] = {1, 2, 1, 2};
    const int bit[4] = {0, 1, 0, 1};
    for (size_t f = 0; f < 4; f++) {
        SCOPED_TRACE(f);
        EXPECT_EQ(b->thickness[f], thick[f]);
        EXPECT_EQ(zu_bitv_test(b->face_mode, f), bit[f]);
    }
    // The edge 0-2 no longer exists in the mesh, so the selection is dropped.
    EXPECT_EQ(sel(s)[0], -1);
    EXPECT_EQ(sel(s)[1], -1);
}

// The edge runs 2 -> 0 in the first face and 0 -> 2 in the second: both halves of each face
// keep its counter-clockwise winding.
TEST_F(BotEditor, SplitEdgeKeepsTheWindingOfBothFaces) {
    rt_edit *s = edit("square");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(apply(s, ID_BOT, ECMD_BOT_PICKE, {0, 2}), 0);
    EXPECT_EQ(apply(s, ID_BOT, ECMD_BOT_ESPLIT, {}), 0);
    rt_bot_internal *b = bot(s);
    for (size_t f = 0; f < b->num_faces; f++) {
        SCOPED_TRACE(f);
        const int *fc = &b->faces[3 * f];
        vect_t e1, e2, n;
        // The cross product of two sides gives the facing. Each half covers a quarter of the unit
        // square, so n[Z] is 0.5 with the winding kept and would be -0.5 with it reversed.
        VSUB2(e1, vert(s, fc[1]), vert(s, fc[0]));
        VSUB2(e2, vert(s, fc[2]), vert(s, fc[0]));
        VCROSS(n, e1, e2);
        EXPECT_GT(n[Z], 0.0);
    }
}

TEST_F(BotEditor, SplitAndDeleteFaces) {
    rt_edit *s = edit("square");
    ASSERT_NE(s, nullptr);
    rt_bot_internal *b = bot(s);
    // Splitting puts a new vertex 4 inside the second face. That face is rewritten in place and
    // two more are appended, so faces 1 to 3 have 4 as their last corner and the new ones copy
    // thickness 2 and the set bit.
    EXPECT_EQ(apply(s, ID_BOT, ECMD_BOT_PICKT, {0, 2, 3}), 0);
    EXPECT_EQ(apply(s, ID_BOT, ECMD_BOT_FSPLIT, {}), 0);
    ASSERT_EQ(b->num_faces, 4u);
    ASSERT_EQ(b->num_vertices, 5u);
    for (size_t f : {1, 2, 3}) EXPECT_EQ(b->faces[3 * f + 2], 4);
    for (size_t f : {2, 3}) {
        EXPECT_EQ(b->thickness[f], 2.0);
        EXPECT_TRUE(zu_bitv_test(b->face_mode, f));
    }
    EXPECT_EQ(sel(s)[0], -1);

    // Deleting the first face moves the others and their plate data down.
    EXPECT_EQ(apply(s, ID_BOT, ECMD_BOT_PICKT, {0, 1, 2}), 0);
    EXPECT_EQ(apply(s, ID_BOT, ECMD_BOT_FDEL, {}), 0);
    ASSERT_EQ(b->num_faces, 3u);
    // The first remaining face is (0, 2, 4), the former face 1. Thickness and face-mode bits must
    // shift with the faces: the one face with thickness 1 and a clear bit is gone, so all three
    // bits are set.
    EXPECT_EQ(b->faces[0], 0);
    EXPECT_EQ(b->faces[1], 2);
    EXPECT_EQ(b->faces[2], 4);
    EXPECT_EQ(b->thickness[0], 2.0);
    EXPECT_EQ(zu_bitv_length(b->face_mode), 3u);
    EXPECT_EQ(zu_bitv_count_set(b->face_mode), 3u);

    DbLogCapture log;
    // The deletion cleared the selection. The two commands report this differently: FDEL returns
    // -1 and writes to the log, FSPLIT returns 1 and writes to the session's messages.
    EXPECT_EQ(apply(s, ID_BOT, ECMD_BOT_FDEL, {}), -1);
    EXPECT_EQ(log.text(), "No Face selected!\n");
    EXPECT_EQ(apply(s, ID_BOT, ECMD_BOT_FSPLIT, {}), 1);
    EXPECT_EQ(msgs(s), "ERROR: ECMD_BOT_FSPLIT requires a face selection (ECMD_BOT_PICKT first)\n");
}

TEST_F(BotEditor, ListMoveStopsAtTheFirstBadIndex) {
    rt_edit *s = edit("ten");
    ASSERT_NE(s, nullptr);
    // The first three values are an offset and the rest vertex indices. Vertex 3 moves from x = 3
    // to 4 before 99 is met; it is not moved back, and vertex 4, listed after the bad index, stays
    // at x = 4.
    EXPECT_EQ(apply(s, ID_BOT, ECMD_BOT_MOVEV_LIST, {1, 0, 0, 3, 99, 4}), 1);
    EXPECT_EQ(msgs(s), "ERROR: vertex index 99 out of range [0, 10)\n");
    EXPECT_VEC(vert(s, 3), 4, 0, 0);
    EXPECT_VEC(vert(s, 4), 4, 0, 0);
    EXPECT_EQ(s->e_inpara, 0);
    zu_vls_trunc(s->msgs, 0);
    // An offset without any index is refused. rfind with position 0 tests that the message starts
    // with this text.
    EXPECT_EQ(apply(s, ID_BOT, ECMD_BOT_MOVEV_LIST, {1, 0, 0}), 1);
    EXPECT_EQ(msgs(s).rfind("ERROR: ECMD_BOT_MOVEV_LIST needs", 0), 0u);
}

TEST_F(BotEditor, SelectionsOutsideTheMesh) {
    rt_edit *s = edit("ten");
    ASSERT_NE(s, nullptr);
    // 9 is the last valid index. It stays selected through all the refused picks below and is also
    // the vertex that the fuse removes.
    EXPECT_EQ(apply(s, ID_BOT, ECMD_BOT_PICKV, {9}), 0);
    struct Case {
        int flag;
        std::vector<double> vals;
        const char *msg;
    } cases[] = {
        {ECMD_BOT_PICKV, {10}, "ERROR: vertex index 10 out of range [0, 10)\n"},
        {ECMD_BOT_PICKE, {1, -1}, "ERROR: vertex index -1 out of range [0, 10)\n"},
        {ECMD_BOT_PICKT, {1, 2, 1e12}, "ERROR: vertex index 2147483647 out of range [0, 10)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.msg);
        zu_vls_trunc(s->msgs, 0);
        EXPECT_EQ(apply(s, ID_BOT, c.flag, c.vals), 1);
        EXPECT_EQ(msgs(s), c.msg);
        // In two of the cases the leading indices are valid, yet none is stored: the whole pick is
        // checked before the selection changes.
        EXPECT_EQ(sel(s)[0], 9);
        EXPECT_EQ(sel(s)[1], -1);
    }

    // After the fuse the selected vertex 9 (a repeat of 0) is gone: the selection reads as none.
    zu_vls_trunc(s->msgs, 0);
    EXPECT_EQ(apply(s, ID_BOT, ECMD_BOT_VERTEX_FUSE, {}), 0);
    EXPECT_EQ(msgs(s), "ECMD_BOT_VERTEX_FUSE: removed 1 duplicate vertices (9 remain)\n");
    DbLogCapture log;
    // Nine vertices remain, so index 9 is now out of range and must not be used as an offset into
    // the vertex array. The parameter query agrees by returning 0 values.
    EXPECT_EQ(apply(s, ID_BOT, ECMD_BOT_MOVEV, {5, 5, 5}), 0);
    EXPECT_EQ(log.text(), "No BOT point selected\n");
    fastf_t v[3];
    EXPECT_EQ(EDOBJ[ID_BOT].ft_edit_get_params(s, ECMD_BOT_MOVEV, v), 0);
}

TEST_F(BotEditor, FaceModeAndQueries) {
    rt_edit *s = edit("square");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(apply(s, ID_BOT, ECMD_BOT_PICKT, {0, 1, 2}), 0);
    // The first face starts with its bit clear, so a set bit here can come from this command
    // alone.
    EXPECT_EQ(apply(s, ID_BOT, ECMD_BOT_FMODE, {1}), 0);
    EXPECT_TRUE(zu_bitv_test(bot(s)->face_mode, 0));
    fastf_t v[3];
    EXPECT_EQ(EDOBJ[ID_BOT].ft_edit_get_params(s, ECMD_BOT_FMODE, v), 1);
    EXPECT_EQ(v[0], 1.0);
    EXPECT_EQ(EDOBJ[ID_BOT].ft_edit_get_params(s, ECMD_BOT_THICK, v), 1);
    EXPECT_EQ(v[0], 1.0);
    // A triangle is reported by its centroid: x = (0 + 1 + 1) / 3 and y = (0 + 0 + 1) / 3. Asking
    // for PICKT returns the three vertex indices instead.
    EXPECT_EQ(EDOBJ[ID_BOT].ft_edit_get_params(s, ECMD_BOT_MOVET, v), 3);
    EXPECT_VEC(v, 2.0 / 3.0, 1.0 / 3.0, 0);
    EXPECT_EQ(EDOBJ[ID_BOT].ft_edit_get_params(s, ECMD_BOT_PICKT, v), 3);
    EXPECT_VEC(v, 0, 1, 2);
}

TEST_F(BotEditor, MenuRunsTheCommandAtOnce) {
    rt_edit *s = edit("cube");
    ASSERT_NE(s, nullptr);
    KeyLog log;
    log.attach(s);
    const edit_menu_row *menu = EDOBJ[ID_BOT].ft_menu_item(nullptr);
    ASSERT_STREQ(menu[0].menu_string, "BOT MENU");
    const edit_menu_row *fuse = nullptr;
    // Row 0 is the title and an empty string ends the table. Looking the row up by its text keeps
    // the test independent of the menu order.
    for (const edit_menu_row *m = menu + 1; m->menu_string[0]; m++)
        if (strcmp(m->menu_string, "Fuse Faces") == 0) fuse = m;
    ASSERT_NE(fuse, nullptr);
    // Choosing the row both sets edflag and runs the edit, with no separate process call. The cube
    // has no duplicate faces, so the fuse reports 0 removed.
    fuse->menu_func(s, fuse->menu_arg);
    EXPECT_EQ(s->edflag, ECMD_BOT_FACE_FUSE);
    EXPECT_EQ(log.messages, "ECMD_BOT_FACE_FUSE: removed 0 duplicate faces (12 remain)\n");
    EXPECT_EQ(log.state_extra, (std::vector<int>{1, 0, 1}));
}

TEST_F(BotEditor, WrongRecordIsFatal) {
    rt_edit *s = edit("cube");
    ASSERT_NE(s, nullptr);
    // The magic is overwritten inside the statement, which runs in the child process, so this
    // process keeps a valid record and has nothing to restore. The exit code and the type name in
    // the output are both checked.
    EXPECT_EXIT(
        {
            bot(s)->magic = 0;
            apply(s, ID_BOT, ECMD_BOT_PICKV, {1});
        },
        testing::ExitedWithCode(12), "rt_bot_internal");
}

}  // namespace
