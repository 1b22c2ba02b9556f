#pragma once
// A millimetre database held by a context, with helpers that read objects back, for the
// parameter and ARB commands.

#include <tracer/prim/arb8.h>
#include <zn/vmath.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../drawing_fixture.h"

class PrimCmdTest : public ::testing::Test {
  protected:
    void SetUp() override { ctx_ = std::make_unique<Context>(db_.dbip()); }
    void TearDown() override { ctx_.reset(); }

    struct ged *gedp() const {
        return ctx_->get();
    }
    std::string result() const { return ctx_->result(); }
    int run(std::vector<const char *> words) { return geocmd_test::run(gedp(), words); }

    // The stored record of an object (value-initialised when it cannot be read).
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
    // The stored bytes of an object, to show that nothing was written.
    std::string bytes(const char *name) {
        struct directory *dp = db_.lookup(name);
        if (!dp) return {};
        struct zu_external ext;
        if (db_get_external(&ext, dp, db_.dbip()) < 0) return {};
        std::string s(reinterpret_cast<const char *>(ext.ext_buf), ext.ext_nbytes);
        zu_free_external(&ext);
        return s;
    }
    // An ARB8 from eight points.
    void arb(const char *name, std::vector<std::vector<double>> pts) {
        fastf_t v[24];
        for (size_t i = 0; i < 8; ++i)
            for (int k = 0; k < 3; ++k) v[3 * i + k] = pts[i][k];
        ASSERT_EQ(mk_arb8(db_.wdbp(), name, v), 0);
    }
    // The axis box 0..s on each axis as an ARB8, vertices 1-4 at z = 0 and 5-8 above them.
    void cube(const char *name, double s = 10) {
        arb(name, {{0, 0, 0},
                   {s, 0, 0},
                   {s, s, 0},
                   {0, s, 0},
                   {0, 0, s},
                   {s, 0, s},
                   {s, s, s},
                   {0, s, s}});
    }

    TestDb db_;
    std::unique_ptr<Context> ctx_;
};

inline void expect_vec(const fastf_t *v, double x, double y, double z, double tol = 1e-9) {
    EXPECT_NEAR(v[0], x, tol);
    EXPECT_NEAR(v[1], y, tol);
    EXPECT_NEAR(v[2], z, tol);
}
