// The Asset Importer plug-in: real models of assimp's test set, X3D NURBS fixtures, the name
// registry, the confinement of the importer's file access, and the writer read back by assimp.
// Every test runs in a process of its own, so the process-wide name registry starts empty.

#include <gtest/gtest.h>

#include <assimp/Exporter.hpp>
#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <brepkit/brep.h>
#include <brepkit/nurbs_curve.h>
#include <brepkit/nurbs_surface.h>
#include <brepkit/polyline_curve.h>
#include <tracer/prim/brep.h>
#include <tracer/tree.h>
#include <zu/bitv.h>

#include "assetimport.h"
#include "conv_fixture.h"

namespace {

using gcv_test::ContextTest;
using gcv_test::Log;
using gcv_test::Scratch;

const std::string kModels = "/usr/share/assimp/models/";

std::string model(const std::string &rel) {
    return gcv_test::sample(kModels + rel);
}

struct Comb {
    bool found = false;
    std::string shader;
    std::vector<std::string> members;
};

void leaves(const union tree *tp, std::vector<std::string> &out) {
    if (!tp) return;
    if (tp->tr_op == OP_DB_LEAF) {
        out.push_back(tp->tr_l.tl_name);
        return;
    }
    if (tp->tr_op == OP_UNION || tp->tr_op == OP_INTERSECT || tp->tr_op == OP_SUBTRACT || tp->tr_op == OP_XOR) {
        leaves(tp->tr_b.tb_left, out);
        leaves(tp->tr_b.tb_right, out);
    }
}

Comb comb(db_i *dbip, const char *name) {
    Comb c;
    directory *dp = db_lookup(dbip, name, 0);
    if (!dp) return c;
    rt_db_internal ip;
    if (rt_db_get_internal(&ip, dp, dbip, nullptr) < 0) return c;
    if (ip.idb_type == ID_COMBINATION) {
        auto *ci = static_cast<rt_comb_internal *>(ip.idb_ptr);
        c.found = true;
        c.shader = zu_vls_addr(&ci->shader) ? zu_vls_addr(&ci->shader) : "";
        leaves(ci->tree, c.members);
    }
    rt_db_free_internal(&ip);
    return c;
}

// Runs a check on the stored B-rep.
template <class F>
bool with_brep(db_i *dbip, const char *name, F f) {
    directory *dp = db_lookup(dbip, name, 0);
    if (!dp) return false;
    rt_db_internal ip;
    if (rt_db_get_internal(&ip, dp, dbip, nullptr) < 0) return false;
    bool ok = ip.idb_type == ID_BREP;
    if (ok) f(*static_cast<rt_brep_internal *>(ip.idb_ptr)->brep);
    rt_db_free_internal(&ip);
    return ok;
}

template <class F>
bool with_bot(db_i *dbip, const char *name, F f) {
    directory *dp = db_lookup(dbip, name, 0);
    if (!dp) return false;
    rt_db_internal ip;
    if (rt_db_get_internal(&ip, dp, dbip, nullptr) < 0) return false;
    bool ok = ip.idb_type == ID_BOT;
    if (ok) f(*static_cast<rt_bot_internal *>(ip.idb_ptr));
    rt_db_free_internal(&ip);
    return ok;
}

class AssetimportRead : public ContextTest {};

TEST_F(AssetimportRead, BoxObjBecomesOneSolidRegionUnderAllG) {
    const std::string box = model("OBJ/box.obj");
    GCV_NEED(box);
    Log log;
    ASSERT_EQ(run("Assetimport Reader", box), 1);
    EXPECT_TRUE(log.has("Converted ( 1 / 1 ) meshes ... 100.00%\n")) << log.text();

    EXPECT_TRUE(with_bot(ctx_.dbip, "1_1.s", [](const rt_bot_internal &bot) {
        EXPECT_EQ(bot.bot_mode, RT_BOT_SOLID);
        EXPECT_EQ(bot.orientation, RT_BOT_CCW);
        EXPECT_EQ(bot.num_faces, 12u);
        EXPECT_EQ(bot.num_vertices, 8u);
        EXPECT_EQ(bot.num_normals, 8u);
        for (size_t i = 0; i < bot.num_normals; ++i) {
            const double *n = bot.normals + 3 * i;
            EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-6);
        }
    }));
    const gcv_test::RegionShape r = gcv_test::region_shape(ctx_.dbip, "1.r");
    ASSERT_TRUE(r.found);
    EXPECT_TRUE(r.is_region);
    EXPECT_EQ(r.id, 1000);
    EXPECT_EQ(r.material, 1);
    EXPECT_EQ(r.los, 100);
    ASSERT_TRUE(r.has_colour);
    EXPECT_EQ(r.rgb[0], 153);
    EXPECT_EQ(r.rgb[1], 153);
    EXPECT_EQ(r.rgb[2], 153);
    const Comb region = comb(ctx_.dbip, "1.r");
    EXPECT_EQ(region.shader,
              "plastic { tr 0.000000 re 0.000000 sp 0.700000 di 0.300000 ri 1.000000 ex 0.000000 sh 0.000000 em "
              "0.000000 }");
    EXPECT_EQ(region.members, std::vector<std::string>{"1_1.s"});
    const Comb all = comb(ctx_.dbip, "all.g");
    EXPECT_EQ(all.members, std::vector<std::string>{"1.r"});
    // The root node carries no mesh: it leaves no region behind.
    EXPECT_EQ(db_lookup(ctx_.dbip, "box_obj.r", 0), nullptr);

    // The names stay taken for the rest of the process.
    fresh();
    ASSERT_EQ(run("Assetimport Reader", box), 1);
    EXPECT_TRUE(gcv_test::region_shape(ctx_.dbip, "1_2.r").found);
    EXPECT_TRUE(gcv_test::bot_shape(ctx_.dbip, "1_3.s").found);
    EXPECT_EQ(comb(ctx_.dbip, "1_2.r").members, std::vector<std::string>{"1_3.s"});
}

