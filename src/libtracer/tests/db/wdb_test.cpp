// Writer handles: modes, storing external forms, and copying databases.

#include <gtest/gtest.h>

#include <string>

#include "db/db_fixture.h"
#include "db/v4_fixture.h"
#include <tracer/db.h>
#include <tracer/comb.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/material.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zu/vls.h>

namespace {

// A new database file (header and _GLOBAL) opened read-write.
class WdbTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.path("w.g");
        dbip_ = db_create(path_.c_str(), 5);
        ASSERT_NE(dbip_, nullptr);
    }
    // Closes whatever handle dbip_ holds at the end, so a test that closes the database itself
    // must put another open handle in dbip_ before it returns.
    void TearDown() override { db_close(dbip_); }

    // Writes the bytes under the given name through a handle of the given mode and returns the
    // writer's code, 0 for success. The external form is released on every path, so a refused
    // write leaves nothing for the caller to free.
    int store(int mode, const char *name, const Bytes &bytes) {
        zu_external ext;
        make_external(&ext, bytes);
        int ret = wdb_export_external(wdb_dbopen(dbip_, mode), &ext, name, RT_DIR_SOLID, 4);
        zu_free_external(&ext);
        return ret;
    }
    // Returns an empty Bytes both for an unknown name and for a failed read. Comparing the result
    // with a real object therefore also proves that the entry exists.
    Bytes get(const char *name) {
        struct directory *dp = db_lookup(dbip_, name, 0);
        zu_external ext;
        if (!dp || db_get_external(&ext, dp, dbip_) < 0) return {};
        Bytes b = external_bytes(ext);
        zu_free_external(&ext);
        return b;
    }

    ScratchDir dir_;
    std::string path_;
    struct db_i *dbip_ = nullptr;
};

// A second store under the same name must reuse the directory entry and its place in the file, so
// the dp taken after the first store stays valid and is checked again after the second.
TEST_F(WdbTest, DiskModeReplacesInPlace) {
    // The object carries the name "tmp" but is stored as "x". Reading it back as named_object("x",
    // 3) shows that the name given to the writer replaces the one inside the bytes.
    ASSERT_EQ(store(RT_WDB_TYPE_DB_DISK, "x", named_object("tmp", 3)), 0);
    struct directory *dp = db_lookup(dbip_, "x", 0);
    ASSERT_NE(dp, nullptr);
    // The new database already fills the first 96 bytes with its header and _GLOBAL, so the first
    // object added lands right behind them.
    EXPECT_EQ(dp->d_addr, 96);
    EXPECT_EQ(dp->d_flags, RT_DIR_SOLID);
    EXPECT_EQ(get("x"), named_object("x", 3));

    ASSERT_EQ(store(RT_WDB_TYPE_DB_DISK, "x", named_object("x", 4)), 0);
    EXPECT_EQ(db_lookup(dbip_, "x", 0), dp);
    EXPECT_EQ(dp->d_addr, 96);
    EXPECT_EQ(get("x"), named_object("x", 4));
    // The two entries are _GLOBAL and "x"; the second store added none.
    EXPECT_EQ(db_directory_size(dbip_), 2u);
}

// On disk, an append-only write to a name in use succeeds under a prefixed name instead of
// failing. With "x" taken the first collision becomes A_x, and with A_x taken as well the next
// becomes B_x.
TEST_F(WdbTest, AppendModesAndCollisions) {
    ASSERT_EQ(store(RT_WDB_TYPE_DB_DISK, "x", named_object("x", 3)), 0);
    {
        DbLogCapture log;
        ASSERT_EQ(store(RT_WDB_TYPE_DB_DISK_APPEND_ONLY, "x", named_object("x", 3)), 0);
        EXPECT_TRUE(log.has("given temporary name 'A_x'")) << log.text();
    }
    // The temporary name is written into the object too, not only into the directory.
    EXPECT_EQ(get("A_x"), named_object("A_x", 3));

    // Mode 1 with a disk handle behaves as mode 3.
    ASSERT_EQ(store(RT_WDB_TYPE_DB_DEFAULT_APPEND_ONLY, "x", named_object("x", 3)), 0);
    EXPECT_NE(db_lookup(dbip_, "B_x", 0), nullptr);

    // The file holds what the directory says: a fresh scan agrees.
    db_close(dbip_);
    // The directory of the reopened file starts from the file alone, so db_dirbuild must run
    // before any lookup. The new handle goes into dbip_ for TearDown to close.
    dbip_ = db_open(path_.c_str(), "r");
    ASSERT_EQ(db_dirbuild(dbip_), 0);
    EXPECT_EQ(get("B_x"), named_object("B_x", 3));
    // The four entries are _GLOBAL, x, A_x and B_x.
    EXPECT_EQ(db_directory_size(dbip_), 4u);
}

