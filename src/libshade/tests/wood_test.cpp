// The wood shader: defaults and colours, refused parameter sets, the explicit and the box grain
// axis, rings and their blend, boxes shared by an ident and the list kept by setup and free, and
// the noise lattice.

#include <random>

#include <zn/mat.h>
#include <zn/rand.h>
#include <zn/vmath.h>
#include <zu/str.h>

#include <shade/surface.h>

#include "surface_fixture.h"

namespace {

using namespace surface_test;

const double kFrom[3] = {0, -50, 0}, kAlongY[3] = {0, 1, 0};

struct wood_specific *wood_of(struct region *rp) { return static_cast<struct wood_specific *>(rp->reg_udata); }

TEST(WoodSetup, DefaultsAndColours) {
    Scene scene({coloured(sphere("red", 0, 0, 0, 10, "wood"), 255, 0, 0), sphere("plain", 30, 0, 0, 10, "w"),
                 sphere("given", 60, 0, 0, 10, "wood", "lt=255,128,0 dk_rgb=0,0,51 s=2 p=10 ns=3 o=4")});
    for (size_t i = 0; i < 3; i++) EXPECT_EQ(scene.result(i), 1);
    struct wood_specific *r = wood_of(scene.region("red"));
    EXPECT_EQ(r->lt_rgb[0], 1);
    EXPECT_EQ(r->lt_rgb[1], 0);
    EXPECT_EQ(r->lt_rgb[2], 0);
    EXPECT_DOUBLE_EQ(r->dk_rgb[0], 191 / 255.0);
    EXPECT_DOUBLE_EQ(r->dk_rgb[1], 97 / 255.0);
    EXPECT_EQ(r->dk_rgb[2], 0);
    EXPECT_EQ(r->ns, 10);
    EXPECT_EQ(r->spacing, 5.0);
    EXPECT_EQ(r->phase, 5.0);
    EXPECT_EQ(r->scale, 1.0);
    EXPECT_EQ(r->rp, scene.region("red"));
    for (double d : r->dither) {
        EXPECT_GE(d, 0);
        EXPECT_LT(d, 1);
    }
    struct wood_specific *p = wood_of(scene.region("plain"));
    EXPECT_EQ(p->lt_rgb[0], 1);
    EXPECT_DOUBLE_EQ(p->lt_rgb[2], 224 / 255.0);
    struct wood_specific *g = wood_of(scene.region("given"));
    EXPECT_DOUBLE_EQ(g->lt_rgb[1], 128 / 255.0);
    EXPECT_DOUBLE_EQ(g->dk_rgb[2], 0.2);
    EXPECT_EQ(g->spacing, 2);
    EXPECT_EQ(g->phase, 10);
    EXPECT_EQ(g->ns, 3);
    EXPECT_EQ(g->overlay, 4);
    // With dd and dz 0 the axis runs from the box minimum to its maximum.
    double diag[3];
    for (int k = 0; k < 3; k++) diag[k] = r->b_max[k] - r->b_min[k];
    const double len = std::sqrt(diag[0] * diag[0] + diag[1] * diag[1] + diag[2] * diag[2]);
    for (double &d : diag) d /= len;
    for (int k = 0; k < 3; k++) {
        EXPECT_DOUBLE_EQ(r->vertex[k], r->b_min[k]);
        EXPECT_NEAR(r->dir[k], diag[k], 1e-12);
    }
    EXPECT_LE(r->b_min[0], -10);
    EXPECT_GE(r->b_max[0], 10);
}

// Calls the setup directly, as the registry would, and gives its result.
int setup_directly(Scene &scene, const char *params, struct wood_specific **out = nullptr) {
    struct zu_vls v;
    zu_vls_init(&v);
    zu_vls_strcpy(&v, params);
    void *dp = nullptr;
    struct region *rp = scene.region("r");
    const int ret = wood_setup(rp, &v, &dp, &wood_mfuncs[0], scene.rtip());
    zu_vls_free(&v);
    if (out)
        *out = static_cast<struct wood_specific *>(dp);
    else if (dp)
        wood_mfuncs[0].mf_free(dp);
    return ret;
}

TEST(WoodSetup, RefusedParameterSets) {
    Scene scene({sphere("r", 0, 0, 0, 10, nullptr)}, false);
    struct Case {
        const char *params, *message;
    } cases[] = {
        {"V=1,2,3", "wood_setup(/all/r):  Explicit vertex specified without direction\n"},
        {"D=1,2,3", "wood_setup(/all/r):  Explicit direction specified without vertex\n"},
        {"dither=0.5,1.5,0", "wood_setup(/all/r):  dither is out of range.\n"},
        {"di=-0.1,0,0", "wood_setup(/all/r):  dither is out of range.\n"},
        {"ns=x", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.params);
        CapturedLog log;
        struct wood_specific *wd = reinterpret_cast<struct wood_specific *>(1);
        EXPECT_EQ(setup_directly(scene, c.params, &wd), -1);
        EXPECT_EQ(wd, nullptr);  // released: the registry binds the region anew
        if (c.message) EXPECT_TRUE(log.has(c.message)) << log.text();
    }
}

TEST(WoodSetup, ExplicitAxisIsRotated) {
    Scene scene({sphere("r", 0, 0, 0, 10, nullptr)}, false);
    struct wood_specific *wd = nullptr;
    ASSERT_EQ(setup_directly(scene, "V=1,2,3 D=1,2,13 r=90,0,30", &wd), 1);
    mat_t m;
    zn_mat_angles(m, 90, 0, 30);
    const double V[3] = {1, 2, 3}, D[3] = {1, 2, 13};
    double mv[3], md[3];
    MAT4X3PNT(mv, m, V);
    MAT4X3PNT(md, m, D);
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(wd->vertex[k], mv[k], 1e-12);
        EXPECT_NEAR(wd->dir[k], (md[k] - mv[k]) / 10, 1e-12);
    }
    EXPECT_EQ(wd->flags, 3);
    wood_mfuncs[0].mf_free(wd);
}

