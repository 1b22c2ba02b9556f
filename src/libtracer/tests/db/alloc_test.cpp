// File space of objects: shrinking, growing, reuse of free blocks, deletion, failed writes.

#include <gtest/gtest.h>

#include <string>

#include "db/db_fixture.h"
#include <tracer/db.h>
#include <tracer/mem.h>

namespace {

// A read-write database built from the given objects after the header and _GLOBAL.
class DbSpaceTest : public ::testing::Test {
  protected:
    // The objects are on disk before db_open, and db_dirbuild then scans the file to fill both the
    // directory and the free-space map. The header and _GLOBAL take the first 96 bytes, so the
    // first object given here starts at 96 and each following address is 96 plus the sizes before
    // it.
    void open_with(const Bytes &objects) {
        path_ = dir_.path("space.g");
        write_file(path_, concat({new_database_bytes(), objects}));
        dbip_ = db_open(path_.c_str(), "rw");
        ASSERT_NE(dbip_, nullptr);
        ASSERT_EQ(db_dirbuild(dbip_), 0);
    }
    void TearDown() override {
        // The pointer is still null when a test stops before the database was opened.
        if (dbip_) db_close(dbip_);
    }
    // Stores the bytes as the named object through its entry.
    int put(struct directory *dp, const Bytes &bytes) {
        // The external buffer belongs to this helper and is freed whether or not the store
        // succeeds; callers get only the status, negative on failure.
        zu_external ext;
        make_external(&ext, bytes);
        int ret = db_put_external(&ext, dp, dbip_);
        zu_free_external(&ext);
        return ret;
    }
    Bytes get(struct directory *dp) {
        zu_external ext;
        // A failed read gives empty Bytes, so a comparison with a real object fails as an ordinary
        // expectation.
        if (db_get_external(&ext, dp, dbip_) < 0) return {};
        Bytes b = external_bytes(ext);
        zu_free_external(&ext);
        return b;
    }
    // The free-space map as (address, size) pairs.
    std::vector<std::pair<int64_t, size_t>> map() const {
        // Pairs come out in list order, and the tests compare them in that order, so a change in
        // how the map is linked shows up here as well as a change in its contents.
        std::vector<std::pair<int64_t, size_t>> out;
        for (struct mem_map *m = dbip_->i->dbi_free_map; m; m = m->next)
            out.push_back({m->m_addr, m->m_size});
        return out;
    }

