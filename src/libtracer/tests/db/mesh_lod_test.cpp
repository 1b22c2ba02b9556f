// The BoTs of a database in the mesh level-of-detail cache: building every entry, updating one,
// fetching records, clearing one database's entries, and doing nothing without a context.
// The cache lives under a temporary user cache directory of each test.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/ell.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zv/lod.h>

#include <filesystem>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "../../../libzu/tests/env_guard.h"
#include "../../../libzu/tests/log_capture.h"

namespace fs = std::filesystem;

namespace {

// A tetrahedron with its apex at height h, as a BoT record.
rt_bot_internal *tetrahedron(double h) {
    // Each group of three indexes the vertices. The base 0, 2, 1 is listed counter-clockwise as
    // seen from below, so its normal points out of the solid, in keeping with RT_BOT_CCW.
    static const int faces[12] = {0, 2, 1, 0, 1, 3, 1, 2, 3, 2, 0, 3};
    // The apex at (1, 1, h) lies above the base triangle, so the bounding box is 0 to 4 in X and Y
    // and 0 to h in Z for a positive h. The tests tell meshes apart by that upper Z.
    const double verts[12] = {0, 0, 0, 4, 0, 0, 0, 4, 0, 1, 1, h};
    // Zeroed memory leaves the fields that are not set below empty.
    auto *bot = static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "test bot"));
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    bot->bot_mode = RT_BOT_SOLID;
    bot->orientation = RT_BOT_CCW;
    bot->num_vertices = 4;
    bot->num_faces = 4;
    // Vertices and faces are copied to the heap because the record outlives this function and must
    // not point at its local array.
    bot->vertices = static_cast<double *>(zu_malloc(sizeof verts, "test verts"));
    memcpy(bot->vertices, verts, sizeof verts);
    bot->faces = static_cast<int *>(zu_malloc(sizeof faces, "test faces"));
    memcpy(bot->faces, faces, sizeof faces);
    return bot;
}

// Three perpendicular axes of length 2 around the origin; the centre stays at the zeros from the
// zeroed allocation. The tests use it as the object that is not a mesh.
rt_ell_internal *sphere() {
    auto *ell = static_cast<rt_ell_internal *>(zu_calloc(1, sizeof(rt_ell_internal), "test ell"));
    ell->magic = RT_ELL_INTERNAL_MAGIC;
    VSET(ell->A, 2, 0, 0);
    VSET(ell->B, 0, 2, 0);
    VSET(ell->C, 0, 0, 2);
    return ell;
}

// An in-memory database with its own level-of-detail context, named after a path of the test.
struct LodDb {
    // The database itself is in memory and gets no name; the path serves only to give the context
    // its own identity in the cache.
    explicit LodDb(const std::string &name) {
        dbip = db_create_inmem();
        ctx = zv_mesh_lod_context_create(name.c_str());
    }
    ~LodDb() {
        db_close(dbip);  // leaves the context alone: it is ours
        zv_mesh_lod_context_destroy(ctx);
    }
    // The assertion leaves only this helper, so a failed write does not stop the calling SetUp.
    // The record is built anew for each call and is not released here.
    void bot(const char *name, double h) {
        ASSERT_EQ(wdb_export(wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM), name, tetrahedron(h), ID_BOT, 1.0), 0);
    }
    struct db_i *dbip;
    struct zv_mesh_lod_context *ctx;
};

class MeshLod : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable
        // array.
        char tmpl[] = "/tmp/rt_mesh_lod_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        // Has to come before the contexts are created, so that they pick up the temporary cache
        // directory and not the user's own.
        env_.set("ZU_DIR_CACHE", root_.c_str());
        first_ = std::make_unique<LodDb>((root_ / "first.g").string());
        second_ = std::make_unique<LodDb>((root_ / "second.g").string());
        ASSERT_NE(first_->ctx, nullptr);
        ASSERT_NE(second_->ctx, nullptr);
        first_->bot("bot1", 3);
        first_->bot("bot2", 5);
        // A non-mesh object in the first database lets the tests check that it gets neither a key
        // nor a place in the counts.
        ASSERT_EQ(wdb_export(wdb_dbopen(first_->dbip, RT_WDB_TYPE_DB_INMEM), "ball", sphere(), ID_SPH, 1.0), 0);
        second_->bot("other", 2);
    }
    void TearDown() override {
        // Databases and contexts go away before the directory their cache lives in. The removal
        // takes an error code so that a failure does not throw out of TearDown.
        first_.reset();
        second_.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    fs::path root_;
    EnvGuard env_;
    std::unique_ptr<LodDb> first_, second_;
};