// The colour at a hit point, for a record with an axis along z through the origin.
std::vector<double> wood_color(Scene &scene, const char *region, double x, double y, double z) {
    std::vector<double> out(3);
    EXPECT_TRUE(with_partition(scene, kFrom, kAlongY, [&](struct application *ap, struct partition *pp) {
        struct shadework sw = shading_record(ap, pp);
        sw.sw_hit.hit_point[0] = x;
        sw.sw_hit.hit_point[1] = y;
        sw.sw_hit.hit_point[2] = z;
        struct region *rp = scene.region(region);
        EXPECT_EQ(mfuncs_of(rp)->mf_render(ap, pp, &sw, rp->reg_udata), 1);
        for (int k = 0; k < 3; k++) out[k] = sw.sw_color[k];
    }));
    return out;
}

TEST(WoodRender, RingsAroundTheAxisAndTheirBlend) {
    Scene scene({sphere("exact", 0, 0, 0, 10, "wood", "ns=0 V=0,0,0 D=0,0,1 lt=255,255,255 dk=0,0,0"),
                 sphere("blend", 0, 0, 0, 10, "wood", "ns=0 V=0,0,0 D=0,0,1 lt=255,255,255 dk=0,0,0 qp=30")});
    // On the axis and at whole spacings from it: light; half-way between: dark; along the axis
    // the colour does not change.
    for (double z : {0.0, 4.0, -7.5}) {
        EXPECT_EQ(wood_color(scene, "exact", 0, 0, z)[0], 1);
        EXPECT_EQ(wood_color(scene, "exact", 3, 4, z)[0], 1);
        EXPECT_EQ(wood_color(scene, "exact", 2.5, 0, z)[0], 0);
        EXPECT_EQ(wood_color(scene, "exact", 0, -7.5, z)[0], 0);
    }
    // With qp and qd 0 there is no blend: every hit is light or dark.
    for (double r = 0; r < 10; r += 0.37) {
        const double c = wood_color(scene, "exact", r, 0, 1)[0];
        EXPECT_TRUE(c == 0 || c == 1) << r;
    }
    // With qp = 30: light below cos 35 degrees, dark from cos 5 degrees, linear between.
    const double c1 = cos(35 * M_PI / 180), c2 = cos(5 * M_PI / 180);
    const double r = 5 * asin(0.9) / M_PI;
    EXPECT_NEAR(wood_color(scene, "blend", r, 0, 0)[0], 1 - (0.9 - c1) / (c2 - c1), 1e-9);
    EXPECT_EQ(wood_color(scene, "blend", 5 * asin(0.8) / M_PI, 0, 0)[0], 1);
    EXPECT_EQ(wood_color(scene, "blend", 2.5, 0, 0)[0], 0);
}

TEST(WoodRender, TurbulenceStaysInsideTheLatticeAndFinite) {
    // Large dither, jitter and step counts reach lattice coordinates far outside [0, 2).
    Scene scene({sphere("t", 0, 0, 0, 10, "wood", "ns=40 j=1e6 de=0.3 di=1,1,1 qd=2 sc=2")});
    for (double x : {-9.0, 0.0, 7.5}) {
        const std::vector<double> c = wood_color(scene, "t", x, 1, 2);
        for (double v : c) {
            EXPECT_TRUE(std::isfinite(v));
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 1);
        }
    }
}

