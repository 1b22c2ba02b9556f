// The glTF reader: installed sample models (binary, JSON and Draco-compressed), node trees with
// cycles, shared and mesh-carrying parents, node placements, triangle lists, strips and fans,
// skipped primitives and triangles, and buffers confined to the model's folder.

#include <gtest/gtest.h>
#include <string.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <tracer/db.h>
#include <tracer/prim/bot.h>
#include <tracer/tree.h>

#include "conv_fixture.h"
#include "gltf.h"

using gcv_test::ContextTest;
using gcv_test::Log;
using gcv_test::Scratch;
using gcv_test::bot_shape;
using gcv_test::region_shape;
using gcv_test::sample;
using gcv_test::slurp;

namespace {

// Folder of the glTF 2.0 samples; the 1.0 files lie in a sibling folder. Tests pass these paths
// through sample() and take an empty result to mean that the model is not there.
const std::string kModels = "/usr/share/assimp/models/glTF2/";

// One leaf of a combination's tree. A leaf without a matrix pointer leaves has_matrix false and
// mat all zeros, not an identity, so check has_matrix before reading mat.
struct Member {
    std::string name;
    bool has_matrix = false;
    double mat[16] = {};
};

// Runs the reader into the fixture's database and reads the objects back. The helpers copy what
// they need out of a record before freeing it, so their results hold no pointers into the
// database.
class Gltf : public ContextTest {
  protected:
    // Lists the leaves of a combination from left to right, with a stack in place of recursion.
    // The record is cast without a type check, so the name must be that of a combination; a
    // missing object gives an empty list.
    std::vector<Member> members(const char *name) {
        std::vector<Member> out;
        directory *dp = db_lookup(ctx_.dbip, name, 0);
        if (!dp) return out;
        rt_db_internal ip;
        if (rt_db_get_internal(&ip, dp, ctx_.dbip, nullptr) < 0) return out;
        std::vector<const tree *> todo{static_cast<rt_comb_internal *>(ip.idb_ptr)->tree};
        while (!todo.empty()) {
            const tree *t = todo.back();
            todo.pop_back();
            // A combination without members has a null tree, which ends up here and leaves the
            // list empty.
            if (!t) continue;
            if (t->tr_op == OP_DB_LEAF) {
                Member m;
                m.name = t->tr_l.tl_name;
                if (t->tr_l.tl_mat) {
                    m.has_matrix = true;
                    for (int i = 0; i < 16; ++i) m.mat[i] = t->tr_l.tl_mat[i];
                }
                out.push_back(m);
            } else if (t->tr_op != OP_NOP) {
                // The right branch goes on first so that the left one comes off first. For (A u B)
                // u C the stack holds C and (A u B), then C, B and A, and the leaves come out as
                // A, B, C. The tests compare whole lists and depend on this order.
                todo.push_back(t->tr_b.tb_right);
                todo.push_back(t->tr_b.tb_left);
            }
        }
        rt_db_free_internal(&ip);
        return out;
    }
    // Counts of the database's objects by kind, with BoT totals.
    struct Census {
        size_t bots = 0, regions = 0, combs = 0, triangles = 0, vertices = 0;
    };
    // Walks the chains of the directory's hash table. The top-level "all" and the _GLOBAL object
    // are left out of the counts, and so is a solid that is not a BoT.
    Census census() {
        Census c;
        for (int i = 0; i < RT_DBNHASH; ++i)
            for (directory *dp = db_dirptr(ctx_.dbip, i); dp; dp = dp->d_next) {
                // A region is a combination too, so its flag is tested first; the other way round,
                // regions would be counted among the combs.
                if (dp->d_flags & RT_DIR_REGION) {
                    ++c.regions;
                } else if (dp->d_flags & RT_DIR_COMB) {
                    if (std::string(dp->d_namep) != "all") ++c.combs;
                } else if (std::string(dp->d_namep) != "_GLOBAL") {
                    const auto bot = bot_shape(ctx_.dbip, dp->d_namep);
                    if (bot.found) {
                        ++c.bots;
                        c.triangles += bot.faces;
                        c.vertices += bot.vertices;
                    }
                }
            }
        return c;
    }
    // The corners of a BoT's faces, or none when there is no such BoT.
    std::vector<int> bot_faces(const char *name) {
        std::vector<int> out;
        directory *dp = db_lookup(ctx_.dbip, name, 0);
        // The null check on dp stands first in the condition below, so that a missing object is
        // not looked up any further.
        rt_db_internal ip;
        if (!dp || rt_db_get_internal(&ip, dp, ctx_.dbip, nullptr) < 0) return out;
        if (ip.idb_type == ID_BOT) {
            const auto *bot = static_cast<rt_bot_internal *>(ip.idb_ptr);
            // Three vertex numbers per face, in stored order: a BoT of 2 faces gives 6 values.
            // Comparing them checks the order of the triangles and their winding as well as their
            // count.
            out.assign(bot->faces, bot->faces + 3 * bot->num_faces);
        }
        rt_db_free_internal(&ip);
        return out;
    }
    // Runs the reader and hands back what it printed on standard output, which is separate from
    // what a Log collects. The capture must be ended before the next one starts, so nothing may
    // return between the two calls.
    int run_out(const std::string &path, std::string &out) {
        testing::internal::CaptureStdout();
        const int r = run("GLTF Reader", path);
        out = testing::internal::GetCapturedStdout();
        return r;
    }
    std::vector<std::string> names(const char *comb) {
        std::vector<std::string> out;
        for (const Member &m : members(comb)) out.push_back(m.name);
        return out;
    }
};

TEST_F(Gltf, EngineBinary) {
    const std::string path = sample(kModels + "2CylinderEngine-glTF-Binary/2CylinderEngine.glb");
    GCV_NEED(path);
    std::string out;
    ASSERT_EQ(run_out(path, out), 1) << out;
    EXPECT_NE(out.find("File type: binary glTF\n"), std::string::npos) << out;
    const Census c = census();
    // There are fewer BoTs than regions because a mesh used by several nodes is stored once, while
    // each of those nodes gets a region of its own.
    EXPECT_EQ(c.bots, 34u);
    EXPECT_EQ(c.triangles, 75730u);
    EXPECT_EQ(c.vertices, 55843u);
    EXPECT_EQ(c.regions, 67u);
    EXPECT_EQ(c.combs, 14u);
    EXPECT_EQ(names("all"), std::vector<std::string>{"Region_0"});
}

TEST_F(Gltf, BoxTextured) {
    const std::string path = sample(kModels + "BoxTextured-glTF/BoxTextured.gltf");
    GCV_NEED(path);
    std::string out;
    ASSERT_EQ(run_out(path, out), 1) << out;
    EXPECT_NE(out.find("File type: ASCII glTF\n"), std::string::npos);
    const auto bot = bot_shape(ctx_.dbip, "Mesh0");
    ASSERT_TRUE(bot.found);
    // A textured cube has 4 vertices per side, since corners are not shared between sides: 6 x 4 =
    // 24, with 6 x 2 = 12 triangles.
    EXPECT_EQ(bot.vertices, 24u);
    EXPECT_EQ(bot.faces, 12u);
    EXPECT_TRUE(region_shape(ctx_.dbip, "Region_1").is_region);
    EXPECT_EQ(names("Region_1"), std::vector<std::string>{"Mesh0"});
    EXPECT_EQ(names("Region_0"), std::vector<std::string>{"Region_1"});
    const auto top = members("all");
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].name, "Region_0");
    ASSERT_TRUE(top[0].has_matrix);
    // Row by row, the placement of node 0, which stands on its leaf in "all" and not in Region_0
    // itself. It takes (x, y, z) to (x, z, -y), so a transposed matrix would show as swapped signs
    // in elements 6 and 9.
    const double rows[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(top[0].mat[i], rows[i], 1e-12) << i;
    EXPECT_EQ(std::string(ctx_.dbip->dbi_title), "gltf conversion from" + path);
}