// Unlike the disk modes, the append-only mode in memory refuses a name in use with -3 and does not
// pick another name.
TEST_F(WdbTest, InmemModes) {
    struct db_i *mem = db_open_inmem();
    zu_external ext;
    make_external(&ext, named_object("m", 3));
    ASSERT_EQ(wdb_export_external(wdb_dbopen(mem, RT_WDB_TYPE_DB_INMEM), &ext, "m", RT_DIR_SOLID, 4),
              0);
    EXPECT_EQ(ext.ext_buf, nullptr);  // handed to the entry
    struct directory *dp = db_lookup(mem, "m", 0);
    ASSERT_NE(dp, nullptr);
    EXPECT_EQ(dp->d_flags, RT_DIR_SOLID | RT_DIR_INMEM);

    // The external form has to be built afresh, because the first store took its buffer.
    make_external(&ext, named_object("m", 3));
    {
        DbLogCapture log;
        EXPECT_EQ(wdb_export_external(wdb_dbopen(mem, RT_WDB_TYPE_DB_INMEM_APPEND_ONLY), &ext, "m",
                                      RT_DIR_SOLID, 4),
                  -3);
        EXPECT_EQ(log.text(),
                  "wdb_export_external(m): ERROR, that name is already in use, and APPEND_ONLY "
                  "mode has been specified.\n");
    }
    // A refused write leaves the buffer with the caller, so it is released here.
    zu_free_external(&ext);
    // Only "m" is counted: a database from db_open_inmem starts without a _GLOBAL object, while
    // one from db_create_inmem has it.
    EXPECT_EQ(db_directory_size(mem), 1u);
    db_close(mem);
}

// Both disk modes must fail with -5 before they touch the directory, so no entry for "x" may
// remain afterwards.
TEST_F(WdbTest, ReadOnlyDatabaseRefusesDiskModes) {
    db_close(dbip_);
    dbip_ = db_open(path_.c_str(), "r");
    ASSERT_EQ(db_dirbuild(dbip_), 0);
    for (int mode : {RT_WDB_TYPE_DB_DISK, RT_WDB_TYPE_DB_DISK_APPEND_ONLY}) {
        SCOPED_TRACE(mode);
        DbLogCapture log;
        EXPECT_EQ(store(mode, "x", named_object("x", 3)), -5);
        EXPECT_EQ(log.text(), "wdb_export_external(x): read-only database, write aborted\n");
    }
    EXPECT_EQ(db_lookup(dbip_, "x", 0), nullptr);
}

TEST_F(WdbTest, BadExternalIsRefused) {
    Bytes broken = named_object("x", 3);
    // Spoiling the final byte is enough for db_wrap_v5_external to reject the object. The writer
    // then returns -4 and adds no directory entry.
    broken.back() = 0;
    DbLogCapture log;
    EXPECT_EQ(store(RT_WDB_TYPE_DB_DISK, "x", broken), -4);
    EXPECT_TRUE(log.has("wdb_export_external(x): db_wrap_v5_external error\n")) << log.text();
    EXPECT_EQ(db_lookup(dbip_, "x", 0), nullptr);
}