TEST_F(AssetimportRead, OpenMeshIsAPlateWithUnitThickness) {
    Scratch dir;
    const std::string obj = dir.write("square.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\no square\nf 1 2 3 4\n");
    ASSERT_EQ(run("Assetimport Reader", obj), 1);
    EXPECT_TRUE(with_bot(ctx_.dbip, "square_1.s", [](const rt_bot_internal &bot) {
        EXPECT_EQ(bot.bot_mode, RT_BOT_PLATE);
        EXPECT_EQ(bot.num_faces, 2u);
        EXPECT_EQ(bot.num_vertices, 4u);
        ASSERT_NE(bot.thickness, nullptr);
        ASSERT_NE(bot.face_mode, nullptr);
        for (size_t i = 0; i < bot.num_faces; ++i) {
            EXPECT_EQ(bot.thickness[i], 1.0) << i;
            EXPECT_FALSE(zu_bitv_test(bot.face_mode, i)) << i;
        }
    }));
}

TEST_F(AssetimportRead, X3dSphereWithATextureSeamIsASolid) {
    const std::string x3d = model("X3D/HelloX3dTrademark.x3d");
    GCV_NEED(x3d);
    Log log;
    ASSERT_EQ(run("Assetimport Reader", x3d), 1);
    EXPECT_FALSE(log.has("X3D NURBS")) << log.text();
    // The importer's 724 vertices hold 642 places: the seam's vertices are one with their
    // neighbours, and the sphere is closed.
    EXPECT_TRUE(with_bot(ctx_.dbip, "unnamed.s", [](const rt_bot_internal &bot) {
        EXPECT_EQ(bot.bot_mode, RT_BOT_SOLID);
        EXPECT_EQ(bot.num_faces, 1280u);
        EXPECT_EQ(bot.num_vertices, 642u);
        EXPECT_EQ(bot.thickness, nullptr);
    }));
    const Comb region = comb(ctx_.dbip, "MiniWorld.r");
    ASSERT_TRUE(region.found);
    EXPECT_EQ(region.members, std::vector<std::string>{"unnamed.s"});
    EXPECT_EQ(region.shader,
              "plastic { tr 1.000000 re 0.000000 sp 0.700000 di 0.300000 ri 1.000000 ex 0.000000 sh 10.000000 em "
              "0.000000 }");
    const gcv_test::RegionShape r = gcv_test::region_shape(ctx_.dbip, "MiniWorld.r");
    EXPECT_EQ(r.rgb[0], 255);
    EXPECT_EQ(r.rgb[1], 255);
    EXPECT_EQ(r.rgb[2], 255);
    EXPECT_EQ(comb(ctx_.dbip, "all.g").members, std::vector<std::string>{"MiniWorld.r"});
    EXPECT_EQ(db_lookup(ctx_.dbip, "SimpleGeoStationarySatellite.r", 0), nullptr);
}