TEST_F(MeshLod, InitBuildsEveryMeshAndGetReturnsRecords) {
    // The setter returns the context that was set before: null here, and first_->ctx when it is
    // taken away at the end of the test.
    EXPECT_EQ(db_mesh_lod_context_set(first_->dbip, first_->ctx), nullptr);
    {
        LogCapture log;
        db_mesh_lod_init(first_->dbip, 0);
        // The text is compared whole, so it also fixes the elapsed time: building these two
        // four-face meshes has to take less than a second.
        EXPECT_EQ(log.text(), "Mesh LoD caching complete (Elapsed time: 00:00:00)\n");
    }
    EXPECT_NE(zv_mesh_lod_key_get(first_->ctx, "bot1"), 0u);
    EXPECT_NE(zv_mesh_lod_key_get(first_->ctx, "bot2"), 0u);
    EXPECT_NE(zv_mesh_lod_key_get(first_->ctx, "bot1"), zv_mesh_lod_key_get(first_->ctx, "bot2"));
    // A key of 0 means that the name has no entry.
    EXPECT_EQ(zv_mesh_lod_key_get(first_->ctx, "ball"), 0u);
    // The found count covers meshes only: the database also holds the sphere, yet the count is 2.
    EXPECT_EQ(first_->dbip->i->dbi_mesh_lod_found, 2);
    EXPECT_EQ(first_->dbip->i->dbi_mesh_lod_processed, 2);

    // Each record is the mesh's own: its box reaches the apex height.
    const std::pair<const char *, double> bots[] = {{"bot1", 3.0}, {"bot2", 5.0}};
    for (const auto &[name, height] : bots) {
        SCOPED_TRACE(name);
        struct zv_mesh_lod *lod = db_mesh_lod_get(first_->dbip, name);
        ASSERT_NE(lod, nullptr);
        EXPECT_DOUBLE_EQ(lod->bmax[Z], height);
        EXPECT_DOUBLE_EQ(lod->bmax[X], 4.0);
        EXPECT_DOUBLE_EQ(lod->bmin[Z], 0.0);
        // The fetched record belongs to the caller and is destroyed separately from the context.
        zv_mesh_lod_destroy(lod);
    }
    EXPECT_EQ(db_mesh_lod_get(first_->dbip, "ball"), nullptr);
    EXPECT_EQ(db_mesh_lod_get(first_->dbip, "missing"), nullptr);
    EXPECT_EQ(db_mesh_lod_get(first_->dbip, nullptr), nullptr);
    EXPECT_EQ(db_mesh_lod_get(nullptr, "bot1"), nullptr);

    // Meshes that already have entries are not built again; the found count is kept fresh.
    {
        LogCapture log;
        // Even at verbosity 2 only the closing line appears, because the per-mesh lines come with
        // building and nothing is built.
        db_mesh_lod_init(first_->dbip, 2);
        EXPECT_EQ(log.text(), "Mesh LoD caching complete (Elapsed time: 00:00:00)\n");
    }
    EXPECT_EQ(first_->dbip->i->dbi_mesh_lod_found, 2);
    // The processed count describes the latest run, so it falls back to 0 instead of keeping the 2
    // of the first run.
    EXPECT_EQ(first_->dbip->i->dbi_mesh_lod_processed, 0);
    EXPECT_EQ(db_mesh_lod_context_set(first_->dbip, nullptr), first_->ctx);
}

TEST_F(MeshLod, VerboseInitNamesEachMesh) {
    db_mesh_lod_context_set(first_->dbip, first_->ctx);
    LogCapture log;
    db_mesh_lod_init(first_->dbip, 2);
    const std::string &t = log.text();
    // The order of the two meshes is left open: the search stops at "bot", without the digit that
    // would tell them apart.
    EXPECT_NE(t.find("Processing(1):  bot"), std::string::npos) << t;
    EXPECT_NE(t.find("Processing(2):  bot"), std::string::npos) << t;
    EXPECT_NE(t.find("Completed. ("), std::string::npos) << t;
    EXPECT_EQ(t.find("ball"), std::string::npos) << t;
}

