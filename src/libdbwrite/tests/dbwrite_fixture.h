#pragma once
// Shared helpers of the writing tests: a fresh in-memory database with its writer handle, the
// objects read back, and a capture of everything logged.

#include <gtest/gtest.h>

#include <string>

#include <dbwrite/wdb.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/wdb.h>
#include <zu/hook.h>
#include <zu/log.h>

// Collects everything logged while it lives; other log hooks are set aside meanwhile.
class LogCapture {
  public:
    LogCapture() {
        zu_log_hook_save_all(&saved_);
        zu_log_hook_delete_all();
        zu_log_add_hook(collect, &text_);
    }
    ~LogCapture() {
        zu_log_hook_delete_all();
        zu_log_hook_restore_all(&saved_);
        zu_hook_delete_all(&saved_);
    }
    const std::string &text() const { return text_; }
    bool has(const std::string &s) const { return text_.find(s) != std::string::npos; }

  private:
    static int collect(void *client_data, void *data) {
        static_cast<std::string *>(client_data)->append(static_cast<const char *>(data));
        return 0;
    }
    zu_hook_list saved_ = {0, 0, nullptr};
    std::string text_;
};

// A fresh v5 database in memory, millimetres, with the writing factor back at 1.
class WriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        mk_conv2mm = 1.0;
        dbip_ = db_create_inmem();
        ASSERT_NE(dbip_, nullptr);
        wdbp_ = wdb_dbopen(dbip_, RT_WDB_TYPE_DB_INMEM);
        ASSERT_NE(wdbp_, nullptr);
    }
    void TearDown() override {
        mk_conv2mm = 1.0;
        db_close(dbip_);
    }

    // Reads an object into intern_ (released at the end of the test); its type id or negative.
    int read(const char *name) {
        rt_db_free_internal(&intern_);
        return wdb_import(wdbp_, &intern_, name, nullptr);
    }
    template <typename Record>
    Record *record() {
        return static_cast<Record *>(intern_.idb_ptr);
    }
    bool exists(const char *name) const { return db_lookup(dbip_, name, 0) != nullptr; }

    struct db_i *dbip_ = nullptr;
    struct rt_wdb *wdbp_ = nullptr;
    struct rt_db_internal intern_ = empty_internal();

  private:
    static rt_db_internal empty_internal() {
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        return ip;
    }

  public:
    ~WriterTest() override { rt_db_free_internal(&intern_); }
};

// Expects the three components of a stored vector.
#define EXPECT_VEC(v, x, y, z)            \
    do {                                  \
        EXPECT_NEAR((v)[0], (x), 1e-12);  \
        EXPECT_NEAR((v)[1], (y), 1e-12);  \
        EXPECT_NEAR((v)[2], (z), 1e-12);  \
    } while (0)
