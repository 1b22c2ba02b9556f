// BoT edge-collapse decimation: flat and curved meshes, meshes that must stay as they are, the
// per-face arrays of plates, and refusal of unusable meshes.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <zu/bitv.h>
#include <zu/malloc.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"

namespace {

// Builds small triangle meshes in memory, decimates them with rt_bot_decimate and checks the
// counts, topology, geometry and log text that result. The mesh builders return plain lists, and
// Bot copies those lists into a library record, so the Mesh stays unchanged as the reference while
// the call edits the record in place. The three limits are passed in the order chord error, normal
// error, edge length, and a negative value leaves a limit out. A LogCapture has to be in place
// before the call whose messages a test reads.
struct Mesh {
    std::vector<double> verts;
    std::vector<int> faces;
};

// A BoT object owning a copy of a mesh, released on destruction.
struct Bot {
    rt_db_internal ip;
    // The same record that ip.idb_ptr points to, kept typed so that tests can reach its arrays
    // directly.
    rt_bot_internal *bot;

    explicit Bot(const Mesh &m, int mode = RT_BOT_SURFACE) {
        RT_DB_INTERNAL_INIT(&ip);
        // Zeroed memory matters here: normals, texture corners, thickness and face modes stay null
        // with counts of zero unless the mode or a test adds them.
        bot = static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "test bot"));
        bot->magic = RT_BOT_INTERNAL_MAGIC;
        bot->bot_mode = (unsigned char)mode;
        bot->orientation = RT_BOT_CCW;
        bot->num_vertices = m.verts.size() / 3;
        bot->num_faces = m.faces.size() / 3;
        bot->vertices = static_cast<double *>(zu_malloc(m.verts.size() * 8, "BOT vertices"));
        memcpy(bot->vertices, m.verts.data(), m.verts.size() * 8);
        bot->faces = static_cast<int *>(zu_malloc(m.faces.size() * 4, "BOT faces"));
        memcpy(bot->faces, m.faces.data(), m.faces.size() * 4);
        // Plates carry one thickness and one mode bit per face. Both start at zero, and a test
        // that cares about them writes its own values afterwards.
        if (mode == RT_BOT_PLATE || mode == RT_BOT_PLATE_NOCOS) {
            bot->thickness = static_cast<double *>(zu_calloc(bot->num_faces, 8, "BOT thickness"));
            bot->face_mode = zu_bitv_new(bot->num_faces);
        }
        ip.idb_major_type = 1;
        ip.idb_type = ID_BOT;
        ip.idb_functab = &OBJ[ID_BOT];
        // From here on the record is released through ip alone, so the arrays hung on it have to
        // come from the zu allocator, including those a test adds later.
        ip.idb_ptr = bot;
    }
    ~Bot() { rt_db_free_internal(&ip); }

    // Sized from the record's current face count, so after a decimation this is the shortened
    // list, ready to compare by value with the one in the Mesh.
    std::vector<int> faces() const {
        return std::vector<int>(bot->faces, bot->faces + 3 * bot->num_faces);
    }
    std::vector<double> verts() const {
        return std::vector<double>(bot->vertices, bot->vertices + 3 * bot->num_vertices);
    }
    double volume() {
        fastf_t v = 0;
        rt_bot_volume(&v, &ip);
        return v;
    }
};

