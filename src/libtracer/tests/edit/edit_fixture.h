#pragma once
// Shared helpers of the editing tests: an in-memory database holding the frustum and the
// cylinder of the examples, contexts bound to them, and a recorder of callback keys.

#include <gtest/gtest.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/edit.h>
#include <tracer/fullpath.h>
#include <tracer/internal.h>
#include <tracer/prim/tgc.h>
#include <tracer/prim/tgc_edit.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/view.h>

#include <string>
#include <vector>

#include "../raytrace/model_db.h"

// The six vectors of a cone, in the order V, H, A, B, C, D.
using Cone = std::vector<std::vector<double>>;

inline rt_tgc_internal *new_cone(const Cone &c) {
    auto *t = static_cast<rt_tgc_internal *>(zu_calloc(1, sizeof(rt_tgc_internal), "test cone"));
    t->magic = RT_TGC_INTERNAL_MAGIC;
    fastf_t *dst[6] = {t->V, t->H, t->A, t->B, t->C, t->D};
    for (int i = 0; i < 6; i++) VSET(dst[i], c[i][0], c[i][1], c[i][2]);
    return t;
}

// The frustum and the cylinder of the examples (millimetres).
inline Cone frustum_cone() {
    return {{0, 0, 0}, {0, 0, 4}, {2, 0, 0}, {0, 2, 0}, {1, 0, 0}, {0, 1, 0}};
}
inline Cone cylinder_cone() {
    return {{0, 0, 0}, {0, 0, 2}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}};
}

#define EXPECT_VEC(v, x, y, z)                 \
    do {                                       \
        EXPECT_NEAR((v)[0], (x), 1e-9);        \
        EXPECT_NEAR((v)[1], (y), 1e-9);        \
        EXPECT_NEAR((v)[2], (z), 1e-9);        \
    } while (0)

// Records the keys fired on a context, in order, and the messages of key 10.
struct KeyLog {
    std::vector<int> keys;
    std::vector<int> state_extra;  // the int behind key 30's extra
    std::string messages;
    rt_edit *s = nullptr;

    static int on_key(int, const char **, void *data, void *extra) {
        auto *entry = static_cast<std::pair<KeyLog *, int> *>(data);
        KeyLog *log = entry->first;
        log->keys.push_back(entry->second);
        if (entry->second == RT_EDIT_KEY_MESSAGE && log->s) log->messages += zu_vls_cstr(log->s->msgs);
        if (entry->second == RT_EDIT_KEY_STATE && extra)
            log->state_extra.push_back(*static_cast<int *>(extra));
        return 0;
    }
    void attach(rt_edit *ctx) {
        s = ctx;
        for (auto &e : entries_) rt_edit_map_clbk_set(ctx->callbacks, e.second, 0, on_key, &e);
    }
    void clear() {
        keys.clear();
        state_extra.clear();
        messages.clear();
    }
    bool fired(int key) const {
        for (int k : keys)
            if (k == key) return true;
        return false;
    }

  private:
    std::vector<std::pair<KeyLog *, int>> entries_{
        {this, 10}, {this, 20}, {this, 30}, {this, 40}, {this, 50}};
};

// An in-memory database with the frustum "frustum" (TGC), the cylinder "cyl" (REC) and a
// combination "moved" that places the frustum 10 mm along x; plus a view and a tolerance.
class EditDb : public ::testing::Test {
  protected:
    void SetUp() override {
        rt_wdb *w = wdb_dbopen(db_.dbip(), RT_WDB_TYPE_DB_INMEM);
        ASSERT_EQ(wdb_export(w, "frustum", new_cone(frustum_cone()), ID_TGC, 1.0), 0);
        ASSERT_EQ(wdb_export(w, "cyl", new_cone(cylinder_cone()), ID_REC, 1.0), 0);
        db_.comb("moved", "l frustum {1 0 0 10 0 1 0 0 0 0 1 0 0 0 0 1}");
        tol_.magic = ZN_TOL_MAGIC;
        tol_.dist = 0.0005;
        tol_.dist_sq = tol_.dist * tol_.dist;
        tol_.perp = 1e-6;
        tol_.para = 1 - 1e-6;
        memset(&view_, 0, sizeof(view_));
        zv_init(&view_, nullptr);
        view_.gv_coord = 'm';
        zv_update(&view_);
    }
    void TearDown() override {
        for (rt_edit *s : open_) rt_edit_destroy(s);
        zv_free(&view_);
    }

    // A context on the path "a/b/..." (names separated by '/'), or null.
    rt_edit *open(const char *path, bool with_view = true) {
        db_full_path fp;
        db_full_path_init(&fp);
        if (db_string_to_path(&fp, db_.dbip(), path) != 0) {
            db_free_full_path(&fp);
            return nullptr;
        }
        rt_edit *s = rt_edit_create(&fp, db_.dbip(), &tol_, with_view ? &view_ : nullptr);
        db_free_full_path(&fp);
        if (s) open_.push_back(s);
        return s;
    }

    static rt_tgc_internal *cone(rt_edit *s) {
        return static_cast<rt_tgc_internal *>(s->internal.idb_ptr);
    }

    // Selects `flag`, gives it the values and processes it.
    static void run(rt_edit *s, int flag, std::vector<double> vals) {
        rt_edit_set_edflag(s, flag);
        for (size_t i = 0; i < vals.size(); i++) s->e_para[i] = vals[i];
        s->e_inpara = static_cast<int>(vals.size());
        rt_edit_process(s);
    }

    ModelDb db_;
    zn_tol tol_;
    zview view_;
    std::vector<rt_edit *> open_;
};
