// Drawing a tessellation as vector lists: shaded triangles with vertex normals, wireframes,
// singular vertex normals, refused arguments and chunks taken from the free list.
#include <gtest/gtest.h>
#include <zu/color.h>
#include <zu/malloc.h>
#include <zv/vlist.h>

#include "cdt/cdt_solids.h"

using namespace cdt_test;

namespace {

std::vector<int> codes(zu_list *head) {
    std::vector<int> out;
    for (const auto &c : vlist_commands(head)) out.push_back(c.first);
    return out;
}

// A block with its free list, released at the end.
struct Block {
    // Declared before vbp because the block is set up on this list's address, and the list has to
    // stay in place for as long as the block exists.
    zu_list free_list;
    zv_vlblock *vbp;
    Block() {
        ZU_LIST_INIT(&free_list);
        vbp = zv_vlblock_init(&free_list, 8);
    }
    ~Block() {
        // The block goes first: it was initialised on this free list, so cleaning up the list
        // earlier would take it away while the block still refers to it.
        zv_vlblock_free(vbp);
        zv_vlist_cleanup(&free_list);
    }
    // Colours are looked up as integers from 0 to 255, while the drawing call takes a zu_color
    // from 0.0 to 1.0. White drawn as {1.0, 1.0, 1.0} is found under (255, 255, 255).
    zu_list *chain(int r, int g, int b) { return zv_vlblock_find(vbp, r, g, b); }
};

// A cube state whose face 0 holds one triangle over three fresh points, each with its own normal.
struct OneTriangle {
    std::unique_ptr<ON_Brep> brep = make_nmg_cube();
    StatePtr s = state_with_copy(*brep);
    std::vector<ON_3dPoint *> pts;
    OneTriangle() {
        FaceMesh &m = cdt_face_mesh(s.get(), 0);
        const double corners[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        for (int i = 0; i < 3; i++) {
            auto *p = new ON_3dPoint(corners[i][0], corners[i][1], corners[i][2]);
            // The lengths 1, 2 and 3 tell the corners apart in the drawn output, which is expected
            // to carry each normal as stored, without scaling it to unit length.
            auto *n = new ON_3dPoint(0, 0, -1.0 - i);
            add_audited_point(s.get(), p, 0, -1, -1, 0, 0);
            add_audited_trim_point(s.get(), n, p, 0, -1, -1, -1, 0, 0);
            const int64_t i3 = m.add_point(p);
            // normal_map goes from a point index to a normal index, both local to this mesh.
            // Neither is an index into the state's own records.
            m.normal_map[i3] = m.add_normal(n);
            pts.push_back(p);
        }
        // The triangle comes after its points, since a triangle naming a point the mesh lacks
        // cannot be boxed and would be left out.
        m.tri_add(MeshTriangle(0, 1, 2));
    }
};

}  // namespace

TEST(CdtVList, ModesOnOneTriangle) {
    struct Case {
        int mode;
        std::vector<int> codes;
    };
    // Shaded mode spends eight commands on a triangle: one opening entry, a normal and a point for
    // each corner, and the first point again. Mode 1 needs four, starting and ending on corner 0.
    // Mode 2 still returns 0 but draws nothing, unlike a negative mode, which is refused.
    const Case cases[] = {
        {0, {7, 11, 8, 11, 9, 11, 9, 10}},
        {1, {0, 1, 1, 1}},
        {2, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        OneTriangle tri;
        Block block;
        zu_color white = {{1.0, 1.0, 1.0}};
        ASSERT_EQ(ON_Brep_CDT_VList(block.vbp, &block.free_list, &white, c.mode, tri.s.get()), 0);
        zu_list *chain = block.chain(255, 255, 255);
        EXPECT_EQ(codes(chain), c.codes);
        const auto cmds = vlist_commands(chain);
        if (c.mode == 0) {
            // Normals and points of the corners in stored order, back to the first to end
            EXPECT_EQ(cmds[0].second, ON_3dPoint(0, 0, -1));
            EXPECT_EQ(cmds[1].second, ON_3dPoint(0, 0, -1));
            EXPECT_EQ(cmds[2].second, *tri.pts[0]);
            EXPECT_EQ(cmds[3].second, ON_3dPoint(0, 0, -2));
            EXPECT_EQ(cmds[4].second, *tri.pts[1]);
            EXPECT_EQ(cmds[5].second, ON_3dPoint(0, 0, -3));
            EXPECT_EQ(cmds[6].second, *tri.pts[2]);
            EXPECT_EQ(cmds[7].second, *tri.pts[0]);
        } else if (c.mode == 1) {
            EXPECT_EQ(cmds[0].second, *tri.pts[0]);
            EXPECT_EQ(cmds[3].second, *tri.pts[0]);
        }
    }
}

TEST(CdtVList, SingularVertexNormalWinsInEveryFace) {
    OneTriangle tri;
    auto *avg = new ON_3dPoint(0, 0, 1);
    // The state takes over avg here; the point_normals entry below only refers to it, so the test
    // never deletes it.
    tri.s->owned_normals->push_back(avg);
    (*tri.s->point_normals)[tri.pts[1]] = avg;
    Block block;
    zu_color red = {{1.0, 0.0, 0.0}};
    ASSERT_EQ(ON_Brep_CDT_VList(block.vbp, &block.free_list, &red, 0, tri.s.get()), 0);
    const auto cmds = vlist_commands(block.chain(255, 0, 0));
    ASSERT_EQ(cmds.size(), 8u);
    // Entry 3 is the normal of corner 1, which would be (0, 0, -2) through normal_map. Entry 1
    // belongs to corner 0, which has no entry in point_normals and keeps its mesh normal.
    EXPECT_EQ(cmds[3].second, *avg);
    EXPECT_EQ(cmds[1].second, ON_3dPoint(0, 0, -1));
}

TEST(CdtVList, RefusedArgumentsAppendNothing) {
    OneTriangle tri;
    Block block;
    zu_color white = {{1.0, 1.0, 1.0}};
    EXPECT_EQ(ON_Brep_CDT_VList(block.vbp, &block.free_list, nullptr, 0, tri.s.get()), -1);
    EXPECT_EQ(ON_Brep_CDT_VList(block.vbp, &block.free_list, &white, -1, tri.s.get()), -1);
    EXPECT_EQ(ON_Brep_CDT_VList(nullptr, &block.free_list, &white, 0, tri.s.get()), -1);
    // The first two calls were given a usable block, so this one check covers both of them.
    EXPECT_TRUE(vlist_commands(block.chain(255, 255, 255)).empty());
}

TEST(CdtVList, RemovedTrianglesAndEmptyStatesDrawNothing) {
    OneTriangle tri;
    FaceMesh &m = cdt_face_mesh(tri.s.get(), 0);
    // Removal keeps the record in triangles_vect and drops it from the tree. Drawing from the
    // vector would still give four commands here, so this shows that only live triangles are
    // drawn.
    m.tri_remove(m.triangles_vect[0]);
    Block block;
    zu_color white = {{1.0, 1.0, 1.0}};
    EXPECT_EQ(ON_Brep_CDT_VList(block.vbp, &block.free_list, &white, 1, tri.s.get()), 0);
    EXPECT_TRUE(vlist_commands(block.chain(255, 255, 255)).empty());
}

TEST(CdtVList, ChunksComeFromTheFreeList) {
    // A tessellated cube drawn shaded: 12 triangles of 8 commands fill three chunks, the first
    // taken from the free list
    auto brep = make_nmg_cube();
    StatePtr s = state_with_copy(*brep);
    ASSERT_EQ(run_phases(s.get()), 6);
    Block block;
    auto *spare = static_cast<zv_vlist *>(zu_calloc(1, sizeof(zv_vlist), "spare chunk"));
    // The zeroed allocation leaves the magic at 0, so it is filled in by hand before the chunk
    // joins the list.
    spare->l.magic = ZV_VLIST_MAGIC;
    zu_list_insert(&block.free_list, &spare->l);
    zu_color white = {{1.0, 1.0, 1.0}};
    ASSERT_EQ(ON_Brep_CDT_VList(block.vbp, &block.free_list, &white, 0, s.get()), 0);
    zu_list *chain = block.chain(255, 255, 255);
    EXPECT_EQ(vlist_commands(chain).size(), 96u);
    // Comparing addresses shows that this very chunk was reused, not copied. It now belongs to the
    // chain and is released with the block, so the test does not free it.
    EXPECT_EQ(chain->forw, &spare->l);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&block.free_list));
}
