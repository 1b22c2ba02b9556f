// Change callbacks and the reference recount.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/db_fixture.h"
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/material.h>
#include <tracer/tree.h>
#include <zu/vls.h>
#include <tracer/wdb.h>

namespace {

// Records "mode:name" for every changed callback.
struct ChangeLog {
    std::vector<std::string> events;
};

// The user pointer is the ChangeLog given at registration, so one function can serve several logs.
// A missing name is written out as "(null)", because building a string from a null pointer is
// undefined.
void record_change(struct db_i *, struct directory *dp, int mode, void *u) {
    static_cast<ChangeLog *>(u)->events.push_back(std::to_string(mode) + ":" +
                                                  (dp->d_namep ? dp->d_namep : "(null)"));
}

// A second function with the same user data, needed to show that removal matches on the function
// as well as on the pointer.
void other_change(struct db_i *, struct directory *, int, void *u) {
    static_cast<ChangeLog *>(u)->events.push_back("other");
}

TEST(ChangedCallbacks, CalledForAddWriteAndRemove) {
    ScratchDir dir;
    struct db_i *dbip = db_create(dir.path("c.g").c_str(), 5);
    ASSERT_NE(dbip, nullptr);
    ChangeLog log;
    // Registered after db_create, so the log holds nothing about the _GLOBAL object written there.
    ASSERT_EQ(db_add_changed_clbk(dbip, record_change, &log), 0);

    zu_external ext;
    make_external(&ext, named_object("x", 3));
    ASSERT_EQ(wdb_export_external(wdb_dbopen(dbip, RT_WDB_TYPE_DB_DISK), &ext, "x", RT_DIR_SOLID, 4),
              0);
    zu_free_external(&ext);
    struct directory *dp = db_lookup(dbip, "x", 0);
    // The removal is announced while the entry still has its name.
    ASSERT_EQ(db_dirdelete(dbip, dp), 0);
    // Mode 1 is an added entry, 0 a written object and 2 a removal. One export of a new name gives
    // the first two, in that order.
    EXPECT_EQ(log.events, (std::vector<std::string>{"1:x", "0:x", "2:x"}));

    // A failed write announces nothing.
    log.events.clear();
    // Makes the write below fail while the directory can still be extended, so the log should hold
    // the added entry "1:y" and no "0:y".
    dbip->dbi_read_only = 1;
    unsigned char minor = 4;
    dp = db_diradd(dbip, "y", RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
    make_external(&ext, named_object("y", 3));
    EXPECT_LT(db_put_external(&ext, dp, dbip), 0);
    zu_free_external(&ext);
    EXPECT_EQ(log.events, (std::vector<std::string>{"1:y"}));
    db_close(dbip);
}

TEST(ChangedCallbacks, RegistrationAndRemoval) {
    struct db_i *dbip = db_open_inmem();
    ChangeLog a, b;
    // A null database or a null function is refused with -1, and nothing is registered.
    EXPECT_EQ(db_add_changed_clbk(nullptr, record_change, &a), -1);
    EXPECT_EQ(db_add_changed_clbk(dbip, nullptr, &a), -1);
    ASSERT_EQ(db_add_changed_clbk(dbip, record_change, &a), 0);
    ASSERT_EQ(db_add_changed_clbk(dbip, record_change, &b), 0);
    ASSERT_EQ(db_add_changed_clbk(dbip, other_change, &b), 0);
    // Registering the same pair again is not folded into one: log a gets the event twice.
    ASSERT_EQ(db_add_changed_clbk(dbip, record_change, &a), 0);

    unsigned char minor = 4;
    db_diradd(dbip, "n", RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
    EXPECT_EQ(a.events, (std::vector<std::string>{"1:n", "1:n"}));
    // Callbacks run in the order they were registered, so record_change writes to b before
    // other_change does.
    EXPECT_EQ(b.events, (std::vector<std::string>{"1:n", "other"}));

    // The rows build on each other and must stay in this order. The first removes the single pair
    // (record_change, b), so the second finds none. Null user data then matches any pointer and
    // removes both registrations for a.
    struct Case {
        const char *name;
        dbi_changed_t f;
        void *u;
        int removed;
    } cases[] = {
        {"matching user data only", record_change, &b, 1},
        {"nothing left for that pair", record_change, &b, 0},
        {"null user data removes all of the function", record_change, nullptr, 2},
        {"null function", nullptr, nullptr, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(db_rm_changed_clbk(dbip, c.f, c.u), c.removed);
    }
    EXPECT_EQ(db_rm_changed_clbk(nullptr, record_change, nullptr), -1);
    a.events.clear();
    b.events.clear();
    db_diradd(dbip, "m", RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
    EXPECT_TRUE(a.events.empty());
    // other_change was not named in any removal and is still called, which shows that null user
    // data does not reach beyond the given function.
    EXPECT_EQ(b.events, (std::vector<std::string>{"other"}));
    db_close(dbip);
}

// Records each reference callback as "op:parent:child:name".
struct NrefLog {
    std::vector<std::string> events;
};

// Null pointers are written as "-". The calls that open and close a recount pass no parent, child
// or name, so they read "u:-:-:-" and "-:-:-:-"; in the second the leading dash is the op itself.
void record_nref(struct db_i *, struct directory *parent, struct directory *child, const char *name,
                 int op, const fastf_t *, void *u) {
    std::string e = std::string(1, (char)op) + ":" + (parent ? parent->d_namep : "-") + ":" +
                    (child ? child->d_namep : "-") + ":" + (name ? name : "-");
    static_cast<NrefLog *>(u)->events.push_back(e);
}

TEST(UpdateNref, MarksStartAndEndAndClearsCounts) {
    struct db_i *dbip = db_open_inmem();
    unsigned char minor = 4;
    struct directory *dp = db_diradd(dbip, "p", RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
    // A made-up count with no combination behind it, which the recount has to bring back to 0.
    dp->d_nref = 7;
    NrefLog log;
    EXPECT_EQ(db_add_update_nref_clbk(dbip, nullptr, &log), -1);
    ASSERT_EQ(db_add_update_nref_clbk(dbip, record_nref, &log), 0);
    db_update_nref(dbip);
    EXPECT_EQ(dp->d_nref, 0);
    EXPECT_EQ(log.events, (std::vector<std::string>{"u:-:-:-", "-:-:-:-"}));
    // The result is the number of callbacks removed, and null user data matches the one registered
    // with &log.
    EXPECT_EQ(db_rm_update_nref_clbk(dbip, record_nref, nullptr), 1);
    log.events.clear();
    db_update_nref(dbip);
    EXPECT_TRUE(log.events.empty());
    db_close(dbip);
}

TEST(UpdateNref, RunsAfterEveryFileBuild) {
    ScratchDir dir;
    std::string path = dir.path("n.g");
    // The file holds no combination, so the log should show just the opening and closing calls.
    write_file(path, concat({new_database_bytes(), small_object_a()}));
    struct db_i *dbip = db_open(path.c_str(), "rw");
    NrefLog log;
    // The callback has to be in place before db_dirbuild, since the recount runs inside that call.
    ASSERT_EQ(db_add_update_nref_clbk(dbip, record_nref, &log), 0);
    ASSERT_EQ(db_dirbuild(dbip), 0);
    EXPECT_EQ(log.events, (std::vector<std::string>{"u:-:-:-", "-:-:-:-"}));
    db_close(dbip);
}

// An in-memory database holding primitives "a" and "b", the material "steel" and the
// combinations given as tree texts.
class NrefDb : public ::testing::Test {
  protected:
    // The primitives are written as ready-made bytes, which is enough because a recount needs only
    // their names. The material goes through its make slot and gives the tests an object that is
    // neither a primitive nor a combination.
    void SetUp() override {
        dbip_ = db_open_inmem();
        wdbp_ = wdb_dbopen(dbip_, RT_WDB_TYPE_DB_INMEM);
        for (const char *n : {"a", "b"}) {
            zu_external ext;
            make_external(&ext, named_object(n, 8));
            ASSERT_EQ(wdb_export_external(wdbp_, &ext, n, RT_DIR_SOLID, 4), 0);
            zu_free_external(&ext);
        }
        struct rt_db_internal mat;
        RT_DB_INTERNAL_INIT(&mat);
        rt_material_make(&OBJ[ID_MATERIAL], &mat, 0.0);
        ASSERT_EQ(wdb_put_internal(wdbp_, "steel", &mat, 1.0), 0);
    }
    void TearDown() override { db_close(dbip_); }

    // Takes the tree as text, for example "u {l a} {l b}" for the union of two leaves. An empty
    // message after parsing stands for a tree that was understood; the message buffer is freed
    // before the object is written.
    void comb(const char *name, const char *tree) {
        struct rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        rt_comb_make(&OBJ[ID_COMBINATION], &ip, 0.0);
        struct zu_vls msg = ZU_VLS_EMPTY;
        static_cast<rt_comb_internal *>(ip.idb_ptr)->tree = db_tree_parse(&msg, tree);
        EXPECT_STREQ(zu_vls_cstr(&msg), "");
        zu_vls_free(&msg);
        ASSERT_EQ(wdb_put_internal(wdbp_, name, &ip, 1.0), 0);
    }
    // Reads the entry without a null check, so the name has to exist in the database.
    int64_t nref(const char *name) { return db_lookup(dbip_, name, 0)->d_nref; }

    struct db_i *dbip_ = nullptr;
    struct rt_wdb *wdbp_ = nullptr;
};

// Counts go up once per leaf, not once per combination. For "a" that is 2 from twice, 1 from mixed
// and 1 from single, so 4; "b" gets 1 from mixed and 1 from nested. Members are not followed
// further down: nested refers to twice, but that adds nothing to "a".
TEST_F(NrefDb, CombinationMembersAreCounted) {
    comb("twice", "u {l a} {l a}");
    comb("mixed", "- {u {l b} {l a}} {l missing}");
    comb("nested", "u {l twice} {! {l b}}");  // members below a complement count too
    comb("single", "l a");
    NrefLog log;
    ASSERT_EQ(db_add_update_nref_clbk(dbip_, record_nref, &log), 0);
    // If the recount added to the old value, "b" would end at 11 instead of 2.
    db_lookup(dbip_, "b", 0)->d_nref = 9;  // stale counts are replaced

    db_update_nref(dbip_);

    struct Case {
        const char *name;
        int64_t nref;
    } cases[] = {{"a", 4}, {"b", 2}, {"twice", 1}, {"mixed", 0}, {"nested", 0}, {"steel", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nref(c.name), c.nref);
    }
    ASSERT_GE(log.events.size(), 2u);
    EXPECT_EQ(log.events.front(), "u:-:-:-");
    EXPECT_EQ(log.events.back(), "-:-:-:-");
    // Drops the opening and closing calls, which were checked above. The rest is sorted because
    // the order in which combinations are visited is not part of the contract.
    std::vector<std::string> refs(log.events.begin() + 1, log.events.end() - 1);
    std::sort(refs.begin(), refs.end());
    // A member without a directory entry is still reported, with a null child and its name. The
    // doubled last event is the two leaves of twice.
    EXPECT_EQ(refs, (std::vector<std::string>{"u:mixed:-:missing", "u:mixed:a:a", "u:mixed:b:b",
                                              "u:nested:b:b", "u:nested:twice:twice",
                                              "u:single:a:a", "u:twice:a:a", "u:twice:a:a"}));
}

// The member's matrix reaches the callbacks.
const fastf_t *g_seen_mat = nullptr;
// The values are copied during the callback, so the test does not depend on the matrix still
// existing afterwards; g_seen_mat is only compared with null.
fastf_t g_seen_copy[16];
void record_mat(struct db_i *, struct directory *parent, struct directory *, const char *, int,
                const fastf_t *mat, void *) {
    // The closing call has no parent and would otherwise overwrite the recorded pointer after the
    // member was seen.
    if (!parent) return;
    g_seen_mat = mat;
    if (mat) memcpy(g_seen_copy, mat, sizeof(g_seen_copy));
}

TEST_F(NrefDb, MemberMatrixIsReported) {
    // The matrix is written row by row, so the 5 ends up at index 3, the X translation.
    comb("moved", "l a {1 0 0 5  0 1 0 0  0 0 1 0  0 0 0 1}");
    ASSERT_EQ(db_add_update_nref_clbk(dbip_, record_mat, nullptr), 0);
    db_update_nref(dbip_);
    ASSERT_NE(g_seen_mat, nullptr);
    EXPECT_EQ(g_seen_copy[3], 5.0);
}

TEST_F(NrefDb, FalseCombinationFlagIsCleared) {
    struct directory *dp = db_lookup(dbip_, "steel", 0);
    // Sets the combination flag on a material by hand. The recount notices when it looks at the
    // object, logs a notice and drops the flag, so later code does not treat the entry as a
    // combination.
    dp->d_flags |= RT_DIR_COMB;
    DbLogCapture log;
    db_update_nref(dbip_);
    EXPECT_TRUE(log.has("NOTICE: steel was marked a combination, but isn't one?  Clearing flag\n"))
        << log.text();
    EXPECT_EQ(dp->d_flags & RT_DIR_COMB, 0);
}

// A file build counts references without being asked.
TEST(UpdateNref, FileBuildCountsMembers) {
    // Written through one handle and counted through another: closing in between means that the 2
    // has to come from the build of the reopened file and not from counts kept while writing.
    ScratchDir dir;
    std::string path = dir.path("m.g");
    struct db_i *dbip = db_create(path.c_str(), 5);
    ASSERT_NE(dbip, nullptr);
    struct rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DISK);
    zu_external ext;
    make_external(&ext, named_object("a", 8));
    ASSERT_EQ(wdb_export_external(wdbp, &ext, "a", RT_DIR_SOLID, 4), 0);
    zu_free_external(&ext);
    struct rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    rt_comb_make(&OBJ[ID_COMBINATION], &ip, 0.0);
    struct zu_vls msg = ZU_VLS_EMPTY;
    static_cast<rt_comb_internal *>(ip.idb_ptr)->tree = db_tree_parse(&msg, "u {l a} {l a}");
    zu_vls_free(&msg);
    ASSERT_EQ(wdb_put_internal(wdbp, "c", &ip, 1.0), 0);
    db_close(dbip);

    dbip = db_open(path.c_str(), "r");
    ASSERT_NE(dbip, nullptr);
    ASSERT_EQ(db_dirbuild(dbip), 0);
    // No db_update_nref call comes before this. The two leaves of "c" both name "a", hence 2.
    EXPECT_EQ(db_lookup(dbip, "a", 0)->d_nref, 2);
    db_close(dbip);
}

}  // namespace
