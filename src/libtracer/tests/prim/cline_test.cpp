// Cline: storage, text interface, key points, B-rep conversion, ray intersection, wireframe and
// tessellation.

#include <brepkit/brep.h>
#include <gtest/gtest.h>
#include <math.h>
#include <tracer/prim/cline.h>
#include <zn/mat.h>
#include <zu/vls.h>

#include <memory>
#include <string>

#include "mesh_survey.h"
#include "shot_fixture.h"
#include "special_fixture.h"

namespace {

using Cline = Obj<rt_cline_internal>;

// The v5 body of a cline: t, r, V, H.
std::vector<unsigned char> cline_body(std::initializer_list<double> v, std::initializer_list<double> h,
                                      double r, double t) {
    // Eight doubles make 64 bytes: t at byte 0, r at 8, V from 16 and H from 40. The order of
    // these calls is the layout that the import tests rely on.
    Body b;
    b.d({t, r});
    b.d(v);
    b.d(h);
    return b.bytes;
}

// Makes a copy, so the result stays valid after the zu_vls is truncated or freed.
std::string text_of(zu_vls *v) {
    return std::string(zu_vls_addr(v));
}

TEST(ClineStorage, V5BodyStartsWithThicknessThenRadius) {
    Cline c(ID_CLINE, cline_body({0, 0, 0}, {0, 0, 10}, 1, 0.25));
    ASSERT_EQ(c.result, 0);
    EXPECT_EQ(c.ip.idb_major_type, 1);
    EXPECT_EQ(c.ip.idb_type, ID_CLINE);
    EXPECT_EQ(c.ip.idb_functab, &OBJ[ID_CLINE]);
    // The argument scales each length on the way out: t goes from 0.25 to 0.5, r from 1 to 2 and
    // the z of H from 10 to 20.
    const auto body = c.stored(2.0);
    ASSERT_EQ(body.size(), 64u);
    EXPECT_EQ(be_double(body, 0), 0.5);
    EXPECT_EQ(be_double(body, 8), 2.0);
    // Byte 56 is the last double of the body, the z of H: two doubles for t and r, three for V,
    // then two of H come before it.
    EXPECT_EQ(be_double(body, 16 + 5 * 8), 20.0);

    // v5 and v4 round trips give the same values back.
    for (bool v4 : {false, true}) {
        SCOPED_TRACE(v4 ? "v4" : "v5");
        // The flag must match on both sides, since the two formats differ in size and in field
        // order. Storing with factor 1 lets the values be compared unchanged.
        Cline back(ID_CLINE, c.stored(1.0, v4), nullptr, v4);
        ASSERT_EQ(back.result, 0);
        expect_vec(back.rec()->V, {0, 0, 0});
        expect_vec(back.rec()->H, {0, 0, 10});
        EXPECT_EQ(back.rec()->r, 1.0);
        EXPECT_EQ(back.rec()->t, 0.25);
    }
    const auto rec4 = c.stored(1.0, true);
    ASSERT_EQ(rec4.size(), 128u);
    EXPECT_EQ(rec4[0], 'c');
    // In this record the doubles start at byte 18 and run V, H, r, t, so the radius comes before
    // the thickness, the reverse of the v5 body.
    EXPECT_EQ(be_double(rec4, 18 + 6 * 8), 1.0);  // r
    EXPECT_EQ(be_double(rec4, 18 + 7 * 8), 0.25);  // t
}

TEST(ClineStorage, RefusedBodiesAndAMatrix) {
    auto body = cline_body({0, 0, 0}, {0, 0, 10}, 1, 0);
    // The length has to be exactly 64 bytes: this makes 63, and the two pushes below make 65.
    body.pop_back();
    EXPECT_EQ(Cline(ID_CLINE, body).result, -1);
    body.push_back(0);
    body.push_back(0);
    EXPECT_EQ(Cline(ID_CLINE, body).result, -1);

    std::vector<unsigned char> foreign(128, 0);
    // A v4 record begins with 'c', as the storage test shows. The buffer has the full 128 bytes,
    // so its content and not its length causes the refusal.
    foreign[0] = 'x';
    LogCapture log;
    Cline bad(ID_CLINE, foreign, nullptr, true);
    EXPECT_EQ(bad.result, -1);
    // A failed import leaves no record behind, so rec() must not be used after it.
    EXPECT_EQ(bad.ip.idb_ptr, nullptr);
    EXPECT_EQ(log.text(), "rt_cline_import4: defective record\n");

    // A zero-length axis and a negative radius still import.
    EXPECT_EQ(Cline(ID_CLINE, cline_body({0, 0, 0}, {0, 0, 0}, -1, 0)).result, 0);

    mat_t m;
    MAT_IDN(m);
    m[3] = 2;  // translation by 2 in x, then the homogeneous divide by 2
    m[15] = 2;
    Cline c(ID_CLINE, cline_body({4, 0, 0}, {0, 0, 10}, 1, 0.5), m);
    ASSERT_EQ(c.result, 0);
    // A point takes the translation and then the divide: (4 + 2) / 2 = 3. H is a direction and
    // takes only the divide, 10 / 2 = 5, as do the lengths r and t.
    expect_vec(c.rec()->V, {3, 0, 0});
    expect_vec(c.rec()->H, {0, 0, 5});
    EXPECT_EQ(c.rec()->r, 0.5);
    EXPECT_EQ(c.rec()->t, 0.25);

    // Another type is not written.
    rt_db_internal other = c.ip;
    // The struct copy shares the record of c through idb_ptr and only the type differs, so both
    // exporters must decide by the type before they look at the record.
    other.idb_type = ID_TGC;
    Ext e;
    EXPECT_EQ(rt_cline_export5(&e.ext, &other, 1.0, nullptr), -1);
    EXPECT_EQ(rt_cline_export4(&e.ext, &other, 1.0, nullptr), -1);
}

TEST(ClineText, GetAdjustDescribeForm) {
    Cline c(ID_CLINE, cline_body({0, 0, 0}, {0, 0, 10}, 1, 0));
    zu_vls v;
    zu_vls_init(&v);
    EXPECT_EQ(rt_cline_get(&v, &c.ip, nullptr), 0);
    EXPECT_EQ(text_of(&v), "cline V {0 0 0} H {0 0 10} R 1 T 0");
    // Empties the string between calls so that each comparison sees the text of the latest call
    // alone.
    zu_vls_trunc(&v, 0);
    // A longer word beginning with V is accepted for V, but the lower-case r below is not taken
    // for R.
    EXPECT_EQ(rt_cline_get(&v, &c.ip, "Vertex"), 0);
    EXPECT_EQ(text_of(&v), "0 0 0");
    zu_vls_trunc(&v, 0);
    EXPECT_EQ(rt_cline_get(&v, &c.ip, "r"), 1);
    EXPECT_EQ(text_of(&v), "ERROR: unrecognized attribute, must be V, H, R, or T!!!");

    zu_vls_trunc(&v, 0);
    // Arguments come as name and value pairs, so 6 of them are three changes. The unknown name x
    // is passed over without an error, and the T after it still takes effect.
    const char *ok[] = {"R", "5", "x", "7", "T", "1"};
    EXPECT_EQ(rt_cline_adjust(&v, &c.ip, 6, ok), 0);
    EXPECT_EQ(c.rec()->r, 5.0);
    EXPECT_EQ(c.rec()->t, 1.0);
    const char *bad[] = {"R", "3", "V", "1 2"};
    // The string is not emptied after the successful adjust above, so the comparison below also
    // shows that success writes no text.
    EXPECT_EQ(rt_cline_adjust(&v, &c.ip, 4, bad), 1);
    EXPECT_EQ(text_of(&v), "ERROR: Incorrect number of coordinates for point\n");
    EXPECT_EQ(c.rec()->r, 3.0);  // the pair before stays applied
    zu_vls_trunc(&v, 0);
    // V is reported as a point and H as a vector, so the two messages differ in their last word.
    const char *badh[] = {"H", "1"};
    EXPECT_EQ(rt_cline_adjust(&v, &c.ip, 2, badh), 1);
    EXPECT_EQ(text_of(&v), "ERROR: Incorrect number of coordinates for vector\n");

    zu_vls_trunc(&v, 0);
    // The record is edited directly to choose the wording: zero thickness gives volume mode. The
    // tiny excess in r shows that lengths are rounded for display, since it prints as 1.
    c.rec()->t = 0;
    c.rec()->r = 1.00000001;
    EXPECT_EQ(rt_cline_describe(&v, &c.ip, 1, 1.0), 0);
    EXPECT_EQ(text_of(&v),
              "cline solid (CLINE)\n\tV (0 0 0)\n\tH (0 0 10)\n\tradius 1\n\tVolume mode\n");
    zu_vls_trunc(&v, 0);
    c.rec()->t = 0.5;
    // The last argument converts lengths for display: H 10 becomes 20, r 1.00000001 becomes 2 and
    // t 0.5 becomes 1. Unlike volume mode, the plate line has no newline at its end.
    EXPECT_EQ(rt_cline_describe(&v, &c.ip, 1, 2.0), 0);
    EXPECT_EQ(text_of(&v), "cline solid (CLINE)\n\tV (0 0 0)\n\tH (0 0 20)\n\tradius 2\n"
                           "\tplate mode thickness 1");
    zu_vls_trunc(&v, 0);
    // Without the verbose flag only the heading is written.
    EXPECT_EQ(rt_cline_describe(&v, &c.ip, 0, 1.0), 0);
    EXPECT_EQ(text_of(&v), "cline solid (CLINE)\n");

    zu_vls_trunc(&v, 0);
    EXPECT_EQ(rt_cline_form(&v, &OBJ[ID_CLINE]), 0);
    EXPECT_EQ(text_of(&v), "V {%f %f %f} H {%f %f %f} R %f T %f");
    zu_vls_free(&v);
}

TEST(ClineText, KeypointsLabelsAndBox) {
    Cline c(ID_CLINE, cline_body({1, 2, 3}, {0, 0, 10}, 1, 0));
    point_t p;
    // The key point H is the far end of the axis, V + H = (1, 2, 3) + (0, 0, 10), not the vector
    // itself. The returned string names the point chosen; a null request falls back to V, and an
    // unknown name returns null.
    EXPECT_STREQ(rt_cline_keypoint(&p, "H", zn_mat_identity, &c.ip, nullptr), "H");
    expect_vec(p, {1, 2, 13});
    EXPECT_STREQ(rt_cline_keypoint(&p, nullptr, zn_mat_identity, &c.ip, nullptr), "V");
    expect_vec(p, {1, 2, 3});
    EXPECT_EQ(rt_cline_keypoint(&p, "R", zn_mat_identity, &c.ip, nullptr), nullptr);

    rt_point_labels pl[2];
    EXPECT_EQ(rt_cline_labels(pl, 2, zn_mat_identity, &c.ip, nullptr), 2);
    EXPECT_STREQ(pl[1].str, "H");
    expect_vec(pl[1].pt, {1, 2, 13});
    // Two labels are needed, so with room for one the call reports none instead of a partial set.
    EXPECT_EQ(rt_cline_labels(pl, 1, zn_mat_identity, &c.ip, nullptr), 0);

    point_t lo, hi;
    EXPECT_EQ(rt_cline_bbox(&c.ip, &lo, &hi, nullptr), 0);
    // The box is the axis widened by r in every direction, also lengthwise: z runs from 3 - 1 to
    // 13 + 1. It is therefore longer than the flat-ended cylinder.
    expect_vec(lo, {0, 1, 2});
    expect_vec(hi, {2, 3, 14});
}

TEST(ClineBrep, RodOrTubeByThickness) {
    struct Case {
        double t;
        int faces;
    };
    // A solid rod has a side and two ends. With t 0.25 there is also an inner wall, which makes
    // four faces. A thickness of 2 exceeds the radius 1, leaves no bore and gives the rod again.
    for (const Case &k : {Case{0, 3}, Case{0.25, 4}, Case{2, 3}}) {
        SCOPED_TRACE(k.t);
        Cline c(ID_CLINE, cline_body({0, 0, 0}, {0, 0, 10}, 1, k.t));
        auto brep = std::make_unique<ON_Brep>();
        // The converter takes the address of a pointer, so it gets a raw copy while the unique_ptr
        // keeps ownership.
        ON_Brep *b = brep.get();
        rt_cline_brep(&b, &c.ip, nullptr);
        EXPECT_EQ(b->m_F.Count(), k.faces);
        ON_BoundingBox box = b->BoundingBox();
        EXPECT_NEAR(box.m_max.x - box.m_min.x, 2.0, 1e-6);
        EXPECT_NEAR(box.m_max.z - box.m_min.z, 10.0, 1e-6);
    }
}

// A prepared cline of radius 1 along z from the origin to (0, 0, 10).
struct ClineShot {
    explicit ClineShot(double t = 0, double allowance = 0)
        : c(ID_CLINE, cline_body({0, 0, 0}, {0, 0, 10}, 1, t)), solid(ID_CLINE, "c", &rig.rti) {
        // Must be set before prep, which widens the bounding box by it.
        rig.rti.rti_radius_allowance = allowance;
        EXPECT_EQ(solid.prep(&c.ip), 0);
    }
    // Members are built in this order, and solid keeps the address of rig.rti, so rig has to come
    // first; it is then also destroyed last.
    ShotRig rig;
    Cline c;
    HandSolid solid;
};

TEST(ClineShot, VolumeAndPlateSegments) {
    ClineShot vol;
    const point_t from = {-5, 0, 5};
    const vect_t along_x = {1, 0, 0};
    auto segs = vol.rig.shoot(&vol.solid.st, from, along_x);
    ASSERT_EQ(segs.size(), 1u);
    // The ray starts 5 from the axis and the radius is 1, so it is inside from 4 to 6. Entry and
    // exit carry the same surface number with opposite signs.
    EXPECT_NEAR(segs[0].in, 4, 1e-9);
    EXPECT_NEAR(segs[0].out, 6, 1e-9);
    EXPECT_EQ(segs[0].in_surf, 2);
    EXPECT_EQ(segs[0].out_surf, -2);

    ClineShot plate(1);
    int ret = 0;
    segs = plate.rig.shoot(&plate.solid.st, from, along_x, &ret);
    // The return value counts segments. Plate mode gives one of length t at each wall, here 4 to 5
    // and 5 to 6, which just touch because t equals the radius.
    EXPECT_EQ(ret, 2);
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_NEAR(segs[0].in, 4, 1e-9);
    EXPECT_NEAR(segs[0].out, 5, 1e-9);
    EXPECT_NEAR(segs[1].in, 5, 1e-9);
    EXPECT_NEAR(segs[1].out, 6, 1e-9);
}

TEST(ClineShot, MissesAndAllowance) {
    ClineShot c;
    const point_t beside = {-5, 1.2, 5};
    const vect_t along_x = {1, 0, 0};
    EXPECT_TRUE(c.rig.shoot(&c.solid.st, beside, along_x).empty());
    // The ends are flat: z 10.5 is within r of the axis end at z 10, yet beyond it, and so misses.
    const point_t past_end = {-5, 0, 10.5};
    EXPECT_TRUE(c.rig.shoot(&c.solid.st, past_end, along_x).empty());

    // Cosine 0.9995 to the axis runs along it; at cosine 0.99 the chord is clipped to the
    // projections of the axis ends widened by r.
    const point_t start = {-1, 0, 0};
    // The x part is chosen to give the direction unit length, so hit distances are true lengths.
    vect_t steep = {sqrt(1 - 0.9995 * 0.9995), 0, 0.9995};
    EXPECT_TRUE(c.rig.shoot(&c.solid.st, start, steep).empty());
    vect_t slant = {sqrt(1 - 0.99 * 0.99), 0, 0.99};
    auto segs = c.rig.shoot(&c.solid.st, start, slant);
    ASSERT_EQ(segs.size(), 1u);
    // Projections of the axis ends on the ray, measured from start: about 0.141 for the origin and
    // 10.041 for the far end. The endless cylinder would be left at 2 / 0.141, about 14.2, so the
    // exit is clipped to 11.041. The entry needs no clipping, as 0 is already above -0.859.
    const double sv = slant[X], sh = slant[X] + 10 * slant[Z];
    EXPECT_NEAR(segs[0].in, 0, 1e-9);  // the chord's own start
    EXPECT_NEAR(segs[0].out, sh + 1, 1e-9);
    EXPECT_GT(segs[0].in, sv - 1);

    ClineShot wide(0, 0.5);
    EXPECT_NEAR(wide.solid.st.st_max[X], 1.5, 1e-12);
    segs = wide.rig.shoot(&wide.solid.st, beside, along_x);
    ASSERT_EQ(segs.size(), 1u);
    // The allowance is taken off the ray's distance from the axis, 1.2 - 0.5 = 0.7, and the half
    // chord is then worked out with the true radius 1: about 0.714. A cylinder of radius 1.5 would
    // give 0.9 instead.
    const double w = sqrt(1 - 0.7 * 0.7);
    EXPECT_NEAR(segs[0].in, 5 - w, 1e-9);
    EXPECT_NEAR(segs[0].out, 5 + w, 1e-9);
}

TEST(ClineShot, NormalsFaceTheRay) {
    ClineShot c;
    const point_t from = {-5, 0.5, 5};
    const vect_t dir = {1, 0, 0};
    seg head;
    // The shot links its segments into this list, which must be an empty ring beforehand.
    ZU_LIST_INIT(&head.l);
    xray *rp = c.rig.ray(from, dir);
    ASSERT_EQ(rt_cline_shot(&c.solid.st, rp, &c.rig.ap, &head), 1);
    auto *sp = reinterpret_cast<seg *>(head.l.forw);
    // Normal and hit point are read only after this call; the shot by itself supplies the
    // distances.
    rt_cline_norm(&sp->seg_in, &c.solid.st, rp);
    rt_cline_norm(&sp->seg_out, &c.solid.st, rp);
    EXPECT_LT(VDOT(sp->seg_in.hit_normal, dir), 0);
    EXPECT_GT(VDOT(sp->seg_out.hit_normal, dir), 0);
    EXPECT_NEAR(sp->seg_in.hit_normal[Z], 0, 1e-12);
    EXPECT_NEAR(MAGNITUDE(sp->seg_in.hit_normal), 1, 1e-12);
    EXPECT_NEAR(sp->seg_in.hit_point[X], -sqrt(0.75), 1e-9);
    // The head is on the stack, so the segment is unlinked from it before it goes back to the
    // resource it was taken from.
    zu_list_dequeue(&sp->l);
    RT_FREE_SEG(sp, &c.rig.res);
}

TEST(ClineShot, ZeroAxisIsRefused) {
    ShotRig rig;
    Cline c(ID_CLINE, cline_body({0, 0, 0}, {0, 0, 0}, 1, 0));
    HandSolid s(ID_CLINE, "flat", &rig.rti);
    // Import accepts an axis of no length; prep is where it is refused, and no prepared data is
    // left on the solid.
    EXPECT_EQ(s.prep(&c.ip), -1);
    EXPECT_EQ(s.st.st_specific, nullptr);
}

TEST(ClineDraw, WireframeCommands) {
    struct Case {
        double t;
        size_t commands;
    };
    // One cylinder takes 42 commands, a tube twice that. A thickness equal to the radius 2 leaves
    // no bore, so only the outer one is drawn.
    for (const Case &k : {Case{0, 42}, Case{0.5, 84}, Case{2, 42}}) {
        SCOPED_TRACE(k.t);
        Cline c(ID_CLINE, cline_body({0, 0, 0}, {0, 0, 10}, 2, k.t));
        VList vl;
        EXPECT_EQ(rt_cline_plot(&vl.head, &c.ip, nullptr, nullptr, nullptr), 0);
        const auto cmds = commands(&vl.head);
        ASSERT_EQ(cmds.size(), k.commands);
        EXPECT_EQ(cmds[0].c, ZV_VLIST_LINE_MOVE);
        EXPECT_NEAR(cmds[0].z, 10, 1e-12);  // the top circle first
        EXPECT_NEAR(hypot(cmds[0].x, cmds[0].y), 2, 1e-6);
        if (k.commands == 84) {
            // The inner cylinder follows the outer one, so command 42 is its first point, at
            // radius 2 - 0.5.
            EXPECT_NEAR(hypot(cmds[42].x, cmds[42].y), 1.5, 1e-6);
        }
    }
}

TEST(ClineTess, VerticesPerCircleFromTolerances) {
    struct Case {
        const char *what;
        double r, abs, norm;
        size_t per_circle;
    };
    // At radius 10 a chord that strays 0.01 spans a half angle of acos(0.999), about 0.0447, so pi
    // / 0.0447 = 70.2 vertices are the least that will do, and 72 are made. A normal tolerance of
    // 0.1 needs pi / 0.1 = 31.4, and 32 are made.
    const Case cases[] = {
        {"no tolerance", 1, 0, 0, 8},
        {"absolute 0.01 at radius 10", 10, 0.01, 0, 72},
        {"normal 0.1 alone", 1, 0, 0.1, 32},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Cline c(ID_CLINE, cline_body({0, 0, 0}, {0, 0, 10}, k.r, 0));
        TessRun run = tessellate_row(&c.ip, k.abs, 0, k.norm, [](auto, auto) {});
        ASSERT_EQ(run.ret, 0);
        // Two circles and the centre point of each end.
        EXPECT_EQ(run.mesh.vertices, 2 * k.per_circle + 2);
        EXPECT_EQ(run.mesh.odd_edges, 0);
        EXPECT_EQ(run.mesh.planes_against, 0);
        // Volume of the prism over the inscribed polygon, not of the true cylinder: 8 vertices at
        // radius 1 give 28.28 where the cylinder has 31.42.
        EXPECT_NEAR(run.mesh.volume, k.per_circle / 2.0 * k.r * k.r * sin(2 * M_PI / k.per_circle) * 10,
                    1e-6);
    }
    // A thin plate is a closed tube; a thickness not below the radius a solid rod.
    Cline tube(ID_CLINE, cline_body({0, 0, 0}, {0, 0, 10}, 1, 0.5));
    TessRun run = tessellate_row(&tube.ip, 0, 0, 0, [](auto, auto) {});
    ASSERT_EQ(run.ret, 0);
    // Four circles of 8 vertices; the open bore leaves no room for centre points.
    EXPECT_EQ(run.mesh.vertices, 32u);
    EXPECT_EQ(run.mesh.odd_edges, 0);
    EXPECT_GT(run.mesh.volume, 0);
    Cline rod(ID_CLINE, cline_body({0, 0, 0}, {0, 0, 10}, 1, 1));
    run = tessellate_row(&rod.ip, 0, 0, 0, [](auto, auto) {});
    EXPECT_EQ(run.mesh.vertices, 18u);
}

// Found by fuzzing: a radius so large that the axis is lost beside it made edges of no length,
// which ended the process while the region's box was computed.
TEST(ClineTess, DegenerateClinesAreRefused) {
    struct Case {
        const char *what;
        // The array behind each list lives as long as cases does. A Case copied to outlive it
        // would refer to a dead array.
        std::initializer_list<double> h;
        double r, t;
    };
    const Case cases[] = {
        {"axis lost beside the radius", {0, 0, 10}, 1e108, 0},
        {"no radius", {0, 0, 10}, 0, 0},
        {"no axis", {0, 0, 0}, 1, 0},
        {"a wall that leaves no bore", {0, 0, 10}, 1, 1 - 1e-12},
        // Found by fuzzing: a plate wall lost beside its radius put the inner wall on the outer.
        {"a wall lost beside the radius", {5e151, 0.25, 10}, 2.5e157, 0.25},
        {"a wall thinner than the distance tolerance", {0, 0, 10}, 1, 1e-9},
        {"not a number", {0, 0, NAN}, 1, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Cline c(ID_CLINE, cline_body({0, 0, 0}, k.h, k.r, k.t));
        // Each row has to be refused before any faces are made. Doubles near 1e108 are much
        // further apart than 10, so adding the axis changes nothing. NaN makes every ordered
        // comparison false, so a plain test for "too small" would let it pass.
        TessRun run = tessellate_row(&c.ip, 0, 0.1, 0, [](auto, auto) {});
        EXPECT_EQ(run.ret, -1);
    }
}

}  // namespace
