#pragma once
// A small in-memory database of combinations over constraint-object leaves, for the path, state,
// walk, animation and listing tests.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zn/mat.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <string>
#include <vector>

#include "db_fixture.h"

// What a combination carries beside its tree.
struct CombData {
    bool region = false;
    int region_id = 0;
    bool has_rgb = false;
    unsigned char rgb[3] = {0, 0, 0};
    bool inherit = false;
    const char *shader = nullptr;
    float temperature = 0;
};

class TreeDb {
  public:
    explicit TreeDb(bool instance_ids = false) {
        if (instance_ids) setenv("LIBTRACER_USE_COMB_INSTANCE_SPECIFIERS", "1", 1);
        dbip_ = db_create_inmem();
        unsetenv("LIBTRACER_USE_COMB_INSTANCE_SPECIFIERS");
    }
    ~TreeDb() { db_close(dbip_); }
    TreeDb(const TreeDb &) = delete;
    TreeDb &operator=(const TreeDb &) = delete;

    struct db_i *dbip() const {
        return dbip_;
    }
    struct directory *dp(const char *name) const {
        return db_lookup(dbip_, name, 0);
    }

    // A primitive: a constraint object.
    void leaf(const char *name) {
        Bytes obj = object_bytes(name, false, 1, ID_CONSTRAINT, {}, text_bytes("ID=1"));
        zu_external ext;
        make_external(&ext, obj);
        ASSERT_EQ(wdb_export_external(wdb_dbopen(dbip_, RT_WDB_TYPE_DB_INMEM), &ext, name,
                                      RT_DIR_SOLID, ID_CONSTRAINT),
                  0);
        zu_free_external(&ext);
    }

    // A combination whose tree is given in list form ("u {l a} {l b}"); null for no tree.
    void comb(const char *name, const char *tree, const CombData &d = CombData()) {
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        rt_comb_make(&OBJ[ID_COMBINATION], &ip, 0.0);
        auto *c = static_cast<rt_comb_internal *>(ip.idb_ptr);
        if (tree) {
            struct zu_vls msg = ZU_VLS_EMPTY;
            c->tree = db_tree_parse(&msg, tree);
            EXPECT_NE(c->tree, nullptr) << zu_vls_cstr(&msg);
            zu_vls_free(&msg);
        }
        c->region_flag = d.region ? 1 : 0;
        c->region_id = d.region_id;
        c->rgb_set = d.has_rgb ? 1 : 0;
        for (int k = 0; k < 3; k++) c->rgb[k] = d.rgb[k];
        c->inherit = d.inherit ? 1 : 0;
        c->temperature = d.temperature;
        if (d.shader) zu_vls_strcpy(&c->shader, d.shader);
        zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        ASSERT_EQ(rt_db_cvt_to_ext5(&ext, name, &ip, dbip_, 1, 1.0), 0);
        rt_db_free_internal(&ip);
        int flags = RT_DIR_COMB | (d.region ? RT_DIR_REGION : 0);
        ASSERT_EQ(wdb_export_external(wdb_dbopen(dbip_, RT_WDB_TYPE_DB_INMEM), &ext, name, flags,
                                      ID_COMBINATION),
                  0);
        zu_free_external(&ext);
    }

  private:
    struct db_i *dbip_ = nullptr;
};

// The list text of a 4x4 translation matrix, for member leaves ("l b {...}").
inline std::string translate_text(double x, double y, double z) {
    char buf[256];
    snprintf(buf, sizeof(buf), "{1 0 0 %g 0 1 0 %g 0 0 1 %g 0 0 0 1}", x, y, z);
    return buf;
}
