// Vertices of A used by wires of B (a wire edge, a loop of one vertex) are shared with B just as
// vertices on B's faces are; A's edges stay unshared when B only runs wires beside them.
#include <gtest/gtest.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_bool.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_index.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tab.h>
#include <zu/ptbl.h>

#include <vector>

#include "bool_fixture.h"

namespace {

const zn_tol kTol = ZN_TOL_INIT_STD;

TEST(SharedEdgesVertsWires, VerticesUnderBWiresAreSharedEdgesBesideThemAreNot) {
    struct model *m = nmg_mm();
    struct nmgregion *rA = booltest::add_box(m, {0, 0, 0}, {1, 1, 1}, &kTol);
    struct nmgregion *rB = nmg_mrsv(m);
    struct shell *sA = (struct shell *)rA->s_hd.forw;
    struct shell *sB = (struct shell *)rB->s_hd.forw;

    struct zu_ptbl verts;
    nmg_vertex_tabulate(&verts, &sA->l.magic, nullptr);
    ASSERT_EQ(verts.count, 8);
    std::vector<struct vertex *> v;
    for (int64_t i = 0; i < verts.count; i++) v.push_back((struct vertex *)ZU_PTBL_GET(&verts, i));
    zu_ptbl_free(&verts);

    // A wire edge from A's v[0] to a vertex of its own, a wire edge between A's v[2] and v[3]
    // (beside, not on, A's edge there if they are neighbours) and a loop of A's v[5] alone.
    (void)nmg_me(v[0], nullptr, sB);
    (void)nmg_me(v[2], v[3], sB);
    (void)nmg_mlv(&sB->l.magic, v[5], OT_UNSPEC);
    nmg_m_reindex(m, 0);

    std::vector<std::vector<char>> bytes(8, std::vector<char>((size_t)m->maxindex, 0));
    char *lists[8];
    for (int i = 0; i < 8; i++) lists[i] = bytes[i].data();
    nmg_classify_shared_edges_verts(sA, sB, lists, nullptr);

    for (size_t i = 0; i < v.size(); i++) {
        SCOPED_TRACE(i);
        const bool used = i == 0 || i == 2 || i == 3 || i == 5;
        EXPECT_EQ(lists[NMG_CLASS_AonBshared][v[i]->index], used);
        EXPECT_EQ(lists[NMG_CLASS_BonAshared][v[i]->index], used);
    }
    struct zu_ptbl edges;
    nmg_edge_tabulate(&edges, &sA->l.magic, nullptr);
    for (int64_t i = 0; i < edges.count; i++)
        EXPECT_EQ(lists[NMG_CLASS_AonBshared][((struct edge *)ZU_PTBL_GET(&edges, i))->index], 0);
    zu_ptbl_free(&edges);
    nmg_km(m);
}

}  // namespace
