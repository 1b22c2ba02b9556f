// The Asset Importer reader against assimp's own reading of the same files: every region placed
// where the scene puts its node (the hierarchy flattened under "all.g"), and meshes whose corners
// the importer split by normals or texture seams judged, and written, over one vertex per place.

#include <gtest/gtest.h>

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <math.h>

#include <string.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <tracer/tree.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/mime.h>

#include "conv_fixture.h"
#include "mesh_figures.h"

namespace {

using gcv_test::ContextTest;
using gcv_test::Log;
using gcv_test::Scratch;

// Triangle count, signed volume and box of a triangle soup.
struct Measure {
    size_t triangles = 0;
    double volume = 0;
    double area = 0;
    double lo[3] = {INFINITY, INFINITY, INFINITY};
    double hi[3] = {-INFINITY, -INFINITY, -INFINITY};

    void add(const double *a, const double *b, const double *c) {
        ++triangles;
        volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                   a[2] * (b[0] * c[1] - b[1] * c[0])) / 6.0;
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        area += sqrt(pow(u[1] * v[2] - u[2] * v[1], 2) + pow(u[2] * v[0] - u[0] * v[2], 2) +
                     pow(u[0] * v[1] - u[1] * v[0], 2)) / 2.0;
        for (const double *p : {a, b, c})
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
    }
};

// assimp's own reading: the reader's post-processing, and every mesh moved into the scene's
// frame by the library (pre-transformed vertices).
Measure assimp_measure(const std::string &path) {
    Measure m;
    aiPropertyStore *store = aiCreatePropertyStore();
    aiSetImportPropertyInteger(store, "PP_SBP_REMOVE", aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    // Each node's meshes stay meshes of their own, so that the library turns the faces of those
    // under a mirroring placement (it does not when it joins meshes).
    aiSetImportPropertyInteger(store, "PP_PTV_KEEP_HIERARCHY", 1);
    const aiScene *scene =
        aiImportFileExWithProperties(path.c_str(), 0x378ECB | aiProcess_PreTransformVertices, nullptr, store);
    aiReleasePropertyStore(store);
    if (!scene) return m;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        const aiMesh *mesh = scene->mMeshes[i];
        if (mesh->mPrimitiveTypes != aiPrimitiveType_TRIANGLE) continue;
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            double p[3][3];
            for (int k = 0; k < 3; ++k) {
                const aiVector3D &v = mesh->mVertices[mesh->mFaces[f].mIndices[k]];
                p[k][0] = v.x;
                p[k][1] = v.y;
                p[k][2] = v.z;
            }
            m.add(p[0], p[1], p[2]);
        }
    }
    aiReleaseImport(scene);
    return m;
}

// The members of a combination with their matrices (identity when a member has none).
std::vector<std::pair<std::string, std::vector<double>>> members(db_i *dbip, const char *name) {
    std::vector<std::pair<std::string, std::vector<double>>> out;
    directory *dp = db_lookup(dbip, name, 0);
    if (!dp) return out;
    rt_db_internal ip;
    if (rt_db_get_internal(&ip, dp, dbip, nullptr) < 0) return out;
    if (ip.idb_type == ID_COMBINATION) {
        std::vector<const union tree *> stack = {static_cast<rt_comb_internal *>(ip.idb_ptr)->tree};
        while (!stack.empty()) {
            const union tree *tp = stack.back();
            stack.pop_back();
            if (!tp) continue;
            if (tp->tr_op == OP_DB_LEAF) {
                const double *m = tp->tr_l.tl_mat ? tp->tr_l.tl_mat : zn_mat_identity;
                out.emplace_back(tp->tr_l.tl_name, std::vector<double>(m, m + 16));
            } else if (tp->tr_op == OP_UNION) {
                stack.push_back(tp->tr_b.tb_right);
                stack.push_back(tp->tr_b.tb_left);
            }
        }
    }
    rt_db_free_internal(&ip);
    return out;
}

