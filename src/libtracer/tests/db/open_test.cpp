// Opening, creating, sharing and closing databases; versions; _GLOBAL settings.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "db/db_fixture.h"
#include "db/v4_fixture.h"
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/mem.h>
#include <tracer/prim/arb8.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/malloc.h>

namespace {

TEST(DbCreate, WritesHeaderAndGlobal) {
    ScratchDir dir;
    std::string path = dir.path("new.g");
    struct db_i *dbip = db_create(path.c_str(), 5);
    ASSERT_NE(dbip, nullptr);
    Bytes file = read_file(path);
    // An 8-byte header object followed by the 88-byte _GLOBAL object, which is why _GLOBAL sits at
    // address 8 and the end of file is at 96.
    EXPECT_EQ(file.size(), 96u);
    EXPECT_EQ(file, new_database_bytes());

    struct directory *gp = db_lookup(dbip, "_GLOBAL", 0);
    ASSERT_NE(gp, nullptr);
    EXPECT_EQ(gp->d_addr, 8);
    EXPECT_EQ(gp->d_len, 88u);
    // Exactly the hidden flag: the object is in the directory but is neither a solid nor a
    // combination.
    EXPECT_EQ(gp->d_flags, RT_DIR_HIDDEN);
    EXPECT_EQ(gp->d_major_type, 2);
    EXPECT_STREQ(dbip->dbi_title, "Untitled Zarvik Database");
    EXPECT_EQ(dbip->dbi_read_only, 0);
    // The end of file is already known after a create. A database opened for writing shows -1
    // there until more has been done with it.
    EXPECT_EQ(dbip->i->dbi_eof, 96);
    db_close(dbip);
}

TEST(DbCreate, UnknownVersionWarnsAndWritesV5) {
    ScratchDir dir;
    std::string path = dir.path("v7.g");
    DbLogCapture log;
    struct db_i *dbip = db_create(path.c_str(), 7);
    ASSERT_NE(dbip, nullptr);
    EXPECT_TRUE(log.has("WARNING: db_create() was provided an unrecognized version number: 7\n"));
    // The fallback is complete: the bytes are the same as for an explicit version 5, and
    // db_version answers 5 and not the 7 that was asked for.
    EXPECT_EQ(read_file(path), new_database_bytes());
    EXPECT_EQ(db_version(dbip), 5);
    db_close(dbip);
}

// A new v4 file is one ident record; objects written into it come back through the v4 reader.
TEST(DbCreate, V4WritesIdentAndReadsBack) {
    ScratchDir dir;
    std::string path = dir.path("old.g");
    DbLogCapture log;
    struct db_i *dbip = db_create(path.c_str(), 4);
    ASSERT_NE(dbip, nullptr);
    // Version 4 is a supported choice, so unlike an unknown number it gives no warning.
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(read_file(path), v4_ident(1, "Untitled Zarvik Database"));
    EXPECT_EQ(db_version(dbip), 4);
    EXPECT_EQ(dbip->dbi_read_only, 0);
    EXPECT_STREQ(dbip->dbi_title, "Untitled Zarvik Database");

    // A box of 2 by 3 by 4.5: the four corners at Z = 0 go round the bottom, and the next four
    // repeat them at the top. The asymmetric sizes would expose swapped axes or corners.
    const double pts[8][3] = {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0},
                              {0, 0, 4.5}, {2, 0, 4.5}, {2, 3, 4.5}, {0, 3, 4.5}};
    // Allocated on the heap because the record is handed to wdb_export; the test does not use it
    // again.
    auto *arb = static_cast<rt_arb_internal *>(zu_calloc(1, sizeof(rt_arb_internal), "arb"));
    arb->magic = RT_ARB_INTERNAL_MAGIC;
    for (int i = 0; i < 8; i++) VMOVE(arb->pt[i], pts[i]);
    ASSERT_EQ(wdb_export(wdb_dbopen(dbip, RT_WDB_TYPE_DB_DISK), "box", arb, ID_ARB8, 1.0), 0);
    // Closing before the file is read and reopened makes sure that the checks below see what
    // reached the disk.
    db_close(dbip);

    Bytes file = read_file(path);
    // Two records of 128 bytes: the ident and one for the box, which starts at byte 128 with its
    // type letter.
    ASSERT_EQ(file.size(), 256u);
    EXPECT_EQ(file[128], 'S');