    ScratchDir dir_;
    std::string path_;
    struct db_i *dbip_ = nullptr;
};

using Map = std::vector<std::pair<int64_t, size_t>>;

TEST_F(DbSpaceTest, ShrinkingLeavesFreeObjectInMap) {
    Bytes big = named_object("s", 50);  // 64 bytes
    ASSERT_EQ(big.size(), 64u);
    open_with(big);
    struct directory *dp = db_lookup(dbip_, "s", 0);
    ASSERT_EQ(dp->d_addr, 96);
    Bytes small = named_object("s", 26);  // 40 bytes
    ASSERT_EQ(small.size(), 40u);
    ASSERT_EQ(put(dp, small), 0);
    EXPECT_EQ(dp->d_addr, 96);
    EXPECT_EQ(dp->d_len, 40u);
    Bytes file = read_file(path_);
    EXPECT_EQ(slice(file, 96, 40), small);
    // The free object's length is held in units of 8 bytes: 24 / 8 = 3 in the seventh byte. Seven
    // header bytes, 16 zeros and the closing 0x35 make up the 24 bytes left over from 64 - 40.
    Bytes want = concat({{0x76, 0x02, 0x00, 0x00, 0x00, 0x00, 0x03}, Bytes(16, 0), {0x35}});
    EXPECT_EQ(slice(file, 96 + 40, 24), want);
    EXPECT_EQ(map(), (Map{{136, 24}}));

    // A fresh scan finds the same object and free block.
    db_close(dbip_);
    // Reopening drops the map kept in memory, so what is checked next can only come from the bytes
    // in the file. The new handle replaces the closed one, which TearDown would otherwise close
    // twice.
    dbip_ = db_open(path_.c_str(), "r");
    ASSERT_EQ(db_dirbuild(dbip_), 0);
    EXPECT_EQ(get(db_lookup(dbip_, "s", 0)), small);
    EXPECT_EQ(map(), (Map{{136, 24}}));
}

TEST_F(DbSpaceTest, GrowingMovesToEndAndFreesOldPlace) {
    open_with(named_object("g", 3));  // 16 bytes at 96
    struct directory *dp = db_lookup(dbip_, "g", 0);
    Bytes bigger = named_object("g", 40);  // 56 bytes
    ASSERT_EQ(put(dp, bigger), 0);
    // No free block exists, so the object goes to the old end, 96 + 16 = 112, and the end moves to
    // 112 + 56 = 168.
    EXPECT_EQ(dp->d_addr, 112);
    EXPECT_EQ(dbip_->i->dbi_eof, 168);
    EXPECT_EQ(map(), (Map{{96, 16}}));
    Bytes file = read_file(path_);
    EXPECT_EQ(slice(file, 96, 16), free_object(16));
    EXPECT_EQ(slice(file, 112, 56), bigger);
}

TEST_F(DbSpaceTest, GrowingTakesExactFreeBlockWithoutWritingFirst) {
    // "g" (16) at 96, a 48-byte free block at 112, "z" (16) at 160.
    open_with(concat({named_object("g", 3), free_object(48), named_object("z", 3)}));
    struct directory *dp = db_lookup(dbip_, "g", 0);
    Bytes bigger = named_object("g", 30);  // 48 bytes
    ASSERT_EQ(bigger.size(), 48u);
    ASSERT_EQ(put(dp, bigger), 0);
    // The 48-byte block fits exactly, so it leaves the map without a remainder. The end of file
    // stays at 160 + 16 = 176, and only the old 16 bytes at 96 become free.
    EXPECT_EQ(dp->d_addr, 112);
    EXPECT_EQ(dbip_->i->dbi_eof, 176);
    EXPECT_EQ(map(), (Map{{96, 16}}));
    EXPECT_EQ(slice(read_file(path_), 112, 48), bigger);
}

TEST_F(DbSpaceTest, ReallocChoosesSmallestFittingBlock) {
    // Free blocks of 48 (at 96) and 32 (at 160), separated by "k".
    open_with(concat({free_object(48), named_object("k", 3), free_object(32)}));
    EXPECT_EQ(map(), (Map{{96, 48}, {160, 32}}));
    unsigned char minor = 4;
    // An entry with the phony address and length 0 owns no storage, so db5_realloc has to find a
    // place and has no old one to release.
    struct directory *dp = db_diradd(dbip_, "n", RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
    zu_external ext;
    make_external(&ext, named_object("n", 10));  // 24 bytes
    ASSERT_EQ(db5_realloc(dbip_, dp, &ext), 0);
    zu_free_external(&ext);
    // Both blocks can hold 24 bytes; the 32-byte one is the tighter fit. Its remainder is 32 - 24
    // = 8 bytes at 160 + 24 = 184.
    EXPECT_EQ(dp->d_addr, 160);
    EXPECT_EQ(dp->d_len, 24u);
    EXPECT_EQ(map(), (Map{{96, 48}, {184, 8}}));
    Bytes file = read_file(path_);
    EXPECT_EQ(slice(file, 184, 8), free_object(8));
    // db5_realloc only reserves the place: the file holds a free object of 24 bytes there, not the
    // contents of "n". Storing the object is a separate step, done by db_put_external in the other
    // tests.
    EXPECT_EQ(slice(file, 160, 24), free_object(24));
}

TEST_F(DbSpaceTest, ReallocOfSameSizeTouchesNothing) {
    open_with(concat({named_object("same", 3), free_object(16)}));
    struct directory *dp = db_lookup(dbip_, "same", 0);
    Bytes before = read_file(path_);
    zu_external ext;
    // Five data bytes instead of three still round up to 24 bytes in total, so the entry already
    // has the right size.
    make_external(&ext, named_object("same", 5));
    EXPECT_EQ(db5_realloc(dbip_, dp, &ext), 0);
    zu_free_external(&ext);
    EXPECT_EQ(dp->d_addr, 96);
    EXPECT_EQ(read_file(path_), before);
    EXPECT_EQ(map(), (Map{{120, 16}}));
}

TEST_F(DbSpaceTest, FailedWriteWhileGrowingKeepsOldObject) {
    Bytes original = named_object("keep", 3);  // 24 bytes at 96
    open_with(original);
    struct directory *dp = db_lookup(dbip_, "keep", 0);
    const b_off_t eof = dbip_->i->dbi_eof;
    // Swap the stream for one that cannot be written: every write fails.
    FILE *rw = dbip_->i->dbi_fp;
    // Reads still work on this stream, which lets the old object be fetched after the failed
    // store. The writable stream stays in rw and must be put back before TearDown closes the
    // database.
    dbip_->i->dbi_fp = fopen(path_.c_str(), "rb");
    ASSERT_NE(dbip_->i->dbi_fp, nullptr);
    {
        DbLogCapture log;
        EXPECT_LT(put(dp, named_object("keep", 100)), 0);
        EXPECT_TRUE(log.has("write error")) << log.text();
    }
    EXPECT_EQ(dp->d_addr, 96);
    EXPECT_EQ(dp->d_len, 24u);
    // Growing would have placed the object at the old end, 120, and moved the end on; after the
    // failure neither the end nor the entry may show that attempt.
    EXPECT_EQ(dbip_->i->dbi_eof, eof);
    // The old 24 bytes must not be listed as free, since the entry still points at them.
    EXPECT_EQ(map(), Map{});
    EXPECT_EQ(get(dp), original);
    fclose(dbip_->i->dbi_fp);
    dbip_->i->dbi_fp = rw;
    EXPECT_EQ(slice(read_file(path_), 96, 24), original);
}

TEST_F(DbSpaceTest, FailedWriteIntoFreeBlockReturnsIt) {
    Bytes original = named_object("keep", 3);
    open_with(concat({original, free_object(64)}));
    struct directory *dp = db_lookup(dbip_, "keep", 0);
    FILE *rw = dbip_->i->dbi_fp;
    dbip_->i->dbi_fp = fopen(path_.c_str(), "rb");
    // 48 bytes: the tail of the 64-byte block cannot be marked, so nothing changes.
    EXPECT_LT(put(dp, named_object("keep", 30)), 0);
    EXPECT_EQ(dp->d_addr, 96);
    // Taking 48 of the 64 bytes would leave 16 at 168. After the failure the map must show the
    // whole block at 120 again, not a split or missing one.
    EXPECT_EQ(map(), (Map{{120, 64}}));
    EXPECT_EQ(get(dp), original);
    fclose(dbip_->i->dbi_fp);
    dbip_->i->dbi_fp = rw;
}

TEST_F(DbSpaceTest, DeleteMarksFreeAndKeepsEntry) {
    open_with(named_object("d", 20));  // 32 bytes at 96
    struct directory *dp = db_lookup(dbip_, "d", 0);
    ASSERT_EQ(db_delete(dbip_, dp), 0);
    EXPECT_EQ(dp->d_addr, RT_DIR_PHONY_ADDR);
    EXPECT_EQ(dp->d_len, 0u);
    // Deletion releases the storage but not the directory entry, so dp stays valid and can be
    // stored through again below.
    EXPECT_EQ(db_lookup(dbip_, "d", 0), dp);
    EXPECT_EQ(map(), (Map{{96, 32}}));
    EXPECT_EQ(slice(read_file(path_), 96, 32), free_object(32));
    // Storing again takes the freed block.
    ASSERT_EQ(put(dp, named_object("d", 20)), 0);
    EXPECT_EQ(dp->d_addr, 96);
    // The 32-byte object fills the freed block exactly, leaving no remainder.
    EXPECT_EQ(map(), Map{});
}

TEST_F(DbSpaceTest, LargeFreeObjectsOnlyMarkEnds) {
    open_with({});
    unsigned char minor = 4;
    // A 9000-byte region past the end, filled with 0xEE.
    Bytes filler(9000, 0xEE);
    // The filler makes untouched bytes visible: wherever 0xEE survives, db5_write_free wrote
    // nothing.
    ASSERT_EQ(db_write(dbip_, filler.data(), filler.size(), 96), 0);
    struct directory *dp = db_diradd(dbip_, "big", 96, 9000, RT_DIR_SOLID, &minor);
    ASSERT_EQ(db5_write_free(dbip_, dp, 9000), 0);
    Bytes file = read_file(path_);
    Bytes hdr(16, 0);
    hdr[0] = 0x76;
    hdr[1] = 0x42;  // free storage, 2-byte length
    // 9000 / 8 = 1125, or 0x0465, stored high byte first as 0x04 and 0x65.
    hdr[6] = (uint8_t)((9000 / 8) >> 8);
    hdr[7] = (uint8_t)((9000 / 8) & 0xFF);
    EXPECT_EQ(slice(file, 96, 16), hdr);
    // Bytes 16 to 8998 of the region lie between the 16-byte head and the final 0x35; checking the
    // first and last of them shows that the middle was skipped.
    EXPECT_EQ(file[96 + 16], 0xEE);
    EXPECT_EQ(file[96 + 8998], 0xEE);
    EXPECT_EQ(file[96 + 8999], 0x35);

    // Short regions are written whole.
    struct directory *sp = db_diradd(dbip_, "small", 96, 24, RT_DIR_SOLID, &minor);
    ASSERT_EQ(db5_write_free(dbip_, sp, 24), 0);
    EXPECT_EQ(slice(read_file(path_), 96, 24), free_object(24));
}

TEST_F(DbSpaceTest, ReadOnlyRefusesSpace) {
    open_with(named_object("r", 3));
    // The file was opened for writing, so the refusal comes from this flag alone and not from a
    // failing stream.
    dbip_->dbi_read_only = 1;
    struct directory *dp = db_lookup(dbip_, "r", 0);
    zu_external ext;
    make_external(&ext, named_object("r", 40));
    DbLogCapture log;
    EXPECT_EQ(db5_realloc(dbip_, dp, &ext), -1);
    EXPECT_EQ(log.text(), "db5_realloc(r) on READ-ONLY file\n");
    zu_free_external(&ext);
    EXPECT_EQ(dp->d_addr, 96);
}

TEST(DbSpace, InmemEntriesResizeInMemory) {
    struct db_i *dbip = db_open_inmem();
    unsigned char minor = 4;
    struct directory *dp = db_diradd(dbip, "m", RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
    // With this flag the object's storage is memory at d_un.ptr instead of a place in the file,
    // and the null pointer means none is held yet.
    dp->d_flags |= RT_DIR_INMEM;
    dp->d_un.ptr = nullptr;
    zu_external ext;
    make_external(&ext, named_object("m", 40));
    ASSERT_EQ(db5_realloc(dbip, dp, &ext), 0);
    EXPECT_EQ(dp->d_len, 56u);
    EXPECT_NE(dp->d_un.ptr, nullptr);
    // The free object is written into the entry's own buffer, which stays allocated until
    // db_delete clears the pointer and the length.
    ASSERT_EQ(db5_write_free(dbip, dp, 56), 0);
    EXPECT_EQ(Bytes((uint8_t *)dp->d_un.ptr, (uint8_t *)dp->d_un.ptr + 56), free_object(56));
    zu_free_external(&ext);
    EXPECT_EQ(db_delete(dbip, dp), 0);
    EXPECT_EQ(dp->d_un.ptr, nullptr);
    EXPECT_EQ(dp->d_len, 0u);
    db_close(dbip);
}

// Commands add entries as a file database takes them (no storage, no in-memory flag); in a
// database made in memory such an entry takes its object in memory, by either store.
TEST(DbSpace, InmemDatabaseStoresEntriesAddedTheFileWay) {
    struct db_i *dbip = db_open_inmem();
    unsigned char minor = 4;
    for (bool external : {true, false}) {
        SCOPED_TRACE(external ? "external" : "realloc");
        const char *name = external ? "e" : "r";
        struct directory *dp = db_diradd(dbip, name, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
        ASSERT_NE(dp, nullptr);
        zu_external ext;
        make_external(&ext, named_object(name, 40));
        if (external)
            ASSERT_EQ(db_put_external(&ext, dp, dbip), 0);
        else
            ASSERT_EQ(db5_realloc(dbip, dp, &ext), 0);
        // The test never sets this flag; the store itself must turn the entry into an in-memory
        // one.
        EXPECT_TRUE(dp->d_flags & RT_DIR_INMEM);
        EXPECT_EQ(dp->d_len, 56u);
        ASSERT_NE(dp->d_un.ptr, nullptr);
        // Contents are compared only after db_put_external; the db5_realloc pass checks just the
        // flag, the length and the pointer.
        if (external) {
            zu_external back;
            ASSERT_EQ(db_get_external(&back, dp, dbip), 0);
            EXPECT_EQ(Bytes(back.ext_buf, back.ext_buf + back.ext_nbytes), named_object(name, 40));
            zu_free_external(&back);
        }
        zu_free_external(&ext);
    }
    db_close(dbip);
}

TEST(DbSpace, DelrecIsGone) {
    struct db_i *dbip = db_open_inmem();
    DbLogCapture log;
    EXPECT_EQ(db_delrec(dbip, nullptr, 0), -1);
    EXPECT_EQ(log.text(),
              "ERROR db_delrec() is no longer supported.  Use combination import/export routines.\n");
    db_close(dbip);
}

TEST(DbSpaceDeath, OddSizesAreFatal) {
    // In this style the child process runs the test again from its start, so it builds its own
    // database before reaching the fatal call.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct db_i *dbip = db_open_inmem();
    unsigned char minor = 4;
    struct directory *dp = db_diradd(dbip, "o", RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
    zu_external ext;
    // Object sizes must be multiples of 8, and 12 is not.
    make_external(&ext, Bytes(12, 0));
    // The exit happens in the child, so the parent carries on and frees its own buffer and
    // database. The 12 here is the exit status, not the size.
    EXPECT_EXIT(db5_realloc(dbip, dp, &ext), testing::ExitedWithCode(12), "ZU_ASSERT FAILED");
    zu_free_external(&ext);
    db_close(dbip);
}

}  // namespace