// Our reading: every BoT of every region of "all.g", placed by the member matrices.
Measure import_measure(db_i *dbip, std::vector<int> *modes = nullptr) {
    Measure m;
    for (const auto &region : members(dbip, "all.g")) {
        for (const auto &leaf : members(dbip, region.first.c_str())) {
            mat_t place;
            zn_mat_mul(place, region.second.data(), leaf.second.data());
            directory *dp = db_lookup(dbip, leaf.first.c_str(), 0);
            rt_db_internal ip;
            if (!dp || rt_db_get_internal(&ip, dp, dbip, nullptr) < 0) continue;
            if (ip.idb_type == ID_BOT) {
                const auto *bot = static_cast<const rt_bot_internal *>(ip.idb_ptr);
                if (modes) modes->push_back(bot->bot_mode);
                for (size_t f = 0; f < bot->num_faces; ++f) {
                    point_t p[3];
                    for (int k = 0; k < 3; ++k)
                        MAT4X3PNT(p[k], place, bot->vertices + 3 * bot->faces[3 * f + k]);
                    m.add(p[0], p[1], p[2]);
                }
            }
            rt_db_free_internal(&ip);
        }
    }
    return m;
}

void expect_same(const Measure &ours, const Measure &theirs) {
    EXPECT_EQ(ours.triangles, theirs.triangles);
    EXPECT_NEAR(ours.volume, theirs.volume, 1e-4 * std::max(1.0, fabs(theirs.volume)));
    double size = 0;
    for (int k = 0; k < 3; ++k) size = std::max(size, theirs.hi[k] - theirs.lo[k]);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(ours.lo[k], theirs.lo[k], 1e-3 * size) << "axis " << k;
        EXPECT_NEAR(ours.hi[k], theirs.hi[k], 1e-3 * size) << "axis " << k;
    }
}

class AssetimportScene : public ContextTest {
  protected:
    // Runs the check on each installed sample of assimp's test models, in a fresh context;
    // skips the test when none is installed.
    template <class F>
    void each_sample(const std::vector<const char *> &files, F check) {
        size_t found = 0;
        for (const char *f : files) {
            SCOPED_TRACE(f);
            const std::string path = gcv_test::sample(std::string("/usr/share/assimp/models/") + f);
            if (path.empty()) continue;
            ++found;
            fresh();
            check(path);
        }
        if (!found) GTEST_SKIP() << "assimp-testmodels not installed";
    }
};

TEST_F(AssetimportScene, RegionsSitWhereTheSceneHierarchyPutsThem) {
    // Node trees with transformed parents: pivots and mirrors (FBX), named node hierarchies and
    // a child under a moving parent (3DS), nested groups (Collada).
    each_sample({"FBX/cubes_with_mirroring_and_pivot.fbx", "FBX/cubes_with_names.fbx", "FBX/cubes_nonames.fbx",
                 "3DS/CameraRollAnimWithChildObject.3ds", "3DS/test1.3ds", "Collada/duck.dae", "OBJ/spider.obj"},
                [this](const std::string &path) {
                    Log log;
                    ASSERT_EQ(run("Assetimport Reader", path), 1) << log.text();
                    const Measure theirs = assimp_measure(path);
                    ASSERT_GT(theirs.triangles, 0u);
                    expect_same(import_measure(ctx_.dbip), theirs);
                    // Flat: every member of "all.g" is a region of BoTs.
                    for (const auto &region : members(ctx_.dbip, "all.g"))
                        EXPECT_TRUE(gcv_test::region_shape(ctx_.dbip, region.first.c_str()).is_region)
                            << region.first;
                });
}

TEST_F(AssetimportScene, MirroredNodesFaceOutwardsInAndOut) {
    // Cube2 of these files is mirrored by a negative scale: it comes in facing outwards where it
    // is placed, as the library's own pre-transformation turns it, and a mesh writer keeps that
    // side instead of turning it over a second time.
    each_sample({"FBX/cubes_with_mirroring_and_pivot.fbx", "FBX/close_to_identity_transforms.fbx"},
                [this](const std::string &path) {
                    Log log;
                    ASSERT_EQ(run("Assetimport Reader", path), 1) << log.text();
                    const Measure ours = import_measure(ctx_.dbip);
                    expect_same(ours, assimp_measure(path));
                    EXPECT_GT(ours.volume, 0);
                    Scratch dir;
                    const std::string stl = dir.file("out.stl");
                    ASSERT_EQ(run("STL Writer", stl), 1) << log.text();
                    std::istringstream in(gcv_test::slurp(stl));
                    Measure written;
                    double corner[3][3];
                    int k = 0;
                    for (std::string word; in >> word;) {
                        if (word != "vertex") continue;
                        in >> corner[k][0] >> corner[k][1] >> corner[k][2];
                        if (++k == 3) written.add(corner[0], corner[1], corner[2]), k = 0;
                    }
                    EXPECT_EQ(written.triangles, ours.triangles);
                    EXPECT_NEAR(written.volume, ours.volume, 1e-4 * ours.volume);
                });
}