    dbip = db_open(path.c_str(), "r");
    ASSERT_NE(dbip, nullptr);
    ASSERT_EQ(db_dirbuild(dbip), 0);
    EXPECT_EQ(db_version(dbip), 4);
    EXPECT_STREQ(dbip->dbi_title, "Untitled Zarvik Database");
    EXPECT_DOUBLE_EQ(dbip->dbi_local2base, 1.0);
    struct directory *dp = db_lookup(dbip, "box", 0);
    ASSERT_NE(dp, nullptr);
    EXPECT_EQ(dp->d_addr, 128);
    // Version 4 lengths are counted in records, so the box has length 1, while the version 5
    // _GLOBAL has its length of 88 in bytes.
    EXPECT_EQ(dp->d_len, 1u);
    EXPECT_EQ(dp->d_flags, RT_DIR_SOLID);
    struct rt_db_internal ip;
    // The return value is the type of the object that was read. Stopping on a mismatch matters,
    // since the cast below relies on it.
    ASSERT_EQ(rt_db_get_internal(&ip, dp, dbip, nullptr), ID_ARB8);
    auto *back = static_cast<rt_arb_internal *>(ip.idb_ptr);
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        // Compared within 1e-6 and not bit for bit, as the points have gone through the file's own
        // number format.
        EXPECT_TRUE(VNEAR_EQUAL(back->pt[i], pts[i], 1e-6));
    }
    rt_db_free_internal(&ip);
    db_close(dbip);
}

// Covers a missing name and a directory that does not exist; both give null.
TEST(DbCreate, RefusesNullNameAndUnwritablePath) {
    EXPECT_EQ(db_create(nullptr, 5), nullptr);
    EXPECT_EQ(db_create("/nonexistent-dir-zarvik/x.g", 5), nullptr);
}

TEST(DbOpen, ReadOnlyOpensShareOneDatabase) {
    ScratchDir dir;
    std::string path = dir.path("shared.g");
    struct db_i *created = db_create(path.c_str(), 5);
    ASSERT_NE(created, nullptr);
    // The creating handle is closed first, so the use count below starts with the read-only opens
    // alone.
    db_close(created);

    struct db_i *first = db_open(path.c_str(), "r");
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(db_dirbuild(first), 0);
    // The same path opened read-only again returns the same object and raises its use count. Each
    // open therefore needs its own db_close.
    struct db_i *second = db_open(path.c_str(), "r");
    ASSERT_EQ(second, first);
    ASSERT_EQ(db_dirbuild(second), 0);
    EXPECT_EQ(first->i->dbi_uses, 2);
    EXPECT_STREQ(first->dbi_title, "Untitled Zarvik Database");
    EXPECT_EQ(first->dbi_local2base, 1.0);
    EXPECT_EQ(first->dbi_base2local, 1.0);
    EXPECT_EQ(first->dbi_read_only, 1);
    // Building twice does not duplicate the directory.
    EXPECT_EQ(db_directory_size(first), 1u);

    // The first close only lowers the count. The directory and the data must stay usable through
    // the remaining handle, which the read of _GLOBAL checks.
    db_close(first);
    EXPECT_EQ(second->i->dbi_uses, 1);
    struct directory *gp = db_lookup(second, "_GLOBAL", 0);
    ASSERT_NE(gp, nullptr);
    zu_external ext;
    ASSERT_EQ(db_get_external(&ext, gp, second), 0);
    EXPECT_EQ(external_bytes(ext), global_object());
    zu_free_external(&ext);
    db_close(second);

    // After the last close a new open starts afresh.
    struct db_i *third = db_open(path.c_str(), "r");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->i->dbi_uses, 1);
    // A fresh open starts with an unbuilt directory, which shows that the shared object was really
    // dropped and not found again.
    EXPECT_EQ(third->i->dbi_dirbuilt, 0);
    db_close(third);
}

// Writable handles to one file are distinct objects, in contrast to the sharing of read-only ones,
// and each is closed on its own. A null mode does not join an existing handle either.
TEST(DbOpen, ReadWriteOpensAreSeparate) {
    ScratchDir dir;
    std::string path = dir.path("rw.g");
    write_file(path, new_database_bytes());
    struct db_i *a = db_open(path.c_str(), "rw");
    struct db_i *b = db_open(path.c_str(), nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->dbi_read_only, 0);
    // The end of file is not known from opening alone, and a writable database has no mapped copy
    // of the file.
    EXPECT_EQ(a->i->dbi_eof, -1);
    EXPECT_EQ(a->i->dbi_map_buf, nullptr);
    // The version is already decided while opening, before any directory is built.
    EXPECT_EQ(a->i->dbi_version, 5);
    db_close(a);
    db_close(b);
}