TEST_F(AssetimportRead, RefusedPathsWriteNothing) {
    Scratch dir;
    const std::string x = dir.write("x.xyz", "hello\n");
    const std::string bare = dir.write("model", "v 0 0 0\n");
    // PLY headers that never end: assimp's reader would search for their end for ever.
    const char *const vertex_header = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n";
    const std::string damaged = dir.write("damaged.ply", std::string(vertex_header) + "end_headop0 2 3\n");
    const std::string glued = dir.write("glued.ply", std::string(vertex_header) + "end_headerX\n0\n1\n2\n");
    const std::string commented = dir.write("comment.ply", std::string(vertex_header) + "comment end_header\n0\n");
    const std::string binary = dir.write("bin.ply", "ply\nformat binary_little_endian 1.0\n");
    // The token on a line that starts with a carriage return or vertical tab: assimp's line
    // reader passes over such a line and then searches for ever.
    const std::string behind_cr = dir.write("cr.ply", std::string(vertex_header) + "\r\rend_header\n0\n1\n2\n");
    const std::string behind_vt = dir.write("vt.ply", std::string(vertex_header) + "\vend_header\n0\n1\n2\n");
    // A vertical tab after the token does not end it for assimp either.
    const std::string vt_after = dir.write("vt_after.ply", std::string(vertex_header) + "end_header\v0\n1\n2\n");
    // Counts that no file of this size can hold: assimp would allocate room for them first.
    const std::string many_faces = dir.write("many.off", "OFF\n3 4000000000 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    const std::string many_vertices =
        dir.write("comments.off", "\n# a comment\nOFF # another\n100000000\n100000000 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    // Lists longer than the file, in text and in binary form.
    const std::string face_head = "element face 1\nproperty list uint int vertex_indices\nend_header\n";
    const std::string long_text_list =
        dir.write("list.ply", std::string(vertex_header) + face_head + "0\n1\n2\n4000000000 0 1 2\n");
    const std::string long_binary_list =
        dir.write("blist.ply", std::string("ply\nformat binary_big_endian 1.0\nelement vertex 1\nproperty float x\n") +
                                   face_head + std::string("\0\0\0\0\xf0\0\0\0\0\0\0\0", 12));
    // Counts read as assimp reads them, from a word's leading digits.
    const std::string glued_count = dir.write("glued.off", "OFF\n4222222222 4q3o2\n");
    const std::string glued_to_keyword = dir.write("keyword.off", "OFF33333333333333\n4 4 6\n0 0 0\n1 0 0\n0 1 0\n");
    // A file named .off is read without its keyword: the counts come first.
    const std::string no_keyword = dir.write("no_keyword.off", "11\r\r\r1111111111111111111111111!11\n0 0 0\n");
    const std::string many_elements = dir.write(
        "many.ply", "ply\nformat ascii 1.0\nelement vertex 300000000\nproperty float x\nend_header\n0\n1\n2\n");
    const std::string nameless_element = dir.write(
        "nameless.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nelement 444444444444444\n"
                        "property uchar x\nend_header\n0\n");
    // assimp takes the file for PLY by its first three characters.
    const std::string glued_magic = dir.write(
        "magic.ply", "plyMemTotal\nformat ascii 1.0\nelement vertex 1\nproperty float x\nelement 444444444444444\n"
                     "property uchar x\nend_header\n0\n");
    // A count in the name's place, followed by other words.
    const std::string count_for_name = dir.write(
        "count_name.ply", "ply\nformat ascii 1.0\nelement 44444444 uchar green\nproperty uchar x\n"
                          "element vertex 1\nproperty float x\nend_header\n0\n");
    // The header ends the file, after a line that is not a keyword.
    const std::string header_at_end = dir.write("at_end.ply", "ply\nformat ascii 1.0\naaaaaaaaaaa\nend_header");
    // A second element of vertices or of faces: assimp writes it into the room of the first.
    const std::string xyz = "property float x\nproperty float y\nproperty float z\n";
    const std::string list = "property list uchar int vertex_indices\n";
    const std::string body = "0 0 0\n1 0 0\n0 1 0\n1 1 0\n3 0 1 2\n3 0 2 3\n3 1 2 3\n";
    const std::string two_vertex_elements =
        dir.write("two_vertex.ply", "ply\nformat ascii 1.0\nelement vertex 1\n" + xyz + "element vertex 3\n" + xyz +
                                        "element face 1\n" + list + "end_header\n" + body);
    const std::string two_face_elements =
        dir.write("two_face.ply", "ply\nformat ascii 1.0\nelement vertex 4\n" + xyz + "element face 1\n" + list +
                                      "element face 2\n" + list + "end_header\n" + body);
    const std::string faces_and_strips =
        dir.write("strips.ply", "ply\nformat ascii 1.0\nelement vertex 4\n" + xyz + "element face 1\n" + list +
                                    "element tristrips 2\nproperty list int int vertex_indices\nend_header\n" + body);
    struct Case {
        std::string path;
        std::vector<const char *> args;
        const char *message;
    };
    const char *const no_end = "ERROR: PLY header has no end_header line\n";
    const char *const too_many = "ERROR: the file declares more elements than it holds\n";
    const Case cases[] = {
        {bare, {}, "ERROR: Please provide a file with a valid extension, or specify format with --format\n"},
        {x, {}, "ERROR: The specified model file type is currently unsupported in assetimport conversion.\n"},
        {bare, {"--format", "xyz"}, "ERROR: The specified model file type is currently unsupported"},
        {damaged, {}, no_end},
        {glued, {}, no_end},
        {commented, {}, no_end},
        {binary, {}, no_end},
        {behind_cr, {}, no_end},
        {behind_vt, {}, no_end},
        {vt_after, {}, no_end},
        {header_at_end, {}, no_end},
        {many_faces, {}, too_many},
        {many_vertices, {}, too_many},
        {many_elements, {}, too_many},
        {nameless_element, {}, too_many},
        {glued_magic, {}, too_many},
        {count_for_name, {}, too_many},
        {glued_count, {}, too_many},
        {glued_to_keyword, {}, too_many},
        {no_keyword, {}, too_many},
        {two_vertex_elements, {}, "ERROR: the file declares its vertices twice\n"},
        {two_face_elements, {}, "ERROR: the file declares its faces twice\n"},
        {faces_and_strips, {}, "ERROR: the file declares its faces twice\n"},
        {long_text_list, {}, too_many},
        {long_binary_list, {}, too_many},
    };
    for (const auto &c : cases) {
        fresh();
        Log log;
        EXPECT_EQ(run("Assetimport Reader", c.path, c.args), 0) << c.path;
        EXPECT_TRUE(log.has(c.message)) << log.text();
        EXPECT_EQ(db_lookup(ctx_.dbip, "all.g", 0), nullptr);
    }
}

// An element without properties takes no room whatever its count ("-1" reads as the largest): the
// header check passes over it instead of walking it, and the triangle after it comes in.
TEST_F(AssetimportRead, ElementWithoutPropertiesIsPassedOver) {
    Scratch dir;
    const std::string path = dir.write(
        "propertyless.ply", "ply\nformat ascii 1.0\nelement none -1\nelement vertex 3\nproperty float x\n"
                            "property float y\nproperty float z\nelement face 1\nproperty list uchar int vertex_indices\n"
                            "end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    Log log;
    ASSERT_EQ(run("Assetimport Reader", path), 1) << log.text();
    EXPECT_FALSE(comb(ctx_.dbip, "all.g").members.empty());
}

TEST_F(AssetimportRead, IdentsGrowUnlessConstantAndNamesFallBack) {
    Scratch dir;
    // Two objects of one triangle each, the second without a name of its own.
    const std::string obj = dir.write("two.obj",
                                      "v 0 0 0\nv 1 0 0\nv 0 1 0\no first\nf 1 2 3\no second\nf 1 3 2\n");
    ASSERT_EQ(run("Assetimport Reader", obj, {"--starting-ident", "7", "--material", "5"}), 1);
    const gcv_test::RegionShape a = gcv_test::region_shape(ctx_.dbip, "first.r");
    const gcv_test::RegionShape b = gcv_test::region_shape(ctx_.dbip, "second.r");
    ASSERT_TRUE(a.found && b.found);
    EXPECT_EQ(a.id, 7);
    EXPECT_EQ(b.id, 8);
    EXPECT_EQ(a.material, 5);
    fresh();
    ASSERT_EQ(run("Assetimport Reader", obj, {"--constant-ident"}), 1);
    // The second run's names carry suffixes: the registry lives as long as the process.
    EXPECT_EQ(gcv_test::region_shape(ctx_.dbip, "first_2.r").id, 1000);
    EXPECT_EQ(gcv_test::region_shape(ctx_.dbip, "second_2.r").id, 1000);
}

TEST_F(AssetimportRead, SampleModelsOfManyFormatsImport) {
    const char *const files[] = {"3DS/fels.3ds", "3MF/box.3mf", "AC/Wuson.ac", "AMF/test1.amf",
                                 "BLEND/box.blend", "Collada/COLLADA.dae", "FBX/box.fbx", "LWO/LWO2/boxuv.lwo",
                                 "OFF/Cube.off", "PLY/cube.ply", "X/test.x", "STL/Wuson.stl"};
    size_t found = 0;
    for (const char *f : files) {
        const std::string path = model(f);
        if (path.empty()) continue;
        ++found;
        fresh();
        Log log;
        EXPECT_EQ(run("Assetimport Reader", path), 1) << f << ": " << log.text();
        const Comb all = comb(ctx_.dbip, "all.g");
        ASSERT_FALSE(all.members.empty()) << f;
        const Comb region = comb(ctx_.dbip, all.members[0].c_str());
        ASSERT_FALSE(region.members.empty()) << f;
        EXPECT_TRUE(gcv_test::bot_shape(ctx_.dbip, region.members[0].c_str()).faces > 0) << f;
    }
    if (!found) GTEST_SKIP() << "assimp-testmodels not installed";
}

TEST_F(AssetimportRead, DamagedMeshesEndTheImportNotTheProgram) {
    // A damaged vertex property and data that stop short: assimp's PLY reader leaves faces
    // without indices in a mesh it says holds polygons, on which its triangulation step asserts.
    const std::string damaged_property = std::string(
        "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
        "property uchar red\nprop\0\0\x7f\xff/\xb5;2ar green\nproperty uchar blue\nelement face 2\n"
        "property list uchar int vertex_indices\nend_header\n0 0 0 255 0 2 3\n",
        230);
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"damaged.ply", damaged_property},
        {"short.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
         "element face 2\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n"},
        // Points only: nothing is left once points and lines are dropped.
        {"points.obj", "v 0 0 0\nv 1 0 0\np 1\np 2\n"},
    };
    for (const auto &c : cases) {
        fresh();
        Scratch dir;
        Log log;
        EXPECT_EQ(run("Assetimport Reader", dir.write(c.name, c.bytes)), 0) << c.name;
        EXPECT_TRUE(log.has("ERROR: bad scene conversion\n")) << c.name << ": " << log.text();
        EXPECT_EQ(db_lookup(ctx_.dbip, "all.g", 0), nullptr) << c.name;
    }
}

TEST_F(AssetimportRead, PlyHeaderEndsWhereverAssimpFindsItsEnd) {
    // Indented, carriage-returned, followed on its line or ending the file: each still ends the
    // header for assimp, so none may be refused.
    const std::string head = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                             "property float z\nelement face 1\nproperty list uchar int vertex_indices\n";
    const std::string body = "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    for (const std::string &end : {std::string("  end_header\n"), std::string("end_header\r\n"),
                                   std::string("end_header ")}) {
        fresh();
        Scratch dir;
        Log log;
        const std::string ply = dir.write("t.ply", head + end + body);
        EXPECT_EQ(run("Assetimport Reader", ply), 1) << end << log.text();
        EXPECT_FALSE(log.has("end_header line")) << end;
    }
}

