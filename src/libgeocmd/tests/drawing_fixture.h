#pragma once
// Shared helpers of the drawing-state and display-list tests: a private cache folder, a
// database file written with the writing library and a command context holding it.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <dbwrite/wdb.h>
#include <geocmd/display_list.h>
#include <geocmd/ged.h>
#include <tracer/attr.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zn/mat.h>
#include <zu/file.h>
#include <zu/hash.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zv/scene_obj.h>

#include "geocmd_fixture.h"

// The shared log capture, asked whether a text was logged.
class LogCapture : public geocmd_test::LogCapture {
  public:
    bool has(const std::string &s) const { return text().find(s) != std::string::npos; }
};

using TempFolder = geocmd_test::ScratchDir;

// Adds to the display-list entry a scene object of the current view that draws path, with the
// command library's record of the path; false when the path does not read.
inline bool add_drawn_object(struct ged *gedp, struct display_list *gdlp, const char *path) {
    struct zv_scene_obj *s = zv_obj_get(gedp->ged_current_view, ZV_DB_OBJS);
    auto *d = static_cast<ged_zv_data *>(zu_calloc(1, sizeof(ged_zv_data), "test ged_zv_data"));
    db_full_path_init(&d->path);
    const bool ok = db_string_to_path(&d->path, gedp->dbip, path) == 0;
    d->gdlp = gdlp;
    s->user_data = d;
    s->free_callback = [](struct zv_scene_obj *obj) {
        auto *data = static_cast<ged_zv_data *>(obj->user_data);
        if (!data) return;
        db_free_full_path(&data->path);
        zu_free(data, "test ged_zv_data");
        obj->user_data = nullptr;
    };
    zu_list_insert(&gdlp->dl_head_scene_obj, &s->l);
    return ok;
}

// Points the user cache folder at a private folder for the life of the object.
class CacheFolder {
  public:
    CacheFolder() {
        setenv("ZU_DIR_CACHE", folder_.path().c_str(), 1);
    }
    ~CacheFolder() { unsetenv("ZU_DIR_CACHE"); }
    const std::string &path() const { return folder_.path(); }
    std::string dbi() const { return folder_.path() + "/.Dbi"; }

  private:
    TempFolder folder_;
};

inline unsigned long long name_hash(const std::string &s) {
    return (unsigned long long)zu_data_hash(s.data(), s.size());
}

// One member of a combination written by TestDb::comb: name, operator letter, matrix or null.
struct Member {
    std::string name;
    int op = 'u';
    const fastf_t *mat = nullptr;
};

// A database file in its own folder, filled through the writing library.
class TestDb {
  public:
    explicit TestDb(const std::string &name = "test.g") {
        path_ = folder_.file(name);
        wdbp_ = wdb_fopen(path_.c_str());
        dbip_ = wdbp_ ? wdbp_->wdb_dbip : nullptr;
    }
    ~TestDb() { close(); }
    void close() {
        if (dbip_) db_close(dbip_);
        dbip_ = nullptr;
        wdbp_ = nullptr;
    }
    struct db_i *dbip() const { return dbip_; }
    struct rt_wdb *wdbp() const { return wdbp_; }
    const std::string &path() const { return path_; }
    const TempFolder &folder() const { return folder_; }

    // An axis-aligned box from lo to hi (a unit cube at the origin by default).
    void box(const std::string &name, double lo = 0.0, double hi = 1.0) {
        const point_t a = {lo, lo, lo};
        const point_t b = {hi, hi, hi};
        ASSERT_EQ(mk_rpp(wdbp_, name.c_str(), a, b), 0);
    }
    // A combination (region with region set) of the members, in order, left-heavy.
    void comb(const std::string &name, std::initializer_list<Member> members, bool region = false) {
        struct zu_list head;
        ZU_LIST_INIT(&head);
        for (const Member &m : members) mk_addmember(m.name.c_str(), &head, m.mat, m.op);
        ASSERT_EQ(mk_comb(wdbp_, name.c_str(), &head, region ? 1 : 0, nullptr, nullptr, nullptr,
                          region ? 1000 : 0, 0, 0, 0, 0, 0, 0),
                  0);
    }
    // A combination with the given tree (taken over).
    void comb_tree(const std::string &name, union tree *tp) {
        struct rt_db_internal intern;
        RT_DB_INTERNAL_INIT(&intern);
        auto *c = static_cast<struct rt_comb_internal *>(
            zu_malloc(sizeof(struct rt_comb_internal), "rt_comb_internal"));
        rt_comb_internal_init(c);
        c->tree = tp;
        intern.idb_major_type = 1;
        intern.idb_minor_type = ID_COMBINATION;
        intern.idb_functab = &OBJ[ID_COMBINATION];
        intern.idb_ptr = c;
        ASSERT_EQ(wdb_put_internal(wdbp_, name.c_str(), &intern, 1.0), 0);
    }
    void attr(const std::string &name, const std::string &key, const std::string &value) {
        ASSERT_EQ(db5_update_attribute(name.c_str(), key.c_str(), value.c_str(), dbip_), 0);
    }
    struct directory *lookup(const std::string &name) const {
        return db_lookup(dbip_, name.c_str(), 0);
    }

  private:
    TempFolder folder_;
    std::string path_;
    struct rt_wdb *wdbp_ = nullptr;
    struct db_i *dbip_ = nullptr;
};

// Tree nodes for TestDb::comb_tree.
inline union tree *leaf(const char *name) {
    auto *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    tp->tr_l.tl_op = OP_DB_LEAF;
    tp->tr_l.tl_name = zu_strdupm(name, "tl_name");
    return tp;
}
inline union tree *node(int op, union tree *l, union tree *r) {
    auto *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    tp->tr_b.tb_op = op;
    tp->tr_b.tb_left = l;
    tp->tr_b.tb_right = r;
    return tp;
}

// A command context holding the test database (not closed with the context).
class Context {
  public:
    explicit Context(struct db_i *dbip) {
        gedp_ = ged_create();
        gedp_->dbip = dbip;
    }
    ~Context() {
        gedp_->dbip = nullptr;
        ged_destroy(gedp_);
    }
    struct ged *get() const { return gedp_; }
    std::string result() const { return zu_vls_cstr(gedp_->ged_result); }

  private:
    struct ged *gedp_ = nullptr;
};
