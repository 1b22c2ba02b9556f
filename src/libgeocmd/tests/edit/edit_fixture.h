#pragma once
// A millimetre database for the edit command's tests: s a unit sphere at the origin, t a torus,
// c a right circular cylinder, box an ARB8 and pair a combination of s and t, held by a
// context, with an optional drawing state.

#include <geocmd/dbi_state.h>
#include <geocmd/edit.h>
#include <tracer/edit.h>
#include <tracer/fullpath.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/tgc.h>
#include <tracer/prim/tor.h>
#include <zn/vmath.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "drawing_fixture.h"

class EditTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const point_t origin = {0.0, 0.0, 0.0};
        const vect_t z = {0.0, 0.0, 1.0};
        const vect_t h = {0.0, 0.0, 10.0};
        ASSERT_EQ(mk_sph(db_.wdbp(), "s", origin, 1.0), 0);
        ASSERT_EQ(mk_tor(db_.wdbp(), "t", origin, z, 10.0, 2.0), 0);
        ASSERT_EQ(mk_rcc(db_.wdbp(), "c", origin, h, 3.0), 0);
        db_.box("box", 0.0, 2.0);
        db_.comb("pair", {{"s"}, {"t"}});
        ctx_ = std::make_unique<Context>(db_.dbip());
    }
    void TearDown() override {
        if (ds_) {
            ctx_->get()->dbi_state = nullptr;
            ds_.reset();
        }
        ctx_.reset();
    }

    // Gives the context a drawing state of the database.
    DbiState *drawing_state() {
        ds_ = std::make_unique<DbiState>(ctx_->get());
        ctx_->get()->dbi_state = ds_.get();
        return ds_.get();
    }

    struct ged *gedp() const {
        return ctx_->get();
    }
    std::string result() const { return ctx_->result(); }

    // Runs "edit" with the words.
    int edit(std::vector<const char *> words) {
        words.insert(words.begin(), "edit");
        return geocmd_test::run(gedp(), words);
    }

    // The stored form of an object (empty record when it cannot be read).
    template <class T>
    T stored(const char *name) {
        T out{};
        struct directory *dp = db_.lookup(name);
        if (!dp) return out;
        struct rt_db_internal intern;
        if (rt_db_get_internal(&intern, dp, db_.dbip(), nullptr) < 0) return out;
        out = *static_cast<T *>(intern.idb_ptr);
        rt_db_free_internal(&intern);
        return out;
    }
    rt_ell_internal sphere(const char *name = "s") { return stored<rt_ell_internal>(name); }
    rt_tgc_internal cone(const char *name = "c") { return stored<rt_tgc_internal>(name); }
    rt_tor_internal torus(const char *name = "t") { return stored<rt_tor_internal>(name); }

    // A one-element path (freed by the caller).
    struct db_full_path path_of(const char *name) {
        struct db_full_path p;
        db_full_path_init(&p);
        db_add_node_to_full_path(&p, db_.lookup(name));
        return p;
    }
    // A new session on an object, with a tolerance that outlives it.
    struct rt_edit *session(const char *name) {
        static const struct zn_tol tol = {ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999};
        struct db_full_path p = path_of(name);
        struct rt_edit *s = rt_edit_create(&p, db_.dbip(), &tol, nullptr);
        db_free_full_path(&p);
        return s;
    }
    bool buffered(const char *name) {
        struct db_full_path p = path_of(name);
        const bool b = ged_edit_buf_get(gedp(), &p) != nullptr;
        db_free_full_path(&p);
        return b;
    }

    CacheFolder cache_;
    TestDb db_;
    std::unique_ptr<Context> ctx_;
    std::unique_ptr<DbiState> ds_;
};

inline bool near(double a, double b, double tol = 1e-9) {
    return std::fabs(a - b) < tol;
}

#define EXPECT_VEC(v, x, y, z)          \
    do {                                \
        EXPECT_NEAR((v)[0], (x), 1e-9); \
        EXPECT_NEAR((v)[1], (y), 1e-9); \
        EXPECT_NEAR((v)[2], (z), 1e-9); \
    } while (0)