TEST_F(AssetimportRead, VertexColoursDecideTheColourAndVerboseLogsTheWalk) {
    Scratch dir;
    const std::string ply = dir.write("c.ply",
                                      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                                      "property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\n"
                                      "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
                                      "0 0 0 255 0 0\n1 0 0 0 255 0\n0 1 0 0 0 255\n3 0 1 2\n");
    Log log;
    ASSERT_EQ(run("Assetimport Reader", ply, {"-v"}), 1) << log.text();
    const Comb all = comb(ctx_.dbip, "all.g");
    ASSERT_EQ(all.members.size(), 1u);
    const gcv_test::RegionShape r = gcv_test::region_shape(ctx_.dbip, all.members[0].c_str());
    ASSERT_TRUE(r.has_colour);
    EXPECT_EQ(r.rgb[0], 255);
    EXPECT_EQ(r.rgb[1], 0);
    EXPECT_EQ(r.rgb[2], 0);
    for (const char *line : {"Scene num meshes: 1\n", "Scene num Cameras: 0\n\n", "-- root node --\n",
                             "Curr node name | dfs index: ", "Curr node meshes: 1\n", "      uses mesh 0\n",
                             "mesh[0] num Faces: 1\n", "mesh[0] num vertices: 3\n", "color data (255, 0, 0)\n"})
        EXPECT_TRUE(log.has(line)) << line << "\n" << log.text();
}

TEST(AssetimportNames, UniqueNamesFollowTheRegistry) {
    std::string s;
    const struct {
        const char *proposed;
        const char *def;
        bool solid;
        const char *want;
    } cases[] = {
        {"wheel", "unnamed", true, "wheel.s"},
        {"wheel", "unnamed", false, "wheel_1.r"},
        {"wheel", "unnamed", true, "wheel_2.s"},
        {"part.s", "unnamed", true, "part.s"},
        {"dir/axle", "unnamed", false, "axle.r"},
        {"", "unnamed", true, "unnamed.s"},
        {"", "", false, "assetimport.r"},
        {"@@@", "unnamed", false, "unnamed_1.r"},
        {".r", "unnamed", false, "unnamed_2.r"},
        {"  big  _ wheel ", "unnamed", true, "big_wheel.s"},
    };
    for (const auto &c : cases) {
        assetimport_unique_name(s, c.proposed, c.def, c.solid);
        EXPECT_EQ(s, c.want) << "'" << c.proposed << "'";
    }
}

