// Ray-file records: layout, the pixel and level word, region codes, and the version banner.

#include <stdio.h>

#include <functional>

#include "shade_fixture.h"

namespace {

// Gives the writer an empty temporary file and reads back what it wrote. The end position must be
// 64, so a failed write or a second record shows up here. The record is returned by value, after
// the file is closed.
struct vldray write_one(const std::function<void(FILE *)> &writer) {
    FILE *fp = tmpfile();
    writer(fp);
    EXPECT_EQ(ftell(fp), 64);
    rewind(fp);
    struct vldray v;
    EXPECT_EQ(fread(&v, sizeof(v), 1, fp), 1u);
    fclose(fp);
    return v;
}

TEST(RayFile, PixelAndLevelWord) {
    struct Case {
        const char *name;
        int x, y, level;
        // Row times 2^19, plus the column's low 13 bits times 64, plus the level; the first case
        // gives 1572864 + 320 + 2 = 1573186.
        int64_t word;
    } cases[] = {
        {"column 5 row 3 level 2", 5, 3, 2, 3 * 524288 + 5 * 64 + 2},
        {"level 70 written as 63", 5, 3, 70, 3 * 524288 + 5 * 64 + 63},
        {"negative level written as 63", 0, 0, -1, 63},
        {"column 8192 wraps to 0", 8192, 1, 0, 524288},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct application ap = {};
        ap.a_x = c.x;
        ap.a_y = c.y;
        ap.a_level = c.level;
        const double in[3] = {1, 2, 3}, dir[3] = {0, 0, 1}, out[3] = {1, 2, 13};
        struct vldray v = write_one([&](FILE *fp) { wraypts(in, dir, out, 7, &ap, fp); });
        EXPECT_EQ(v.nb, c.word);
        EXPECT_EQ(v.na, 7);
        EXPECT_EQ(v.ox, 1.0f);
        // The stored vector is exit minus entry, 13 - 3 = 10, not the unit direction.
        EXPECT_EQ(v.rz, 10.0f);
        // The angles are those of the reversed direction: straight down.
        EXPECT_NEAR(v.va, -M_PI / 2, 1e-6);
    }
}

TEST(RayFile, PaintRecordHasNoVectorAndZeroPadding) {
    struct application ap = {};
    const double at[3] = {4, 5, 6}, dir[3] = {1, 0, 0};
    struct vldray v = write_one([&](FILE *fp) { wraypaint(at, dir, -5, &ap, fp); });
    EXPECT_EQ(v.rx, 0.0f);
    EXPECT_EQ(v.ry, 0.0f);
    EXPECT_EQ(v.rz, 0.0f);
    for (uint8_t b : v.pad) EXPECT_EQ(b, 0);
    EXPECT_EQ(v.na, -5);
    // wraypaint takes the direction as given; reversed, (1, 0, 0) would give pi here instead of 0.
    EXPECT_EQ(v.ha, 0.0f);
}

TEST(RayFile, PartitionRecordTakesTheRegionsCode) {
    Scene scene({sphere("air", 0, 0, 0, 10, "plastic")});
    struct region *rp = scene.region("air");
    // A region id that is not positive makes wray store the negated air code, here -2.
    rp->reg_regionid = 0;
    rp->reg_aircode = 2;
    const double from[3] = {0, -50, 0}, dir[3] = {0, 1, 0};
    struct application ap = scene.app(from, dir);
    // Static, so that the hit callback can reach it without a capture.
    static struct vldray got;
    ap.a_hit = [](struct application *a, struct partition *PartHeadp, struct seg *) {
        struct partition *pp = PartHeadp->pt_forw;
        // wray reads the hit points and not the distances, so they are worked out first: the ray
        // enters at y = -10 and leaves at y = 10, hence the length of 20 below.
        for (int k = 0; k < 3; k++) {
            pp->pt_inhit->hit_point[k] = a->a_ray.r_pt[k] + pp->pt_inhit->hit_dist * a->a_ray.r_dir[k];
            pp->pt_outhit->hit_point[k] = a->a_ray.r_pt[k] + pp->pt_outhit->hit_dist * a->a_ray.r_dir[k];
        }
        got = write_one([&](FILE *fp) { wray(pp, a, fp, a->a_ray.r_dir); });
        return 1;
    };
    scene.rtip()->rti_use_air = 1;
    rt_shootray(&ap);
    EXPECT_EQ(got.na, -2);
    EXPECT_NEAR(got.ry, 20.0f, 1e-5);
    EXPECT_NEAR(got.ha, M_PI / 2, 1e-6);
}

TEST(RayFileDeathTest, FailedPartitionWriteIsFatal) {
    Scene scene({sphere("ball", 0, 0, 0, 10, "plastic")});
    const double from[3] = {0, -50, 0}, dir[3] = {0, 1, 0};
    struct application ap = scene.app(from, dir);
    ap.a_hit = [](struct application *a, struct partition *PartHeadp, struct seg *) {
        // A stream opened for reading refuses the write, which wray answers with zu_bomb, while
        // wraypts and wraypaint only log.
        FILE *fp = fopen("/dev/null", "r");
        wray(PartHeadp->pt_forw, a, fp, a->a_ray.r_dir);
        return 1;
    };
    EXPECT_DEATH(rt_shootray(&ap), "rway:  write error");
}

TEST(Version, BannerIsBuiltOnce) {
    const char *v = optical_version();
    EXPECT_EQ(std::string(v).rfind("Zarvik Release ", 0), 0u);
    EXPECT_NE(std::string(v).find("  The Zarvik Optical Shader Library\n"), std::string::npos);
    EXPECT_NE(std::string(v).find(", Compilation "), std::string::npos);
    // Compares the pointers, not the text: both calls must return the same buffer.
    EXPECT_EQ(optical_version(), v);
}

}  // namespace
