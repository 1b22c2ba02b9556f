// The leaf shader: colour parameters in either range, defaults and size and spacing guards, the
// noise space, and the colour of the veins, mottling and facing of a hit.

#include <algorithm>

#include <zn/noise.h>
#include <zn/vmath.h>

#include <shade/surface.h>

#include "surface_fixture.h"

namespace {

using namespace surface_test;

// The ray runs along Y at x=3, z=2, so it meets a ball of radius 10 at the origin off its axis, at
// y = -sqrt(100 - 9 - 4), about -9.33. No coordinate of the hit point is zero.
const double kFrom[3] = {3, -50, 2}, kAlongY[3] = {0, 1, 0};

// The cast is unchecked: it holds only while the region is bound to the leaf shader.
struct leaf_specific *leaf_of(struct region *rp) { return static_cast<struct leaf_specific *>(rp->reg_udata); }

TEST(LeafSetup, ParametersAndDefaults) {
    // One component above 1 puts the whole triple in the 0..255 range, so in "base=1.2,0.5,0.5"
    // the 0.5 becomes 0.5/255 as well. With no component above 1, as in "rgb=0.5,0.25,1", the
    // values are kept as they are.
    struct Case {
        const char *args;
        double base[3];
    } cases[] = {
        {"", {0.188, 0.463, 0.243}},
        {"base=48,118,62", {48 / 255.0, 118 / 255.0, 62 / 255.0}},
        {"base=1.2,0.5,0.5", {1.2 / 255, 0.5 / 255, 0.5 / 255}},
        {"rgb=300,0,0", {1, 0, 0}},  // divided, then limited
        {"rgb=0.5,0.25,1", {0.5, 0.25, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        Scene scene({sphere("l", 0, 0, 0, 10, "leaf", c.args[0] ? c.args : nullptr)});
        struct leaf_specific *lp = leaf_of(scene.region("l"));
        ASSERT_NE(lp, nullptr);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(lp->base[k], c.base[k], 1e-12);
        EXPECT_EQ(lp->size, 350.0);
        EXPECT_EQ(lp->vein[1], 0.65);
    }
    // Region "c" gives no base, so its region colour 0,255,0 becomes the base 0,1,0. Its size of 0
    // and spacing of -1 could not serve as divisors, and the defaults 350 and 0.075 replace them.
    Scene scene({coloured(sphere("c", 0, 0, 0, 10, "leaf", "size=0 spacing=-1"), 0, 255, 0),
                 sphere("s", 30, 0, 0, 10, "leaf", "size=10 delta=1,2,3")});
    struct leaf_specific *c = leaf_of(scene.region("c"));
    EXPECT_EQ(c->base[0], 0);
    EXPECT_EQ(c->base[1], 1);
    EXPECT_EQ(c->size, 350.0);
    EXPECT_EQ(c->spacing, 0.075);
    // Noise space: model space divided by size, then moved by delta.
    const double at[3] = {10, 20, 30};
    double p[3];
    // With size=10 and delta=1,2,3 the point maps to 10/10+1 = 2, 20/10+2 = 4 and 30/10+3 = 6.
    // Adding delta before the division would give 1.1 for the first.
    MAT4X3PNT(p, leaf_of(scene.region("s"))->xform, at);
    EXPECT_DOUBLE_EQ(p[0], 2);
    EXPECT_DOUBLE_EQ(p[1], 4);
    EXPECT_DOUBLE_EQ(p[2], 6);
}

// The leaf colour of the test ray's hit with the normal replaced, against the formula's parts.
struct LeafHit {
    // The colour comes from the shader; m (mottle, 0 to 1) and g (vein ridge, 0 to 1) are worked
    // out by the test from the same hit point.
    double color[3], m, g;
};

// Fires the test ray, computes m and g with the shader's own stored parameters, then calls the
// region's render directly. Results are copied into a plain struct because the scene ends with
// this function.
LeafHit leaf_hit(const char *args, const double *normal) {
    Scene scene({sphere("l", 0, 0, 0, 10, "leaf", args)});
    LeafHit out{};
    EXPECT_TRUE(with_partition(scene, kFrom, kAlongY, [&](struct application *ap, struct partition *pp) {
        struct shadework sw = shading_record(ap, pp);
        // The normal is replaced before the render while the hit point stays, so m and g are the
        // same for either normal and only the facing factor changes.
        for (int k = 0; k < 3; k++) sw.sw_hit.hit_normal[k] = normal[k];
        const struct leaf_specific *lp = leaf_of(pp->pt_regionp);
        double p[3];
        MAT4X3PNT(p, lp->xform, sw.sw_hit.hit_point);
        out.m = std::clamp(0.5 + 0.5 * zn_noise_fbm(p, lp->h_val, lp->lacunarity, lp->octaves), 0.0, 1.0);
        // The ridge peaks at 1 where the sine is zero, and the 12th power keeps it narrow: a sine
        // of 0.1 gives 0.9^12, about 0.28, and 0.5 gives about 0.0002.
        out.g = pow(1 - fabs(sin((p[0] + 0.35 * sin(0.71 * p[1])) / lp->spacing)), 12);
        EXPECT_EQ(mfuncs_of(pp->pt_regionp)->mf_render(ap, pp, &sw, pp->pt_regionp->reg_udata), 1);
        for (int k = 0; k < 3; k++) out.color[k] = sw.sw_color[k];
    }));
    return out;
}

TEST(LeafRender, VeinsMottleAndFacing) {
    const double up[3] = {0, 0, -1}, side[3] = {1, 0, 0};
    // The mottle is mixed over the base first and the vein over that result; k then scales the
    // sum. The ray is perpendicular to both normals, so 1.04 against 0.94 comes from the normal's
    // own direction.
    const double base[3] = {0.188, 0.463, 0.243}, vein[3] = {0.42, 0.65, 0.27}, mottle[3] = {0.09, 0.28, 0.11};
    struct Case {
        const char *args;
        const double *normal;
        double k, vein_strength, mottle_strength;
    } cases[] = {
        {"", up, 1.04, 0.32, 0.24},
        {"", side, 0.94, 0.32, 0.24},
        {"vein_strength=2", side, 0.94, 1.0, 0.24},  // acts as 1
        {"mottle_strength=0 vein_strength=0", side, 0.94, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        LeafHit h = leaf_hit(c.args, c.normal);
        const double a = c.vein_strength * h.g, b = c.mottle_strength * h.m;
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(h.color[k], c.k * ((1 - a) * ((1 - b) * base[k] + b * mottle[k]) + a * vein[k]), 1e-12);
    }
    // Without veins and mottle the hit shows k x base.
    LeafHit plain = leaf_hit("mottle_strength=0 vein_strength=0", up);
    EXPECT_NEAR(plain.color[1], 1.04 * 0.463, 1e-12);
}

TEST(LeafDeathTest, CorruptRecordsAreFatal) {
    Scene scene({sphere("l", 0, 0, 0, 10, "leaf")});
    // EXPECT_DEATH runs its statement in a child process, and the damaged records are copies on
    // the stack, so the scene's own records stay whole for teardown.
    ASSERT_TRUE(with_partition(scene, kFrom, kAlongY, [&](struct application *ap, struct partition *pp) {
        struct shadework sw = shading_record(ap, pp);
        struct mfuncs *mfp = mfuncs_of(pp->pt_regionp);
        struct application bad = *ap;
        bad.a_zero2 = 1;
        EXPECT_DEATH(mfp->mf_render(&bad, pp, &sw, pp->pt_regionp->reg_udata), "corrupt application struct");
        struct leaf_specific wrong = *leaf_of(pp->pt_regionp);
        wrong.magic = 1;
        EXPECT_DEATH(mfp->mf_render(ap, pp, &sw, &wrong), "leaf_specific");
    }));
}

}  // namespace