TEST_F(AssetimportRead, FilesOutsideTheModelFolderAreNotOpened) {
    Scratch dir;
    std::filesystem::create_directories(dir.file("sub"));
    dir.write("outside.mtl", "newmtl glass\nKd 0 1 0\n");
    dir.write("sub/inside.mtl", "newmtl glass\nKd 0 0 1\n");
    const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\no tri\nusemtl glass\nf 1 2 3\n";
    // The material name comes from the OBJ text; the colour only from a library that was read.
    const struct {
        std::string lib;
        int rgb[3];
    } cases[] = {
        {"inside.mtl", {0, 0, 255}},
        {"../outside.mtl", {153, 153, 153}},
        {dir.file("outside.mtl"), {153, 153, 153}},
    };
    for (const auto &c : cases) {
        fresh();
        const std::string path = dir.write("sub/m.obj", "mtllib " + c.lib + "\n" + tri);
        ASSERT_EQ(run("Assetimport Reader", path), 1) << c.lib;
        std::string region;
        for (const char *name : {"tri.r", "tri_2.r", "tri_4.r"})
            if (comb(ctx_.dbip, name).found) region = name;
        ASSERT_FALSE(region.empty()) << c.lib;
        EXPECT_EQ(comb(ctx_.dbip, region.c_str()).shader, "glass") << c.lib;
        const gcv_test::RegionShape shape = gcv_test::region_shape(ctx_.dbip, region.c_str());
        for (int k = 0; k < 3; ++k) EXPECT_EQ(shape.rgb[k], c.rgb[k]) << c.lib << " " << k;
    }
}

// ---- X3D NURBS ------------------------------------------------------------------------------

std::string x3d(const std::string &scene) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<X3D profile=\"Full\" version=\"3.3\"><Scene>" + scene +
           "</Scene></X3D>\n";
}

std::string grid(int nu, int nv) {
    std::string s;
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) s += std::to_string(i) + " " + std::to_string(j) + " " + std::to_string((i + j) % 2) + (i + 1 < nu || j + 1 < nv ? ", " : "");
    return s;
}

std::string patch(int points, const std::string &def = "Hull") {
    std::string pts;
    for (int k = 0; k < points; ++k) {
        const int i = k % 4, j = k / 4;
        pts += std::to_string(i) + " " + std::to_string(j) + " " + std::to_string((i * j) % 3) + " ";
    }
    return "<Transform translation='10 0 0'><Shape><Appearance><Material diffuseColor='1 0 0'/></Appearance>"
           "<NurbsPatchSurface DEF='" + def + "' uDimension='4'><Coordinate point='" + pts +
           "'/></NurbsPatchSurface></Shape></Transform>";
}

TEST_F(AssetimportRead, X3dPatchSurfaceBecomesABrepRegion) {
    Scratch dir;
    const std::string path = dir.write("hull.x3d", x3d(patch(16)));
    opts_.scale_factor = 2.0;
    Log log;
    ASSERT_EQ(run("Assetimport Reader", path), 1) << log.text();
    EXPECT_TRUE(log.has("Converted 1 X3D NURBS objects\n")) << log.text();
    EXPECT_TRUE(with_brep(ctx_.dbip, "Hull.s", [](const ON_Brep &b) {
        EXPECT_EQ(b.m_F.Count(), 1);
        EXPECT_EQ(b.m_V.Count(), 4);
        EXPECT_EQ(b.m_E.Count(), 4);
        EXPECT_EQ(b.m_L.Count(), 1);
        EXPECT_EQ(b.m_T.Count(), 4);
        ASSERT_EQ(b.m_S.Count(), 1);
        const auto *s = ON_NurbsSurface::Cast(b.m_S[0]);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->CVCount(0), 4);
        EXPECT_EQ(s->CVCount(1), 4);
        // Control point (j, i) is X3D point i * 4 + j, moved by 10 along x and then doubled.
        ON_3dPoint p;
        ASSERT_TRUE(s->GetCV(3, 2, p));
        EXPECT_DOUBLE_EQ(p.x, (3 + 10) * 2.0);
        EXPECT_DOUBLE_EQ(p.y, 2 * 2.0);
        EXPECT_DOUBLE_EQ(p.z, ((3 * 2) % 3) * 2.0);
        ASSERT_TRUE(s->GetCV(1, 3, p));
        EXPECT_DOUBLE_EQ(p.x, 22.0);
        EXPECT_DOUBLE_EQ(p.y, 6.0);
        EXPECT_DOUBLE_EQ(p.z, 0.0);
        // The natural boundary: the corners of the surface at the vertices.
        EXPECT_LT(b.m_V[0].point.DistanceTo(s->PointAt(s->Domain(0)[0], s->Domain(1)[0])), 1e-9);
        EXPECT_LT(b.m_V[2].point.DistanceTo(s->PointAt(s->Domain(0)[1], s->Domain(1)[1])), 1e-9);
    }));
    const gcv_test::RegionShape r = gcv_test::region_shape(ctx_.dbip, "Hull_1.r");
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.id, 1000);
    EXPECT_EQ(r.los, 100);
    ASSERT_TRUE(r.has_colour);
    EXPECT_EQ(r.rgb[0], 255);
    EXPECT_EQ(r.rgb[1], 0);
    EXPECT_EQ(r.rgb[2], 0);
    EXPECT_EQ(comb(ctx_.dbip, "Hull_1.r").members, std::vector<std::string>{"Hull.s"});
    EXPECT_EQ(comb(ctx_.dbip, "all.g").members, std::vector<std::string>{"Hull_1.r"});
}