TEST_F(AssetimportScene, SplitCornersAreWeldedIntoClosedSolids) {
    // A unit cube whose corners the importer splits by the faces' normals: 24 vertices, 8 places.
    std::string obj = "o cube\n";
    for (int i = 0; i < 8; ++i)
        obj += "v " + std::to_string(i & 1) + " " + std::to_string((i >> 1) & 1) + " " + std::to_string(i >> 2) + "\n";
    obj += "vn -1 0 0\nvn 1 0 0\nvn 0 -1 0\nvn 0 1 0\nvn 0 0 -1\nvn 0 0 1\n";
    obj += "f 1//1 5//1 7//1 3//1\nf 2//2 4//2 8//2 6//2\nf 1//3 2//3 6//3 5//3\nf 3//4 7//4 8//4 4//4\n"
           "f 1//5 3//5 4//5 2//5\nf 5//6 6//6 8//6 7//6\n";
    Scratch dir;
    const struct {
        const char *name;
        std::string path;
    } cases[] = {
        {"cube split by normals", dir.write("cube.obj", obj)},
        {"FBX box", gcv_test::sample("/usr/share/assimp/models/FBX/box.fbx")},
        {"3DS cube with texture seams", gcv_test::sample("/usr/share/assimp/models/3DS/cube_with_diffuse_texture.3DS")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.path.empty()) continue;  // the sample package is not installed
        fresh();
        Log log;
        ASSERT_EQ(run("Assetimport Reader", c.path), 1) << log.text();
        std::vector<int> modes;
        const Measure ours = import_measure(ctx_.dbip, &modes);
        expect_same(ours, assimp_measure(c.path));
        EXPECT_EQ(modes, std::vector<int>{RT_BOT_SOLID});
        const auto regions = members(ctx_.dbip, "all.g");
        ASSERT_EQ(regions.size(), 1u);
        const auto bots = members(ctx_.dbip, regions[0].first.c_str());
        ASSERT_EQ(bots.size(), 1u);
        directory *dp = db_lookup(ctx_.dbip, bots[0].first.c_str(), 0);
        ASSERT_NE(dp, nullptr);
        rt_db_internal ip;
        ASSERT_GE(rt_db_get_internal(&ip, dp, ctx_.dbip, nullptr), 0);
        const auto *bot = static_cast<const rt_bot_internal *>(ip.idb_ptr);
        EXPECT_EQ(bot->num_vertices, 8u);
        EXPECT_EQ(bot->num_faces, 12u);
        // The solid holds what the faces enclose, not a plate's area times its thickness.
        fastf_t volume = 0;
        rt_bot_volume(&volume, &ip);
        EXPECT_NEAR(volume * fabs(zn_mat_det3(regions[0].second.data())), fabs(ours.volume), 1e-6 * fabs(ours.volume));
        // Every corner keeps the normal that the importer gave its face.
        if (bot->num_normals) {
            EXPECT_GT(bot->num_normals, bot->num_vertices);
            for (size_t f = 0; f < bot->num_faces; ++f) {
                const int *v = bot->faces + 3 * f;
                vect_t ab, ac, n;
                VSUB2(ab, bot->vertices + 3 * v[1], bot->vertices + 3 * v[0]);
                VSUB2(ac, bot->vertices + 3 * v[2], bot->vertices + 3 * v[0]);
                VCROSS(n, ab, ac);
                VUNITIZE(n);
                for (int k = 0; k < 3; ++k)
                    EXPECT_GT(VDOT(n, bot->normals + 3 * bot->face_normals[3 * f + k]), 0.99) << f;
            }
        }
        rt_db_free_internal(&ip);
    }
}

