// View shading: inputs computed on demand by the bits a shader declares, light slots, rays that
// start inside a solid, texture coordinates out of range, flipped normals, and corrupt records.

#include <functional>

#include <tracer/functab.h>

#include "shade_fixture.h"

namespace {

// Holds a copy of the record as the probe shader received it. Tests compare its fields after the
// shot, and it keeps the values of the last probe run until another one overwrites them.
struct shadework last_sw;

int record_render(struct application *, const struct partition *, struct shadework *swp, void *) {
    last_sw = *swp;
    return 1;
}

// The rows differ in name and in the input bits they declare; record_render serves them all. Tests
// pick rows by index, so a new row goes after the existing ones and before the zero row that ends
// the table.
struct mfuncs probe_table[] = {
    {MF_MAGIC, "probe_none", nullptr, 0, 0, nullptr, record_render, nullptr, nullptr},
    {MF_MAGIC, "probe_hit", nullptr, MFI_HIT, 0, nullptr, record_render, nullptr, nullptr},
    {MF_MAGIC, "probe_normal", nullptr, MFI_NORMAL, 0, nullptr, record_render, nullptr, nullptr},
    {MF_MAGIC, "probe_uv", nullptr, MFI_UV, 0, nullptr, record_render, nullptr, nullptr},
    {MF_MAGIC, "probe_light", nullptr, MFI_LIGHT | MFI_NORMAL, 0, nullptr, record_render, nullptr, nullptr},
    {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};

// a_hit takes a plain function, which cannot carry a lambda's captures, so the callback waits here
// while call_on_hit forwards to it.
std::function<void(struct application *, struct partition *)> on_hit;

// The partition list is circular: a head whose pt_forw is itself means an empty list, and the
// callback is then not run.
int call_on_hit(struct application *ap, struct partition *PartHeadp, struct seg *) {
    if (PartHeadp->pt_forw != PartHeadp) on_hit(ap, PartHeadp->pt_forw);
    return 1;
}

// Shoots one ray and hands its first partition to fn.
void with_partition(Scene &scene, const double *pt, const double *dir,
                    std::function<void(struct application *, struct partition *)> fn) {
    on_hit = std::move(fn);
    struct application ap = scene.app(pt, dir);
    ap.a_hit = call_on_hit;
    rt_shootray(&ap);
    // The callbacks capture the test's locals by reference, so the stored copy is dropped before
    // those locals go out of scope.
    on_hit = nullptr;
}

// The old shader is released while the region still points at it; overwriting the pointers first
// would lose its record. The probes have no parameters, hence the null reg_udata.
void rebind(struct region *rp, struct mfuncs *mfp) {
    mlib_free(rp);
    rp->reg_mfuncs = mfp;
    rp->reg_udata = nullptr;
}

// A zeroed record says that no inputs are computed yet and that transmission-only is off. Colour
// and base colour start white, so a test can tell when the region's colour or an error colour
// replaced them.
struct shadework fresh() {
    struct shadework sw;
    memset(&sw, 0, sizeof(sw));
    sw.sw_refract_index = 1.0;
    for (int k = 0; k < 3; k++) sw.sw_color[k] = sw.sw_basecolor[k] = 1.0;
    return sw;
}

class ViewShade : public ::testing::Test {
  protected:
    // The ray from y = -50 along +y meets the ball of radius 10 at y = -10, which gives the
    // distance 40 and the normal (0, -1, 0) that the tests expect.
    ViewShade()
        : scene_({coloured(sphere("ball", 0, 0, 0, 10, "plastic"), 255, 128, 0),
                  sphere("lamp", 0, -100, 100, 5, "light"), sphere("lamp2", 0, 100, 100, 5, "light")}) {}
    Scene scene_;
    const double from_[3] = {0, -50, 0};
    const double along_y_[3] = {0, 1, 0};
};

// The expected bits can exceed the declared ones: a shader that declares only the normal is also
// given the hit point, because the normal is computed there.
TEST_F(ViewShade, InputsFollowTheDeclaredBits) {
    struct Case {
        const char *name;
        struct mfuncs *mfp;
        int inputs;
        // True where the slots should name the scene's lamps although the shader did not declare
        // MFI_LIGHT. The "lights" row is false yet escapes the all-null check below, since its
        // inputs contain MFI_LIGHT.
        bool lights_listed;
    } cases[] = {
        {"no inputs", &probe_table[0], 0, false},
        {"hit point", &probe_table[1], MFI_HIT, false},
        {"normal", &probe_table[2], MFI_HIT | MFI_NORMAL, true},
        {"lights", &probe_table[4], MFI_HIT | MFI_NORMAL | MFI_LIGHT, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rebind(scene_.region("ball"), c.mfp);
        with_partition(scene_, from_, along_y_, [&](struct application *ap, struct partition *pp) {
            struct shadework sw = fresh();
            EXPECT_EQ(viewshade(ap, pp, &sw), 1);
        });
        EXPECT_EQ(last_sw.sw_inputs, c.inputs);
        EXPECT_NEAR(last_sw.sw_hit.hit_dist, 40, 1e-9);
        // The region's colour replaces the default and becomes the base colour.
        EXPECT_NEAR(last_sw.sw_basecolor[1], 128 / 255.0, 1e-6);
        if (c.inputs & MFI_HIT) EXPECT_NEAR(last_sw.sw_hit.hit_point[1], -10, 1e-9);
        if (c.inputs & MFI_NORMAL) EXPECT_NEAR(last_sw.sw_hit.hit_normal[1], -1, 1e-9);
        if (c.lights_listed) {
            EXPECT_NE(last_sw.sw_light_visible[0], nullptr);
            EXPECT_NE(last_sw.sw_light_visible[1], nullptr);
            EXPECT_STREQ(last_sw.sw_light_visible[0]->lt_name, scene_.region("lamp")->reg_name);
            // Two lamps fill slots 0 and 1, so the null in slot 2 marks the end of the list.
            EXPECT_EQ(last_sw.sw_light_visible[2], nullptr);
        } else if (!(c.inputs & MFI_LIGHT)) {
            for (int i = 0; i < SW_MAX_LIGHTS; i++) EXPECT_EQ(last_sw.sw_light_visible[i], nullptr);
        }
    }
}

TEST_F(ViewShade, TransmissionOnlyNeverComputesLights) {
    rebind(scene_.region("ball"), &probe_table[4]);
    with_partition(scene_, from_, along_y_, [&](struct application *ap, struct partition *pp) {
        struct shadework sw = fresh();
        // The probe declares both lights and normal; with this flag only the light bit may be
        // missing from the result.
        sw.sw_xmitonly = 1;
        viewshade(ap, pp, &sw);
    });
    EXPECT_EQ(last_sw.sw_inputs & MFI_LIGHT, 0);
    EXPECT_EQ(last_sw.sw_inputs & MFI_NORMAL, MFI_NORMAL);
}

// From the centre of the ball the entry lies at -10, behind the start. viewshade is expected to
// move the hit to distance 0 and to use the reversed ray direction (0, -1, 0) as the normal.
TEST_F(ViewShade, RayStartingInsideGetsReversedDirectionAndCentreTexture) {
    rebind(scene_.region("ball"), &probe_table[2]);
    const double inside[3] = {0, 0, 0};
    with_partition(scene_, inside, along_y_, [&](struct application *ap, struct partition *pp) {
        ASSERT_LT(pp->pt_inhit->hit_dist, 0);
        struct shadework sw = fresh();
        viewshade(ap, pp, &sw);
        EXPECT_EQ(last_sw.sw_hit.hit_dist, 0);
        EXPECT_DOUBLE_EQ(last_sw.sw_hit.hit_normal[1], -1);
        struct shadework uv = fresh();
        // Copies the entry hit with its negative distance, because shade_inputs is called directly
        // here and must see for itself that the ray started inside.
        uv.sw_hit = *pp->pt_inhit;
        shade_inputs(ap, pp, &uv, MFI_UV);
        EXPECT_EQ(uv.sw_uv[0], 0.5);
        EXPECT_EQ(uv.sw_uv[1], 0.5);
        EXPECT_EQ(uv.sw_uv[2], 0);
    });
}

double fake_u = 0.5;
void fake_uv(struct application *, struct soltab *, struct hit *, struct uv_coords *uvp) {
    uvp->uv_u = fake_u;
    // v stays in range, so u alone decides whether the coordinates are accepted.
    uvp->uv_v = 0.0;
    uvp->uv_du = uvp->uv_dv = 0;
}

// A normal along the ray with the given cosine against it.
double fake_dot = 0.5;
void fake_norm(struct hit *hitp, struct soltab *, struct xray *rp) {
    // Gives the normal unit length: for fake_dot = 0.5, s is about 0.866 and the normal is (0,
    // 0.5, 0.866). A positive fake_dot makes it point along the ray, away from the viewer.
    const double s = std::sqrt(1 - fake_dot * fake_dot);
    // rp->r_dir is +y: a normal of cosine fake_dot with it, in the y-z plane.
    (void)rp;
    hitp->hit_normal[0] = 0;
    hitp->hit_normal[1] = fake_dot;
    hitp->hit_normal[2] = s;
}

TEST_F(ViewShade, TextureCoordinatesOutsideTheUnitSquareMakeGreen) {
    struct soltab *stp = nullptr;
    struct rt_functab fake;
    struct Case {
        const char *name;
        double u;
        bool accepted;
    } cases[] = {{"u = 1", 1.0, true}, {"u just above 1", 1.0000001, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake_u = c.u;
        with_partition(scene_, from_, along_y_, [&](struct application *ap, struct partition *pp) {
            stp = pp->pt_inseg->seg_stp;
            const struct rt_functab *saved = stp->st_meth;
            // Copies the solid's whole method table so that only the texture method changes. The
            // table is shared through a pointer to const and is not edited in place.
            fake = *saved;
            fake.ft_uv = fake_uv;
            stp->st_meth = &fake;
            struct shadework sw = fresh();
            sw.sw_hit = *pp->pt_inhit;
            // Marks the hit as already done, so the result shows just whether MFI_UV was added.
            sw.sw_inputs = MFI_HIT;
            CapturedLog log;
            shade_inputs(ap, pp, &sw, MFI_UV);
            // Restored before the checks: the solid outlives the local table and must not keep a
            // pointer to it.
            stp->st_meth = saved;
            if (c.accepted) {
                EXPECT_EQ(sw.sw_inputs, MFI_HIT | MFI_UV);
                EXPECT_EQ(sw.sw_color[1], 1.0);
            } else {
                // Refused coordinates leave MFI_UV unset and overwrite the white start colour with
                // (0, 9, 0).
                EXPECT_EQ(sw.sw_inputs, MFI_HIT);
                EXPECT_EQ(sw.sw_color[0], 0);
                EXPECT_EQ(sw.sw_color[1], 9);
                EXPECT_EQ(sw.sw_color[2], 0);
                EXPECT_TRUE(log.has("Making green.\n"));
            }
        });
    }
}

TEST_F(ViewShade, FlippedNormalsAreReportedAHundredTimes) {
    struct rt_functab fake;
    with_partition(scene_, from_, along_y_, [&](struct application *ap, struct partition *pp) {
        struct soltab *stp = pp->pt_inseg->seg_stp;
        const struct rt_functab *saved = stp->st_meth;
        fake = *saved;
        fake.ft_norm = fake_norm;
        stp->st_meth = &fake;
        // Shades a fresh record with the given cosine and returns the normal's y component, whose
        // sign tells whether it was flipped.
        auto normal_after = [&](double dot) {
            fake_dot = dot;
            struct shadework sw = fresh();
            sw.sw_hit = *pp->pt_inhit;
            shade_inputs(ap, pp, &sw, MFI_NORMAL);
            return sw.sw_hit.hit_normal[1];
        };
        {
            CapturedLog log;
            // The two values bracket the tolerance: 0.001 is still left alone, 0.0011 comes back
            // negated and is logged.
            EXPECT_DOUBLE_EQ(normal_after(0.001), 0.001);  // not flipped
            EXPECT_DOUBLE_EQ(normal_after(0.0011), -0.0011);
            EXPECT_TRUE(log.has(" flip N xy=0, 0 "));
        }
        CapturedLog log;
        // Each call flips, since 0.5 is well above the tolerance, and 200 calls are enough to pass
        // the reporting limit. The notice must appear once, with no flip report after it.
        for (int i = 0; i < 200; i++) normal_after(0.5);
        EXPECT_EQ(log.count("Too many flipped normals.  Suppressing further reporting.\n"), 1u);
        const size_t at = log.text().find("Too many flipped normals");
        EXPECT_EQ(log.text().find("flip N", at), std::string::npos);
        // The fixture's scene is destroyed after this test's local table, so the solid gets its
        // own methods back first.
        stp->st_meth = saved;
    });
}

TEST_F(ViewShade, NullShadeworkGivesZero) {
    with_partition(scene_, from_, along_y_, [&](struct application *ap, struct partition *pp) {
        EXPECT_EQ(viewshade(ap, pp, nullptr), 0);
    });
}

TEST_F(ViewShade, PrinterListsTheRecord) {
    rebind(scene_.region("ball"), &probe_table[4]);
    with_partition(scene_, from_, along_y_, [&](struct application *ap, struct partition *pp) {
        struct shadework sw = fresh();
        viewshade(ap, pp, &sw);
        CapturedLog log;
        pr_shadework(" test", &sw);
        EXPECT_TRUE(log.has("Shadework test: "));
        // Distance 40 and point (0, -10, 0) follow from the start at y = -50 and the radius of 10.
        EXPECT_TRUE(log.has(" sw_hit.dist:40 @ sw_hit.point(0 -10 0)\n"));
        EXPECT_TRUE(log.has(" sw_transmit 0.000000\n"));
        EXPECT_TRUE(log.has("   light 0 visible, intensity=1, dir=("));
    });
}

using ViewShadeDeathTest = ViewShade;

// googletest runs suites whose names end in DeathTest before the others.
TEST_F(ViewShadeDeathTest, CorruptApplicationIsFatal) {
    with_partition(scene_, from_, along_y_, [&](struct application *ap, struct partition *pp) {
        // The damage goes into a copy, so the application driving the current shot stays intact.
        struct application bad = *ap;
        bad.a_zero2 = 1;
        struct shadework sw = fresh();
        EXPECT_DEATH(viewshade(&bad, pp, &sw), "corrupt application struct");
    });
}

TEST_F(ViewShadeDeathTest, RegionWithoutShaderRecordIsFatal) {
    with_partition(scene_, from_, along_y_, [&](struct application *ap, struct partition *pp) {
        struct region *rp = pp->pt_regionp;
        void *saved = rp->reg_mfuncs;
        // An all-zero record carries no MF_MAGIC, so the check on the region's shader must stop
        // the program.
        struct mfuncs bad = {};
        rp->reg_mfuncs = &bad;
        struct shadework sw = fresh();
        EXPECT_DEATH(viewshade(ap, pp, &sw), "mfuncs");
        // The death happens in a child process; this one carries on and needs the region's real
        // shader back.
        rp->reg_mfuncs = saved;
    });
}

}  // namespace