// A combination record with the tree given as text; the caller hands it to a writer.
void make_comb(struct rt_db_internal *ip, const char *tree, bool region) {
    // The record is initialised first, then rt_comb_make attaches an empty combination to idb_ptr,
    // which the lines below fill in.
    RT_DB_INTERNAL_INIT(ip);
    rt_comb_make(&OBJ[ID_COMBINATION], ip, 0.0);
    auto *comb = static_cast<rt_comb_internal *>(ip->idb_ptr);
    struct zu_vls msg = ZU_VLS_EMPTY;
    comb->tree = db_tree_parse(&msg, tree);
    // The parser reports problems through msg, so an empty message means that the whole text was
    // accepted.
    EXPECT_STREQ(zu_vls_cstr(&msg), "") << tree;
    zu_vls_free(&msg);
    comb->region_flag = region ? 1 : 0;
    comb->region_id = region ? 1000 : 0;
}

// Gives the tree in list form, so that two trees can be compared as strings. The record must still
// hold its combination, which is no longer so once a writer has taken it.
std::string tree_text(const struct rt_db_internal *ip) {
    struct zu_vls v = ZU_VLS_EMPTY;
    db_tree_list(&v, static_cast<const rt_comb_internal *>(ip->idb_ptr)->tree);
    std::string s = zu_vls_cstr(&v);
    zu_vls_free(&v);
    return s;
}

TEST_F(WdbTest, PutInternalStoresAndImportReadsBack) {
    struct Case {
        const char *name;
        bool region;
        int flags;
    } cases[] = {{"plain", false, RT_DIR_COMB}, {"region", true, RT_DIR_COMB | RT_DIR_REGION}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct rt_db_internal ip;
        make_comb(&ip, "- {l a} {l b}", c.region);
        // The text has to be taken before the write, since wdb_put_internal releases the record
        // and clears idb_ptr.
        const std::string written = tree_text(&ip);
        ASSERT_EQ(wdb_put_internal(wdb_dbopen(dbip_, RT_WDB_TYPE_DB_DISK), c.name, &ip, 1.0), 0);
        EXPECT_EQ(ip.idb_ptr, nullptr);  // the writer released the record

        struct directory *dp = db_lookup(dbip_, c.name, 0);
        ASSERT_NE(dp, nullptr);
        EXPECT_EQ(dp->d_flags, c.flags);
        EXPECT_EQ(dp->d_minor_type, ID_COMBINATION);

        struct rt_db_internal back;
        ASSERT_EQ(wdb_import(wdb_dbopen(dbip_, RT_WDB_TYPE_DB_DISK), &back, c.name, nullptr),
                  ID_COMBINATION);
        // Compared with the text listed from the original tree, not with the literal passed to
        // make_comb, so the spacing or bracketing of the literal does not matter.
        EXPECT_EQ(tree_text(&back), written);
        EXPECT_EQ(static_cast<rt_comb_internal *>(back.idb_ptr)->region_flag, c.region ? 1 : 0);
        rt_db_free_internal(&back);
    }
    struct rt_db_internal none;
    // On success wdb_import returns the kind of the object, so failures are negative; an unknown
    // name gives -4.
    EXPECT_EQ(wdb_import(wdb_dbopen(dbip_, RT_WDB_TYPE_DB_DISK), &none, "nosuch", nullptr), -4);
}

TEST_F(WdbTest, ExportChecksTheKindAndStores) {
    // The two ids lie just outside the valid kinds, one at each end.
    for (int id : {0, ID_MAXIMUM + 1}) {
        SCOPED_TRACE(id);
        DbLogCapture log;
        // The refused record is released all the same: the caller handed it over.
        void *record = zu_malloc(64, "record of no kind");
        // Allocations minus frees is the number of live blocks. It is read after the record is
        // allocated, so releasing exactly that record lowers it by one: 10 live blocks before the
        // call would be 9 after it.
        const uint64_t in_use = zu_n_malloc - zu_n_free;
        EXPECT_EQ(wdb_export(wdb_dbopen(dbip_, RT_WDB_TYPE_DB_DISK), "k", record, id, 1.0), -1);
        EXPECT_EQ(zu_n_malloc - zu_n_free, in_use - 1);
        EXPECT_EQ(log.text(), "wdb_export(k): id=" + std::to_string(id) + " bad\n");
    }
    EXPECT_EQ(db_lookup(dbip_, "k", 0), nullptr);

    struct rt_db_internal mat;
    RT_DB_INTERNAL_INIT(&mat);
    rt_material_make(&OBJ[ID_MATERIAL], &mat, 0.0);
    auto *mp = static_cast<rt_material_internal *>(mat.idb_ptr);
    zu_vls_strcpy(&mp->name, "steel");
    // wdb_export takes the kind's own record and releases it.
    ASSERT_EQ(wdb_export(wdb_dbopen(dbip_, RT_WDB_TYPE_DB_DISK), "m", mp, ID_MATERIAL, 1.0), 0);
    struct directory *dp = db_lookup(dbip_, "m", 0);
    ASSERT_NE(dp, nullptr);
    EXPECT_EQ(dp->d_flags, RT_DIR_SOLID);
    struct rt_db_internal back;
    ASSERT_EQ(rt_db_get_internal(&back, dp, dbip_, nullptr), ID_MATERIAL);
    EXPECT_STREQ(zu_vls_cstr(&static_cast<rt_material_internal *>(back.idb_ptr)->name), "steel");
    rt_db_free_internal(&back);
}