TEST_F(AssetimportScene, EveryExtensionTheImporterReadsFindsAReader) {
    // Formats with a reader of their own keep it; every other one goes to the Asset Importer.
    const std::map<std::string, std::string> own = {{"stl", "STL Reader"}, {"obj", "OBJ Reader"},
                                                    {"ply", "PLY Reader"}, {"gltf", "GLTF Reader"},
                                                    {"glb", "GLTF Reader"}};
    aiString list;
    aiGetExtensionList(&list);
    std::stringstream extensions(list.C_Str());
    Scratch dir;
    size_t count = 0;
    for (std::string item; std::getline(extensions, item, ';');) {
        const std::string ext = item.substr(item.find('.') + 1);  // "*.mesh.xml" gives "mesh.xml"
        SCOPED_TRACE(ext);
        ++count;
        const std::string last = ext.substr(ext.rfind('.') + 1);
        for (const std::string &name : {"model." + ext, "MODEL." + ext}) {
            const std::string path = dir.file(name);
            const int code = zu_file_mime(last.c_str(), 5);
            const gcv_filter *f = find_filter(GCV_FILTER_READ, code > 0 ? code : 0, path.c_str(), &ctx_);
            ASSERT_NE(f, nullptr) << name;
            EXPECT_EQ(f->name, own.count(last) ? own.at(last) : std::string("Assetimport Reader")) << name;
        }
    }
    EXPECT_GT(count, 50u);
    for (const char *name : {"model.xyz", "model", "dir.off/model"})
        EXPECT_EQ(find_filter(GCV_FILTER_READ, 0, dir.file(name).c_str(), &ctx_), nullptr) << name;
}
TEST_F(AssetimportScene, FormatsWithoutAReaderOfTheirOwnComeInWhole) {
    // Found by their extensions alone (the MIME tables give them no reader), then read as assimp
    // reads them.
    each_sample({"OFF/Cube.off", "OFF/Wuson.off", "AC/Wuson.ac", "AMF/test1.amf", "DXF/wuson.dxf",
                 "DXF/PinkEggFromLW.dxf", "ASE/ThreeCubesGreen.ASE", "MS3D/twospheres.ms3d", "NFF/NFF/cylinder.nff",
                 "XGL/Wuson.zgl"},
                [this](const std::string &path) {
                    const char *dot = strrchr(path.c_str(), '.');
                    const int code = zu_file_mime(dot + 1, 5);
                    const gcv_filter *reader =
                        find_filter(GCV_FILTER_READ, code > 0 ? code : 0, path.c_str(), &ctx_);
                    ASSERT_NE(reader, nullptr);
                    ASSERT_STREQ(reader->name, "Assetimport Reader");
                    Log log;
                    ASSERT_EQ(gcv_execute(&ctx_, reader, &opts_, 0, nullptr, path.c_str()), 1) << log.text();
                    const Measure theirs = assimp_measure(path);
                    ASSERT_GT(theirs.triangles, 0u);
                    expect_same(import_measure(ctx_.dbip), theirs);
                });
}

