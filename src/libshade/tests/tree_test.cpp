// The tree shader: parameters and their corrections, the generated branches, leaves that are the
// same for every ray and thread, the hit it leaves on a leaf, and rays that pass through.

#include "volume_fixture.h"

namespace {

// The shader's record as it is laid out, up to its branch table.
struct tree_record {
    // The tests cast reg_udata to this type, so the order, types and array sizes have to follow
    // the shader's record. A field added there shifts what comes after it, while the magic number,
    // being first, would still match.
    uint32_t magic;
    double base[3], vein[3], mottle[3];
    double cell, density, length, width, jitter, normal_bias;
    double origin[3];
    double height, spread, crown_base, branch_bias, branch_radius, edge_density, layer_strength,
        mottle_strength, vein_strength, lacunarity, H, octaves, size;
    int seed, style, leaves, branches, branch_data;
    // A row holds three points as x, y, z: the start, a middle point and the end. Rows that are
    // not in use stay zero.
    double branch[48][9];
};

void crown(struct rt_wdb *wdbp) {
    const double lo[3] = {-1000, -1000, 0}, hi[3] = {1000, 1000, 3000};
    EXPECT_EQ(mk_rpp(wdbp, "crown.s", lo, hi), 0);
}

const unsigned char kGrey[3] = {128, 128, 128};

class TreeShader : public ::testing::Test {
  protected:
    // background is shared by the whole program, so a colour set by one test would otherwise show
    // up behind the rays of the next.
    void TearDown() override {
        for (int k = 0; k < 3; k++) background[k] = 0;
    }
};

TEST_F(TreeShader, ParametersAreCorrected) {
    struct Case {
        const char *args;
        std::function<void(const tree_record &)> check;
    } cases[] = {
        {"style=7 leaves=0 branches=100",
         [](const tree_record &r) {
             // A style out of range becomes 0 rather than the nearest one, while leaves and
             // branches are moved to the nearest limit, 1 and 48.
             EXPECT_EQ(r.style, 0);
             EXPECT_EQ(r.leaves, 1);
             EXPECT_EQ(r.branches, 48);
         }},
        {"base=255,128,0 vein=0.5,0.5,0.5",
         [](const tree_record &r) {
             // A colour given as 255,128,0 is divided by 255, whereas 0.5,0.5,0.5 is kept as it
             // is.
             EXPECT_EQ(r.base[0], 1.0);
             EXPECT_DOUBLE_EQ(r.base[1], 128.0 / 255);
             EXPECT_EQ(r.base[2], 0.0);
             for (int k = 0; k < 3; k++) EXPECT_EQ(r.vein[k], 0.5);
         }},
        {"cell=0 width=-3 density=4 crown_base=2 leaves=12 style=-1 size=0",
         [](const tree_record &r) {
             // Sizes that are zero or negative go back to their defaults, 170, 35 and 320;
             // density, crown_base and leaves are cut to their upper limits instead.
             EXPECT_EQ(r.cell, 170.0);
             EXPECT_EQ(r.width, 35.0);
             EXPECT_EQ(r.density, 1.0);
             EXPECT_EQ(r.crown_base, 0.95);
             EXPECT_EQ(r.leaves, 8);
             EXPECT_EQ(r.style, 0);
             EXPECT_EQ(r.size, 320.0);
         }},
        {nullptr,
         [](const tree_record &r) {
             EXPECT_EQ(r.magic, 0x7e3eu);
             EXPECT_NEAR(r.base[0], 128.0 / 255, 1e-6);  // the region's colour
             EXPECT_EQ(r.cell, 170.0);
             EXPECT_EQ(r.branches, 18);
         }},
    };
    for (const Case &c : cases) {
        VolScene scene(crown, {vol_region("tree.r", "crown.s", "tree", c.args, 0, kGrey)}, false);
        EXPECT_EQ(scene.setup(), std::vector<int>{1});
        c.check(*static_cast<const tree_record *>(scene.region("tree.r")->reg_udata));
    }
}

TEST_F(TreeShader, GeneratedAndGivenBranches) {
    VolScene made(crown, {vol_region("tree.r", "crown.s", "tree", "origin=100,-50,10", 0)}, false);
    made.setup();
    const auto *r = static_cast<const tree_record *>(made.region("tree.r")->reg_udata);
    for (int i = 0; i < 18; i++) {
        const double *b = r->branch[i];
        EXPECT_EQ(b[0], 100.0);
        EXPECT_EQ(b[1], -50.0);
        // With the origin at z = 10, the starts lie between 895.6 and 2650. They stay on the
        // trunk's axis, so x and y equal the origin's.
        EXPECT_GE(b[2], 10 + 0.82 * 0.36 * 3000 - 1e-9);
        EXPECT_LE(b[2], 10 + 0.88 * 3000 + 1e-9);
        const double reach = std::hypot(b[6] - 100, b[7] + 50);
        // The horizontal reach is measured from the origin, (100, -50), and lies between about 362
        // and 1011 mm. The middle point is at 0.52 of it, whatever the branch's length.
        EXPECT_GT(reach, 0.46 * (1.08 - 0.38 * 0.54) * 900) << i;
        EXPECT_LT(reach, 1.04 * 1.08 * 900) << i;
        EXPECT_NEAR(std::hypot(b[3] - 100, b[4] + 50), 0.52 * reach, 1e-9) << i;
    }
    for (int i = 18; i < 48; i++) EXPECT_EQ(r->branch[i][8], 0.0);

    VolScene given(
        crown, {vol_region("tree.r", "crown.s", "tree", "branch_data=1 b0=1,2,3,4,5,6,7,8,9", 0)},
        false);
    given.setup();
    const auto *g = static_cast<const tree_record *>(given.region("tree.r")->reg_udata);
    // With branch_data=1 the given numbers are taken as they are and nothing is generated, so the
    // second row stays zero.
    for (int k = 0; k < 9; k++) EXPECT_EQ(g->branch[0][k], k + 1.0);
    for (int k = 0; k < 9; k++) EXPECT_EQ(g->branch[1][k], 0.0);
}

// Shots across the crown at mid height; the leaves met and their colours.
std::vector<Shot> sweep(VolScene &scene) {
    // The starts run from x = -900 to 825 and z = 1200 to 2120, inside the box's outline, and from
    // y = -2000, which is 1000 mm in front of it.
    std::vector<Shot> out;
    for (int i = 0; i < 24; i++) {
        const double from[3] = {-900 + 75.0 * i, -2000, 1200 + 40.0 * i}, dir[3] = {0, 1, 0};
        out.push_back(scene.shoot(from, dir));
    }
    return out;
}

TEST_F(TreeShader, LeavesAreTheSameForEveryRayAndRun) {
    // A blue background lets the test see whether a ray went on: one that passes through must come
    // back with blue at 1.
    background[2] = 1;
    VolScene a(crown, {vol_region("tree.r", "crown.s", "tree", nullptr, 0)}, false);
    a.setup();
    VolScene b(crown, {vol_region("tree.r", "crown.s", "tree", nullptr, 0)}, false);
    b.setup();
    // Shooting the same scene twice shows any state kept from ray to ray; the second scene shows
    // anything that differs between set-ups. The comparisons are exact on purpose.
    const std::vector<Shot> first = sweep(a), again = sweep(a), other = sweep(b);
    int leaves = 0, through = 0;
    for (size_t i = 0; i < first.size(); i++) {
        for (const auto *s : {&again[i], &other[i]}) {
            EXPECT_EQ(s->sw.sw_transmit, first[i].sw.sw_transmit) << i;
            for (int k = 0; k < 3; k++) EXPECT_EQ(s->sw.sw_color[k], first[i].sw.sw_color[k]) << i;
            EXPECT_EQ(s->sw.sw_hit.hit_dist, first[i].sw.sw_hit.hit_dist) << i;
        }
        const Shot &s = first[i];
        // A hit is either a leaf, with transmission 0, or clear, with exactly 1; a value in
        // between fails the other branch.
        if (s.sw.sw_transmit == 0.0) {
            leaves++;
            // The hit lies on the ray, inside the region, with a normal facing the ray.
            EXPECT_GE(s.sw.sw_hit.hit_dist, s.in - 1e-6) << i;
            EXPECT_LE(s.sw.sw_hit.hit_dist, s.out + 1e-6) << i;
            // The ray starts at y = -2000 with a unit direction along +y, so the point's y is just
            // that plus the distance.
            EXPECT_NEAR(s.sw.sw_hit.hit_point[1], -2000 + s.sw.sw_hit.hit_dist, 1e-6) << i;
            EXPECT_LE(s.sw.sw_hit.hit_normal[1], 0.0) << i;
            EXPECT_NEAR(std::hypot(s.sw.sw_hit.hit_normal[0], s.sw.sw_hit.hit_normal[1],
                                   s.sw.sw_hit.hit_normal[2]),
                        1.0, 1e-9)
                << i;
            EXPECT_EQ(s.color[2], s.sw.sw_color[2]) << i;  // not continued
        } else {
            through++;
            EXPECT_EQ(s.sw.sw_transmit, 1.0) << i;
            EXPECT_NEAR(s.color[2], 1.0, 1e-12) << i;  // the background behind
        }
    }
    // Without both kinds of ray in the sweep, the checks in one branch above would never run.
    EXPECT_GT(leaves, 0);
    EXPECT_GT(through, 0);
}

// The partition is made by hand with both hits at distance 1500, a stretch of zero length that
// leaves no room for a leaf.
TEST_F(TreeShader, ARayThatLeavesWhereItEntersPassesThrough) {
    VolScene scene(crown, {vol_region("tree.r", "crown.s", "tree", nullptr, 0)}, false);
    scene.setup();
    struct region *rp = scene.region("tree.r");
    const double from[3] = {0, -2000, 1500}, dir[3] = {0, 1, 0};
    Shot unused;
    struct application ap = scene.app(from, dir, &unused);
    struct hit in {
    }, out{};
    in.hit_magic = out.hit_magic = RT_HIT_MAGIC;
    in.hit_dist = out.hit_dist = 1500;
    struct partition pt;
    memset(&pt, 0, sizeof(pt));
    pt.pt_magic = PT_MAGIC;
    pt.pt_inhit = &in;
    pt.pt_outhit = &out;
    pt.pt_regionp = rp;
    struct shadework sw;
    memset(&sw, 0, sizeof(sw));
    sw.sw_refract_index = 1.0;
    sw.sw_inputs = MFI_HIT | MFI_NORMAL;
    sw.sw_hit = in;
    // Distance 1500 from y = -2000 gives y = -500, so the point agrees with the hit distance set
    // above.
    sw.sw_hit.hit_point[1] = -500;
    sw.sw_hit.hit_point[2] = 1500;
    sw.sw_hit.hit_normal[1] = -1;
    const auto *mfp = static_cast<const struct mfuncs *>(rp->reg_mfuncs);
    // The render returns 0 here and leaves full transmission with a white base colour.
    EXPECT_EQ(mfp->mf_render(&ap, &pt, &sw, rp->reg_udata), 0);
    EXPECT_EQ(sw.sw_transmit, 1.0);
    for (int k = 0; k < 3; k++) EXPECT_EQ(sw.sw_basecolor[k], 1.0);
}

}  // namespace
