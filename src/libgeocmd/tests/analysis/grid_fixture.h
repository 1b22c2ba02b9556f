#pragma once
// Models for the grid analysis tests: a = [0,10]^3, b = [3,13]x[0,10]x[0,10] (overlapping a)
// and s, a sphere of radius 10 at (30, 0, 0), each in a region of its own, all in millimetres.
// The tests run in a scratch working directory, where the plot files go.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <tracer/prim/bot.h>

#include "../drawing_fixture.h"

namespace analysis_test {

// A region of one member with the given material, air code and line of sight.
inline void region(TestDb &db, const std::string &name, const std::string &member, int material,
                   int air = 0, int los = 100) {
    struct zu_list head;
    ZU_LIST_INIT(&head);
    mk_addmember(member.c_str(), &head, nullptr, 'u');
    ASSERT_EQ(mk_comb(db.wdbp(), name.c_str(), &head, 1, nullptr, nullptr, nullptr, air ? 0 : 1000,
                      air, material, los, 0, 0, 0),
              0);
}

inline void rpp(TestDb &db, const std::string &name, double x0, double y0, double z0, double x1,
                double y1, double z1) {
    const point_t a = {x0, y0, z0};
    const point_t b = {x1, y1, z1};
    ASSERT_EQ(mk_rpp(db.wdbp(), name.c_str(), a, b), 0);
}

// The demonstration's part: "cube.s", a closed 12-triangle mesh of the box [0,10]^3, less
// "hole.s", the box [4,6]x[4,6]x[-1,11], as the region "part.r" (960 mm^3; the hole's faces
// lie on whole millimetres, where grid lines of whole and half millimetres meet them).
inline void demo_part(TestDb &db) {
    static const int faces[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                  1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
    fastf_t vertices[24];
    for (int i = 0; i < 8; i++) {
        vertices[3 * i + 0] = (i == 1 || i == 2 || i == 5 || i == 6) ? 10 : 0;
        vertices[3 * i + 1] = (i == 2 || i == 3 || i == 6 || i == 7) ? 10 : 0;
        vertices[3 * i + 2] = i >= 4 ? 10 : 0;
    }
    ASSERT_EQ(mk_bot(db.wdbp(), "cube.s", RT_BOT_SOLID, RT_BOT_CCW, 0, 8, 12, vertices, faces,
                     nullptr, nullptr),
              0);
    const point_t lo = {4, 4, -1}, hi = {6, 6, 11};
    ASSERT_EQ(mk_rpp(db.wdbp(), "hole.s", lo, hi), 0);
    struct zu_list head;
    ZU_LIST_INIT(&head);
    mk_addmember("cube.s", &head, nullptr, 'u');
    mk_addmember("hole.s", &head, nullptr, '-');
    ASSERT_EQ(mk_comb(db.wdbp(), "part.r", &head, 1, nullptr, nullptr, nullptr, 1000, 0, 1, 100,
                      0, 0, 0),
              0);
}

// The first number after key in text, or NaN.
inline double number_after(const std::string &text, const std::string &key) {
    const size_t at = text.find(key);
    if (at == std::string::npos) return std::nan("");
    return std::strtod(text.c_str() + at + key.size(), nullptr);
}

// The 16 numbers of the matrix printed on the lines after title, or none.
inline std::vector<double> matrix_after(const std::string &text, const std::string &title) {
    std::vector<double> m;
    const size_t at = text.find(title);
    if (at == std::string::npos) return m;
    const size_t line = text.find('\n', at);
    if (line == std::string::npos) return m;
    const char *p = text.c_str() + line;
    for (int i = 0; i < 16; i++) {
        char *end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p) return {};
        m.push_back(v);
        p = end;
    }
    return m;
}

class AnalysisModel : public ::testing::Test {
  protected:
    void SetUp() override {
        rpp(db_, "a", 0, 0, 0, 10, 10, 10);
        rpp(db_, "b", 3, 0, 0, 13, 10, 10);
        const point_t c = {30, 0, 0};
        ASSERT_EQ(mk_sph(db_.wdbp(), "s", c, 10.0), 0);
        region(db_, "a.r", "a", 1);
        region(db_, "b.r", "b", 1);
        region(db_, "s.r", "s", 1);
        ASSERT_TRUE(getcwd(old_cwd_, sizeof(old_cwd_)));
        ASSERT_EQ(chdir(work_.path().c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(old_cwd_), 0); }

    int run(std::vector<const char *> words) {
        return geocmd_test::run(ctx_.get(), std::move(words));
    }
    std::string result() const { return ctx_.result(); }
    bool exists(const std::string &name) const { return access(work_.file(name).c_str(), F_OK) == 0; }

    TestDb db_;
    Context ctx_{db_.dbip()};
    TempFolder work_;
    char old_cwd_[4096] = {0};
};

}  // namespace analysis_test
