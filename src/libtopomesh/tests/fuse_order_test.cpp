// The edge fuse's own vertex fuse takes the vertices in the order the vertex fuse does, so the
// same vertices keep whichever of the two runs it: vertex loops inside faces, lone vertex loops
// and wire edges of a shell are placed among the faces' vertices as the tabulation places them.
#include <gtest/gtest.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tab.h>
#include <zu/ptbl.h>

#include <array>
#include <map>
#include <vector>

#include "nmg_fixtures.h"

namespace {

using nmgfix::ModelHolder;
using Pt = std::array<fastf_t, 3>;

const zn_tol kTol = ZN_TOL_INIT_STD;

// A shell of loose triangles on a 3 by 3 grid of points whose columns share x, so that
// vertices at one point, and many at one x, tie in the sort; with a vertex loop inside one
// face, two lone vertex loops and a wire edge, each at a point some triangle also has.
void build(ModelHolder &mh) {
    auto grid = [](int i, int j) { return Pt{{(fastf_t)i, (fastf_t)j, (fastf_t)((i * j) % 2)}}; };
    std::vector<struct faceuse *> fus;
    for (int i = 0; i < 2; i++) {
        for (int j = 0; j < 2; j++) {
            const std::array<Pt, 3> tris[2] = {{grid(i, j), grid(i + 1, j), grid(i + 1, j + 1)},
                                               {grid(i, j), grid(i + 1, j + 1), grid(i, j + 1)}};
            for (const auto &t : tris) {
                struct vertex *v[3] = {nullptr, nullptr, nullptr};
                struct faceuse *fu = nmg_cface(mh.s, v, 3);
                for (int k = 0; k < 3; k++) nmg_vertex_gv(v[k], t[k].data());
                ASSERT_EQ(nmg_fu_planeeqn(fu, &kTol), 0);
                fus.push_back(fu);
            }
        }
    }
    auto lone = [](uint32_t *magic, const Pt &p) {
        struct loopuse *lu = nmg_mlv(magic, nullptr, OT_SAME);
        nmg_vertex_gv(((struct vertexuse *)lu->down_hd.forw)->v_p, p.data());
    };
    lone(&fus[2]->l.magic, grid(1, 1));
    lone(&mh.s->l.magic, grid(1, 0));
    lone(&mh.s->l.magic, grid(2, 2));
    struct edgeuse *eu = nmg_me(nullptr, nullptr, mh.s);
    nmg_vertex_gv(eu->vu_p->v_p, grid(1, 0).data());
    nmg_vertex_gv(eu->eumate_p->vu_p->v_p, grid(0, 2).data());
}

// For each vertexuse of the shell, by index, the index of the vertex it uses.
std::map<int64_t, int64_t> vertex_of_each_use(struct shell *s) {
    std::map<int64_t, int64_t> out;
    struct zu_ptbl t;
    nmg_vertex_tabulate(&t, &s->l.magic, nullptr);
    for (int64_t i = 0; i < t.count; i++) {
        struct vertex *v = (struct vertex *)ZU_PTBL_GET(&t, i);
        for (struct zu_list *p = v->vu_hd.forw; p != &v->vu_hd; p = p->forw)
            out[((struct vertexuse *)p)->index] = v->index;
    }
    zu_ptbl_free(&t);
    return out;
}

TEST(NmgEdgeFuseOrder, OwnVertexFuseKeepsTheVerticesTheVertexFuseKeeps) {
    ModelHolder alone, first;
    build(alone);
    build(first);
    ASSERT_EQ(alone.m->maxindex, first.m->maxindex);

    const int joined_alone = nmg_edge_fuse(&alone.s->l.magic, nullptr, &kTol);
    const int absorbed = nmg_vertex_fuse(&first.s->l.magic, nullptr, &kTol);
    const int joined_first = nmg_edge_fuse(&first.s->l.magic, nullptr, &kTol);

    // 24 triangle corners, one face vertex loop, two lone vertices and two wire edge ends
    // at 9 points.
    EXPECT_EQ(absorbed, 29 - 9);
    EXPECT_EQ(joined_alone, joined_first);
    EXPECT_EQ(joined_alone, 8);  // the grid's inner edges, each shared by two triangles
    const auto keep_alone = vertex_of_each_use(alone.s);
    EXPECT_EQ(keep_alone.size(), 24u * 2 + 2 + 2 * 2 + 2);  // loops have a use on each side
    EXPECT_EQ(keep_alone, vertex_of_each_use(first.s));
}

TEST(NmgVertexFuseOrder, ShellKeepsTheVerticesItsTabulationKeeps) {
    // The vertex fuse of a shell against the same fuse on a table of the shell's vertices as
    // nmg_vertex_tabulate lists them, with faces met from either side first.
    for (bool shuffled : {false, true}) {
        SCOPED_TRACE(shuffled ? "faces met from either side first" : "faces as made");
        ModelHolder by_shell, by_table;
        build(by_shell);
        build(by_table);
        if (shuffled) {
            nmgfix::other_side_first(by_shell.s, 2);
            nmgfix::other_side_first(by_table.s, 2);
        }
        struct zu_ptbl t;
        nmg_vertex_tabulate(&t, &by_table.s->l.magic, nullptr);
        EXPECT_EQ(nmg_vertex_fuse(&t.l.magic, nullptr, &kTol), 29 - 9);
        zu_ptbl_free(&t);
        EXPECT_EQ(nmg_vertex_fuse(&by_shell.s->l.magic, nullptr, &kTol), 29 - 9);
        EXPECT_EQ(vertex_of_each_use(by_shell.s), vertex_of_each_use(by_table.s));

        // The edge fuse then joins the same edgeuses in both.
        EXPECT_EQ(nmg_edge_fuse(&by_shell.s->l.magic, nullptr, &kTol), 8);
        nmg_edgeuse_tabulate(&t, &by_table.s->l.magic, nullptr);
        EXPECT_EQ(nmg_edge_fuse(&t.l.magic, nullptr, &kTol), 8);
        zu_ptbl_free(&t);
    }
}

}  // namespace