// Trees that a stored body cannot express are refused before anything is written.
TEST_F(WdbTest, UnstorableTreesAreRefused) {
    // Taken before the first attempt and compared after the last, so even a partial write by one
    // of the refused stores would show.
    const Bytes before = read_file(path_);
    struct Case {
        const char *name;
        const char *tree;
        // The node kind whose number the log message must contain.
        int op;
    } cases[] = {
        {"empty node", "u {l a} {N}", OP_NOP},
        {"unary G", "G {l a}", OP_UNARY_G},
        {"unary X", "- {l a} {X {l b}}", OP_UNARY_X},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct rt_db_internal ip;
        make_comb(&ip, c.tree, true);
        DbLogCapture log;
        // The refusal shows up as -2 and two log messages: one names the offending node kind, the
        // other comes from wdb_export, which reports the object's name.
        EXPECT_EQ(wdb_put_internal(wdb_dbopen(dbip_, RT_WDB_TYPE_DB_DISK), "bad", &ip, 1.0), -2);
        EXPECT_TRUE(log.has("tree holds a node of kind " + std::to_string(c.op) +
                            " that cannot be stored"))
            << log.text();
        EXPECT_TRUE(log.has("wdb_export(bad): solid export failure\n")) << log.text();
        EXPECT_EQ(db_lookup(dbip_, "bad", 0), nullptr);
    }
    EXPECT_EQ(read_file(path_), before);

    // A complement is part of the stored form.
    struct rt_db_internal ip;
    make_comb(&ip, "u {l a} {! {l b}}", false);
    EXPECT_EQ(wdb_put_internal(wdb_dbopen(dbip_, RT_WDB_TYPE_DB_DISK), "not", &ip, 1.0), 0);
}

// Stores a combination in a file that begins with a version 4 ident record. The file is closed and
// scanned again, so finding "v4comb" proves that the name passed to the writer reached the stored
// record and not just the directory in memory.
TEST(WdbV4, PutInternalNamesTheRecord) {
    ScratchDir dir;
    std::string path = dir.path("v4.g");
    write_file(path, v4_ident(1, "t"));
    struct db_i *dbip = db_open(path.c_str(), "rw");
    ASSERT_NE(dbip, nullptr);
    ASSERT_EQ(db_dirbuild(dbip), 0);
    struct rt_db_internal ip;
    make_comb(&ip, "u {l a} {l b}", false);
    ASSERT_EQ(wdb_put_internal(wdb_dbopen(dbip, RT_WDB_TYPE_DB_DISK), "v4comb", &ip, 1.0), 0);
    db_close(dbip);

    dbip = db_open(path.c_str(), "r");
    ASSERT_NE(dbip, nullptr);
    ASSERT_EQ(db_dirbuild(dbip), 0);
    struct directory *dp = db_lookup(dbip, "v4comb", 0);
    ASSERT_NE(dp, nullptr);
    EXPECT_TRUE(dp->d_flags & RT_DIR_COMB);
    struct rt_db_internal back;
    ASSERT_EQ(rt_db_get_internal(&back, dp, dbip, nullptr), ID_COMBINATION);
    EXPECT_EQ(db_tree_nleaves(static_cast<rt_comb_internal *>(back.idb_ptr)->tree), 2u);
    rt_db_free_internal(&back);
    db_close(dbip);
}