TEST_F(AssetimportRead, MalformedX3dSurfaceStillTakesItsNames) {
    Scratch dir;
    // Names stay unique over all the reader's runs in one process: a name no other test uses.
    const std::string path = dir.write("bad.x3d", x3d(patch(15, "Keel") + patch(16, "Keel")));
    Log log;
    run("Assetimport Reader", path);
    EXPECT_TRUE(log.has("WARNING: skipping malformed X3D NURBS surface\n")) << log.text();
    EXPECT_EQ(db_lookup(ctx_.dbip, "Keel.s", 0), nullptr);
    EXPECT_TRUE(with_brep(ctx_.dbip, "Keel_2.s", [](const ON_Brep &) {}));
    EXPECT_TRUE(comb(ctx_.dbip, "Keel_3.r").found);
    EXPECT_TRUE(log.has("Converted 1 X3D NURBS objects\n")) << log.text();
}

TEST_F(AssetimportRead, X3dTrimmedSurfaceAndCurve) {
    Scratch dir;
    const std::string scene =
        "<Shape DEF='Wing'><NurbsTrimmedSurface uDimension='4' vDimension='4' ccw='false'><Coordinate point='" +
        grid(4, 4) +
        "'/><Contour2D><Polyline2D lineSegments='0.2 0.2, 0.8 0.2, 0.8 0.8, 0.2 0.8'/></Contour2D>"
        "</NurbsTrimmedSurface></Shape>"
        "<Transform translation='1 0 0'><Transform scale='2 2 2'><Shape><NurbsCurve order='2'>"
        "<Coordinate point='1 0 0  0 1 0  0 0 1'/></NurbsCurve></Shape></Transform></Transform>";
    const std::string path = dir.write("trim.x3d", x3d(scene));
    Log log;
    ASSERT_EQ(run("Assetimport Reader", path), 1) << log.text();
    EXPECT_TRUE(log.has("Converted 2 X3D NURBS objects\n")) << log.text();
    EXPECT_TRUE(with_brep(ctx_.dbip, "Wing.s", [](const ON_Brep &b) {
        ASSERT_EQ(b.m_F.Count(), 1);
        EXPECT_TRUE(b.m_F[0].m_bRev);
        ASSERT_EQ(b.m_L.Count(), 1);
        EXPECT_EQ(b.m_L[0].m_type, ON_BrepLoop::outer);
        ASSERT_EQ(b.m_E.Count(), 1);
        ASSERT_EQ(b.m_V.Count(), 1);
        EXPECT_EQ(b.m_E[0].m_vi[0], b.m_E[0].m_vi[1]);
        ASSERT_EQ(b.m_T.Count(), 1);
        const auto *trim = ON_PolylineCurve::Cast(b.m_C2[b.m_T[0].m_c2i]);
        ASSERT_NE(trim, nullptr);
        EXPECT_EQ(trim->SpanCount(), 4);
        const auto *edge = ON_PolylineCurve::Cast(b.m_C3[b.m_E[0].m_c3i]);
        ASSERT_NE(edge, nullptr);
        EXPECT_EQ(edge->SpanCount() + 1, 33);
    }));
    EXPECT_TRUE(comb(ctx_.dbip, "Wing_1.r").found);
    // The curve: no DEF anywhere, and nested Transforms apply the outer one last.
    EXPECT_TRUE(with_brep(ctx_.dbip, "nurbs.s", [](const ON_Brep &b) {
        EXPECT_EQ(b.m_F.Count(), 0);
        EXPECT_EQ(b.m_E.Count(), 1);
        EXPECT_EQ(b.m_V.Count(), 2);
        ASSERT_EQ(b.m_C3.Count(), 1);
        const auto *c = ON_NurbsCurve::Cast(b.m_C3[0]);
        ASSERT_NE(c, nullptr);
        ON_3dPoint p;
        ASSERT_TRUE(c->GetCV(0, p));
        EXPECT_DOUBLE_EQ(p.x, 3.0);
        ASSERT_TRUE(c->GetCV(2, p));
        EXPECT_DOUBLE_EQ(p.x, 1.0);
        EXPECT_DOUBLE_EQ(p.z, 2.0);
    }));
    EXPECT_TRUE(comb(ctx_.dbip, "nurbs_1.r").found);
    EXPECT_FALSE(gcv_test::region_shape(ctx_.dbip, "nurbs_1.r").has_colour);
    EXPECT_EQ(comb(ctx_.dbip, "all.g").members, (std::vector<std::string>{"Wing_1.r", "nurbs_1.r"}));
}

TEST_F(AssetimportRead, X3dValueWarningsAndRepairs) {
    Scratch dir;
    const std::string scene =
        "<NurbsCurve DEF='c' order='x2' knot='0 0 0 1 1' weight='1 2'><Coordinate point='0 0 0, 1 0 0, 2 bad 0, 3 1 0'/>"
        "</NurbsCurve>"
        // Dimensions whose product overflows 32 bits, with one point.
        "<NurbsPatchSurface DEF='huge' uDimension='2147483647' vDimension='2147483647'>"
        "<Coordinate point='0 0 0'/></NurbsPatchSurface>";
    const std::string path = dir.write("warn.x3d", x3d(scene));
    Log log;
    run("Assetimport Reader", path);
    EXPECT_TRUE(log.has("WARNING: invalid X3D integer value 'x2' for order; using 3")) << log.text();
    EXPECT_TRUE(log.has("WARNING: skipping invalid X3D numeric value 'bad'")) << log.text();
    EXPECT_TRUE(log.has("WARNING: X3D NURBS curve weight count mismatch; importing as non-rational\n"));
    EXPECT_TRUE(log.has("WARNING: X3D NURBS curve knot count mismatch; using clamped uniform knots\n"));
    EXPECT_TRUE(log.has("WARNING: skipping malformed X3D NURBS surface\n"));
    EXPECT_EQ(db_lookup(ctx_.dbip, "huge.s", 0), nullptr);
    EXPECT_TRUE(with_brep(ctx_.dbip, "c.s", [](const ON_Brep &b) {
        const auto *c = ON_NurbsCurve::Cast(b.m_C3[0]);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->CVCount(), 3);
        EXPECT_FALSE(c->IsRational());
    }));
}