// A writable open does not create a missing file; that is the job of db_create. An empty file is
// refused for reading just like a missing one.
TEST(DbOpen, FailuresReturnNull) {
    ScratchDir dir;
    std::string empty = dir.path("empty.g");
    write_file(empty, {});
    struct Case {
        const char *name;
        std::string path;
        const char *mode;
    } cases[] = {
        {"missing read-only", dir.path("missing.g"), "r"},
        {"missing read-write", dir.path("missing.g"), "rw"},
        {"empty file read-only", empty, "r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(db_open(c.path.c_str(), c.mode), nullptr);
    }
    EXPECT_EQ(db_open(nullptr, "r"), nullptr);
}

TEST(DbOpen, FileNameAndPath) {
    ScratchDir dir;
    std::string path = dir.path("p.g");
    write_file(path, new_database_bytes());
    struct db_i *dbip = db_open(path.c_str(), "r");
    ASSERT_NE(dbip, nullptr);
    EXPECT_EQ(std::string(dbip->dbi_filename), path);
    // The search path is a null-terminated list: the current directory first, then the directory
    // that holds the file.
    ASSERT_NE(dbip->dbi_filepath, nullptr);
    EXPECT_STREQ(dbip->dbi_filepath[0], ".");
    EXPECT_EQ(std::string(dbip->dbi_filepath[1]), path.substr(0, path.rfind('/')));
    EXPECT_EQ(dbip->dbi_filepath[2], nullptr);
    db_close(dbip);

    // A relative name that resolves is kept as passed; its directory is the resolved one.
    char *cwd = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(path.substr(0, path.rfind('/')).c_str()), 0);
    // Asked from the system and not taken from path, so that the comparison holds even if the
    // temporary directory is reached through a symbolic link.
    char *here = getcwd(nullptr, 0);
    dbip = db_open("p.g", "rw");
    // Goes back before the assertion on dbip, so a failed open does not leave later tests in a
    // directory that is about to be deleted.
    EXPECT_EQ(chdir(cwd), 0);
    ASSERT_NE(dbip, nullptr);
    EXPECT_STREQ(dbip->dbi_filename, "p.g");
    EXPECT_EQ(std::string(dbip->dbi_filepath[1]), std::string(here));
    db_close(dbip);
    free(here);
    free(cwd);
}