TEST(WoodSetup, AnIdentSharesTheUnionBoxWithTheOrigin) {
    Scene scene({sphere("a", 100, 0, 0, 10, "wood", "id=3"), sphere("b", 300, 50, 20, 5, "wood", "ident=3"),
                 sphere("other", -400, 0, 0, 10, "wood", "id=4"), sphere("lone", 500, 0, 0, 10, "wood")});
    struct wood_specific *a = wood_of(scene.region("a")), *b = wood_of(scene.region("b")),
                         *o = wood_of(scene.region("other")), *l = wood_of(scene.region("lone"));
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(a->b_min[k], b->b_min[k]);
        EXPECT_EQ(a->b_max[k], b->b_max[k]);
        EXPECT_EQ(a->vertex[k], b->vertex[k]);
        EXPECT_EQ(a->dir[k], b->dir[k]);
    }
    EXPECT_EQ(a->b_min[0], 0);  // the union starts from the origin
    EXPECT_LE(a->b_min[1], -10);
    EXPECT_GE(a->b_max[0], 305);
    EXPECT_GE(a->b_max[1], 55);
    EXPECT_GE(a->b_max[2], 25);
    EXPECT_EQ(o->b_max[0], 0);
    EXPECT_LE(o->b_min[0], -410);
    EXPECT_GE(l->b_min[0], 489);  // ident 0 keeps its own box

}

TEST(WoodSetup, FreedRecordsLeaveTheIdentsBox) {
    Scene scene({sphere("a", 100, 0, 0, 10, "wood", "id=3"), sphere("c", 300, 50, 20, 5, "wood"),
                 sphere("d", 0, 0, 100, 5, "wood", "id=3")});
    mlib_free(scene.region("a"));
    mlib_free(scene.region("d"));
    // Set up again with ident 3, the region far from the origin sees only its own box and the
    // origin: the freed records are gone from the list.
    struct zu_vls v;
    zu_vls_init(&v);
    zu_vls_strcpy(&v, "id=3");
    void *dp = nullptr;
    ASSERT_EQ(wood_setup(scene.region("c"), &v, &dp, &wood_mfuncs[0], scene.rtip()), 1);
    auto *n = static_cast<struct wood_specific *>(dp);
    for (int k = 0; k < 3; k++) EXPECT_EQ(n->b_min[k], 0) << k;
    EXPECT_LT(n->b_max[2], 100);
    wood_mfuncs[0].mf_free(dp);
    zu_vls_free(&v);
}

TEST(WoodRender, EachHitTakesThreeDrawsAStepFromTheSharedPosition) {
    Scene scene({sphere("r", 0, 0, 0, 10, "wood", "ns=4"), sphere("z", 0, 0, 0, 10, "wood", "ns=0")});
    float *const first = zn_rand_halftab, *const last = zn_rand_halftab + zn_randhalftabsize - 1;
    rt_uniresource.re_randptr = first + 5;
    (void)wood_color(scene, "r", 1, 2, 3);
    EXPECT_EQ(rt_uniresource.re_randptr, first + 17);
    // Past the last entry the position restarts at the first.
    rt_uniresource.re_randptr = last - 1;
    (void)wood_color(scene, "r", 1, 2, 3);
    EXPECT_EQ(rt_uniresource.re_randptr, first + 10);
    rt_uniresource.re_randptr = nullptr;
    (void)wood_color(scene, "r", 1, 2, 3);
    EXPECT_EQ(rt_uniresource.re_randptr, first + 11);
    // Without turbulence nothing is drawn.
    (void)wood_color(scene, "z", 1, 2, 3);
    EXPECT_EQ(rt_uniresource.re_randptr, first + 11);
}

TEST(WoodLattice, FirstOutputsOfTheMersenneTwister) {
    std::mt19937 mt(5489u);
    double sum = 0;
    for (int i = 0; i < 20; i++)
        for (int j = 0; j < 20; j++)
            for (int k = 0; k < 20; k++) {
                const double want = mt() / 4294967296.0 - 0.5;
                ASSERT_EQ(wood_noise_lattice.v[i][j][k], want) << i << " " << j << " " << k;
                sum += want;
            }
    EXPECT_NEAR(sum / 8000, 0, 0.02);
}

TEST(WoodDeathTest, CorruptApplicationIsFatal) {
    Scene scene({sphere("r", 0, 0, 0, 10, "wood")});
    ASSERT_TRUE(with_partition(scene, kFrom, kAlongY, [&](struct application *ap, struct partition *pp) {
        struct shadework sw = shading_record(ap, pp);
        struct application bad = *ap;
        bad.a_zero1 = 1;
        struct region *rp = scene.region("r");
        EXPECT_DEATH(mfuncs_of(rp)->mf_render(&bad, pp, &sw, rp->reg_udata), "corrupt application struct");
    }));
}

}  // namespace