TEST_F(MeshLod, UpdateAnswersForEveryKindOfName) {
    db_mesh_lod_context_set(first_->dbip, first_->ctx);
    struct Case {
        const char *name;
        int result;
        bool keyed;
    };
    // With a context set, the result is 0 whether or not an entry was made, so the key is what
    // shows the difference. Only bot1 gets one.
    const Case cases[] = {
        {"bot1", 0, true},
        {"ball", 0, false},     // not a mesh
        {"missing", 0, false},  // not in the database
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(db_mesh_lod_update(first_->dbip, c.name), c.result);
        EXPECT_EQ(log.text(), "");
        EXPECT_EQ(zv_mesh_lod_key_get(first_->ctx, c.name) != 0, c.keyed);
    }
    EXPECT_EQ(db_mesh_lod_update(first_->dbip, nullptr), 0);

    // Updating again replaces the entry under the same key.
    const uint64_t key = zv_mesh_lod_key_get(first_->ctx, "bot1");
    // The mesh has not changed in between, and the key stays the same.
    EXPECT_EQ(db_mesh_lod_update(first_->dbip, "bot1"), 0);
    EXPECT_EQ(zv_mesh_lod_key_get(first_->ctx, "bot1"), key);
}

TEST_F(MeshLod, ClearEmptiesOnlyThisContext) {
    db_mesh_lod_context_set(first_->dbip, first_->ctx);
    db_mesh_lod_context_set(second_->dbip, second_->ctx);
    {
        // Swallows the completion lines, which are not under test here.
        LogCapture quiet;
        db_mesh_lod_init(first_->dbip, 0);
        db_mesh_lod_init(second_->dbip, 0);
    }
    ASSERT_NE(zv_mesh_lod_key_get(second_->ctx, "other"), 0u);
    db_mesh_lod_clear(first_->dbip);
    EXPECT_EQ(zv_mesh_lod_key_get(first_->ctx, "bot1"), 0u);
    EXPECT_EQ(zv_mesh_lod_key_get(first_->ctx, "bot2"), 0u);
    // After clearing, a fetch answers null; it does not build the missing entry on demand.
    EXPECT_EQ(db_mesh_lod_get(first_->dbip, "bot1"), nullptr);
    EXPECT_NE(zv_mesh_lod_key_get(second_->ctx, "other"), 0u);
    // Both contexts share one cache root, so this checks that the other database's data is still
    // readable and not just that its key survived.
    struct zv_mesh_lod *lod = db_mesh_lod_get(second_->dbip, "other");
    EXPECT_NE(lod, nullptr);
    zv_mesh_lod_destroy(lod);
}

// Without a context nothing reaches the cache: no key is stored, and clearing does not remove
// the cache folder that every database shares.
TEST_F(MeshLod, WithoutAContextNothingIsTouched) {
    // The second database fills the cache first, so that there is something a stray clear could
    // remove.
    db_mesh_lod_context_set(second_->dbip, second_->ctx);
    {
        LogCapture quiet;
        db_mesh_lod_init(second_->dbip, 0);
    }
    const uint64_t other_key = zv_mesh_lod_key_get(second_->ctx, "other");
    ASSERT_NE(other_key, 0u);
    std::vector<std::string> before;
    // Takes down the paths below the cache root. The list is compared with one made after the
    // calls, which catches files that were added or removed, not changed contents.
    for (const auto &e : fs::recursive_directory_iterator(root_)) before.push_back(e.path().string());

    LogCapture log;
    db_mesh_lod_init(first_->dbip, 2);
    // Without a context the update answers 1, unlike the 0 it gives for a name that simply is not
    // a mesh.
    EXPECT_EQ(db_mesh_lod_update(first_->dbip, "bot1"), 1);
    EXPECT_EQ(db_mesh_lod_get(first_->dbip, "bot1"), nullptr);
    db_mesh_lod_clear(first_->dbip);
    // Covers the init call at verbosity 2 as well: without a context not even the completion line
    // is printed.
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(first_->dbip->i->dbi_mesh_lod_found, 0);
    EXPECT_EQ(zv_mesh_lod_key_get(first_->ctx, "bot1"), 0u);
    EXPECT_EQ(zv_mesh_lod_key_get(second_->ctx, "other"), other_key);
    std::vector<std::string> after;
    for (const auto &e : fs::recursive_directory_iterator(root_)) after.push_back(e.path().string());
    EXPECT_EQ(after, before);

    // A null database behaves like one without a context: update answers 1, init and clear return
    // quietly, and there is no previous context to hand back.
    EXPECT_EQ(db_mesh_lod_update(nullptr, "bot1"), 1);
    db_mesh_lod_init(nullptr, 0);
    db_mesh_lod_clear(nullptr);
    EXPECT_EQ(db_mesh_lod_context_set(nullptr, first_->ctx), nullptr);
}

}  // namespace