TEST(DbVersion, FromFirstBytes) {
    ScratchDir dir;
    struct Case {
        const char *name;
        Bytes bytes;
        int version;
        int filetype;
    } cases[] = {
        {"v5 header", new_database_bytes(), 5, 5},
        {"ignored header bits", {0x76, 0x1D, 0x18, 0x18, 0, 0, 1, 0x35}, 5, 5},
        {"v4 ident", {'I', 0, 'v', '4', 0, 0, 0, 0}, 4, 4},
        {"I alone", {'I', 'x', 'x', 'x', 0, 0, 0, 0}, 4, -1},
        {"wrong length field", {0x76, 0x01, 0, 0, 0, 0, 2, 0x35}, -1, -1},
        {"text", text_bytes("hello world"), -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.path(std::string(c.name) + ".g");
        write_file(path, c.bytes);
        EXPECT_EQ(db_filetype(path.c_str()), c.filetype);
        // A writable open succeeds even for bytes that are no database. The verdict is only stored
        // here, and db_dirbuild is what refuses such a file.
        struct db_i *dbip = db_open(path.c_str(), "rw");
        ASSERT_NE(dbip, nullptr);
        // The version decided at open is stored; a stored -1 answers as its absolute value.
        EXPECT_EQ(db_version(dbip), c.version < 0 ? 1 : c.version);
        db_close(dbip);

        struct db_i *mem = db_open_inmem();
        // An in-memory database starts out as version 5, and a stored version would be returned
        // without looking at the bytes.
        mem->i->dbi_version = 0;  // decide from the bytes
        // This call gives -1 as it is, so the table's version column can be compared directly,
        // unlike with db_version above.
        EXPECT_EQ(db_version_inmem(mem, c.bytes.data(), (b_off_t)c.bytes.size()), c.version);
        db_close(mem);
    }
}

TEST(DbVersion, TooShortIsReported) {
    ScratchDir dir;
    std::string path = dir.path("short.g");
    // Five bytes with the right beginning: the failure must come from the length, not from the
    // contents.
    write_file(path, {0x76, 0x01, 0, 0, 0});
    DbLogCapture log;
    struct db_i *dbip = db_open(path.c_str(), "rw");
    ASSERT_NE(dbip, nullptr);
    EXPECT_EQ(db_version(dbip), 1);  // the stored -1 answers as its absolute value
    EXPECT_TRUE(log.has("ERROR: file (" + path + ") too short to be a Zarvik database\n"))
        << log.text();
    // The open succeeded, so the build is the step where a caller learns that the file cannot be
    // used.
    EXPECT_EQ(db_dirbuild(dbip), -1);
    db_close(dbip);
    EXPECT_EQ(db_filetype(path.c_str()), -1);

    struct db_i *mem = db_open_inmem();
    mem->i->dbi_version = 0;
    DbLogCapture log2;
    EXPECT_EQ(db_version_inmem(mem, "\x76\x01", 2), -1);
    EXPECT_EQ(db_version_inmem(mem, nullptr, 0), -1);
    // One line for each of the two calls; null data with length 0 is handled as too short and not
    // read.
    EXPECT_EQ(log2.text(), "ERROR: data chunk too short to be a Zarvik database\n"
                           "ERROR: data chunk too short to be a Zarvik database\n");
    db_close(mem);
}

TEST(DbInmem, OpenAndCreate) {
    struct db_i *dbip = db_open_inmem();
    ASSERT_NE(dbip, nullptr);
    // With no file behind it there is no name and no search path, so code using these fields has
    // to allow for null.
    EXPECT_EQ(dbip->dbi_filename, nullptr);
    EXPECT_EQ(dbip->dbi_filepath, nullptr);
    EXPECT_STREQ(dbip->dbi_title, "Untitled Zarvik Database");
    EXPECT_EQ(db_version(dbip), 5);
    // Opening in memory gives an empty directory, whereas db_create_inmem below also adds a
    // _GLOBAL object.
    EXPECT_EQ(db_is_directory_non_empty(dbip), 0);
    // The writer type has to fit the database: a disk writer is refused because there is no file
    // to write to.
    EXPECT_EQ(wdb_dbopen(dbip, RT_WDB_TYPE_DB_DISK), nullptr);
    EXPECT_NE(wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM), nullptr);
    db_close(dbip);

    dbip = db_create_inmem();
    struct directory *gp = db_lookup(dbip, "_GLOBAL", 0);
    ASSERT_NE(gp, nullptr);
    // In memory the object also carries the in-memory and non-geometry flags, while its bytes are
    // the same as those written to a file.
    EXPECT_EQ(gp->d_flags, RT_DIR_HIDDEN | RT_DIR_NON_GEOM | RT_DIR_INMEM);
    zu_external ext;
    ASSERT_EQ(db_get_external(&ext, gp, dbip), 0);
    EXPECT_EQ(external_bytes(ext), global_object());
    zu_free_external(&ext);
    db_close(dbip);
}

