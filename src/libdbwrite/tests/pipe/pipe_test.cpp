// Pipe point lists, the pipe writer and point clouds.

#include "dbwrite_fixture.h"

#include <tracer/functab.h>
#include <tracer/prim/pipe.h>
#include <tracer/prim/pnts.h>

namespace {

// Builds pipes from a linked list of points and point clouds from parallel arrays, then reads the
// stored objects back. The pipe fixture owns one list head for the length of a test: points are
// added to it, mk_pipe takes them over on success, and TearDown frees what is left. The cloud
// tests pass plain arrays whose presence must agree with the point type.
class PipeWriterTest : public WriterTest {
  protected:
    void SetUp() override {
        WriterTest::SetUp();
        mk_pipe_init(&head_.l);
    }
    void TearDown() override {
        mk_pipe_free(&head_.l);
        WriterTest::TearDown();
    }
    // Two points 100 apart along z, with outer diameter 10, inner diameter 8 and bend radius 20.
    void add_straight_pipe() {
        const point_t a = {0, 0, 0}, b = {0, 0, 100};
        mk_add_pipe_pnt(&head_.l, a, 10, 8, 20);
        mk_add_pipe_pnt(&head_.l, b, 10, 8, 20);
    }
    struct wdb_pipe_pnt head_;
};

TEST_F(PipeWriterTest, PointsKeepInnerBeforeOuter) {
    EXPECT_EQ(head_.l.magic, WDB_PIPESEG_MAGIC);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&head_.l));
    add_straight_pipe();
    // The list link is the first member of a point, which is what makes the cast from link to
    // point valid.
    const auto *first = reinterpret_cast<const wdb_pipe_pnt *>(head_.l.forw);
    EXPECT_EQ(first->l.magic, WDB_PIPESEG_MAGIC);
    // The call passes the outer diameter first (10, then 8), so a swap while filling the point
    // would show here.
    EXPECT_DOUBLE_EQ(first->id, 8);
    EXPECT_DOUBLE_EQ(first->od, 10);
    EXPECT_DOUBLE_EQ(first->bend_radius, 20);
    EXPECT_EQ(zu_list_len(&head_.l), 2);
}

TEST_F(PipeWriterTest, BadPipeIsRefusedAndGoodOneTakesThePoints) {
    {
        LogCapture log;
        // The head is initialised but holds no points, which makes the pipe invalid.
        EXPECT_EQ(mk_pipe(wdbp_, "p", &head_.l), 1);
        EXPECT_TRUE(log.has("mk_pipe: BAD PIPE SOLID (p)\n")) << log.text();
    }
    EXPECT_FALSE(exists("p"));

    add_straight_pipe();
    ASSERT_EQ(mk_pipe(wdbp_, "p", &head_.l), 0);
    // Success moves the points off the caller's head, so they must not be used or freed through it
    // afterwards.
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&head_.l));
    ASSERT_EQ(read("p"), ID_PIPE);
    const auto *pipe = record<rt_pipe_internal>();
    ASSERT_EQ(zu_list_len(&pipe->points), 2);
    // The back link reaches the point added last, which shows that the order was kept.
    EXPECT_DOUBLE_EQ(reinterpret_cast<const wdb_pipe_pnt *>(pipe->points.back)->coord[2], 100);

    // The emptied head is filled again without a new init.
    add_straight_pipe();
    ASSERT_EQ(mk_pipe(wdbp_, "q", &head_.l), 0);
    EXPECT_TRUE(exists("q"));
}

TEST_F(PipeWriterTest, HeadWithoutThePipeMagicIsFatal) {
    struct zu_list plain;
    // This gives the head the general list magic instead of WDB_PIPESEG_MAGIC, which mk_pipe_init
    // would have set.
    ZU_LIST_INIT(&plain);
    const point_t a = {0, 0, 0};
    EXPECT_DEATH(mk_add_pipe_pnt(&plain, a, 10, 8, 20), "pipe point");
    // The expected text is a regular expression, hence the escaped brackets and stars.
    EXPECT_DEATH(mk_pipe_init(nullptr), "ZU_ASSERT\\(\\(void \\*\\)\\(headp\\) != \\(void \\*\\)NULL\\)");
}

using PntsWriterTest = WriterTest;

