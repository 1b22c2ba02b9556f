// BoT measures: volume, surface area, key point and the oriented bounding box, called through
// the mesh's row of the function table.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/bot.h>
#include <zn/vmath.h>
#include <zu/bitv.h>
#include <zu/malloc.h>

#include <vector>

namespace {

// A BoT object built from vertex and face lists, released on destruction.
struct Bot {
    rt_db_internal ip;
    rt_bot_internal *bot;

    // Either list may be empty. Its pointer then stays null and its count zero, which the key
    // point and bounding box tests use for meshes without vertices or faces.
    Bot(const std::vector<double> &verts, const std::vector<int> &faces, int mode = RT_BOT_SOLID) {
        RT_DB_INTERNAL_INIT(&ip);
        bot = static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "test bot"));
        bot->magic = RT_BOT_INTERNAL_MAGIC;
        bot->bot_mode = (unsigned char)mode;
        bot->orientation = RT_BOT_CCW;
        bot->num_vertices = verts.size() / 3;
        bot->num_faces = faces.size() / 3;
        if (!verts.empty()) {
            bot->vertices = static_cast<double *>(zu_malloc(verts.size() * 8, "test vertices"));
            memcpy(bot->vertices, verts.data(), verts.size() * 8);
        }
        if (!faces.empty()) {
            bot->faces = static_cast<int *>(zu_malloc(faces.size() * 4, "test faces"));
            memcpy(bot->faces, faces.data(), faces.size() * 4);
        }
        // The face count is checked too, so a plate without faces gets no arrays of length zero.
        if ((mode == RT_BOT_PLATE || mode == RT_BOT_PLATE_NOCOS) && bot->num_faces) {
            bot->thickness = static_cast<double *>(zu_calloc(bot->num_faces, 8, "test thickness"));
            bot->face_mode = zu_bitv_new(bot->num_faces);
        }
        ip.idb_major_type = 1;
        ip.idb_type = ID_BOT;
        ip.idb_functab = &OBJ[ID_BOT];
        ip.idb_ptr = bot;
    }
    // Releases the record through ip, so arrays that a test attaches to it must come from the zu
    // allocator.
    ~Bot() { rt_db_free_internal(&ip); }
};

// Unit cube, vertex x + 2y + 4z at (x, y, z) + offset; twelve outward triangles.
std::vector<double> cube_verts(double sx, double sy, double sz, const std::vector<double> &off) {
    std::vector<double> v;
    // The bits of i choose the corner: bit 0 is x, bit 1 is y, bit 2 is z. With sizes 1, 2, 4 and
    // offset (5, 5, 5), i = 6 gives (5, 7, 9).
    for (int i = 0; i < 8; i++) {
        v.push_back(off[0] + sx * (i & 1));
        v.push_back(off[1] + sy * ((i >> 1) & 1));
        v.push_back(off[2] + sz * ((i >> 2) & 1));
    }
    return v;
}
// Two triangles per side, in the order z low, z high, y low, y high, x low, x high. The first, 0,
// 2, 3, runs clockwise seen from above, so it faces down and out of the cube.
const std::vector<int> kCubeFaces = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                     2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
std::vector<int> inward(std::vector<int> f) {
    // Swapping two corners of a triangle turns its normal round while keeping the same three
    // points: 0, 2, 3 becomes 0, 3, 2.
    for (size_t i = 0; i < f.size(); i += 3) std::swap(f[i + 1], f[i + 2]);
    return f;
}