TEST(DbInmem, InmemHandsBufferOver) {
    struct db_i *dbip = db_open_inmem();
    unsigned char minor = 4;
    struct directory *dp = db_diradd(dbip, "a", RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
    zu_external ext;
    make_external(&ext, small_object_a());
    // Ownership of the buffer moves to the directory entry. The external is emptied in return, so
    // it needs no zu_free_external and freeing it could not release the buffer twice.
    db_inmem(dp, &ext, RT_DIR_SOLID, dbip);
    EXPECT_EQ(ext.ext_buf, nullptr);
    EXPECT_EQ(ext.ext_nbytes, 0u);
    // The in-memory flag is added by db_inmem itself; only RT_DIR_SOLID was passed.
    EXPECT_EQ(dp->d_flags, RT_DIR_SOLID | RT_DIR_INMEM);
    EXPECT_EQ(dp->d_len, 16u);
    // A second hand-over replaces (and frees) the first buffer.
    make_external(&ext, named_object("a", 20));
    db_inmem(dp, &ext, RT_DIR_SOLID, dbip);
    // The length follows the new buffer, 32 bytes in place of 16. The buffer in use at the end is
    // left to db_close.
    EXPECT_EQ(dp->d_len, 32u);
    db_close(dbip);
}

TEST(DbClone, UsesAndClients) {
    struct db_i *dbip = db_open_inmem();
    long client = 0;
    // Cloning makes no copy: it returns the same pointer, counts one more use and notes the
    // client.
    EXPECT_EQ(db_clone_dbi(dbip, &client), dbip);
    EXPECT_EQ(db_clone_dbi(dbip, &client), dbip);
    // One use from the open and one from each clone. The client is listed once although it cloned
    // twice, so the two numbers are not expected to match.
    EXPECT_EQ(dbip->i->dbi_uses, 3);
    EXPECT_EQ(dbip->i->dbi_clients.count, 1);
    // Takes the client off the list and gives up one use, 3 to 2, even though that client had
    // cloned twice.
    db_close_client(dbip, &client);
    EXPECT_EQ(dbip->i->dbi_uses, 2);
    EXPECT_EQ(dbip->i->dbi_clients.count, 0);
    // Two plain closes use up the remaining count of 2, and the second one really closes the
    // database.
    db_close(dbip);
    db_close(dbip);
    db_close(nullptr);
}

// A database whose _GLOBAL is built from the given attributes.
struct GlobalCase {
    // A null title or message means that it is not checked, and build is the expected result of
    // db_dirbuild.
    const char *name;
    Bytes global;
    int build;
    const char *title;
    double local2base;
    const char *message;
};

TEST(DbDirbuild, GlobalSettings) {
    ScratchDir dir;
    // Bad units do not fail the build: zero, a value as small as 1e-9 and a word each leave the
    // factor at 1.0 and log a message. Only attributes that cannot be decoded give -1. Note the
    // default title for a _GLOBAL without one: it ends in a lower-case "database", while a created
    // file stores "Database".
    GlobalCase cases[] = {
        {"title and units", object_bytes("_GLOBAL", true, 2, 0, attr_block({{"title", "T"}, {"units", "25.4"}}), {}),
         0, "T", 25.4, nullptr},
        {"no title", object_bytes("_GLOBAL", true, 2, 0, attr_block({{"units", "1"}}), {}), 0,
         "Untitled Zarvik database", 1.0, nullptr},
        {"zero units", object_bytes("_GLOBAL", true, 2, 0, attr_block({{"title", "Z"}, {"units", "0"}}), {}),
         0, "Z", 1.0, "improper database, _GLOBAL object attribute 'units'=0 is invalid\n"},
        {"tiny units", object_bytes("_GLOBAL", true, 2, 0, attr_block({{"units", "1e-9"}}), {}), 0,
         "Untitled Zarvik database", 1.0, "'units'=1e-9 is invalid\n"},
        {"word units", object_bytes("_GLOBAL", true, 2, 0, attr_block({{"units", "mm"}}), {}), 0,
         "Untitled Zarvik database", 1.0, "'units'=mm is invalid\n"},
        {"not attribute-only", object_bytes("_GLOBAL", true, 1, 4, attr_block({{"title", "X"}}), {}),
         0, "_GLOBAL", 1.0, "improper database, _GLOBAL exists but is not an attribute-only object\n"},
        {"corrupted attributes", object_bytes("_GLOBAL", true, 2, 0, {'a', 0, 0, 0, 0}, {}), -1,
         nullptr, 1.0, "improper database, corrupted attribute-only _GLOBAL object\n"},
    };
    for (const GlobalCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.path(std::string(c.name) + ".g");
        write_file(path, concat({header_object(), c.global}));
        // Both modes are tried because a read-only and a writable open handle the file
        // differently, as with the mapped copy, and the settings must come out the same.
        for (const char *mode : {"r", "rw"}) {
            SCOPED_TRACE(mode);
            struct db_i *dbip = db_open(path.c_str(), mode);
            ASSERT_NE(dbip, nullptr);
            DbLogCapture log;
            EXPECT_EQ(db_dirbuild(dbip), c.build);
            if (c.title) {
                EXPECT_STREQ(dbip->dbi_title, c.title);
            }
            EXPECT_DOUBLE_EQ(dbip->dbi_local2base, c.local2base);
            // The two factors are kept as inverses: units of 25.4 give 25.4 one way and 1 / 25.4
            // the other, and the fallback gives 1.0 for both.
            EXPECT_DOUBLE_EQ(dbip->dbi_base2local, 1.0 / c.local2base);
            if (c.message) {
                EXPECT_TRUE(log.has(c.message)) << log.text();
            }
            db_close(dbip);
        }
    }
}

TEST(DbDirbuild, ColorTableLoaded) {
    ScratchDir dir;
    std::string path = dir.path("colors.g");
    // The table is an attribute of _GLOBAL with five numbers per entry: low and high region id,
    // then red, green and blue. The entry here covers ids 1 to 10 in pure red.
    write_file(path, concat({header_object(),
                             object_bytes("_GLOBAL", true, 2, 0,
                                          attr_block({{"title", "c"},
                                                      {"units", "1"},
                                                      {"regionid_colortable", "{1 10 255 0 0}"}}),
                                          {})}));
    struct db_i *dbip = db_open(path.c_str(), "r");
    ASSERT_EQ(db_dirbuild(dbip), 0);
    // Has to stop on null, since the entry is read right after.
    ASSERT_NE(dbip->i->dbi_materials, nullptr);
    EXPECT_EQ(dbip->i->dbi_materials->low, 1);
    EXPECT_EQ(dbip->i->dbi_materials->high, 10);
    EXPECT_EQ(dbip->i->dbi_materials->r, 255);
    db_close(dbip);
}

// A missing _GLOBAL is reported but does not fail the build. What happens next depends on the
// mode: read-only falls back to the title "_GLOBAL" and leaves the 8-byte file alone, while a
// writable database gets the object added to the file.
TEST(DbDirbuild, HeaderOnlyFileGetsGlobalWhenWritable) {
    ScratchDir dir;
    std::string path = dir.path("bare.g");
    write_file(path, header_object());
    {
        struct db_i *dbip = db_open(path.c_str(), "r");
        ASSERT_NE(dbip, nullptr);
        DbLogCapture log;
        EXPECT_EQ(db_dirbuild(dbip), 0);
        EXPECT_TRUE(log.has("improper database, no _GLOBAL object\n")) << log.text();
        EXPECT_STREQ(dbip->dbi_title, "_GLOBAL");
        // Only the header was scanned, so the end of file is at 8.
        EXPECT_EQ(dbip->i->dbi_eof, 8);
        db_close(dbip);
        EXPECT_EQ(read_file(path), header_object());
    }
    struct db_i *dbip = db_open(path.c_str(), "rw");
    ASSERT_NE(dbip, nullptr);
    DbLogCapture log;
    EXPECT_EQ(db_dirbuild(dbip), 0);
    EXPECT_TRUE(log.has("improper database, no _GLOBAL object\n")) << log.text();
    EXPECT_NE(db_lookup(dbip, "_GLOBAL", 0), nullptr);
    db_close(dbip);
    // Read after the close; the file must have grown past its bare header.
    Bytes file = read_file(path);
    EXPECT_GT(file.size(), 8u);

    // The written _GLOBAL is found by the next build.
    dbip = db_open(path.c_str(), "r");
    // A separate capture, so that the message from the earlier builds cannot be mistaken for one
    // from this build.
    DbLogCapture log2;
    EXPECT_EQ(db_dirbuild(dbip), 0);
    EXPECT_FALSE(log2.has("no _GLOBAL")) << log2.text();
    EXPECT_NE(db_lookup(dbip, "_GLOBAL", 0), nullptr);
    db_close(dbip);
}

TEST(DbDirbuild, RefusesNonDatabases) {
    ScratchDir dir;
    std::string path = dir.path("text.g");
    write_file(path, text_bytes("plain text, not geometry"));
    struct db_i *dbip = db_open(path.c_str(), "rw");
    ASSERT_NE(dbip, nullptr);
    DbLogCapture log;
    // The build is refused with a message that names the file, and the handle still has to be
    // closed by the caller. A null database gives the same -1.
    EXPECT_EQ(db_dirbuild(dbip), -1);
    EXPECT_TRUE(log.has("ERROR: Cannot build object directory.\n\tFile '" + path +
                        "' does not seem to be in Zarvik geometry database format.\n"))
        << log.text();
    db_close(dbip);
    EXPECT_EQ(db_dirbuild(nullptr), -1);
}

}  // namespace
