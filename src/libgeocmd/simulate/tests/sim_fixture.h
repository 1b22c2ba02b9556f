#pragma once
// An in-memory database written with libdbwrite, with helpers for the simulation tests.

#include "simulate.h"

#include <dbwrite/wdb.h>
#include <gtest/gtest.h>
#include <tracer/attr.h>
#include <tracer/comb.h>
#include <tracer/tree.h>
#include <tracer/internal.h>
#include <tracer/wdb.h>
#include <zu/avs.h>
#include <zu/list.h>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

/// The message of the simulation error that f raises, or "<no error>".
inline std::string error_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const simulate::InvalidSimulationError &e) {
        return e.what();
    }
    return "<no error>";
}

class SimDb : public ::testing::Test {
public:
    void SetUp() override {
        dbip_ = db_create_inmem();
        ASSERT_NE(dbip_, nullptr);
        wdbp_ = wdb_dbopen(dbip_, RT_WDB_TYPE_DB_INMEM);
        ASSERT_NE(wdbp_, nullptr);
    }
    void TearDown() override { db_close(dbip_); }

    /// A box from lo to hi, millimetres.
    void box(const char *name, std::array<double, 3> lo, std::array<double, 3> hi) {
        ASSERT_EQ(mk_rpp(wdbp_, name, lo.data(), hi.data()), 0);
    }
    void sphere(const char *name, std::array<double, 3> c, double r) {
        ASSERT_EQ(mk_sph(wdbp_, name, c.data(), r), 0);
    }
    /// A combination (region when region is set) of the members, each with an optional matrix.
    void comb_m(const char *name, const std::vector<std::pair<const char *, const double *>> &members,
                bool region = false) {
        zu_list head;
        ZU_LIST_INIT(&head);
        for (const auto &m : members) ASSERT_NE(mk_addmember(m.first, &head, m.second, 'u'), nullptr);
        ASSERT_EQ(mk_comb(wdbp_, name, &head, region ? 1 : 0, nullptr, nullptr, nullptr, 0, 0, 0, 0,
                          0, 0, 0),
                  0);
    }
    void comb(const char *name, const std::vector<const char *> &members, bool region = false) {
        std::vector<std::pair<const char *, const double *>> m;
        for (const char *n : members) m.emplace_back(n, nullptr);
        comb_m(name, m, region);
    }
    void attr(const char *name, const char *key, const char *value) {
        ASSERT_EQ(db5_update_attribute(name, key, value, dbip_), 0);
    }
    std::string get_attr(const char *name, const char *key) {
        directory *dp = db_lookup(dbip_, name, 0);
        if (!dp) return "<missing>";
        zu_attribute_value_set avs;
        zu_avs_init_empty(&avs);
        db5_get_attributes(dbip_, &avs, dp);
        const char *v = zu_avs_get(&avs, key);
        std::string out = v ? v : "<unset>";
        zu_avs_free(&avs);
        return out;
    }
    directory *dir(const char *name) { return db_lookup(dbip_, name, 0); }

    /// The path of a text such as "scene/body"; the caller frees it.
    db_full_path path(const char *text) {
        db_full_path p;
        db_full_path_init(&p);
        EXPECT_EQ(db_string_to_path(&p, dbip_, text), 0) << text;
        return p;
    }

    /// The names of the objects whose names begin with prefix.
    std::vector<std::string> objects_with_prefix(const std::string &prefix) {
        std::vector<std::string> out;
        for (size_t i = 0; i < RT_DBNHASH; ++i)
            for (directory *dp = dbip_->i->dbi_hash[i]; dp; dp = dp->d_next)
                if (std::string(dp->d_namep).rfind(prefix, 0) == 0) out.push_back(dp->d_namep);
        return out;
    }

    /// The member matrix with which comb places member (identity when it has none).
    std::array<double, 16> member_matrix(const char *comb_name, const char *member) {
        std::array<double, 16> out{};
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        EXPECT_GE(rt_db_get_internal(&ip, dir(comb_name), dbip_, nullptr), 0);
        auto *c = static_cast<rt_comb_internal *>(ip.idb_ptr);
        union tree *leaf = db_find_named_leaf(c->tree, member);
        EXPECT_NE(leaf, nullptr);
        for (int i = 0; i < 16; ++i) out[i] = (leaf && leaf->tr_l.tl_mat) ? leaf->tr_l.tl_mat[i] : (i % 5 == 0);
        has_matrix_ = leaf && leaf->tr_l.tl_mat;
        rt_db_free_internal(&ip);
        return out;
    }

    db_i *dbip_ = nullptr;
    rt_wdb *wdbp_ = nullptr;
    bool has_matrix_ = false;
};

/// Frees a path when the test leaves.
struct PathHolder {
    db_full_path p;
    explicit PathHolder(db_full_path path) : p(path) {}
    ~PathHolder() { db_free_full_path(&p); }
};