// A closed mesh comes in as a solid that faces out, counter-clockwise seen from outside: one
// whose faces wind inwards is turned (its signed volume, as placed, is positive), so that the ray
// tracer finds its volume inside it; open meshes keep their winding.
TEST_F(AssetimportScene, ClosedMeshesComeInFacingOut) {
    // The unit cube's six quads, wound outwards, and the same quads wound inwards.
    const std::string points = "8 6 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 0 1\n1 0 1\n1 1 1\n0 1 1\n";
    const std::string out = "4 0 3 2 1\n4 4 5 6 7\n4 0 1 5 4\n4 1 2 6 5\n4 2 3 7 6\n4 3 0 4 7\n";
    const std::string in = "4 1 2 3 0\n4 7 6 5 4\n4 4 5 1 0\n4 5 6 2 1\n4 6 7 3 2\n4 7 4 0 3\n";
    Scratch dir;
    const std::string glmark = "/var/cache/zarvik-samples/glmark2-data/usr/share/glmark2/models/";
    // CGAL's demo meshes, some of them wound inwards, come in one archive: those used are taken
    // out of it.
    const std::string cgal = "/var/cache/zarvik-samples/libcgal-demo/usr/share/doc/libcgal-dev/data.tar.gz";
    const auto cgal_mesh = [&](const char *name) {
        const std::string member = std::string("data/meshes/") + name;
        if (gcv_test::sample(cgal).empty() ||
            system(("tar xzf '" + cgal + "' -C '" + dir.file("") + "' '" + member + "' 2>/dev/null").c_str()) != 0)
            return std::string();
        return dir.file(member);
    };
    const struct {
        const char *name;
        std::string path;
        bool typed;  // a fixture of this test: its figures are known
    } cases[] = {
        {"OFF cube wound outwards", dir.write("out.off", "OFF\n" + points + out), true},
        {"OFF cube wound inwards", dir.write("in.off", "OFF\n" + points + in), true},
        {"glmark2 horse (3DS)", gcv_test::sample(glmark + "horse.3ds"), false},
        {"glmark2 cat (3DS)", gcv_test::sample(glmark + "cat.3ds"), false},
        {"glmark2 asteroid (3DS)", gcv_test::sample(glmark + "asteroid-low.3ds"), false},
        {"glmark2 cube (3DS)", gcv_test::sample(glmark + "cube.3ds"), false},
        {"CGAL tetrahedron, wound inwards (OFF)", cgal_mesh("tetrahedron.off"), false},
        {"CGAL ellipsoid, wound inwards (OFF)", cgal_mesh("ellipe0.003.off"), false},
        {"CGAL head (OFF)", cgal_mesh("head.off"), false},
        {"CGAL aeroplane (OFF)", cgal_mesh("boeing.off"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.path.empty()) continue;  // glmark2-data or libcgal-demo not unpacked (install-deps.sh --tests)
        fresh();
        Log log;
        ASSERT_EQ(run("Assetimport Reader", c.path), 1) << log.text();
        std::vector<int> modes;
        const Measure ours = import_measure(ctx_.dbip, &modes);
        ASSERT_FALSE(modes.empty());
        const Measure theirs = assimp_measure(c.path);
        EXPECT_EQ(ours.triangles, theirs.triangles);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(ours.lo[k], theirs.lo[k], 1e-6 * (theirs.hi[k] - theirs.lo[k])) << k;
            EXPECT_NEAR(ours.hi[k], theirs.hi[k], 1e-6 * (theirs.hi[k] - theirs.lo[k])) << k;
        }
        if (c.typed) {
            EXPECT_NEAR(ours.volume, 1.0, 1e-12);
        }
        if (std::count(modes.begin(), modes.end(), RT_BOT_SOLID) != static_cast<long>(modes.size())) {
            EXPECT_NEAR(ours.volume, theirs.volume, 1e-4 * fabs(theirs.volume));  // open: as wound
            continue;
        }
        // All solid: the volume is that of every mesh, each facing out, and the ray tracer's.
        EXPECT_NEAR(ours.volume, fabs(theirs.volume), 1e-4 * fabs(theirs.volume));
        EXPECT_NEAR(gcv_test::ray_volume(ctx_.dbip, "all.g", ours.lo, ours.hi), ours.volume, 0.01 * ours.volume);
    }
}

// A B3D file of a tetrahedron (four corners, four triangles, facing out; volume 1/6) in one node,
// with an animation of `frames` frames whose position keys stand at frames 1 to `last_key`.
std::string b3d_tetrahedron(int frames, int last_key) {
    const auto i32 = [](int32_t v) { return std::string(reinterpret_cast<const char *>(&v), 4); };
    const auto f32 = [](float v) { return std::string(reinterpret_cast<const char *>(&v), 4); };
    const auto chunk = [&](const char *tag, const std::string &body) {
        return std::string(tag, 4) + i32(static_cast<int32_t>(body.size())) + body;
    };
    std::string vertices = i32(0) + i32(0) + i32(0);
    const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const auto &c : corners) vertices += f32(c[0]) + f32(c[1]) + f32(c[2]);
    std::string triangles = i32(-1);
    const int faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    for (const auto &f : faces) triangles += i32(f[0]) + i32(f[1]) + i32(f[2]);
    const std::string mesh = chunk("MESH", i32(-1) + chunk("VRTS", vertices) + chunk("TRIS", triangles));
    std::string keys = i32(1);
    for (int k = 1; k <= last_key; ++k) keys += i32(k) + f32(0) + f32(0) + f32(0);
    const std::string anim = chunk("ANIM", i32(0) + i32(frames) + f32(25));
    std::string node = std::string("tetra") + '\0';
    for (float v : {0.f, 0.f, 0.f, 1.f, 1.f, 1.f, 1.f, 0.f, 0.f, 0.f}) node += f32(v);
    node += mesh + anim + chunk("KEYS", keys);
    return chunk("BB3D", i32(1) + chunk("NODE", node));
}

