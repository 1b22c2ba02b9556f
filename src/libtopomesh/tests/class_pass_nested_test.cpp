// Rays fired in passes nested inside one another share the outermost pass's hit table: each ray
// must find it empty, whichever pass fired the ray before it, or hits of an earlier ray would
// leak into a later answer.
#include <gtest/gtest.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_manif.h>
#include <topomesh/nmg_rt.h>
#include <zn/vmath.h>

#include <array>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../class/face_index_private.h"
#include "nmg_fixture.h"
#include "nmg_fixtures.h"

namespace {

using nmgclass::ClassifyPass;
using nmgtest::LogCapture;

const zn_tol kTol = nmgfix::std_tol();

// Points through the sphere's box and beyond, and the sphere's vertices (on the surface).
std::vector<std::array<double, 3>> probes(const nmgfix::Icosphere &ico) {
    std::vector<std::array<double, 3>> pts;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.3, 1.3);
    for (int i = 0; i < 120; i++) pts.push_back({u(rng), u(rng), u(rng)});
    for (const struct vertex *v : ico.v)
        pts.push_back({v->vg_p->coord[0], v->vg_p->coord[1], v->vg_p->coord[2]});
    return pts;
}

// How the probes are split between passes: none at all; one pass; an outer pass with an inner
// pass per third of the probes; an outer pass that fires rays itself between inner passes.
enum class Layout { kNone, kOne, kInnerThirds, kOuterBetweenInner };

struct Answers {
    std::vector<int> cls;
    std::string log;
};

Answers classify(const nmgfix::Icosphere &ico, const std::vector<std::array<double, 3>> &pts,
                 Layout layout) {
    Answers a;
    LogCapture log;
    auto run = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; i++) {
            a.cls.push_back(nmg_class_pnt_s(pts[i].data(), ico.s, 0, nullptr, &kTol));
            struct xray ray = {};
            VMOVE(ray.r_pt, pts[i].data());
            VSET(ray.r_dir, 0.4, -1.1, 2.0);
            a.cls.push_back(nmg_class_ray_vs_shell(&ray, ico.s, 0, nullptr, &kTol));
        }
    };
    const size_t n = pts.size(), third = n / 3;
    std::optional<ClassifyPass> outer;
    if (layout != Layout::kNone) outer.emplace();
    switch (layout) {
        case Layout::kNone:
        case Layout::kOne:
            run(0, n);
            break;
        case Layout::kInnerThirds:
            for (size_t k = 0; k < 3; k++) {
                ClassifyPass inner;
                run(k * third, k == 2 ? n : (k + 1) * third);
            }
            break;
        case Layout::kOuterBetweenInner:
            run(0, third);
            {
                ClassifyPass inner;
                run(third, 2 * third);
            }
            run(2 * third, n);
            break;
    }
    a.log = log.text();
    return a;
}

TEST(ClassifyPassNesting, InnerPassesGiveTheAnswersOfNoPass) {
    nmgfix::Icosphere ico(2);
    nmg_region_a(ico.r, &kTol);
    ico.m->manifolds = nmg_manifolds(ico.m);
    const auto pts = probes(ico);

    const Answers plain = classify(ico, pts, Layout::kNone);
    int inside = 0, outside = 0;
    for (int c : plain.cls) {
        inside += c == NMG_CLASS_AinB;
        outside += c == NMG_CLASS_AoutB;
    }
    ASSERT_GT(inside, 0);
    ASSERT_GT(outside, 0);
    const struct {
        const char *name;
        Layout layout;
    } cases[] = {
        {"one pass", Layout::kOne},
        {"inner passes one after another", Layout::kInnerThirds},
        {"outer pass firing around an inner pass", Layout::kOuterBetweenInner},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Answers got = classify(ico, pts, c.layout);
        EXPECT_EQ(plain.cls, got.cls);
        EXPECT_EQ(plain.log, got.log);
    }
    zu_free(ico.m->manifolds, "manifolds");
    ico.m->manifolds = nullptr;
}

}  // namespace