TEST(BotVolume, ClosedCubeAnywhere) {
    struct Case {
        const char *name;
        std::vector<double> verts;
        std::vector<int> faces;
        int mode;
        double volume, area;
    };
    // The 1 x 2 x 4 box has volume 8 and area 2 * (2 + 4 + 8) = 28. The cube wound inward still
    // expects +1, so the sign of the winding must not reach the result.
    const Case cases[] = {
        {"cube at the origin", cube_verts(1, 1, 1, {0, 0, 0}), kCubeFaces, RT_BOT_SOLID, 1, 6},
        {"cube far away", cube_verts(1, 1, 1, {100, -250, 7.5}), kCubeFaces, RT_BOT_SOLID, 1, 6},
        {"cube wound inward", cube_verts(1, 1, 1, {-3, 2, 1}), inward(kCubeFaces), RT_BOT_SOLID,
         1, 6},
        {"box 1 x 2 x 4", cube_verts(1, 2, 4, {5, 5, 5}), kCubeFaces, RT_BOT_SOLID, 8, 28},
        {"surface has no volume", cube_verts(1, 1, 1, {0, 0, 0}), kCubeFaces, RT_BOT_SURFACE, 0,
         6},
        {"degenerate face is skipped",
         [] {
             std::vector<double> v = cube_verts(1, 1, 1, {0, 0, 0});
             // These three points lie on one line, so the face over them has no area and no usable
             // normal. It must add nothing to either measure.
             v.insert(v.end(), {3, 3, 3, 4, 4, 4, 5, 5, 5});
             return v;
         }(),
         [] {
             std::vector<int> f = kCubeFaces;
             f.insert(f.end(), {8, 9, 10});
             return f;
         }(),
         RT_BOT_SOLID, 1, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bot b(c.verts, c.faces, c.mode);
        // Starting from -1 makes the expected 0 of the surface case meaningful: the volume
        // function has to write it.
        fastf_t vol = -1, area = -1;
        // Called through the table, so the test also covers that the mesh's row names the right
        // functions.
        OBJ[ID_BOT].ft_volume(&vol, &b.ip);
        OBJ[ID_BOT].ft_surf_area(&area, &b.ip);
        EXPECT_NEAR(c.volume, vol, 1e-9);
        EXPECT_NEAR(c.area, area, 1e-9);
    }
}

TEST(BotVolume, PlateIsAreaTimesThickness) {
    // One triangle of area 2; volume |2 x 3| / 3.
    Bot b({0, 0, 0, 2, 0, 0, 0, 2, 0}, {0, 1, 2}, RT_BOT_PLATE);
    b.bot->thickness[0] = 3;
    fastf_t vol = 0, area = 0;
    rt_bot_volume(&vol, &b.ip);
    rt_bot_surf_area(&area, &b.ip);
    EXPECT_NEAR(2.0, vol, 1e-12);
    // The area counts the triangle once, not once for each side of the plate, and the thickness of
    // 3 does not enter it.
    EXPECT_NEAR(2.0, area, 1e-12);
}

TEST(BotVolume, StoredNormalsDoNotReplaceFacePlanes) {
    // Corner normals pointing anywhere must not change the enclosed volume.
    Bot b(cube_verts(1, 1, 1, {2, 2, 2}), kCubeFaces);
    b.bot->bot_flags = RT_BOT_HAS_SURFACE_NORMALS;
    b.bot->num_normals = 12;
    b.bot->normals = static_cast<double *>(zu_calloc(36, 8, "test normals"));
    // Every stored normal becomes (0, 0, 1), which is right only for the two triangles on top.
    // Taking planes from these normals would therefore spoil the volume of 1.
    for (size_t i = 0; i < 12; i++) b.bot->normals[3 * i + 2] = 1.0;
    fastf_t vol = 0;
    rt_bot_volume(&vol, &b.ip);
    EXPECT_NEAR(1.0, vol, 1e-9);
}

TEST(BotKeypoint, OnlyKeyVIsKnown) {
    Bot b({1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 1, 2});
    mat_t m;
    MAT_IDN(m);
    // Entries 3, 7 and 11 are the translation column of the row-major matrix. The first vertex (1,
    // 2, 3) must come out as (11, 22, 33), which shows that the matrix is applied.
    m[3] = 10;
    m[7] = 20;
    m[11] = 30;
    struct Case {
        const char *name;
        const char *key;
        const char *result;
    };
    // A null key falls back to V, and the answer names the key that was used. Other keys must
    // match exactly, so both a numbered and a lower-case one are refused.
    const Case cases[] = {{"null key", nullptr, "V"}, {"V", "V", "V"}, {"V1", "V1", nullptr},
                          {"lower case", "v", nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The preset of -1 lets the failing cases show that the point is left alone when no key
        // matches.
        point_t pt = {-1, -1, -1};
        const char *r = OBJ[ID_BOT].ft_keypoint(&pt, c.key, m, &b.ip, nullptr);
        if (c.result) {
            ASSERT_NE(nullptr, r);
            EXPECT_STREQ(c.result, r);
            EXPECT_DOUBLE_EQ(11, pt[0]);
            EXPECT_DOUBLE_EQ(22, pt[1]);
            EXPECT_DOUBLE_EQ(33, pt[2]);
        } else {
            EXPECT_EQ(nullptr, r);
            EXPECT_EQ(-1, pt[0]);  // untouched
        }
    }
    point_t pt;
    EXPECT_EQ(nullptr, rt_bot_keypoint(nullptr, "V", m, &b.ip, nullptr));
    EXPECT_EQ(nullptr, rt_bot_keypoint(&pt, "V", m, nullptr, nullptr));

    Bot empty({}, {});
    // The key is valid here, but without a vertex there is no point to report, so the result is
    // null as for an unknown key.
    EXPECT_EQ(nullptr, rt_bot_keypoint(&pt, "V", m, &empty.ip, nullptr));
}

// Half the distance between two corners of the box.
double half(const rt_arb_internal &a, int i, int j) {
    vect_t d;
    VSUB2(d, a.pt[j], a.pt[i]);
    return MAGNITUDE(d) / 2;
}

TEST(BotOrientedBox, AxisAlignedBoxSmallestSpreadFirst) {
    Bot b(cube_verts(1, 2, 4, {3, -1, 10}), kCubeFaces);
    rt_arb_internal arb;
    memset(&arb, 0, sizeof(arb));
    arb.magic = RT_ARB_INTERNAL_MAGIC;
    ASSERT_EQ(0, OBJ[ID_BOT].ft_oriented_bbox(&arb, &b.ip, 0.0));
    // Corners 0-1, 0-3 and 0-4 run along the first, second and third axis.
    EXPECT_NEAR(0.5, half(arb, 0, 1), 1e-9);
    EXPECT_NEAR(1.0, half(arb, 0, 3), 1e-9);
    EXPECT_NEAR(2.0, half(arb, 0, 4), 1e-9);
    // Corner pairs whose edges should run along x, y and z, in the order of growing size 1, 2, 4.
    const int along[3][2] = {{0, 1}, {0, 3}, {0, 4}};
    for (int k = 0; k < 3; k++) {
        vect_t d;
        VSUB2(d, arb.pt[along[k][1]], arb.pt[along[k][0]]);
        // An edge is as long as its k component only if it is parallel to axis k. The absolute
        // value leaves open which way along the axis it points.
        EXPECT_NEAR(MAGNITUDE(d), fabs(d[k]), 1e-9) << "axis " << k;
    }
    // The box is the mesh's own box: its centre is the box centre.
    point_t c = {0, 0, 0};
    // The sum of the eight corners divided by 8 is the centre: 3 + 0.5, -1 + 1 and 10 + 2 give
    // (3.5, 0, 12).
    for (auto &p : arb.pt) VADD2(c, c, p);
    EXPECT_NEAR(3.5, c[0] / 8, 1e-9);
    EXPECT_NEAR(0.0, c[1] / 8, 1e-9);
    EXPECT_NEAR(12.0, c[2] / 8, 1e-9);
}

TEST(BotOrientedBox, RotatedBoxAndUnevenPoints) {
    // A 1 x 2 x 4 box turned 30 degrees about z, plus its centre point, which narrows the
    // spread but not the box.
    std::vector<double> v = cube_verts(1, 2, 4, {-0.5, -1, -2});
    const double ca = cos(M_PI / 6), sa = sin(M_PI / 6);
    for (size_t i = 0; i < v.size(); i += 3) {
        // Both coordinates are read before either is written, because each rotated value needs the
        // two old ones. The shift by 7 in x comes after the turn.
        double x = v[i], y = v[i + 1];
        v[i] = ca * x - sa * y + 7;
        v[i + 1] = sa * x + ca * y;
    }
    // The box was built about the origin, so after the shift its centre is (7, 0, 0). The new
    // vertex has index 8, which no face names.
    v.insert(v.end(), {7, 0, 0});
    Bot b(v, kCubeFaces);
    rt_arb_internal arb;
    arb.magic = RT_ARB_INTERNAL_MAGIC;
    ASSERT_EQ(0, rt_bot_oriented_bbox(&arb, &b.ip, 0.0));
    EXPECT_NEAR(0.5, half(arb, 0, 1), 1e-9);
    EXPECT_NEAR(1.0, half(arb, 0, 3), 1e-9);
    EXPECT_NEAR(2.0, half(arb, 0, 4), 1e-9);
    // Right-handed: (p1 - p0) x (p3 - p0) points from p0 to p4.
    vect_t a, c, n, up;
    VSUB2(a, arb.pt[1], arb.pt[0]);
    VSUB2(c, arb.pt[3], arb.pt[0]);
    VSUB2(up, arb.pt[4], arb.pt[0]);
    // The lengths checked above would also hold for a mirrored corner order. The sign of this
    // triple product tells the two apart.
    VCROSS(n, a, c);
    EXPECT_GT(VDOT(n, up), 0);
}

TEST(BotOrientedBox, NoUsablePointsFail) {
    struct Case {
        const char *name;
        std::vector<double> verts;
    };
    // One coordinate that is infinite or not a number fails the whole call, even though the other
    // vertices of that mesh are finite.
    const Case cases[] = {{"no vertices", {}},
                          {"infinite vertex", {0, 0, 0, INFINITY, 0, 0, 0, 1, 0}},
                          {"nan vertex", {0, 0, 0, 1, 0, 0, 0, NAN, 0}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bot b(c.verts, {});
        rt_arb_internal arb;
        arb.magic = RT_ARB_INTERNAL_MAGIC;
        EXPECT_EQ(-1, rt_bot_oriented_bbox(&arb, &b.ip, 0.0));
    }
}

TEST(BotMeasureDeathTest, BadMagicStops) {
    // The statement runs in a child process, which must end with status 12. The parentheses in the
    // pattern are escaped because they are literal text in the message, not a group.
    EXPECT_EXIT(
        {
            Bot b({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
            b.bot->magic = 0x12345678;
            fastf_t vol;
            rt_bot_volume(&vol, &b.ip);
        },
        testing::ExitedWithCode(12), "s/b rt_bot_internal\\(x626f7472\\)");
}

}  // namespace
