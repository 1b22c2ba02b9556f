// The edit buffer of a context and the operation runner.

#include "edit_fixture.h"
#include "ged_private.h"

namespace {

// path_of gives a path that the test must free. A session passed to ged_edit_buf_set belongs to
// the buffer from then on, so the test never destroys a or b itself.
TEST_F(EditTest, BufferKeepsOneSessionPerPath) {
    struct db_full_path p = path_of("s");
    EXPECT_EQ(ged_edit_buf_get(gedp(), &p), nullptr);
    // With no session under the path there is nothing to write, and promote reports an error.
    EXPECT_EQ(ged_edit_buf_promote(gedp(), &p), GED_ERROR);

    struct rt_edit *a = session("s");
    ASSERT_NE(a, nullptr);
    ged_edit_buf_set(gedp(), &p, a);
    EXPECT_EQ(ged_edit_buf_get(gedp(), &p), a);
    // The key is the path text
    ASSERT_EQ(gedp()->i->tables->edit_buffers.count("/s"), 1u);
    // Setting the same session again keeps it; another one replaces (and destroys) it
    ged_edit_buf_set(gedp(), &p, a);
    // Had the second set destroyed the session it was replacing, the buffer would now hold a dead
    // pointer.
    EXPECT_EQ(ged_edit_buf_get(gedp(), &p), a);
    struct rt_edit *b = session("s");
    // From here on a is destroyed and must not be used.
    ged_edit_buf_set(gedp(), &p, b);
    EXPECT_EQ(ged_edit_buf_get(gedp(), &p), b);
    // A null session is refused
    ged_edit_buf_set(gedp(), &p, nullptr);
    EXPECT_EQ(ged_edit_buf_get(gedp(), &p), b);
    // The buffer holds its own copy of the path
    db_free_full_path(&p);
    // A newly built path with the same text finds the session, so the lookup does not depend on
    // the caller's structure.
    p = path_of("s");
    EXPECT_EQ(ged_edit_buf_get(gedp(), &p), b);

    ged_edit_buf_abandon(gedp(), &p);
    EXPECT_EQ(ged_edit_buf_get(gedp(), &p), nullptr);
    // Abandoning a path with no session is harmless.
    ged_edit_buf_abandon(gedp(), &p);
    db_free_full_path(&p);
}

TEST_F(EditTest, BufferCallsIgnoreNullArguments) {
    struct db_full_path p = path_of("s");
    EXPECT_EQ(ged_edit_buf_get(nullptr, &p), nullptr);
    EXPECT_EQ(ged_edit_buf_get(gedp(), nullptr), nullptr);
    EXPECT_EQ(ged_edit_buf_promote(nullptr, &p), GED_ERROR);
    EXPECT_EQ(ged_edit_buf_promote(gedp(), nullptr), GED_ERROR);
    ged_edit_buf_set(nullptr, &p, nullptr);
    ged_edit_buf_abandon(nullptr, &p);
    ged_edit_buf_abandon(gedp(), nullptr);
    ged_edit_buf_flush(nullptr);
    struct ged_impl *impl = gedp()->i;
    // Stands for a context without its private part. The pointer is put back because the fixture
    // still needs it to clean up.
    gedp()->i = nullptr;
    EXPECT_EQ(ged_edit_buf_get(gedp(), &p), nullptr);
    gedp()->i = impl;
    db_free_full_path(&p);
}

TEST_F(EditTest, PromoteAndFlushWrite) {
    DbiState *ds = drawing_state();
    // With -i both edits stay in the buffer. Promote then writes s alone: the sphere moves to (1,
    // 0, 0) while the stored torus stays at the origin until the flush.
    EXPECT_EQ(edit({"-i", "s", "tra", "1", "0", "0"}), GED_OK);
    EXPECT_EQ(edit({"-i", "t", "tra", "0", "1", "0"}), GED_OK);
    struct db_full_path p = path_of("s");
    EXPECT_EQ(ged_edit_buf_promote(gedp(), &p), GED_OK);
    EXPECT_VEC(sphere().V, 1.0, 0.0, 0.0);
    EXPECT_EQ(ged_edit_buf_get(gedp(), &p), nullptr);
    db_free_full_path(&p);
    EXPECT_VEC(torus().v, 0.0, 0.0, 0.0);
    ged_edit_buf_flush(gedp());
    EXPECT_VEC(torus().v, 0.0, 1.0, 0.0);
    EXPECT_FALSE(buffered("t"));

    // An empty flush leaves the drawing state alone
    ds->added_dps.insert(db_.lookup("box"));
    ged_edit_buf_flush(gedp());
    EXPECT_EQ(ds->added_dps.size(), 1u);
}

TEST_F(EditTest, DestroyingTheContextWritesNothing) {
    {
        // Shares the fixture's open database. The destructor of Context clears dbip before it
        // destroys the context, so the sphere can still be read after this block.
        Context other(db_.dbip());
        ged_edit_ctx ctx;
        ctx.gedp = other.get();
        ctx.dp = db_.lookup("s");
        // Keeps the changed session in the buffer instead of writing it, so that there is an
        // unsaved 9.0 to lose.
        ctx.intermediate = 1;
        ASSERT_EQ(edit_run_op(&ctx,
                              [](struct rt_edit *s) {
                                  static_cast<rt_ell_internal *>(s->internal.idb_ptr)->V[0] = 9.0;
                                  return 0;
                              }),
                  GED_OK);
        struct db_full_path p = path_of("s");
        EXPECT_NE(ged_edit_buf_get(other.get(), &p), nullptr);
        db_free_full_path(&p);
    }
    EXPECT_VEC(sphere().V, 0.0, 0.0, 0.0);
}

TEST_F(EditTest, RunnerKeepsOrDropsTheSession) {
    ged_edit_ctx ctx;
    ctx.gedp = gedp();
    ctx.dp = db_.lookup("s");
    // The key is given twice; the later value, 2, is the one the session reports.
    ctx.opts = {{"k", "1"}, {"k", "2"}};
    // A nonzero return from the operation counts as failure.
    auto fail = [](struct rt_edit *) { return 1; };
    // A failure on a new session leaves nothing behind
    EXPECT_EQ(edit_run_op(&ctx, fail), GED_ERROR);
    EXPECT_FALSE(buffered("s"));
    // The session sees the options and a lent view, which it gives back
    ctx.intermediate = 1;
    struct zview *seen = nullptr;
    EXPECT_EQ(edit_run_op(&ctx,
                          [&](struct rt_edit *s) {
                              seen = s->edit_view;
                              EXPECT_STREQ(rt_edit_get_opt(s, "k"), "2");
                              EXPECT_EQ(s->edit_view->gv_rotate_about, 'k');
                              EXPECT_EQ(s->edit_view->gv_coord, 'm');
                              EXPECT_EQ(s->edit_view->gv_scale, 1.0);
                              return 0;
                          }),
              GED_OK);
    EXPECT_NE(seen, nullptr);
    ASSERT_TRUE(buffered("s"));
    struct db_full_path p = path_of("s");
    // The view is lent for the length of the operation only. A buffered session that kept the
    // pointer could outlive the view.
    EXPECT_EQ(ged_edit_buf_get(gedp(), &p)->edit_view, nullptr);
    // A failure on a buffered session leaves it in place
    EXPECT_EQ(edit_run_op(&ctx, fail), GED_ERROR);
    // The session held earlier edits before this call, so one failed operation must not throw them
    // away.
    EXPECT_TRUE(buffered("s"));
    // Without -i a success writes and ends the session
    ctx.intermediate = 0;
    // The operation changes nothing, yet its success is enough to write the session and remove it
    // from the buffer.
    EXPECT_EQ(edit_run_op(&ctx, [](struct rt_edit *) { return 0; }), GED_OK);
    EXPECT_FALSE(buffered("s"));
    db_free_full_path(&p);
}

TEST_F(EditTest, FailedWriteOnPromoteLosesTheChange) {
    struct db_full_path p = path_of("s");
    struct rt_edit *s = session("s");
    ged_edit_buf_set(gedp(), &p, s);
    struct db_i *dbip = gedp()->dbip;
    // Without a database the write cannot succeed. The session is made beforehand, and the pointer
    // is restored for the fixture.
    gedp()->dbip = nullptr;
    EXPECT_EQ(ged_edit_buf_promote(gedp(), &p), GED_ERROR);
    gedp()->dbip = dbip;
    // Promote takes the session out even when the write fails, so a caller cannot simply try
    // again.
    EXPECT_EQ(ged_edit_buf_get(gedp(), &p), nullptr);
    db_free_full_path(&p);
}

using EditDeathTest = EditTest;

TEST_F(EditDeathTest, BadMagicsAreFatal) {
    struct db_full_path bad;
    db_full_path_init(&bad);
    // Spoils the magic that db_full_path_init has just set; the death message must name the
    // structure.
    bad.magic = 0x12345678;
    EXPECT_DEATH(ged_edit_buf_get(gedp(), &bad), "db_full_path");
    EXPECT_DEATH(ged_edit_buf_abandon(gedp(), &bad), "db_full_path");
    struct db_full_path p = path_of("s");
    const uint32_t magic = gedp()->i->magic;
    // This is changed in the test process itself, not in the child that dies, so it has to be
    // restored before the fixture uses the context again.
    gedp()->i->magic = 0;
    EXPECT_DEATH(ged_edit_buf_get(gedp(), &p), "ged");
    gedp()->i->magic = magic;
    db_free_full_path(&p);
}

}  // namespace