// For a database in memory the default modes resolve to the matching in-memory modes, while the
// disk modes and unknown numbers yield no handle.
TEST(Wdb, DbopenModes) {
    struct db_i *mem = db_open_inmem();
    struct Case {
        const char *name;
        int mode;
        int got;  // mode of the handle returned, 0 for none
    } cases[] = {
        {"default", RT_WDB_TYPE_DB_DEFAULT, RT_WDB_TYPE_DB_INMEM},
        {"default append", RT_WDB_TYPE_DB_DEFAULT_APPEND_ONLY, RT_WDB_TYPE_DB_INMEM_APPEND_ONLY},
        {"disk", RT_WDB_TYPE_DB_DISK, 0},
        {"disk append", RT_WDB_TYPE_DB_DISK_APPEND_ONLY, 0},
        {"inmem", RT_WDB_TYPE_DB_INMEM, RT_WDB_TYPE_DB_INMEM},
        {"unknown", 7, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct rt_wdb *w = wdb_dbopen(mem, c.mode);
        if (c.got) {
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->wdb_type, c.got);
            EXPECT_EQ(w->wdb_dbip, mem);
        } else {
            EXPECT_EQ(w, nullptr);
        }
    }
    DbLogCapture log;
    EXPECT_EQ(wdb_dbopen(mem, 9), nullptr);
    // The database has no file name to print, hence the (null) in the message.
    EXPECT_EQ(log.text(), "wdb_dbopen((null)) mode 9 unknown\n");
    db_close(mem);
}

namespace {

// The values hang together: dist_sq is dist squared, 0.0005 * 0.0005 = 2.5e-7, and para is 1 -
// perp, 1 - 0.000001 = 0.999999. A change to one default needs its partner changed too.
void expect_default_tolerances(const struct rt_wdb *w) {
    EXPECT_EQ(w->wdb_tol.magic, ZN_TOL_MAGIC);
    EXPECT_EQ(w->wdb_tol.dist, 0.0005);
    EXPECT_EQ(w->wdb_tol.dist_sq, 2.5e-7);
    EXPECT_EQ(w->wdb_tol.perp, 1e-6);
    EXPECT_EQ(w->wdb_tol.para, 0.999999);
    EXPECT_EQ(w->wdb_ttol.magic, ZG_TESS_TOL_MAGIC);
    EXPECT_EQ(w->wdb_ttol.rel, 0.01);
    EXPECT_EQ(w->wdb_ttol.abs, 0.0);
}

}  // namespace

TEST(Wdb, InitFillsHandle) {
    struct db_i *mem = db_open_inmem();
    struct rt_wdb w;
    // Filling the handle with a nonzero pattern makes any checked field that wdb_init fails to set
    // stand out, where zeroed memory could pass by luck.
    memset(&w, 0x5a, sizeof(w));  // whatever the caller's memory held
    wdb_init(&w, mem, RT_WDB_TYPE_DB_INMEM);
    EXPECT_EQ(w.l.magic, RT_WDB_MAGIC);
    // A list head that points to itself is an empty list.
    EXPECT_EQ(w.l.forw, &w.l);
    EXPECT_EQ(w.wdb_type, RT_WDB_TYPE_DB_INMEM);
    const struct db_tree_state &ts = w.wdb_initial_tree_state;
    EXPECT_EQ(ts.magic, RT_DBTS_MAGIC);
    EXPECT_EQ(ts.ts_mater.ma_color[0], 1.0f);
    EXPECT_EQ(ts.ts_mater.ma_color[2], 1.0f);
    EXPECT_EQ(ts.ts_mater.ma_temperature, -1.0f);
    // Elements 0 and 5 lie on the diagonal of the 4x4 matrix and element 3 does not, so these
    // samples fit an identity matrix.
    EXPECT_EQ(ts.ts_mat[0], 1.0);
    EXPECT_EQ(ts.ts_mat[5], 1.0);
    EXPECT_EQ(ts.ts_mat[3], 0.0);
    EXPECT_EQ(ts.ts_attrs.count, 0u);
    // The tree state points at the tolerances inside the same handle. A bytewise copy of the
    // handle would still refer to the original, which must then outlive it.
    EXPECT_EQ(ts.ts_tess_tol, &w.wdb_ttol);
    EXPECT_EQ(ts.ts_dist_tol, &w.wdb_tol);
    EXPECT_EQ(w.wdb_defaults[0], 1000);
    EXPECT_EQ(w.wdb_defaults[3], 100);
    EXPECT_EQ(w.wdb_interp, nullptr);
    expect_default_tolerances(&w);
    // The handle lives on the stack and was set up by wdb_init, so its strings are released by
    // hand here.
    zu_vls_free(&w.wdb_name);
    zu_vls_free(&w.wdb_prestr);
    db_close(mem);
}