// The unit square in z = 0 cut into n x n cells, each split along its rising diagonal; faces
// counter-clockwise seen from +Z.
Mesh flat_square(int n) {
    Mesh m;
    // Both loops run to n inclusive because n cells need n + 1 points: n = 12 gives 169 vertices.
    // The divisions yield exactly 0 and 1 at the ends, which lets a test find the outline with
    // plain equality.
    for (int j = 0; j <= n; j++)
        for (int i = 0; i <= n; i++)
            m.verts.insert(m.verts.end(), {double(i) / n, double(j) / n, 0});
    // Vertices were stored row by row, so this turns a grid position into an index. For n = 2,
    // at(1, 1) = 1 * 3 + 1 = 4, the centre.
    auto at = [n](int i, int j) { return j * (n + 1) + i; };
    for (int j = 0; j < n; j++) {
        for (int i = 0; i < n; i++) {
            // Both triangles of a cell start at its lower left corner. Cell (0, 0) of a 2 x 2
            // square gives 0, 1, 4 and then 0, 4, 3, so faces 0 and 1 share the diagonal 0-4.
            m.faces.insert(m.faces.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            m.faces.insert(m.faces.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    return m;
}

// A closed unit sphere of `stacks` bands and `slices` sectors, faces outward.
Mesh sphere(int stacks, int slices) {
    Mesh m;
    m.verts.insert(m.verts.end(), {0, 0, 1});
    // Only the rings between the poles are made here. Each pole is a single vertex, since a ring
    // there would collapse to repeated points and leave the mesh open.
    for (int s = 1; s < stacks; s++) {
        double phi = M_PI * s / stacks;
        for (int k = 0; k < slices; k++) {
            double th = 2 * M_PI * k / slices;
            m.verts.insert(m.verts.end(), {sin(phi) * cos(th), sin(phi) * sin(th), cos(phi)});
        }
    }
    m.verts.insert(m.verts.end(), {0, 0, -1});
    // Must be read after the south pole is appended, as it is the last index. sphere(6, 8) has 1 +
    // 5 * 8 + 1 = 42 vertices, so south is 41.
    const int south = (int)m.verts.size() / 3 - 1;
    // Ring 1 starts at index 1, right behind the north pole. The remainder closes the ring: with
    // 32 slices, ring(1, 32) is vertex 1 again and not the first vertex of ring 2.
    auto ring = [slices](int s, int k) { return 1 + (s - 1) * slices + (k % slices); };
    for (int k = 0; k < slices; k++) m.faces.insert(m.faces.end(), {0, ring(1, k), ring(1, k + 1)});
    // Stops one ring early because each pass joins ring s to ring s + 1. sphere(24, 32) gets 22 *
    // 64 faces here and 32 at each pole, 1472 in all.
    for (int s = 1; s < stacks - 1; s++) {
        for (int k = 0; k < slices; k++) {
            m.faces.insert(m.faces.end(), {ring(s, k), ring(s + 1, k), ring(s + 1, k + 1)});
            m.faces.insert(m.faces.end(), {ring(s, k), ring(s + 1, k + 1), ring(s, k + 1)});
        }
    }
    for (int k = 0; k < slices; k++)
        m.faces.insert(m.faces.end(), {ring(stacks - 1, k), south, ring(stacks - 1, k + 1)});
    return m;
}

// The unit cube as twelve outward triangles.
Mesh cube() {
    Mesh m;
    m.verts = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
    m.faces = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
               1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
    return m;
}

// Every index in range, no face naming a vertex twice, every vertex used.
void expect_valid(const rt_bot_internal *bot) {
    std::vector<bool> used(bot->num_vertices, false);
    for (size_t f = 0; f < bot->num_faces; f++) {
        const int *fv = &bot->faces[3 * f];
        for (int j = 0; j < 3; j++) {
            // The range checks are fatal because the next statement indexes used with this value.
            // A fatal assertion leaves only this helper, and the calling test goes on.
            ASSERT_GE(fv[j], 0) << "face " << f;
            ASSERT_LT((size_t)fv[j], bot->num_vertices) << "face " << f;
            used[fv[j]] = true;
        }
        EXPECT_TRUE(fv[0] != fv[1] && fv[1] != fv[2] && fv[0] != fv[2]) << "degenerate face " << f;
    }
    // A collapse leaves its removed vertex without faces, so this fails unless the vertex list was
    // compacted and the faces renumbered.
    for (size_t v = 0; v < bot->num_vertices; v++) EXPECT_TRUE(used[v]) << "unused vertex " << v;
}

// z component of each face's doubled area vector.
std::vector<double> face_area_z(const rt_bot_internal *bot) {
    std::vector<double> out;
    for (size_t f = 0; f < bot->num_faces; f++) {
        const double *a = &bot->vertices[3 * bot->faces[3 * f]];
        const double *b = &bot->vertices[3 * bot->faces[3 * f + 1]];
        const double *c = &bot->vertices[3 * bot->faces[3 * f + 2]];
        // Positive when the face runs counter-clockwise seen from +Z. The corners (0,0), (1,0),
        // (1,1) give 1 * 1 - 0 * 1 = 1, twice the area of 0.5; a folded-over face gives a negative
        // value.
        out.push_back((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
    }
    return out;
}

// Number of faces using each undirected edge.
std::map<std::pair<int, int>, int> edge_uses(const rt_bot_internal *bot) {
    std::map<std::pair<int, int>, int> uses;
    for (size_t f = 0; f < bot->num_faces; f++) {
        for (int s = 0; s < 3; s++) {
            int a = bot->faces[3 * f + s], b = bot->faces[3 * f + (s + 1) % 3];
            // Ordering the pair makes both directions of an edge land on one key, and a new key
            // starts counting from zero.
            uses[{std::min(a, b), std::max(a, b)}]++;
        }
    }
    return uses;
}

size_t logged_edges_deleted(const std::string &log) {
    size_t at = log.find("\tedges deleted = ");
    // A missing line yields the largest size_t, which cannot equal a real collapse count, so the
    // comparison in the test fails instead of passing on a default of 0.
    if (at == std::string::npos) return (size_t)-1;
    return (size_t)strtoull(log.c_str() + at + strlen("\tedges deleted = "), nullptr, 10);
}

TEST(BotDecimate, FlatSquareShrinksToFewFacesKeepingItsOutline) {
    const int n = 12;
    Mesh m = flat_square(n);
    Bot b(m);
    // The outline is remembered by coordinates, not by index, because decimation renumbers the
    // vertices. Exact doubles work as keys since surviving vertices are not moved.
    std::set<std::array<double, 3>> outline;
    for (size_t v = 0; v < m.verts.size() / 3; v++) {
        const double *p = &m.verts[3 * v];
        if (p[0] == 0 || p[0] == 1 || p[1] == 0 || p[1] == 1) outline.insert({p[0], p[1], p[2]});
    }

    LogCapture log;
    int collapsed = rt_bot_decimate(b.bot, 1e-6, 1.0, -1);
    ASSERT_GT(collapsed, 0);
    // An interior edge has two faces and its collapse removes both, so the 288 original faces must
    // equal those left plus twice the collapses.
    EXPECT_EQ((size_t)(2 * n * n), b.bot->num_faces + 2 * (size_t)collapsed);
    EXPECT_EQ((size_t)collapsed, logged_edges_deleted(log.text()));
    // A 12 x 12 square has 2 * 144 = 288 faces and 3 * 144 + 2 * 12 = 456 edges.
    EXPECT_NE(log.text().find("original face count = 288, edge count = 456\n"), std::string::npos);
    // The limit is 96 faces. Keeping all 48 outline vertices already needs at least 46 triangles,
    // so the bound leaves room for some interior vertices to stay.
    EXPECT_LT(b.bot->num_faces, (size_t)(2 * n * n) / 3);
    expect_valid(b.bot);

    // The outline's vertices all survive, nothing leaves the plane, and the faces still tile
    // the square without folds.
    std::set<std::array<double, 3>> left;
    for (size_t v = 0; v < b.bot->num_vertices; v++) {
        const double *p = &b.bot->vertices[3 * v];
        EXPECT_EQ(p[2], 0.0);
        left.insert({p[0], p[1], p[2]});
    }
    for (const auto &p : outline) EXPECT_TRUE(left.count(p)) << p[0] << " " << p[1];
    double area = 0;
    for (double a : face_area_z(b.bot)) {
        // Total area alone would not show a fold, since a reversed face could cancel an overlap.
        // Requiring each face to be positive as well rules that out.
        EXPECT_GT(a, 0);
        area += a / 2;
    }
    EXPECT_NEAR(area, 1.0, 1e-12);
}

TEST(BotDecimate, ClosedMeshKeepsItsVolumeWithinTheChordError) {
    const double chord = 0.01;
    Mesh m = sphere(24, 32);
    Bot b(m, RT_BOT_SOLID);
    const double vol0 = b.volume();
    const size_t faces0 = b.bot->num_faces;

    LogCapture log;
    // Only the chord error limits this run; the normal and length limits are off.
    int collapsed = rt_bot_decimate(b.bot, chord, -1, -1);
    ASSERT_GT(collapsed, 0);
    EXPECT_LT(b.bot->num_faces, faces0 * 3 / 4);
    expect_valid(b.bot);

    // Surface area of the unit sphere times the chord error bounds the volume change.
    EXPECT_NEAR(b.volume(), vol0, 4 * M_PI * chord);
    // Two uses of every edge show that the surface is still closed, without which the volume
    // compared above would mean little.
    for (const auto &[edge, uses] : edge_uses(b.bot))
        EXPECT_EQ(uses, 2) << "edge " << edge.first << "-" << edge.second;
    // Vertices never move: every one left is on the sphere.
    for (size_t v = 0; v < b.bot->num_vertices; v++) {
        const double *p = &b.bot->vertices[3 * v];
        EXPECT_NEAR(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1.0, 1e-12);
    }
}

TEST(BotDecimate, MeshesWithoutAcceptableCollapsesStayAsTheyAre) {
    struct Case {
        const char *name;
        Mesh mesh;
        int mode;
        double chord, normal, length;
    };
    Mesh strip;  // one row of cells: every vertex lies on the boundary
    strip.verts = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0, 3, 1, 0};
    strip.faces = {0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6};
    Mesh tetra;
    tetra.verts = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Collapsing any edge of a tetrahedron would leave two faces over the same three corners, so
    // there is nothing that can go.
    tetra.faces = {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2};
    // Here 0 is a real limit that tolerates no error, unlike -1, which switches the limit off. The
    // first case fails on length: the shortest edge of a 6 x 6 square is 1/6, far above 1e-3.
    const Case cases[] = {
        {"edge length below every edge", flat_square(6), RT_BOT_SURFACE, -1, -1, 1e-3},
        {"zero normal error on a cube", cube(), RT_BOT_SOLID, -1, 0, -1},
        {"zero chord error on a sphere", sphere(6, 8), RT_BOT_SOLID, 0, -1, -1},
        {"boundary everywhere", strip, RT_BOT_SURFACE, -1, -1, -1},
        {"boundary everywhere, plate", strip, RT_BOT_PLATE, -1, -1, -1},
        {"four faces", tetra, RT_BOT_SOLID, -1, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bot b(c.mesh, c.mode);
        // Created anew for each case, so the search below cannot find the message of an earlier
        // one.
        LogCapture log;
        EXPECT_EQ(0, rt_bot_decimate(b.bot, c.chord, c.normal, c.length));
        EXPECT_EQ(c.mesh.faces, b.faces());
        EXPECT_EQ(c.mesh.verts, b.verts());
        EXPECT_NE(log.text().find("\tedges deleted = 0\n\tnew face_count = " +
                                  std::to_string(c.mesh.faces.size() / 3) + "\n"),
                  std::string::npos);
    }
}

TEST(BotDecimate, EdgeLengthAloneCollapsesEveryShortInteriorEdge) {
    // With only the length limit, each interior vertex is removed along an edge of the grid;
    // surface meshes keep the boundary, solid meshes do not.
    const int n = 6;
    Mesh m = flat_square(n);
    Bot surface(m, RT_BOT_SURFACE);
    LogCapture log;
    // The limit 1.5 / 6 = 0.25 admits the sides of a cell (0.167) and its diagonal (0.236) but not
    // two cells in a row (0.333). All 25 interior vertices go, leaving 49 - 25 = 24 on the
    // boundary.
    EXPECT_EQ((n - 1) * (n - 1), rt_bot_decimate(surface.bot, -1, -1, 1.5 / n));
    EXPECT_EQ((size_t)(4 * n), surface.bot->num_vertices);
    expect_valid(surface.bot);

    Bot solid(m, RT_BOT_SOLID);
    EXPECT_GT(rt_bot_decimate(solid.bot, -1, -1, 1.5 / n), (n - 1) * (n - 1));
    EXPECT_GE(solid.bot->num_faces, 3u);
}

TEST(BotDecimate, PerFaceArraysFollowTheSurvivingFaces) {
    // 2 x 2 cells: the only interior vertex (4) goes into corner 0, removing faces 0 and 1.
    Bot b(flat_square(2), RT_BOT_PLATE);
    // The value is the old face number plus one, so each thickness found afterwards tells which
    // face it came from.
    for (size_t f = 0; f < 8; f++) b.bot->thickness[f] = double(f + 1);
    // Bit 1 sits on a face that is removed and must vanish with it. Bits 3 and 7 move down by two,
    // to 1 and 5.
    zu_bitv_set(b.bot->face_mode, 1);
    zu_bitv_set(b.bot->face_mode, 3);
    zu_bitv_set(b.bot->face_mode, 7);
    // Corner normals and texture corners numbered by face corner.
    b.bot->num_normals = b.bot->num_uvs = 24;
    b.bot->normals = static_cast<double *>(zu_calloc(72, 8, "BOT normals"));
    b.bot->uvs = static_cast<double *>(zu_calloc(72, 8, "BOT uvs"));
    b.bot->num_face_normals = b.bot->num_face_uvs = 8;
    b.bot->face_normals = static_cast<int *>(zu_malloc(24 * sizeof(int), "BOT face normals"));
    b.bot->face_uvs = static_cast<int *>(zu_malloc(24 * sizeof(int), "BOT face uvs"));
    for (int i = 0; i < 24; i++) b.bot->face_normals[i] = b.bot->face_uvs[i] = i;

    LogCapture log;
    // Even with every limit off just one collapse is possible, because the other eight vertices
    // lie on the boundary.
    ASSERT_EQ(1, rt_bot_decimate(b.bot, -1, -1, -1));
    ASSERT_EQ(6u, b.bot->num_faces);
    EXPECT_EQ(std::vector<double>({3, 4, 5, 6, 7, 8}),
              std::vector<double>(b.bot->thickness, b.bot->thickness + 6));
    std::vector<int> bits;
    for (size_t f = 0; f < 6; f++) bits.push_back(zu_bitv_test(b.bot->face_mode, f) ? 1 : 0);
    EXPECT_EQ(std::vector<int>({0, 1, 0, 0, 0, 1}), bits);
    std::vector<int> corners;
    // Faces 2 to 7 survive, and their corners were numbered 6 to 23. The index triples must move
    // with their faces, while the values in them stay the same.
    for (int i = 6; i < 24; i++) corners.push_back(i);
    ASSERT_EQ(6u, b.bot->num_face_normals);
    ASSERT_EQ(6u, b.bot->num_face_uvs);
    EXPECT_EQ(corners, std::vector<int>(b.bot->face_normals, b.bot->face_normals + 18));
    EXPECT_EQ(corners, std::vector<int>(b.bot->face_uvs, b.bot->face_uvs + 18));
    expect_valid(b.bot);
}

TEST(BotDecimate, EdgeOfThreeFacesLosesTheFirstAndLastOfThem) {
    // Edge 0-1 carries faces 0, 1 and 2; vertex 0 goes into vertex 1, face 1 stays behind
    // holding vertex 1 twice.
    Mesh m;
    m.verts = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, -1, 0, -1, 0, 0};
    m.faces = {0, 1, 2, 0, 1, 3, 0, 1, 4, 0, 2, 5, 2, 3, 4};
    Bot b(m, RT_BOT_SOLID);
    LogCapture log;
    // Faces 0 and 2 go. Face 1 turns from 0, 1, 3 into 1, 1, 3 and is renumbered to 0, 0, 2.
    // expect_valid is not called, as it would reject that face.
    EXPECT_EQ(1, rt_bot_decimate(b.bot, -1, -1, -1));
    // Vertex 0 is gone, so every index moves down by one.
    EXPECT_EQ(std::vector<int>({0, 0, 2, 0, 1, 4, 1, 2, 3}), b.faces());
    EXPECT_EQ(std::vector<double>(m.verts.begin() + 3, m.verts.end()), b.verts());
}

TEST(BotDecimate, FaceNamingAMissingVertexIsRefused) {
    Mesh m = flat_square(3);
    // Entry 7 is the second corner of face 2, and a 3 x 3 square has only 16 vertices.
    m.faces[7] = 99;
    Bot b(m);
    LogCapture log;
    // Refusal is -1, distinct from the 0 of a usable mesh where nothing could be collapsed.
    EXPECT_EQ(-1, rt_bot_decimate(b.bot, -1, -1, -1));
    EXPECT_EQ(m.faces, b.faces());
    EXPECT_EQ(m.verts, b.verts());
    EXPECT_NE(log.text().find("rt_bot_decimate: face 2 names vertex 99 of 16\n"),
              std::string::npos);
}

TEST(BotDecimateDeath, WrongMagicIsFatal) {
    rt_bot_internal bot;
    memset(&bot, 0, sizeof(bot));
    bot.magic = 0x12345678;
    // The call runs in a child process, so its fatal stop does not end the test run; the pattern
    // has to match what the child prints to stderr.
    EXPECT_DEATH(rt_bot_decimate(&bot, -1, -1, -1), "rt_bot_internal");
}

}  // namespace