// A file that assimp reads but whose animation keys its validator rejects still brings in its
// geometry (the reader converts no animation), with the validator's reason; a file it cannot
// read fails with "ERROR: bad scene conversion" and assimp's reason after it. The unreadable
// file ends inside its node's placement: assimp 5.2's B3D reader loses the node it has made
// (1,144 bytes) when anything after that fails, a corner index past the vertices among them,
// which the sanitizer build would report as this program's leak.
TEST_F(AssetimportScene, InvalidAnimationsLeaveTheGeometry) {
    Scratch dir;
    struct Case {
        const char *name;
        std::string path;
        int result;
        const char *logged;
    } cases[] = {
        {"sound animation", dir.write("sound.b3d", b3d_tetrahedron(3, 3)), 1, nullptr},
        {"key past the animation's end", dir.write("late.b3d", b3d_tetrahedron(3, 4)), 1,
         "WARNING: animations left out: Validation failed: aiNodeAnim::mPositionKeys[3].mTime (4.00000) is larger "
         "than aiAnimation::mDuration (which is 3.00000)\n"},
        {"file ending inside its node", dir.write("cut.b3d", b3d_tetrahedron(3, 3).substr(0, 40)), 0,
         "ERROR: bad scene conversion\nassimp: B3D Importer - error in B3D file data: EOF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        Log log;
        ASSERT_EQ(run("Assetimport Reader", c.path), c.result) << log.text();
        if (c.logged) {
            EXPECT_TRUE(log.has(c.logged)) << log.text();
        }
        if (!c.result) continue;
        const Measure ours = import_measure(ctx_.dbip);
        EXPECT_EQ(ours.triangles, 4u);
        EXPECT_NEAR(ours.volume, 1.0 / 6.0, 1e-9);
    }
}

// Minetest's character and cart (B3D), whose animation keys run one frame past their
// animations, against the assimp tool's export of the same files, every mesh placed where the
// scene puts it.
TEST_F(AssetimportScene, RealFilesWithInvalidAnimationsMatchTheAssimpTool) {
    if (!gcv_test::have_meshio() || !gcv_test::have_assimp()) GTEST_SKIP() << "python3-meshio or assimp not installed";
    const std::string games = "/var/cache/zarvik-samples/minetest-data/usr/share/games/minetest/games/";
    for (const char *name : {"minetest_game/mods/player_api/models/character.b3d",
                             "minetest_game/mods/carts/models/carts_cart.b3d"}) {
        SCOPED_TRACE(name);
        const std::string path = gcv_test::sample(games + name);
        if (path.empty()) GTEST_SKIP() << "minetest-data not unpacked (scripts/install-deps.sh --tests)";
        fresh();
        Log log;
        ASSERT_EQ(run("Assetimport Reader", path), 1) << log.text();
        EXPECT_TRUE(log.has("WARNING: animations left out: Validation failed: aiNodeAnim")) << log.text();
        const Measure ours = import_measure(ctx_.dbip);
        const auto theirs = gcv_test::independent_figures(path, true, "-ptv");
        ASSERT_TRUE(theirs.found);
        EXPECT_EQ(ours.triangles, theirs.triangles);
        EXPECT_NEAR(ours.volume, theirs.volume, 1e-4 * fabs(theirs.volume));
        EXPECT_NEAR(ours.area, theirs.area, 1e-4 * theirs.area);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(ours.lo[k], theirs.lo[k], 1e-4) << k;
            EXPECT_NEAR(ours.hi[k], theirs.hi[k], 1e-4) << k;
        }
    }
}

}  // namespace