TEST_F(Gltf, FaultySamples) {
    struct Case {
        const char *file;
        int result;
        const char *log;
        const char *out;
        size_t triangles;
    };
    // A fault inside the model costs the node, triangle or primitive concerned, and the read still
    // gives 1, even with no triangles left. A file without a scene gives 0, and says so on
    // standard output instead of in the log.
    const Case cases[] = {
        {"RecursiveNodes/RecursiveNodes.gltf", 1, "glTF node 0 is its own ancestor, skipped\n", "", 0},
        // One triangle of twelve names vertex 255 of 24: the other eleven come in.
        {"IndexOutOfRange/IndexOutOfRange.gltf", 1,
         "glTF primitive 0 of mesh 0: 1 triangles left out, naming vertices past its 24 positions\n", "", 11},
        {"IndexOutOfRange/AllIndicesOutOfRange.gltf", 1, "glTF primitive 0 of mesh 0 skipped: no triangles\n", "", 0},
        {"TestNoRootNode/NoScene.gltf", 0, "", "No scene in glTF\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = sample(kModels + c.file);
        // A sample that is not installed is passed over, so the other cases still run.
        if (path.empty()) continue;
        fresh();
        Log log;
        std::string out;
        EXPECT_EQ(run_out(path, out), c.result) << out;
        EXPECT_TRUE(log.has(c.log)) << log.text();
        EXPECT_NE(out.find(c.out), std::string::npos) << out;
        EXPECT_EQ(census().triangles, c.triangles);
    }
}

// Sample models of triangle strips and fans, of vertices without indices, and of meshes compressed
// with Draco: every triangle comes in.
TEST_F(Gltf, SampleMeshesOfEveryTriangleForm) {
    struct Case {
        const char *file;
        size_t triangles;
    };
    // Corners that do not fill a triangle are dropped: 35 / 3 gives 11 triangles with 2 corners
    // left over. Cube.gltf therefore has 12 + 12 + 11 + 11 = 46. The file of lines reads with
    // result 1 and adds no geometry.
    const Case cases[] = {
        {"glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_04.gltf", 2},  // strip
        {"glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_05.gltf", 2},  // fan
        {"glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_06.gltf", 2},  // list
        {"glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_11.gltf", 2},  // indexed strip
        {"glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_12.gltf", 2},  // indexed fan
        {"glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_01.gltf", 0},  // lines
        // Cubes of 12 triangles with and without indices, and of 35 corners: 11 triangles each.
        {"IncorrectVertexArrays/Cube.gltf", 46},
        {"draco/2CylinderEngine.gltf", 65311},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = sample(kModels + c.file);
        if (path.empty()) continue;
        fresh();
        std::string out;
        EXPECT_EQ(run_out(path, out), 1) << out;
        EXPECT_EQ(census().triangles, c.triangles);
    }
}

// glTF 1.0 files, JSON (version text or number) and binary, are refused saying what they are.
TEST_F(Gltf, Version1FilesAreRefusedByName) {
    // Two JSON files and one binary file, so that both ways of finding the version are covered.
    const char *const files[] = {"TwoBoxes/TwoBoxes.gltf", "CesiumMilkTruck/CesiumMilkTruck.gltf",
                                 "BoxTextured-glTF-Binary/BoxTextured.glb"};
    for (const char *f : files) {
        SCOPED_TRACE(f);
        const std::string path = sample(std::string("/usr/share/assimp/models/glTF/") + f);
        if (path.empty()) continue;
        fresh();
        std::string out;
        EXPECT_EQ(run_out(path, out), 0);
        EXPECT_NE(out.find("Err: '" + path + "' is a glTF 1.0 file: only glTF 2.0 files are read\n"), std::string::npos)
            << out;
        // The refusal comes before any geometry is written, so the database holds no BoT
        // afterwards.
        EXPECT_EQ(census().bots, 0u);
    }
}

// BoxTextured with its buffer moved: only references inside the model's folder load.
TEST_F(Gltf, BuffersStayInTheModelsFolder) {
    const std::string dir = sample(kModels + "BoxTextured-glTF");
    GCV_NEED(dir);
    Scratch scratch;
    std::filesystem::create_directories(scratch.file("model"));
    const std::string text = slurp(dir + "/BoxTextured.gltf");
    const std::string bin = slurp(dir + "/BoxTextured0.bin");
    // The buffer is put both beside the model's folder and inside it. The climbing and absolute
    // references thus name a file that exists, and their failure shows that they were refused, not
    // that nothing was found.
    scratch.write("BoxTextured0.bin", bin);
    scratch.write("model/BoxTextured0.bin", bin);
    // The folder must exist for "sub/../" to resolve through it.
    std::filesystem::create_directories(scratch.file("model/sub"));
    const std::string uri = "\"BoxTextured0.bin\"";
    ASSERT_NE(text.find(uri), std::string::npos);
    // Starts from the untouched text on each call, so one case's reference does not carry over to
    // the next. The search text includes the quotes, and the assertion above makes sure that find
    // succeeds, since replace throws on npos.
    auto with_uri = [&](const std::string &u) {
        std::string t = text;
        t.replace(t.find(uri), uri.size(), "\"" + u + "\"");
        return scratch.write("model/box.gltf", t);
    };
    struct Case {
        const char *name;
        std::string uri;
        int result;
    };
    // What counts is where the reference ends up, not whether it contains "..": the last case goes
    // down and up again and lands in the model's folder.
    const Case cases[] = {
        {"beside the model", "BoxTextured0.bin", 1},
        {"climbing out", "../BoxTextured0.bin", 0},
        {"absolute", scratch.file("BoxTextured0.bin"), 0},
        {"down and up again", "sub/../BoxTextured0.bin", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        std::string out;
        EXPECT_EQ(run_out(with_uri(c.uri), out), c.result) << out;
        if (c.result == 0) {
            EXPECT_NE(out.find("Err: "), std::string::npos) << out;
            EXPECT_NE(out.find("Failed to parse glTF\n"), std::string::npos) << out;
        }
    }
}

// A model written inline with a data: buffer: 4 positions (48 bytes), then 16-bit indices.
std::string data_model(const std::string &nodes, const std::string &meshes, int mode = 4,
                       int index_type = 5123, uint64_t index_count = 6, bool indexed = true,
                       uint64_t position_count = 4) {
    // The buffer is 64 bytes whatever the arguments are: 48 of positions and 16 of indices. The
    // counts go into the accessors alone, so a test can claim more elements than there are.
    std::string bytes;
    // The corners of a unit square, 4 x 3 floats of 4 bytes each. The indices 0 1 2 and 2 1 3
    // split it into two triangles with the same winding.
    const float pos[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    bytes.append(reinterpret_cast<const char *>(pos), 48);
    // glTF component types: 5125 is a 32-bit, 5123 a 16-bit and 5121 an 8-bit unsigned integer.
    // Sixteen bytes hold just four 32-bit indices, which is why that case differs. Other types,
    // such as 5126 for floats, get the 16-bit bytes under a false label.
    if (index_type == 5125) {
        const uint32_t idx[4] = {0, 1, 2, 3};
        bytes.append(reinterpret_cast<const char *>(idx), 16);
    } else if (index_type == 5121) {
        const uint8_t idx[16] = {0, 1, 2, 2, 1, 3};
        bytes.append(reinterpret_cast<const char *>(idx), 16);
    } else {
        const uint16_t idx[8] = {0, 1, 2, 2, 1, 3, 0, 0};
        bytes.append(reinterpret_cast<const char *>(idx), 16);
    }
    static const char *b64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string enc;
    // Base64: three bytes make 24 bits, cut into four characters of 6 bits. The 64 bytes are 21
    // full groups and one byte over, so the text has 22 x 4 = 88 characters and ends in two '='
    // signs.
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) v |= uint8_t(bytes[i + 2]);
        enc += b64[v >> 18 & 63];
        enc += b64[v >> 12 & 63];
        enc += i + 1 < bytes.size() ? b64[v >> 6 & 63] : '=';
        enc += i + 2 < bytes.size() ? b64[v & 63] : '=';
    }
    std::string prim = std::string("{\"attributes\":{\"POSITION\":0},") + (indexed ? "\"indices\":1," : "") +
                       "\"mode\":" + std::to_string(mode) + "}";
    std::string m = meshes;
    // Searches from the start each time and ends because the inserted text does not itself contain
    // "PRIM". A mesh name must not contain that word either.
    for (size_t at; (at = m.find("PRIM")) != std::string::npos;) m.replace(at, 4, prim);
    // The scene names node 0 as its one root, so the other nodes of a test come in only as its
    // descendants.
    return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":" + nodes +
           ",\"meshes\":" + m +
           ",\"buffers\":[{\"byteLength\":64,\"uri\":\"data:application/octet-stream;base64," + enc +
           "\"}],\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":48},{\"buffer\":0,"
           "\"byteOffset\":48,\"byteLength\":16}],\"accessors\":[{\"bufferView\":0,\"componentType\":5126,"
           "\"count\":" + std::to_string(position_count) + ",\"type\":\"VEC3\"},{\"bufferView\":1,\"componentType\":" +
           std::to_string(index_type) + ",\"count\":" + std::to_string(index_count) +
           ",\"type\":\"SCALAR\"}]}";
}

TEST_F(Gltf, NodeTrees) {
    Scratch scratch;
    std::string out;
    // Node 0 holds a mesh and two children: 1 (translated and turned half about z) and 2 (a
    // matrix); 2 shares child 1; 3 is a camera-only node. Meshes 0 and 1 share a name.
    const std::string nodes =
        "[{\"mesh\":0,\"children\":[1,2,3]},{\"mesh\":1,\"translation\":[1,2,3],\"rotation\":[0,0,1,0]},"
        "{\"children\":[1],\"matrix\":[1,0,0,0,0,1,0,0,0,0,1,0,12,13,14,1]},{\"camera\":0}]";
    // A BoT is named by its mesh's name and the primitive's number: Box0 and Box1. The second mesh
    // would give Box0 again, so its own number goes in between: "Box", "_1", "0" makes Box_10.
    const std::string meshes = "[{\"name\":\"Box\",\"primitives\":[PRIM,PRIM]},{\"name\":\"Box\",\"primitives\":[PRIM]}]";
    const std::string path = scratch.write("tree.gltf", data_model(nodes, meshes));
    ASSERT_EQ(run_out(path, out), 1) << out;
    EXPECT_TRUE(bot_shape(ctx_.dbip, "Box0").found);
    EXPECT_TRUE(bot_shape(ctx_.dbip, "Box1").found);
    EXPECT_TRUE(bot_shape(ctx_.dbip, "Box_10").found);
    EXPECT_EQ(bot_shape(ctx_.dbip, "Box0").faces, 2u);
    // Node 0 has both a mesh and children, so its BoTs go into a region beside the child regions,
    // and Region_0 stays a plain combination. As a region it would have other regions inside it.
    EXPECT_EQ(names("Region_0_mesh"), (std::vector<std::string>{"Box0", "Box1"}));
    EXPECT_EQ(names("Region_0"), (std::vector<std::string>{"Region_0_mesh", "Region_1", "Region_2"}));
    EXPECT_FALSE(region_shape(ctx_.dbip, "Region_0").is_region);
    EXPECT_EQ(names("Region_2"), std::vector<std::string>{"Region_1"});
    // A node with neither mesh nor children leaves no object, and the list of Region_0 above does
    // not name it.
    EXPECT_EQ(db_lookup(ctx_.dbip, "Region_3", 0), nullptr);
    for (const Member &m : members("Region_0")) {
        if (m.name == "Region_1") {
            ASSERT_TRUE(m.has_matrix);
            // Matrices are stored row by row, so the translation is in elements 3, 7 and 11. The
            // rotation [0,0,1,0] is x, y, z, w, a half turn about z, which negates x and y and
            // keeps z.
            EXPECT_EQ(m.mat[3], 1);
            EXPECT_EQ(m.mat[7], 2);
            EXPECT_EQ(m.mat[11], 3);
            EXPECT_EQ(m.mat[0], -1);
            EXPECT_EQ(m.mat[5], -1);
            EXPECT_EQ(m.mat[10], 1);
        }
        if (m.name == "Region_2") {
            ASSERT_TRUE(m.has_matrix);
            EXPECT_EQ(m.mat[3], 12);
            EXPECT_EQ(m.mat[7], 13);
            EXPECT_EQ(m.mat[11], 14);
            // In the file, which goes column by column, element 12 is the x translation. A zero
            // here shows that the matrix was transposed and not copied as it was.
            EXPECT_EQ(m.mat[12], 0);
        }
    }
}

// A BoT is never named as a node's region: files that the Asset Importer writes name their
// meshes "Region_n" as well. A mesh shared by two nodes keeps one set of BoTs.
TEST_F(Gltf, BoTNamesStayClearOfRegions) {
    Scratch scratch;
    std::string out;
    // Mesh 0 would give "Region_" + "0", the name of node 0, so its mesh number is added:
    // Region__00. Mesh 1 gives Region_10, which is free because the nodes end at 2.
    const std::string nodes = "[{\"mesh\":0,\"children\":[1,2]},{\"mesh\":1},{\"mesh\":1}]";
    const std::string meshes = "[{\"name\":\"Region_\",\"primitives\":[PRIM]},{\"name\":\"Region_1\",\"primitives\":[PRIM]}]";
    ASSERT_EQ(run_out(scratch.write("names.gltf", data_model(nodes, meshes)), out), 1) << out;
    EXPECT_EQ(names("Region_0_mesh"), std::vector<std::string>{"Region__00"});
    EXPECT_EQ(names("Region_1"), std::vector<std::string>{"Region_10"});
    EXPECT_EQ(names("Region_2"), std::vector<std::string>{"Region_10"});
    EXPECT_EQ(names("Region_0"), (std::vector<std::string>{"Region_0_mesh", "Region_1", "Region_2"}));
    // Three nodes use meshes, but nodes 1 and 2 share one, so two BoTs are stored.
    EXPECT_EQ(census().bots, 2u);
}

TEST_F(Gltf, Primitives) {
    // Four positions; the index data holds 0 1 2 2 1 3 (8 and 16 bits) or 0 1 2 3 (32 bits).
    struct Case {
        const char *name;
        int mode, type;
        // The index accessor's claimed count, not the number of indices stored; positions below is
        // likewise a claim about the four that are there.
        uint64_t count;
        bool indexed;
        uint64_t positions;
        std::vector<int> faces;
        // Null means that the read must log nothing at all. A text that ends in "skipped: "
        // accepts any reason.
        const char *log;
    };
    // bot_faces gives an empty list for a BoT that does not exist, so this is what a skipped
    // primitive is compared with.
    const std::vector<int> none;
    // A strip of 0 1 2 3 gives 0 1 2 and then 2 1 3, swapped to keep the winding; a fan gives 0 1
    // 2 and 0 2 3. Nine 16-bit indices need 18 bytes of a 16-byte view. The wrapping counts:
    // 6148914691236517207 x 12 leaves 20 modulo 2^64, which fits 48 bytes, and 9223372036854775809
    // x 2 leaves 2.
    const Case cases[] = {
        {"16-bit, 6 indices", 4, 5123, 6, true, 4, {0, 1, 2, 2, 1, 3}, nullptr},
        {"7 indices give 2 faces", 4, 5123, 7, true, 4, {0, 1, 2, 2, 1, 3}, nullptr},
        {"8-bit indices", 4, 5121, 6, true, 4, {0, 1, 2, 2, 1, 3}, nullptr},
        {"32-bit indices", 4, 5125, 3, true, 4, {0, 1, 2}, nullptr},
        {"a strip turns every other triangle", 5, 5125, 4, true, 4, {0, 1, 2, 2, 1, 3}, nullptr},
        {"a fan turns about its first corner", 6, 5125, 4, true, 4, {0, 1, 2, 0, 2, 3}, nullptr},
        {"a list without indices", 4, 5125, 4, false, 4, {0, 1, 2}, nullptr},
        {"a strip without indices", 5, 5125, 4, false, 4, {0, 1, 2, 2, 1, 3}, nullptr},
        {"a fan without indices", 6, 5125, 4, false, 4, {0, 1, 2, 0, 2, 3}, nullptr},
        {"a triangle naming a missing vertex", 4, 5123, 6, true, 3, {0, 1, 2},
         "glTF primitive 0 of mesh 0: 1 triangles left out, naming vertices past its 3 positions\n"},
        {"every triangle naming a missing vertex", 4, 5123, 6, true, 1, none,
         "glTF primitive 0 of mesh 0 skipped: no triangles\n"},
        {"points", 0, 5123, 6, true, 4, none, "glTF primitive 0 of mesh 0 skipped: points or lines, no triangles\n"},
        {"a line strip", 3, 5123, 6, true, 4, none, "glTF primitive 0 of mesh 0 skipped: points or lines, no triangles\n"},
        {"an unknown mode", 7, 5123, 6, true, 4, none, "glTF primitive 0 of mesh 0 skipped: unknown primitive mode\n"},
        {"past the buffer", 4, 5123, 9, true, 4, none, "glTF primitive 0 of mesh 0 skipped: "},
        {"float indices", 4, 5126, 3, true, 4, none, "glTF primitive 0 of mesh 0 skipped: "},
        // Counts whose bytes, count times the stride, wrap past 2^64 to a size that fits the
        // buffer: found by fuzzing, the positions wrote past the array sized by the same product.
        {"a position count that wraps", 4, 5123, 6, true, 6148914691236517207ull, none,
         "glTF primitive 0 of mesh 0 skipped: data past its buffer\n"},
        {"an index count that wraps", 4, 5123, 9223372036854775809ull, true, 4, none,
         "glTF primitive 0 of mesh 0 skipped: data past its buffer\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        Scratch scratch;
        std::string out;
        Log log;
        const std::string path = scratch.write("p.gltf", data_model("[{\"mesh\":0}]", "[{\"primitives\":[PRIM]}]", c.mode,
                                                                   c.type, c.count, c.indexed, c.positions));
        // A skipped primitive does not fail the read: the result is 1 in all these cases.
        EXPECT_EQ(run_out(path, out), 1) << out;
        // The mesh has no name, so its first primitive comes in as shape00.
        EXPECT_EQ(bot_faces("shape00"), c.faces);
        if (c.log)
            EXPECT_TRUE(log.has(c.log)) << log.text();
        else
            EXPECT_EQ(log.text(), "");
    }
}

// A large binary mesh comes in whole: each vertex and triangle as the file has them, in every
// index size, packed or interleaved with the positions, a few triangles naming missing
// vertices left out.
TEST_F(Gltf, LargeMeshesComeInWhole) {
    struct Case {
        const char *name;
        int type;            // index component type
        size_t index_size;
        size_t stride;       // of the index view; 0 for packed
        int n;               // grid side, in vertices
    };
    // The grid side is chosen to suit the index size: 300 x 300 = 90000 vertices need 32 bits, 150
    // x 150 = 22500 fit 16 bits, and 12 x 12 = 144 fit 8. The numbers past the end, up to 2 more
    // than the vertex count, must fit as well.
    const Case cases[] = {
        {"packed 32-bit indices", 5125, 4, 0, 300},
        {"32-bit indices in a stride", 5125, 4, 12, 120},
        {"packed 16-bit indices", 5123, 2, 0, 150},
        {"8-bit indices in a stride", 5121, 1, 4, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        const size_t nv = size_t(c.n) * size_t(c.n);
        std::string bin;
        std::vector<float> pos;
        // Halves, quarters and small whole numbers are exact as floats, so the vertices can be
        // compared for equality at the end.
        for (int i = 0; i < c.n; ++i)
            for (int j = 0; j < c.n; ++j)
                for (float f : {float(i) * 0.5f, float(j) * 0.25f, float((i * 7 + j * 3) % 11)}) pos.push_back(f);
        bin.append(reinterpret_cast<const char *>(pos.data()), 4 * pos.size());
        std::vector<uint32_t> idx;
        for (int i = 0; i + 1 < c.n; ++i)
            for (int j = 0; j + 1 < c.n; ++j) {
                // a and b are neighbours in rows i and i + 1. With n = 12 the first cell has a = 0
                // and b = 12, and gives the triangles 0 12 13 and 0 13 1.
                const uint32_t a = uint32_t(i * c.n + j), b = a + uint32_t(c.n);
                for (uint32_t k : {a, b, b + 1, a, b + 1, a + 1}) idx.push_back(k);
            }
        // Every 97th triangle names a vertex past the positions.
        std::vector<int> want;
        size_t left_out = 0;
        // The list of expected faces is built in the same pass: a spoiled triangle is counted and
        // skipped, and the others keep their order. For n = 12 there are 242 triangles, and
        // numbers 5, 102 and 199 are spoiled, so 3 are left out.
        for (size_t t = 0; 3 * t < idx.size(); ++t) {
            if (t % 97 == 5) {
                // Just one corner is wrong, and by little: vertex nv itself is the first that does
                // not exist. With 144 vertices, triangle 5 gets 144 + 5 % 3 = 146.
                idx[3 * t + 1] = uint32_t(nv + t % 3);
                ++left_out;
                continue;
            }
            for (int k = 0; k < 3; ++k) want.push_back(int(idx[3 * t + size_t(k)]));
        }
        const size_t step = c.stride ? c.stride : c.index_size;
        // Taken before the indices are appended: this is both the length of the position view and
        // the offset of the index view.
        const size_t at = bin.size();
        // Gaps between strided indices keep the filler byte 0xAB, so a reader that ignored the
        // stride would pick up wrong vertex numbers.
        std::string view(step * idx.size(), '\xAB');
        // Copies the low bytes of the 32-bit value, which come first on a little-endian machine,
        // the byte order glTF uses.
        for (size_t i = 0; i < idx.size(); ++i) memcpy(&view[i * step], &idx[i], c.index_size);
        bin += view;
        // Chunks of a binary glTF are padded to 4 bytes. The view's own length in the JSON stays
        // that of the unpadded indices.
        bin.resize((bin.size() + 3) / 4 * 4, '\0');
        std::string json = "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
                           "\"nodes\":[{\"mesh\":0}],\"meshes\":[{\"primitives\":[{\"attributes\":"
                           "{\"POSITION\":0},\"indices\":1}]}],\"buffers\":[{\"byteLength\":" +
                           std::to_string(bin.size()) + "}],\"bufferViews\":[{\"buffer\":0,\"byteLength\":" +
                           std::to_string(at) + "},{\"buffer\":0,\"byteOffset\":" + std::to_string(at) +
                           ",\"byteLength\":" + std::to_string(view.size()) +
                           (c.stride ? ",\"byteStride\":" + std::to_string(c.stride) : std::string()) +
                           "}],\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":" +
                           std::to_string(nv) + ",\"type\":\"VEC3\"},{\"bufferView\":1,\"componentType\":" +
                           std::to_string(c.type) + ",\"count\":" + std::to_string(idx.size()) +
                           ",\"type\":\"SCALAR\"}]}";
        // The JSON chunk is padded with spaces, which a parser skips. This has to come before the
        // header, where the padded size is written.
        json.resize((json.size() + 3) / 4 * 4, ' ');
        auto u32 = [](std::string &s, uint32_t v) { s.append(reinterpret_cast<const char *>(&v), 4); };
        std::string glb = "glTF";
        u32(glb, 2);
        // The whole file: a 12-byte header, then for both chunks 8 bytes of length and type
        // followed by the data.
        u32(glb, uint32_t(12 + 8 + json.size() + 8 + bin.size()));
        u32(glb, uint32_t(json.size()));
        glb += "JSON" + json;
        u32(glb, uint32_t(bin.size()));
        // The length 4 is given because the type ends in a zero byte, which a plain string literal
        // would lose.
        glb += std::string("BIN\0", 4) + bin;
        Scratch scratch;
        const std::string path = scratch.write("large.glb", glb);
        std::string out;
        Log log;
        ASSERT_EQ(run_out(path, out), 1) << out;
        EXPECT_TRUE(log.has("glTF primitive 0 of mesh 0: " + std::to_string(left_out) +
                            " triangles left out, naming vertices past its " + std::to_string(nv) +
                            " positions\n"))
            << log.text();
        // Compares the full list in order, so a triangle lost, repeated or moved would show, which
        // a count might miss.
        EXPECT_EQ(bot_faces("shape00"), want);
        directory *dp = db_lookup(ctx_.dbip, "shape00", 0);
        ASSERT_NE(dp, nullptr);
        rt_db_internal ip;
        ASSERT_GE(rt_db_get_internal(&ip, dp, ctx_.dbip, nullptr), 0);
        const auto *bot = static_cast<rt_bot_internal *>(ip.idb_ptr);
        ASSERT_EQ(bot->num_vertices, nv);
        // Gathered into one flag, since the largest case has 90000 x 3 = 270000 coordinates. The
        // count is asserted first, so the loop stays within the stored vertices.
        bool same = true;
        for (size_t i = 0; i < pos.size(); ++i) same = same && bot->vertices[i] == double(pos[i]);
        EXPECT_TRUE(same);
        EXPECT_EQ(bot->bot_mode, RT_BOT_SOLID);
        EXPECT_EQ(bot->orientation, RT_BOT_UNORIENTED);
        rt_db_free_internal(&ip);
    }
}

// Draco-compressed data that the file does not hold whole is skipped, never followed.
TEST_F(Gltf, DamagedCompressedPrimitives) {
    // In turn: a view that does not exist, no position attribute, a view that holds plain floats
    // and not Draco data, no view at all, and attributes given as an array where an object
    // belongs.
    const char *const exts[] = {
        "{\"bufferView\":7,\"attributes\":{\"POSITION\":0}}",
        "{\"bufferView\":0,\"attributes\":{}}",
        "{\"bufferView\":0,\"attributes\":{\"POSITION\":0}}",
        "{\"attributes\":{\"POSITION\":0}}",
        "{\"bufferView\":0,\"attributes\":[0]}",
    };
    for (const char *ext : exts) {
        SCOPED_TRACE(ext);
        fresh();
        Scratch scratch;
        Log log;
        std::string out;
        // The primitive also names complete plain accessors, which would give two triangles. The
        // test expects a skip all the same, so the reader does not fall back on them.
        const std::string meshes = std::string("[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1,"
                                               "\"extensions\":{\"KHR_draco_mesh_compression\":") + ext + "}}]}]";
        EXPECT_EQ(run_out(scratch.write("d.gltf", data_model("[{\"mesh\":0}]", meshes)), out), 1) << out;
        EXPECT_FALSE(bot_shape(ctx_.dbip, "shape00").found);
        EXPECT_TRUE(log.has("glTF primitive 0 of mesh 0 skipped: ")) << log.text();
    }
}

// A node is placed by its matrix, stored column by column, or else by its translation, rotation
// and scale, the scale applied first.
TEST_F(Gltf, NodePlacements) {
    struct Case {
        const char *name;
        const char *fields;
        // The expected matrix row by row, while the "matrix" field in the JSON goes column by
        // column.
        double rows[16];
    };
    // 0.7071 is the sine and cosine of 45 degrees, half the angle of a quarter turn. In the
    // combined case x is doubled and then turned onto y, giving 2 in row 1, and y is tripled and
    // turned onto -x, giving -3 in row 0. Turning first would give 3 and -2.
    const Case cases[] = {
        {"translation", "\"translation\":[1,2,3]", {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}},
        {"scale", "\"scale\":[2,3,4]", {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}},
        {"a quarter turn about x", "\"rotation\":[0.70710678118654752,0,0,0.70710678118654752]",
         {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}},
        {"scale, then a quarter turn about z, then translation",
         "\"translation\":[1,2,3],\"rotation\":[0,0,0.70710678118654752,0.70710678118654752],\"scale\":[2,3,4]",
         {0, -3, 0, 1, 2, 0, 0, 2, 0, 0, 4, 3, 0, 0, 0, 1}},
        {"matrix", "\"matrix\":[1,0,0,0, 0,0,1,0, 0,-1,0,0, 12,13,14,1]",
         {1, 0, 0, 12, 0, 0, -1, 13, 0, 1, 0, 14, 0, 0, 0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        Scratch scratch;
        std::string out;
        // The node needs a mesh, because one without mesh or children would not appear in "all".
        const std::string node = std::string("[{\"mesh\":0,") + c.fields + "}]";
        ASSERT_EQ(run_out(scratch.write("n.gltf", data_model(node, "[{\"primitives\":[PRIM]}]")), out), 1) << out;
        const auto top = members("all");
        ASSERT_EQ(top.size(), 1u);
        ASSERT_TRUE(top[0].has_matrix);
        // The tolerance covers the rounding of the quaternion's decimal values and the products
        // formed from them.
        for (int k = 0; k < 16; ++k) EXPECT_NEAR(top[0].mat[k], c.rows[k], 1e-12) << k;
    }
}

// An image that does not decode (a PNG signature and nothing after it) costs nothing: images are
// not decoded, and the geometry comes in.
TEST_F(Gltf, UndecodableImagesLeaveTheGeometry) {
    Scratch scratch;
    std::string model = data_model("[{\"mesh\":0}]", "[{\"primitives\":[PRIM]}]");
    // The last '}' closes the outermost object, so the images become one more of its top-level
    // fields. No material refers to them.
    model.insert(model.rfind('}'), ",\"images\":[{\"uri\":\"data:image/png;base64,iVBORw0KGgo=\"}]");
    const std::string path = scratch.write("image.gltf", model);
    std::string out;
    EXPECT_EQ(run_out(path, out), 1) << out;
    const auto bot = bot_shape(ctx_.dbip, "shape00");
    ASSERT_TRUE(bot.found);
    EXPECT_EQ(bot.faces, 2u);
}

} // namespace