// ---- Writer ---------------------------------------------------------------------------------

class AssetimportWrite : public ContextTest {};

TEST_F(AssetimportWrite, StlRoundTripThroughTheExporter) {
    const std::string stl = model("STL/Wuson.stl");
    GCV_NEED(stl);
    ASSERT_EQ(run("STL Reader", stl, {"--binary"}), 1);
    Scratch dir;
    const std::string out = dir.file("out.stl");
    ASSERT_EQ(run("Assetimport Writer", out), 1);
    const aiScene *scene = aiImportFile(out.c_str(), 0);
    ASSERT_NE(scene, nullptr) << aiGetErrorString();
    unsigned faces = 0;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) faces += scene->mMeshes[i]->mNumFaces;
    EXPECT_EQ(faces, 3732u);
    aiReleaseImport(scene);

    // The scene as it went out: one node per region, its mesh named after the region.
    const std::string bin = dir.file("out.assbin");
    ASSERT_EQ(run("Assetimport Writer", bin), 1);
    scene = aiImportFile(bin.c_str(), 0);
    ASSERT_NE(scene, nullptr) << aiGetErrorString();
    ASSERT_EQ(scene->mRootNode->mNumChildren, 1u);
    const aiNode *node = scene->mRootNode->mChildren[0];
    EXPECT_STREQ(node->mName.C_Str(), "/all/r.stl");
    ASSERT_EQ(node->mNumMeshes, 1u);
    const aiMesh *mesh = scene->mMeshes[node->mMeshes[0]];
    EXPECT_EQ(mesh->mNumVertices, 2023u);
    EXPECT_EQ(mesh->mNumFaces, 3732u);
    EXPECT_EQ(mesh->mMaterialIndex, 0u);
    ASSERT_EQ(scene->mNumMaterials, 1u);
    aiString name;
    aiGetMaterialString(scene->mMaterials[0], AI_MATKEY_NAME, &name);
    EXPECT_STREQ(name.C_Str(), "plastic");
    aiReleaseImport(scene);

    // A reader of another family takes the STL file as one triangle set of every face.
    if (system("command -v tovrmlx3d >/dev/null 2>&1") != 0) GTEST_SKIP() << "tovrmlx3d not installed";
    const std::string vrml = dir.file("out.x3dv");
    ASSERT_EQ(system(("tovrmlx3d '" + out + "' > '" + vrml + "' 2>/dev/null").c_str()), 0);
    const std::string text = gcv_test::slurp(vrml);
    size_t sets = 0;
    for (size_t at = text.find("TriangleSet"); at != std::string::npos; at = text.find("TriangleSet", at + 1)) ++sets;
    EXPECT_EQ(sets, 1u) << text.substr(0, 400);
    const size_t open = text.find("point [");
    ASSERT_NE(open, std::string::npos);
    const size_t close = text.find(']', open);
    ASSERT_NE(close, std::string::npos);
    std::string points = text.substr(open + 7, close - open - 7);
    std::replace(points.begin(), points.end(), ',', ' ');
    std::istringstream words(points);
    size_t numbers = 0;
    for (std::string w; words >> w;) ++numbers;
    EXPECT_EQ(numbers, 3732u * 9);
}

TEST_F(AssetimportWrite, RefusedFormats) {
    rt_wdb *w = wdb();
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    mk_rpp(w, "box.s", lo, hi);
    mk_region1(w, "box.r", "box.s", nullptr, nullptr, nullptr);
    Scratch dir;
    // A dot in a folder name starts the format text: "v2/out" names no exporter.
    const std::string dotted = dir.file("dir.v2");
    std::filesystem::create_directory(dotted);
    const struct {
        std::string path;
        std::vector<const char *> args;
        const char *message;
    } cases[] = {
        // Given without a folder: a dot anywhere in the scratch folder's path would start the format.
        {"out", {}, "ERROR: Please provide a file with an extension, or specify format with --format\n"},
        {dotted + "/out", {}, "ERROR: Non-supported file format (v2/out)\n"},
        {dir.file("out.obj"), {"--format", "xyz"}, "ERROR: Non-supported file format (xyz)\n"},
    };
    for (const auto &c : cases) {
        Log log;
        EXPECT_EQ(run("Assetimport Writer", c.path, c.args), 0);
        EXPECT_TRUE(log.has(c.message)) << log.text();
        EXPECT_FALSE(std::filesystem::exists(c.path));
    }
}

TEST_F(AssetimportWrite, EveryExporterWritesABox) {
    rt_wdb *w = wdb();
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 2, 3};
    mk_rpp(w, "box.s", lo, hi);
    const unsigned char green[3] = {0, 255, 0};
    mk_region1(w, "box.r", "box.s", "plastic", "sh=4", green);
    Scratch dir;
    // Relative paths, as a user gives them: assimp's pbrt exporter writes no other kind.
    const std::filesystem::path back = std::filesystem::current_path();
    std::filesystem::current_path(dir.file(""));
    Assimp::Exporter exporter;
    std::vector<std::string> seen;
    for (size_t i = 0; i < exporter.GetExportFormatCount(); ++i) {
        const std::string ext = exporter.GetExportFormatDescription(i)->fileExtension;
        if (std::find(seen.begin(), seen.end(), ext) != seen.end()) continue;
        seen.push_back(ext);
        // Odd formats are named by the option, so that the path's extension is ignored.
        const bool by_option = i % 2;
        const std::string out = "box_" + std::to_string(i) + "." + (by_option ? "out" : ext);
        std::vector<const char *> args;
        if (by_option) args = {"--format", ext.c_str()};
        Log log;
        EXPECT_EQ(run("Assetimport Writer", out, args), 1) << ext << ": " << log.text();
        std::error_code ec;
        EXPECT_GT(std::filesystem::file_size(out, ec), 0u) << ext;
    }
    std::filesystem::current_path(back);
    EXPECT_GT(seen.size(), 10u);
}

