// NMG records: ring links first, the edgeuse's second link, record checks, globals.
#include <gtest/gtest.h>
#include <topomesh/nmg.h>

#include <cstddef>
#include <type_traits>

#include "nmg_fixture.h"

namespace {

// A ring pointer such as `fu->lu_hd.forw` points at the `l` of the next record, and code casts it
// straight to the record type, as the death test below does. That cast holds only while `l` is the
// first field, so a field placed before it must fail here.
TEST(NmgRecords, RingElementsShareTheirAddressWithTheirLink) {
    EXPECT_EQ(offsetof(struct nmgregion, l), 0u);
    EXPECT_EQ(offsetof(struct shell, l), 0u);
    EXPECT_EQ(offsetof(struct faceuse, l), 0u);
    EXPECT_EQ(offsetof(struct face, l), 0u);
    EXPECT_EQ(offsetof(struct face_g_snurb, l), 0u);
    EXPECT_EQ(offsetof(struct loopuse, l), 0u);
    EXPECT_EQ(offsetof(struct edgeuse, l), 0u);
    EXPECT_EQ(offsetof(struct edge_g_lseg, l), 0u);
    EXPECT_EQ(offsetof(struct edge_g_cnurb, l), 0u);
    EXPECT_EQ(offsetof(struct vertexuse, l), 0u);
    EXPECT_TRUE((std::is_same<decltype(model::maxindex), int64_t>::value));
    EXPECT_TRUE((std::is_same<decltype(vertex::index), int64_t>::value));
}

// `l2` lies inside the record, not at its start, so a plain cast would miss. The macro has to step
// back to the edgeuse, and it is tried on both mates.
TEST(NmgRecords, EdgeuseFoundFromItsSecondLink) {
    nmgtest::Model t;
    struct edgeuse *eu = nmg_me(nullptr, nullptr, t.s);
    EXPECT_EQ(eu->l2.magic, NMG_EDGEUSE2_MAGIC);
    EXPECT_EQ(NMG_EU_FROM_L2(&eu->l2), eu);
    EXPECT_EQ(NMG_EU_FROM_L2(&eu->eumate_p->l2), eu->eumate_p);
}

TEST(NmgRecords, ChildKindOfLoopuses) {
    // With no children the head links back to itself, so the kind read is the head's own magic, a
    // third answer beside vertexuse and edgeuse.
    struct loopuse empty {};
    empty.l.magic = NMG_LOOPUSE_MAGIC;
    ZU_LIST_INIT(&empty.down_hd);
    EXPECT_EQ(NMG_LU_CHILD_MAGIC(&empty), ZU_LIST_HEAD_MAGIC);

    nmgtest::Model t;
    struct loopuse *vloop = nmg_mlv(&t.s->l.magic, nullptr, OT_SAME);
    EXPECT_EQ(NMG_LU_CHILD_MAGIC(vloop), NMG_VERTEXUSE_MAGIC);
    struct loopuse *eloop = t.wire("ab");
    EXPECT_EQ(NMG_LU_CHILD_MAGIC(eloop), NMG_EDGEUSE_MAGIC);
}

// Holds only while no earlier test in the same process leaves one of these globals changed.
TEST(NmgRecords, LibraryGlobalsStartAtTheirDefaults) {
    EXPECT_EQ(nmg_debug, 0u);
    EXPECT_DOUBLE_EQ(nmg_eue_dist, 0.05);
    EXPECT_EQ(nmg_vlblock_anim_upcall, nullptr);
    EXPECT_EQ(nmg_kedra_debug_display_hack, nullptr);
}

TEST(NmgRecordsDeath, ChecksNameTheExpectedAndTheFoundKind) {
    nmgtest::Model t;
    struct faceuse *fu = t.face("abc");
    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    struct edgeuse *eu = (struct edgeuse *)lu->down_hd.forw;
    // Both records begin with their link, so the check reads the faceuse's magic where it wants a
    // loopuse's.
    EXPECT_EXIT(
        NMG_CK_LOOPUSE((struct loopuse *)fu), testing::ExitedWithCode(12),
        "ERROR: bad pointer 0x[0-9a-f]+: s/b loopuse\\(x78787878\\), was faceuse\\(x56565656\\), "
        "file .*, line [0-9]+\n");
    EXPECT_EXIT(NMG_CK_EDGEUSE2(eu), testing::ExitedWithCode(12),
                "s/b edgeuse2 \\[l2\\]\\(x91919191\\)");
    EXPECT_EXIT(NMG_CK_EDGE_G_EITHER(eu->e_p), testing::ExitedWithCode(12),
                "s/b edge_g_lseg\\|edge_g_cnurb");
    EXPECT_EXIT(NMG_CK_SHELL((struct shell *)nullptr), testing::ExitedWithCode(12),
                "ERROR: NULL shell pointer, file .*, line [0-9]+\n");
    // Four bytes off breaks the alignment, which is reported instead of a bad magic.
    EXPECT_EXIT(NMG_CK_VERTEX((struct vertex *)((char *)t.v['a'] + 4)), testing::ExitedWithCode(12),
                "ERROR: 0x[0-9a-f]+ mis-aligned vertex pointer, file");
}

}  // namespace