TEST(Wdb, OpenGivesHandlesDefaultTolerances) {
    ScratchDir dir;
    struct rt_wdb *w = wdb_fopen(dir.path("f.g").c_str());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->wdb_type, RT_WDB_TYPE_DB_DISK);
    expect_default_tolerances(w);
    // Read while the handle is still open: the header and _GLOBAL must be in the file as soon as
    // wdb_fopen returns.
    EXPECT_EQ(read_file(dir.path("f.g")), new_database_bytes());
    wdb_close(w);
    EXPECT_EQ(wdb_fopen(nullptr), nullptr);

    // The handles of a database held in memory too: drawing and tessellating its objects reads
    // them (a tolerance without its magic number is fatal).
    struct db_i *mem = db_open_inmem();
    for (int mode : {RT_WDB_TYPE_DB_INMEM, RT_WDB_TYPE_DB_INMEM_APPEND_ONLY, RT_WDB_TYPE_DB_DEFAULT}) {
        SCOPED_TRACE(mode);
        struct rt_wdb *m = wdb_dbopen(mem, mode);
        ASSERT_NE(m, nullptr);
        expect_default_tolerances(m);
    }
    db_close(mem);
}

TEST_F(WdbTest, DumpCopiesObjects) {
    ASSERT_EQ(store(RT_WDB_TYPE_DB_DISK, "p", named_object("p", 3)), 0);
    ASSERT_EQ(store(RT_WDB_TYPE_DB_DISK, "q", named_object("q", 30)), 0);

    // Into an append-only target that has its own _GLOBAL: everything but _GLOBAL.
    struct db_i *mem = db_create_inmem();
    ASSERT_EQ(db_dump(wdb_dbopen(mem, RT_WDB_TYPE_DB_INMEM_APPEND_ONLY), dbip_), 0);
    // The three are the target's own _GLOBAL plus p and q. A__GLOBAL is the name a collision would
    // give if _GLOBAL were copied under the renaming scheme of the disk mode.
    EXPECT_EQ(db_directory_size(mem), 3u);
    EXPECT_EQ(db_lookup(mem, "A__GLOBAL", 0), nullptr);
    struct directory *q = db_lookup(mem, "q", 0);
    ASSERT_NE(q, nullptr);
    // The copy keeps the source's flags and gains RT_DIR_INMEM, because its bytes now live in
    // memory.
    EXPECT_EQ(q->d_flags, RT_DIR_SOLID | RT_DIR_INMEM);
    zu_external ext;
    ASSERT_EQ(db_get_external(&ext, q, mem), 0);
    EXPECT_EQ(external_bytes(ext), named_object("q", 30));
    zu_free_external(&ext);
    db_close(mem);

    // Into a new file through the replacing disk mode.
    ScratchDir other;
    struct rt_wdb *w = wdb_fopen(other.path("copy.g").c_str());
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(db_dump(w, dbip_), 0);
    // The writer is closed before the copy is opened for reading, so the check sees only what
    // reached the file.
    wdb_close(w);
    struct db_i *copy = db_open(other.path("copy.g").c_str(), "r");
    ASSERT_EQ(db_dirbuild(copy), 0);
    // Again _GLOBAL, p and q: the new file began with a _GLOBAL of its own, and the dump must not
    // leave a second one.
    EXPECT_EQ(db_directory_size(copy), 3u);
    EXPECT_NE(db_lookup(copy, "p", 0), nullptr);
    db_close(copy);
}

}  // namespace