float material_float(const aiMaterial *m, const char *key) {
    float f = -1;
    aiGetMaterialFloatArray(m, key, 0, 0, &f, nullptr);
    return f;
}

TEST_F(AssetimportWrite, ShaderTextsBecomeSharedMaterials) {
    rt_wdb *w = wdb();
    const unsigned char red[3] = {255, 0, 0};
    // Region, shader name, parameters, colour, and the scene material expected for it.
    const struct {
        const char *name, *shader, *params;
        const unsigned char *rgb;
        unsigned material;
    } regions[] = {
        {"a", "plastic", "sp=0.5 sh=20", red, 1},
        {"b", "plastic", "sp=0.5 sh=20", nullptr, 1},
        {"c", nullptr, nullptr, nullptr, 0},
        {"d", "plastic", "tr=abc", nullptr, 2},
    };
    zu_list members;
    ZU_LIST_INIT(&members);
    double x = 0;
    for (const auto &r : regions) {
        const double lo[3] = {x, 0, 0}, hi[3] = {x + 1, 1, 1};
        x += 2;
        const std::string solid = std::string(r.name) + ".s", region = std::string(r.name) + ".r";
        mk_rpp(w, solid.c_str(), lo, hi);
        mk_region1(w, region.c_str(), solid.c_str(), r.shader, r.params, r.rgb);
        mk_addmember(region.c_str(), &members, nullptr, WMOP_UNION);
    }
    mk_comb(w, "all.g", &members, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);

    Scratch dir;
    const std::string out = dir.file("out.assbin");
    opts_.scale_factor = 2.0;
    Log log;
    ASSERT_EQ(run("Assetimport Writer", out), 1) << log.text();
    EXPECT_TRUE(log.has("WARNING: invalid shader parameter 'tr=abc' ignored\n")) << log.text();
    const aiScene *scene = aiImportFile(out.c_str(), 0);
    ASSERT_NE(scene, nullptr) << aiGetErrorString();
    ASSERT_EQ(scene->mNumMeshes, 4u);
    ASSERT_EQ(scene->mNumMaterials, 3u);
    aiString name;
    aiGetMaterialString(scene->mMaterials[0], AI_MATKEY_NAME, &name);
    EXPECT_STREQ(name.C_Str(), "plastic");
    aiGetMaterialString(scene->mMaterials[1], AI_MATKEY_NAME, &name);
    EXPECT_STREQ(name.C_Str(), "plastic sp=0.5 sh=20");
    const aiMaterial *shared = scene->mMaterials[1];
    EXPECT_FLOAT_EQ(material_float(shared, "$mat.specularFactor"), 0.5f);
    EXPECT_FLOAT_EQ(material_float(shared, "$mat.shininess"), 20.0f);
    EXPECT_FLOAT_EQ(material_float(shared, "$mat.opacity"), 1.0f);
    aiColor4D diffuse;
    aiGetMaterialColor(shared, "$clr.diffuse", 0, 0, &diffuse);
    EXPECT_FLOAT_EQ(diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(diffuse.g, 0.0f);
    {
        const unsigned i = 2;
        const aiMaterial *defaults = scene->mMaterials[i];
        EXPECT_FLOAT_EQ(material_float(defaults, "$mat.opacity"), 1.0f) << i;
        EXPECT_FLOAT_EQ(material_float(defaults, "$mat.specularFactor"), 0.7f) << i;
        EXPECT_FLOAT_EQ(material_float(defaults, "$mat.shininess"), 10.0f) << i;
        aiGetMaterialColor(defaults, "$clr.diffuse", 0, 0, &diffuse);
        EXPECT_FLOAT_EQ(diffuse.g, 1.0f) << i;
    }

    ASSERT_NE(scene->mRootNode, nullptr);
    ASSERT_EQ(scene->mRootNode->mNumChildren, 4u);
    for (unsigned i = 0; i < 4; ++i) {
        const aiNode *n = scene->mRootNode->mChildren[i];
        const std::string base = std::string(regions[i].name) + ".r";
        EXPECT_EQ(std::string(n->mName.C_Str()), "/all.g/" + base);
        ASSERT_EQ(n->mNumMeshes, 1u);
        const aiMesh *m = scene->mMeshes[n->mMeshes[0]];
        EXPECT_EQ(m->mNumFaces, 12u) << base;
        EXPECT_EQ(m->mMaterialIndex, regions[i].material) << base;
        ASSERT_NE(m->mColors[0], nullptr);
        EXPECT_FLOAT_EQ(m->mColors[0][0].g, regions[i].rgb ? 0.0f : 1.0f) << base;
        float top = 0;
        for (unsigned v = 0; v < m->mNumVertices; ++v) top = std::max(top, m->mVertices[v].x);
        EXPECT_FLOAT_EQ(top, (2.0f * i + 1) * 2.0f) << base;
    }
    aiReleaseImport(scene);

    // The model option limits the export to one object.
    const std::string one = dir.file("one.assbin");
    ASSERT_EQ(run("Assetimport Writer", one, {"--model", "b.r"}), 1);
    scene = aiImportFile(one.c_str(), 0);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->mNumMeshes, 1u);
    aiReleaseImport(scene);
}

}  // namespace