TEST_F(PntsWriterTest, ArraysMustMatchThePointType) {
    const fastf_t pos[6] = {0, 0, 0, 1, 1, 1};
    const unsigned char rgb[6] = {255, 0, 0, 0, 51, 255};
    const fastf_t scale[2] = {0.5, 2};
    const fastf_t nrm[6] = {0, 0, 1, 1, 0, 0};
    // Types 0 to 7 act as a sum: 1 asks for colour, 2 for scale and 4 for normals. Type 3 thus
    // needs rgb and scale, and type 7 needs all three. Each row breaks a single rule, so a wrong
    // result points at one check.
    struct Case {
        const char *name;
        rt_wdb *wdbp;
        const char *obj;
        int type;
        size_t count;
        const fastf_t *pos;
        const unsigned char *rgb;
        const fastf_t *scale;
        const fastf_t *nrm;
    } cases[] = {
        {"null handle", nullptr, "c", 0, 2, pos, nullptr, nullptr, nullptr},
        {"null name", wdbp_, nullptr, 0, 2, pos, nullptr, nullptr, nullptr},
        {"type 8", wdbp_, "c", 8, 2, pos, nullptr, nullptr, nullptr},
        {"type -1", wdbp_, "c", -1, 2, pos, nullptr, nullptr, nullptr},
        {"no positions", wdbp_, "c", 0, 2, nullptr, nullptr, nullptr, nullptr},
        {"colour missing", wdbp_, "c", 1, 2, pos, nullptr, nullptr, nullptr},
        {"colour extra", wdbp_, "c", 0, 2, pos, rgb, nullptr, nullptr},
        {"scale extra", wdbp_, "c", 0, 2, pos, nullptr, scale, nullptr},
        {"scale missing", wdbp_, "c", 3, 2, pos, rgb, nullptr, nullptr},
        {"normal missing", wdbp_, "c", 7, 2, pos, rgb, scale, nullptr},
        {"normal extra", wdbp_, "c", 1, 2, pos, rgb, nullptr, nrm},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // Even a null handle comes back as -1 here, where mk_sph aborts on one, and nothing is
        // logged.
        EXPECT_EQ(mk_pnts(c.wdbp, c.obj, c.type, c.count, c.pos, c.rgb, c.scale, c.nrm, 1.0), -1);
        EXPECT_EQ(log.text(), "");
    }
    EXPECT_FALSE(exists("c"));
}

TEST_F(PntsWriterTest, CloudsReadBack) {
    // A build whose function table cannot export or free point clouds has nothing to read back, so
    // the test is skipped.
    if (!OBJ[ID_PNTS].ft_export5 || !OBJ[ID_PNTS].ft_ifree)
        GTEST_SKIP() << "the point cloud is not stored by this build";
    const fastf_t pos[6] = {0, 0, 0, 1, 2, 3};
    const unsigned char rgb[6] = {255, 0, 0, 0, 51, 255};
    const fastf_t scale[2] = {0.5, 2};
    const fastf_t nrm[6] = {0, 0, 1, 1, 0, 0};
    // Null positions are accepted when the count is 0, though they are refused for a count of 2.
    ASSERT_EQ(mk_pnts(wdbp_, "empty", 0, 0, nullptr, nullptr, nullptr, nullptr, 1.0), 0);
    ASSERT_EQ(read("empty"), ID_PNTS);
    EXPECT_EQ(record<rt_pnts_internal>()->count, 0u);

    ASSERT_EQ(mk_pnts(wdbp_, "all", 7, 2, pos, rgb, scale, nrm, 1.0), 0);
    ASSERT_EQ(read("all"), ID_PNTS);
    const auto *cloud = record<rt_pnts_internal>();
    ASSERT_EQ(cloud->count, 2u);
    const auto *head = static_cast<const zu_list *>(cloud->point);
    // Type 7 points use the record with colour, scale and normal; casting to a smaller point type
    // would read the wrong fields.
    const auto *second = reinterpret_cast<const pnt_color_scale_normal *>(head->back);
    EXPECT_VEC(second->v, 1, 2, 3);
    // Colour bytes are stored as fractions of 255: 51 / 255 = 0.2.
    EXPECT_DOUBLE_EQ(second->c.zuc_rgb[1], 0.2);
    EXPECT_DOUBLE_EQ(second->s, 2);
    EXPECT_VEC(second->n, 1, 0, 0);
}

}  // namespace
