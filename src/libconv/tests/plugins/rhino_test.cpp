// The Rhino reader: 3dm files written by the rhino3dm package (versions 2 to 8) imported into
// layers, regions, B-reps and BoTs; names made unique; refused versions, missing and damaged
// files; the mesh and material conversions; and the clean-up of hand-made hierarchies. The tests
// that need the package skip, saying why, where Node or npm cannot be had.

#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <brepkit/brep.h>
#include <brepkit/mesh.h>
#include <brepkit/model.h>

#include <tracer/db.h>
#include <tracer/prim/bot.h>
#include <tracer/attr.h>
#include <tracer/prim/brep.h>
#include <tracer/tree.h>
#include <zu/bitv.h>

#include "conv_fixture.h"
#include "mesh_figures.h"
#include "rhino.h"
#include "rhino3dm_peer.h"

using gcv_test::attribute;
using gcv_test::ContextTest;
using gcv_test::Log;
using gcv_test::region_shape;
using gcv_test::Scratch;
using gcv_test::slurp;

namespace {

// RHINO_TEST_DIR comes from the build and has to expand to a string. The script is run under Node
// with two arguments, the npm directory and the output directory, and the .3dm files that
// RhinoRead::file() names are its output.
const std::string kScript = std::string(RHINO_TEST_DIR) + "/rhino3dm_import.js";

// One leaf of a combination's tree. When has_matrix is false the leaf carries no matrix and mat
// stays all zeros, which is not an identity, so test has_matrix before reading mat. The
// translation along x, y and z lies in mat[3], mat[7] and mat[11].
struct Member {
    std::string name;
    bool has_matrix = false;
    double mat[16] = {};
};

// The members of a combination, left to right.
std::vector<Member> comb_members(db_i *dbip, const std::string &name) {
    // A missing object, one that cannot be read, one that is not a combination and a combination
    // without a tree all give an empty list. A test that must tell these apart has to look the
    // object up itself.
    std::vector<Member> out;
    directory *dp = db_lookup(dbip, name.c_str(), 0);
    if (!dp) return out;
    rt_db_internal ip;
    if (rt_db_get_internal(&ip, dp, dbip, nullptr) < 0) return out;
    if (ip.idb_type != ID_COMBINATION) {
        rt_db_free_internal(&ip);
        return out;
    }
    // An explicit stack replaces recursion. The right branch is pushed before the left one, so the
    // left is popped first: for (a u b) u c the stack holds c and (a u b), then c, b and a, and
    // the names come out as a, b, c.
    std::vector<const tree *> todo{static_cast<rt_comb_internal *>(ip.idb_ptr)->tree};
    while (!todo.empty()) {
        const tree *t = todo.back();
        todo.pop_back();
        if (!t) continue;
        if (t->tr_op == OP_DB_LEAF) {
            Member m;
            // The name and the matrix are copied because the tree belongs to ip and goes away with
            // rt_db_free_internal below; a Member that kept the pointers would dangle.
            m.name = t->tr_l.tl_name;
            if (t->tr_l.tl_mat) {
                m.has_matrix = true;
                for (int i = 0; i < 16; ++i) m.mat[i] = t->tr_l.tl_mat[i];
            }
            out.push_back(m);
        } else if (t->tr_op != OP_NOP) {
            // The operator is not recorded, so a subtracted member is listed just like a united
            // one.
            todo.push_back(t->tr_b.tb_right);
            todo.push_back(t->tr_b.tb_left);
        }
    }
    rt_db_free_internal(&ip);
    return out;
}

// Everything the tests read back of a BoT.
struct Bot {
    // Stays false when the name is unknown, cannot be read or is not a BoT, and the other fields
    // then keep their zeros. bots() uses this flag to pick out the BoTs from the other objects.
    bool found = false;
    int mode = 0, orientation = 0, flags = 0;
    size_t vertices = 0, faces = 0, normals = 0;
    // One value per face; empty when the BoT has no thickness array, which is what a solid is
    // expected to show.
    std::vector<double> thickness;
    // The first flag tells whether a face_mode bit vector exists, the second whether at least one
    // face has its bit set. Both are needed, since a missing vector and a vector of zeros would
    // otherwise look the same.
    bool has_face_mode = false, any_face_mode_bit = false;
    // Three coordinates per normal, flattened: normal i starts at index 3 * i.
    std::vector<double> normal_values;
    // Three indices per face, one for each corner, pointing into the normals: corner k of face i
    // is at 3 * i + k.
    std::vector<int> face_normals;
};

// The files are made once in SetUpTestSuite and shared through the static members, while the
// context and the scratch directory belong to a single test. An empty why_ together with a filled
// npm_ means that the files are ready; SetUp skips the test otherwise.
class RhinoRead : public ContextTest {
  protected:
    // The package's files, written once per test program.
    static void SetUpTestSuite() {
        std::string why;
        // An empty result means that the package cannot be had. Returning before dir_ is set
        // leaves TearDownTestSuite with nothing to remove.
        npm_ = rhino3dm_peer::npm_dir(&why);
        if (npm_.empty()) {
            why_ = why;
            return;
        }
        // The process id keeps two test programs running at the same time from writing into, or
        // deleting, one another's directory.
        dir_ = std::filesystem::temp_directory_path() / ("rhino_read_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        // The paths are put in single quotes so that a space in one of them does not split it into
        // two arguments in the shell.
        const std::string command = "node '" + kScript + "' '" + npm_ + "' '" + dir_ + "'";
        // A failing script does not fail the suite here. The reason is kept in why_, and each test
        // of the suite then skips with the command in its message, which can be run by hand.
        if (std::system(command.c_str()) != 0) why_ = "the rhino3dm script failed: " + command;
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        // The overload with an error_code does not throw when something cannot be removed. The
        // test on dir_ covers the early return of SetUpTestSuite, where no directory was made.
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    void SetUp() override {
        ContextTest::SetUp();
        // Skipping in SetUp keeps the test body from running, so the bodies can rely on the files
        // being there.
        if (npm_.empty() || !why_.empty()) GTEST_SKIP() << why_;
    }
    static std::string file(const std::string &name) { return dir_ + "/" + name; }

    // Copies a package file to a scratch name, so that the root takes that name.
    std::string as(const std::string &source, const std::string &name) {
        const std::string path = scratch_.file(name);
        // Overwriting is needed because a test may use one scratch name several times: the version
        // loop copies five different cubes to model.3dm.
        std::filesystem::copy_file(file(source), path, std::filesystem::copy_options::overwrite_existing);
        return path;
    }

    // Calls the reader directly, with the fixture's options unless others are given. It returns 1
    // for an import, even one that passes over some objects, and 0 for a file that is refused.
    int read(const std::string &path, const gcv_opts *opts = nullptr) {
        return rhino_read_file(&ctx_, opts ? opts : &opts_, nullptr, path.c_str());
    }

    std::vector<Member> members(const std::string &name) { return comb_members(ctx_.dbip, name); }
    std::vector<std::string> member_names(const std::string &name) {
        std::vector<std::string> out;
        for (const Member &m : members(name)) out.push_back(m.name);
        return out;
    }

    // Every object of the database but the global one, sorted.
    std::vector<std::string> objects() {
        // The directory is a hash table of linked lists, so objects come in hash order. Sorting
        // gives the tests a list they can compare with a literal one or with that of another
        // import.
        std::vector<std::string> out;
        for (int i = 0; i < RT_DBNHASH; ++i)
            for (directory *dp = db_dirptr(ctx_.dbip, i); dp; dp = dp->d_next)
                if (std::string(dp->d_namep) != "_GLOBAL") out.push_back(dp->d_namep);
        std::sort(out.begin(), out.end());
        return out;
    }

    // Copies what the tests need into plain vectors, so that the internal form can be freed before
    // returning and the result outlives it.
    Bot bot(const std::string &name) {
        Bot b;
        directory *dp = db_lookup(ctx_.dbip, name.c_str(), 0);
        if (!dp) return b;
        rt_db_internal ip;
        if (rt_db_get_internal(&ip, dp, ctx_.dbip, nullptr) < 0) return b;
        if (ip.idb_type == ID_BOT) {
            const auto *bi = static_cast<rt_bot_internal *>(ip.idb_ptr);
            b.found = true;
            b.mode = bi->bot_mode;
            b.orientation = bi->orientation;
            b.flags = bi->bot_flags;
            b.vertices = bi->num_vertices;
            b.faces = bi->num_faces;
            b.normals = bi->num_normals;
            if (bi->thickness) b.thickness.assign(bi->thickness, bi->thickness + bi->num_faces);
            if (bi->face_mode) {
                b.has_face_mode = true;
                for (size_t i = 0; i < bi->num_faces; ++i)
                    if (zu_bitv_test(bi->face_mode, i)) b.any_face_mode_bit = true;
            }
            if (bi->normals) b.normal_values.assign(bi->normals, bi->normals + 3 * bi->num_normals);
            // The length comes from num_face_normals and not from num_faces, because the BoT keeps
            // the two counts separately.
            if (bi->face_normals) b.face_normals.assign(bi->face_normals, bi->face_normals + 3 * bi->num_face_normals);
        }
        rt_db_free_internal(&ip);
        return b;
    }

    // Names of the BoTs of the database.
    std::vector<std::string> bots() {
        std::vector<std::string> out;
        for (const std::string &n : objects())
            if (bot(n).found) out.push_back(n);
        return out;
    }

    // Static because SetUpTestSuite and TearDownTestSuite are static and run outside any single
    // test object; scratch_ is made anew with each test.
    static std::string npm_, dir_, why_;
    Scratch scratch_;
};

std::string RhinoRead::npm_, RhinoRead::dir_, RhinoRead::why_;

std::string uuid_text(const ON_UUID &id) {
    // The text of a UUID is 36 characters and a terminating zero, 37 in all, so 40 is enough.
    char s[40];
    return ON_UuidToString(id, s);
}

}  // namespace

TEST_F(RhinoRead, MeshBoxOnItsLayerBecomesOneRegionOfOneSolidBotAtEveryVersion) {
    // Holds the object list of the first version read. The later versions are compared with it,
    // and the literal list after the loop then settles the content for all five at once.
    std::vector<std::string> first;
    for (int version = 4; version <= 8; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        fresh();
        const std::string path = as("cube" + std::to_string(version) + ".3dm", "model.3dm");
        EXPECT_EQ(rhino_can_read(path.c_str()), 1);
        ASSERT_EQ(run("Rhino Reader", path), 1);

        EXPECT_EQ(attribute(ctx_.dbip, "model.3dm", "rhino::type"), "ON_Layer");
        // The root stands for a layer with the nil identifier. The name map keeps the file's name
        // under the same key, as the test of names shows.
        EXPECT_EQ(attribute(ctx_.dbip, "model.3dm", "rhino::uuid"), "00000000-0000-0000-0000-000000000000");
        // The layer Walls holds a shape and so becomes the region Walls.r. Its shape is named
        // after the region, not after the object Cube it came from.
        EXPECT_EQ(member_names("model.3dm"), std::vector<std::string>{"Walls.r"});
        const auto region = region_shape(ctx_.dbip, "Walls.r");
        ASSERT_TRUE(region.found);
        EXPECT_TRUE(region.is_region);
        EXPECT_EQ(attribute(ctx_.dbip, "Walls.r", "region"), "R");
        EXPECT_EQ(attribute(ctx_.dbip, "Walls.r", "rhino::type"), "ON_Layer");
        ASSERT_TRUE(region.has_colour);
        EXPECT_EQ(region.rgb[0], 255);
        EXPECT_EQ(region.rgb[1], 0);
        EXPECT_EQ(region.rgb[2], 0);
        // The values are those that get_shader gives for no material at all, so a layer without
        // one still gets a complete shader string.
        EXPECT_EQ(attribute(ctx_.dbip, "Walls.r", "oshader"), "plastic { tr 0 re 0 sp 0 di 0.3 ri 1 ex 0 sh 0 em 0 }");
        EXPECT_EQ(member_names("Walls.r"), std::vector<std::string>{"Walls.s"});
        const Bot b = bot("Walls.s");
        ASSERT_TRUE(b.found);
        EXPECT_EQ(b.vertices, 8u);
        EXPECT_EQ(b.faces, 12u);
        EXPECT_EQ(b.mode, RT_BOT_SOLID);
        // rhino3dm's cube faces out: it winds counter-clockwise seen from outside, and the ray
        // tracer finds its whole volume inside it.
        EXPECT_EQ(b.orientation, RT_BOT_CCW);
        const auto figures = gcv_test::database_figures(ctx_.dbip);
        // The volume has to be above zero before the next check means anything, since the
        // tolerance there is 1 percent of it.
        EXPECT_GT(figures.volume, 0);
        EXPECT_NEAR(gcv_test::ray_volume(ctx_.dbip, "Walls.s", figures.lo, figures.hi), figures.volume,
                    0.01 * figures.volume);
        // The archive gives every mesh its face normals.
        EXPECT_EQ(b.flags, RT_BOT_HAS_SURFACE_NORMALS | RT_BOT_USE_NORMALS);
        // One normal per triangle, twelve for the twelve faces.
        EXPECT_EQ(b.normals, 12u);
        // The importer attribute goes with BoTs written without surface normals. The table in
        // RhinoMesh shows the other side: a box without them carries "morvath".
        EXPECT_EQ(attribute(ctx_.dbip, "Walls.s", "importer"), "");
        // The object's own combination folded into its layer's.
        EXPECT_EQ(db_lookup(ctx_.dbip, "Cube", 0), nullptr);
        if (first.empty())
            first = objects();
        else
            EXPECT_EQ(objects(), first);
    }
    EXPECT_EQ(first, (std::vector<std::string>{"Walls.r", "Walls.s", "model.3dm"}));
}

TEST_F(RhinoRead, OtherVersionsMissingAndDamagedFilesAreRefusedWithoutWriting) {
    // A version-8 file whose header says 90.
    std::string bytes = slurp(file("cube8.3dm"));
    // substr throws when its start lies past the end, and bytes[30] is written below, so the
    // length is checked first.
    ASSERT_GT(bytes.size(), 32u);
    // The version is eight characters at offset 24, padded with spaces on the left. In "      80"
    // the 8 is at offset 30 and the 0 at offset 31; writing a 9 over the 8 makes it 90, which is
    // reported as version 9.
    ASSERT_EQ(bytes.substr(24, 8), "      80");
    bytes[30] = '9';
    const std::string newer = scratch_.write("newer.3dm", bytes);
    // A version-8 file cut short.
    const std::string whole = slurp(file("cube8.3dm"));
    // The cut is at the end, so the header stays whole. This is why rhino_can_read accepts the
    // file while reading it fails, the one case here in which the two answers differ.
    const std::string damaged = scratch_.write("damaged.3dm", whole.substr(0, whole.size() - 64));
    // can_read is the answer of rhino_can_read. The result of the read itself has no column
    // because it is 0 in every case.
    const struct {
        const char *name;
        std::string path;
        int can_read;
        std::string message;
    } cases[] = {
        {"version 2", file("cube2.3dm"), 0, "3dm archive version 2 is not supported: this build reads versions 4 to 8"},
        {"version 3", file("cube3.3dm"), 0, "3dm archive version 3 is not supported: this build reads versions 4 to 8"},
        {"version 9", newer, 0, "3dm archive version 9 is not supported: this build reads versions 4 to 8"},
        {"missing", scratch_.file("nowhere.3dm"), 0, "Specified file not found."},
        {"damaged", damaged, 1,
         "ONX_Model::Read() failed.\n\nNote:  if this file was saved from Rhino3D, make sure it was saved using\n"
         "Rhino's v8 format or lower - newer versions of the 3dm format are not\ncurrently supported by Zarvik."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        EXPECT_EQ(rhino_can_read(c.path.c_str()), c.can_read);
        testing::internal::CaptureStderr();
        const int rc = read(c.path);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, 0);
        // Comparing the whole text, not a part of it, also shows that one refusal prints one
        // message and nothing more.
        EXPECT_EQ(err, "invalid input file ('" + c.message + "')\n");
        // A refused file must not leave even a root combination behind.
        EXPECT_TRUE(objects().empty());
    }
    // No path at all: nothing to do.
    EXPECT_EQ(read(""), 1);
    EXPECT_TRUE(objects().empty());
    // A null path and a file without the 3dm header are both answered with 0 rather than a crash
    // or an error exit.
    EXPECT_EQ(rhino_can_read(nullptr), 0);
    EXPECT_EQ(rhino_can_read(scratch_.write("text.3dm", "not a model").c_str()), 0);
}

TEST_F(RhinoRead, NamesAreSimplifiedAndMadeUniqueAcrossComponents) {
    ONX_Model model;
    ASSERT_TRUE(model.Read(file("names.3dm").c_str()));
    // The map goes from the text of a component's UUID to its final name. The second argument is
    // the name for components that have none, the third the name of the root.
    const rhino_read::NameMap names = rhino_read::name_components(model, "unnamed", "names.3dm");
    std::vector<std::string> layers, things;
    ONX_ModelComponentIterator li(model, ON_ModelComponent::Type::Layer);
    // at() throws when a component is not in the map, so a component left without a name fails the
    // test instead of adding an empty string.
    for (const ON_ModelComponent *c = li.FirstComponent(); c; c = li.NextComponent())
        layers.push_back(names.at(uuid_text(c->Id())));
    ONX_ModelComponentIterator oi(model, ON_ModelComponent::Type::ModelGeometry);
    for (const ON_ModelComponent *c = oi.FirstComponent(); c; c = oi.NextComponent())
        things.push_back(names.at(uuid_text(c->Id())));
    // Layers and objects share one set of names, and the layers come first: they hold Walls and
    // Walls_1, so the objects get Walls_2 and Walls_1_1. The last is a suffix put on the taken
    // name Walls_1, not a further count of Walls.
    EXPECT_EQ(layers, (std::vector<std::string>{"Walls", "Walls_1", "unnamed"}));
    EXPECT_EQ(things, (std::vector<std::string>{"Walls_2", "Walls_1_1"}));
    EXPECT_EQ(names.at("00000000-0000-0000-0000-000000000000"), "names.3dm");

    // After the clean-up the empty layers are gone, and both objects' shapes lie in the first
    // layer's region under its name.
    ASSERT_EQ(read(file("names.3dm")), 1);
    // The shapes are numbered again from their region's name: the first is Walls.s, and as that is
    // then taken the second becomes Walls_1.s, with the number before the extension.
    EXPECT_EQ(objects(), (std::vector<std::string>{"Walls.r", "Walls.s", "Walls_1.s", "names.3dm"}));
    EXPECT_EQ(member_names("names.3dm"), std::vector<std::string>{"Walls.r"});
    std::vector<std::string> shapes = member_names("Walls.r");
    std::sort(shapes.begin(), shapes.end());
    EXPECT_EQ(shapes, (std::vector<std::string>{"Walls.s", "Walls_1.s"}));
}

TEST_F(RhinoRead, PointIsSkippedWithAWarningAndLeftOutOfItsLayer) {
    Log log;
    // A copy is changed, so that opts_ keeps its quiet setting for the second half of the test.
    gcv_opts opts = opts_;
    opts.verbosity_level = 1;
    testing::internal::CaptureStderr();
    ASSERT_EQ(read(as("point.3dm", "model.3dm"), &opts), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    // Two channels are checked: the warning about the object goes to the log, the count of
    // imported objects to the standard error.
    EXPECT_TRUE(log.has("WARNING: cannot handle type [point_object] for object [Dot] -- skipping\n")) << log.text();
    EXPECT_NE(err.find("imported 1 of 2 objects\n"), std::string::npos) << err;
    EXPECT_EQ(db_lookup(ctx_.dbip, "Dot", 0), nullptr);
    EXPECT_EQ(member_names("Walls.r"), std::vector<std::string>{"Walls.s"});
    // Quiet without verbosity.
    fresh();
    Log quiet;
    testing::internal::CaptureStderr();
    // The same file read with the fixture's own options gives neither the warning nor the count,
    // so both depend on verbosity_level.
    ASSERT_EQ(read(as("point.3dm", "model.3dm")), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(quiet.has("WARNING"));
}

// The CRC the archive's chunks carry (zlib's CRC-32).
uint32_t chunk_crc(const std::string &bytes) {
    // The register starts as all ones and is complemented at the end, so an empty string gives 0.
    // The bits are taken from the lowest up.
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        // 0u - (crc & 1u) is a mask: a low bit of 1 gives 0xFFFFFFFF and lets the polynomial
        // through, a low bit of 0 gives 0 and leaves a plain shift. It saves a branch for each
        // bit.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string uuid_bytes(const char *text) {
    const ON_UUID id = ON_UuidFromString(text);
    // These are the 16 bytes as they lie in memory, not in the order of the text. On a
    // little-endian machine the first three fields are reversed, so an identifier that starts with
    // c3101a1d starts here with 1d 1a 10 c3, the order found in the file.
    return std::string(reinterpret_cast<const char *>(&id), sizeof id);
}

TEST_F(RhinoRead, ObjectsOfUnreadClassesAreNamedInOneWarning) {
    // point.3dm with its point ("Dot") stored under a class the archive reader does not read, as
    // a subdivision surface is: the class chunk's identifier and CRC are replaced.
    std::string bytes = slurp(file("point.3dm"));
    const std::string point_class = uuid_bytes("c3101a1d-f157-11d3-bfe7-0010830122f0");
    const size_t at = bytes.find(point_class);
    ASSERT_NE(at, std::string::npos);
    // The identifier must occur once and no more, or the bytes replaced below might belong to
    // another object than Dot.
    ASSERT_EQ(bytes.find(point_class, at + 1), std::string::npos);
    const uint32_t old_crc = chunk_crc(point_class);
    // Confirms that the four bytes after the identifier are its CRC, before they are overwritten.
    // If the layout differed, the test would stop here rather than damage something else.
    ASSERT_EQ(bytes.compare(at + 16, 4, reinterpret_cast<const char *>(&old_crc), 4), 0);
    const std::string other_class = uuid_bytes("5a0b5d2e-3c1f-4e8a-9b7d-6f2e1c0a9d84");
    const uint32_t new_crc = chunk_crc(other_class);
    // The new identifier has the same 16 bytes in length, so the chunk lengths and the offsets of
    // what follows stay valid. The CRC has to be replaced with it: with the old one the record
    // would count as damaged, which is another case than a class that is not read.
    bytes.replace(at, 16, other_class);
    bytes.replace(at + 16, 4, reinterpret_cast<const char *>(&new_crc), 4);
    const std::string path = scratch_.write("model.3dm", bytes);

    Log log;
    ASSERT_EQ(read(path), 1);
    // The fixture's options are used here, under which the skipped point above stays silent. This
    // warning therefore appears without any verbosity, and as the whole text is compared, it is
    // the only one.
    EXPECT_EQ(log.text(),
              "WARNING: 1 object(s) of classes this reader does not read (subdivision surfaces, "
              "for example) not imported: Dot\n");
    EXPECT_EQ(db_lookup(ctx_.dbip, "Dot", 0), nullptr);
    EXPECT_EQ(member_names("Walls.r"), std::vector<std::string>{"Walls.s"});

    // A file whose every object is read gives no such warning.
    fresh();
    Log quiet;
    ASSERT_EQ(read(as("point.3dm", "model.3dm")), 1);
    EXPECT_FALSE(quiet.has("not imported")) << quiet.text();
}

TEST_F(RhinoRead, OpenMeshesArePlatesClosedOnesSolidsBothWithFaceNormals) {
    ASSERT_EQ(read(file("meshes.3dm")), 1);
    int plates = 0, solids = 0;
    for (const std::string &n : bots()) {
        SCOPED_TRACE(n);
        const Bot b = bot(n);
        // The face count tells the two meshes apart: the open one is a square of two triangles,
        // the closed one a box of twelve.
        if (b.faces == 2) {
            ++plates;
            EXPECT_EQ(b.mode, RT_BOT_PLATE);
            EXPECT_EQ(b.orientation, RT_BOT_UNORIENTED);
            // A plate needs a thickness for each face, here 1.0 for both. The face mode vector
            // exists as well, with no bit set.
            EXPECT_EQ(b.thickness, std::vector<double>(2, 1.0));
            EXPECT_TRUE(b.has_face_mode);
            EXPECT_FALSE(b.any_face_mode_bit);
            EXPECT_EQ(b.flags, RT_BOT_HAS_SURFACE_NORMALS | RT_BOT_USE_NORMALS);
            EXPECT_EQ(b.normals, 2u);
        } else {
            ++solids;
            EXPECT_EQ(b.faces, 12u);
            EXPECT_EQ(b.mode, RT_BOT_SOLID);
            EXPECT_TRUE(b.thickness.empty());
            EXPECT_EQ(b.flags, RT_BOT_HAS_SURFACE_NORMALS | RT_BOT_USE_NORMALS);
            // This has to stop the test when it fails, because the loop indexes normal_values and
            // face_normals up to the twelfth entry.
            ASSERT_EQ(b.normals, 12u);
            for (size_t i = 0; i < 12; ++i) {
                const double *v = &b.normal_values[3 * i];
                EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 1.0, 1e-6);
                // All three corners of triangle i use normal i, which makes the shading flat:
                // triangle 4 has the index 4 at entries 12, 13 and 14.
                for (int k = 0; k < 3; ++k) EXPECT_EQ(b.face_normals[3 * i + k], static_cast<int>(i));
            }
            EXPECT_EQ(attribute(ctx_.dbip, n.c_str(), "importer"), "");
        }
    }
    EXPECT_EQ(plates, 1);
    EXPECT_EQ(solids, 1);
}

TEST_F(RhinoRead, DefinitionsReferencesAndRandomColours) {
    gcv_opts opts = opts_;
    opts.randomize_colors = 1;
    ASSERT_EQ(read(file("blocks.3dm"), &opts), 1);
    // Both definitions hold a shape, so both are regions; the unused one is gathered.
    EXPECT_EQ(member_names("unused_model_idefs"), std::vector<std::string>{"Spare.r"});
    EXPECT_EQ(attribute(ctx_.dbip, "Bolt.r", "rhino::type"), "ON_InstanceDefinition");
    EXPECT_EQ(attribute(ctx_.dbip, "Spare.r", "rhino::type"), "ON_InstanceDefinition");
    // The reference places the definition moved by 10 along x.
    int placements = 0;
    // Looks through the members of every object, since the test does not depend on which
    // combination holds the reference. Objects that are not combinations give no members.
    for (const std::string &n : objects())
        for (const Member &m : members(n))
            if (m.name == "Bolt.r") {
                ++placements;
                ASSERT_TRUE(m.has_matrix);
                // Elements 3, 7 and 11 are the translation, so these three lines together mean a
                // move by (10, 0, 0).
                EXPECT_EQ(m.mat[3], 10.0);
                EXPECT_EQ(m.mat[7], 0.0);
                EXPECT_EQ(m.mat[11], 0.0);
            }
    EXPECT_EQ(placements, 1);
    // Every region carries one random colour twice.
    const std::regex rgb("([0-9]{1,3})/([0-9]{1,3})/([0-9]{1,3})");
    int regions = 0;
    for (const std::string &n : objects()) {
        if (!region_shape(ctx_.dbip, n.c_str()).is_region) continue;
        ++regions;
        SCOPED_TRACE(n);
        const std::string a = attribute(ctx_.dbip, n.c_str(), "rgb");
        EXPECT_EQ(attribute(ctx_.dbip, n.c_str(), "color"), a);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(a, m, rgb)) << a;
        // The pattern also accepts values up to 999, so the upper bound is checked on its own.
        // Group 0 is the whole match; the three numbers are groups 1 to 3.
        for (int k = 1; k <= 3; ++k) EXPECT_LE(std::stoi(m[k]), 255);
    }
    // Bolt.r and Spare.r at least must have been seen; without this the loop could pass by finding
    // no region.
    EXPECT_GE(regions, 2);
}

TEST_F(RhinoRead, CappedExtrusionBecomesAClosedBrep) {
    // Version 4 stores the extrusion as its B-rep form under the extrusion's record type.
    for (const char *name : {"extrusion.3dm", "extrusion4.3dm"}) {
        SCOPED_TRACE(name);
        fresh();
        ASSERT_EQ(read(file(name)), 1);
        int breps = 0;
        for (const std::string &n : objects()) {
            directory *dp = db_lookup(ctx_.dbip, n.c_str(), 0);
            rt_db_internal ip;
            // Nothing was read in this case, so there is nothing to free before going on.
            if (rt_db_get_internal(&ip, dp, ctx_.dbip, nullptr) < 0) continue;
            if (ip.idb_type == ID_BREP) {
                ++breps;
                const ON_Brep *b = static_cast<rt_brep_internal *>(ip.idb_ptr)->brep;
                ASSERT_NE(b, nullptr);
                // The side of the extrusion is one face and the two caps are the others; without
                // the caps the B-rep would not be solid.
                EXPECT_EQ(b->m_F.Count(), 3);
                EXPECT_TRUE(b->IsSolid());
                EXPECT_EQ(attribute(ctx_.dbip, n.c_str(), "importer"), "morvath");
            }
            rt_db_free_internal(&ip);
        }
        EXPECT_EQ(breps, 1);
    }
}

TEST_F(RhinoRead, ADamagedObjectIsSkippedWithAWarningAndTheRestImported) {
    // The open mesh's four vertices come first in the file (the box's first four are the same):
    // one byte of them changed fails their buffer's check.
    std::string bytes = slurp(file("meshes.3dm"));
    // These are single-precision floats because the search compares raw bytes: four vertices of
    // three floats make 48 bytes.
    const float corners[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const size_t at = bytes.find(std::string(reinterpret_cast<const char *>(corners), sizeof corners));
    ASSERT_NE(at, std::string::npos);
    // Offset 16 is the fifth float, the y of the second vertex. One low bit of a 0 is flipped, so
    // the mesh still looks sensible and the CRC is what reveals the change.
    bytes[at + 16] ^= 0x40;
    const std::string damaged = scratch_.write("damaged.3dm", bytes);
    Log log;
    // The read still succeeds. A damaged object record costs that object, while a file cut short,
    // as in the test of refused files, fails as a whole.
    ASSERT_EQ(read(damaged), 1);
    EXPECT_TRUE(log.has("WARNING: ON_BinaryArchive: a compressed buffer fails its CRC\n")) << log.text();
    EXPECT_TRUE(log.has("WARNING: ONX_Model::Read: object record 0 cannot be read and is passed over\n")) << log.text();
    const std::vector<std::string> shapes = bots();
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(bot(shapes[0]).faces, 12u);
    EXPECT_EQ(bot(shapes[0]).mode, RT_BOT_SOLID);
}

// ---- Conversions of single components ----

TEST(RhinoShader, MaterialsGivePlasticParameters) {
    // The three cases cover no material, values passed on unchanged, and formatting. The emission
    // colour (1, 2, 3) becomes one number with red lowest: 1 + 2 * 256 + 3 * 65536 = 197121. The
    // shine of one third is cut to six significant digits, 0.333333.
    ON_Material m1;
    m1.m_transparency = 0.5;
    m1.m_reflectivity = 0.25;
    m1.m_index_of_refraction = 1.5;
    m1.m_shine = 128;
    ON_Material glow;
    glow.m_emission = ON_Color(1, 2, 3);
    glow.m_shine = 1.0 / 3.0;
    const struct {
        const char *name;
        const ON_Material *material;
        const char *params;
    } cases[] = {
        {"none", nullptr, "{ tr 0 re 0 sp 0 di 0.3 ri 1 ex 0 sh 0 em 0 }"},
        {"m1", &m1, "{ tr 0.5 re 0.25 sp 0 di 0.3 ri 1.5 ex 0 sh 128 em 0 }"},
        {"emission and six digits", &glow, "{ tr 0 re 0 sp 0 di 0.3 ri 1 ex 0 sh 0.333333 em 197121 }"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = rhino_read::get_shader(c.material);
        EXPECT_EQ(s.first, "plastic");
        EXPECT_EQ(s.second, c.params);
    }
}

namespace {

// The unit cube as six outward quads over eight vertices.
ON_Mesh cube_mesh() {
    static const double p[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // The corners run counter-clockwise seen from outside. For the bottom, 0, 3, 2 goes along y
    // and then along x, and the cross product of the two edges points to -z, away from the cube.
    // The expected RT_BOT_CCW below rests on this order.
    static const int f[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    ON_Mesh m;
    for (int i = 0; i < 8; ++i) m.SetVertex(i, ON_3dPoint(p[i]));
    for (int i = 0; i < 6; ++i) m.SetQuad(i, f[i][0], f[i][1], f[i][2], f[i][3]);
    return m;
}

}  // namespace

class RhinoMesh : public ContextTest {};

TEST_F(RhinoMesh, MeshesBecomeSolidOrPlateBots) {
    ON_Mesh outward = cube_mesh();
    ON_Mesh inward = cube_mesh();
    // Exchanging corners 1 and 3 reverses a quad without changing its first corner: 4, 5, 6, 7
    // becomes 4, 7, 6, 5. With all six reversed the box is still closed, so it stays a solid but
    // is marked clockwise.
    for (int i = 0; i < inward.FaceCount(); ++i) std::swap(inward.m_F[i].vi[1], inward.m_F[i].vi[3]);
    ON_Mesh normals = cube_mesh();
    normals.ComputeFaceNormals();
    for (int i = 0; i < normals.m_FN.Count(); ++i) {
        normals.m_FN[i].x *= 3;  // unitized on the way
        normals.m_FN[i].y *= 3;
        normals.m_FN[i].z *= 3;
    }
    ON_Mesh open = cube_mesh();
    // Five quads are left, which make the ten triangles of the table. The box is no longer closed
    // and becomes a plate, and its eight vertices all remain in use by the sides and the top.
    open.m_F.Remove(0);
    // Duplicate corners are welded: two triangles over six vertices give four.
    ON_Mesh split;
    // Rows 3 and 4 repeat rows 0 and 2, so welding leaves 4 of the 6 vertices.
    const double q[6][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < 6; ++i) split.SetVertex(i, ON_3dPoint(q[i]));
    split.SetTriangle(0, 0, 1, 2);
    split.SetTriangle(1, 3, 4, 5);
    ON_Mesh empty;
    empty.SetVertex(0, ON_3dPoint(0, 0, 0));
    ON_Mesh wrong_normals = cube_mesh();
    // One normal for six faces cannot be matched to them. The table expects the box to be written
    // as if it had none, with flags 0 and the importer attribute.
    wrong_normals.m_FN.Append(ON_3fVector(0, 0, 1));

    const struct {
        const char *name;
        const ON_Mesh *mesh;
        bool written;
        int mode, orientation, flags;
        size_t vertices, faces;
        bool importer;
    } cases[] = {
        {"outward box", &outward, true, RT_BOT_SOLID, RT_BOT_CCW, 0, 8, 12, true},
        {"inward box", &inward, true, RT_BOT_SOLID, RT_BOT_CW, 0, 8, 12, true},
        {"box with face normals", &normals, true, RT_BOT_SOLID, RT_BOT_CCW, 3, 8, 12, false},
        {"open box", &open, true, RT_BOT_PLATE, RT_BOT_UNORIENTED, 0, 8, 10, true},
        {"welded square", &split, true, RT_BOT_PLATE, RT_BOT_UNORIENTED, 0, 4, 2, true},
        {"no face", &empty, false, 0, 0, 0, 0, 0, false},
        {"face normals of another count", &wrong_normals, true, RT_BOT_SOLID, RT_BOT_CCW, 0, 8, 12, true},
    };
    rt_wdb *w = wdb();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases go into one database, so their names have to differ. The BoT is written under
        // exactly the name given, without an extension.
        rhino_read::write_mesh_bot(w, c.name, *c.mesh);
        directory *dp = db_lookup(ctx_.dbip, c.name, 0);
        // Once this and the next line are passed dp is not null, and the object can be read.
        ASSERT_EQ(dp != nullptr, c.written);
        if (!c.written) continue;
        rt_db_internal ip;
        ASSERT_GE(rt_db_get_internal(&ip, dp, ctx_.dbip, nullptr), 0);
        const auto *b = static_cast<rt_bot_internal *>(ip.idb_ptr);
        EXPECT_EQ(b->bot_mode, c.mode);
        EXPECT_EQ(b->orientation, c.orientation);
        EXPECT_EQ(b->bot_flags, c.flags);
        EXPECT_EQ(b->num_vertices, c.vertices);
        EXPECT_EQ(b->num_faces, c.faces);
        if (c.mode == RT_BOT_PLATE) {
            ASSERT_NE(b->thickness, nullptr);
            ASSERT_NE(b->face_mode, nullptr);
            for (size_t i = 0; i < b->num_faces; ++i) {
                EXPECT_EQ(b->thickness[i], 1.0);
                EXPECT_FALSE(zu_bitv_test(b->face_mode, i));
            }
        }
        if (c.flags) {
            // Six quads bring six normals, but each quad is split into two triangles, so twelve
            // are expected.
            ASSERT_EQ(b->num_normals, c.faces);
            for (size_t i = 0; i < b->num_normals; ++i) {
                const double *n = &b->normals[3 * i];
                EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-6);
            }
        }
        EXPECT_EQ(attribute(ctx_.dbip, c.name, "importer"), c.importer ? "morvath" : "");
        rt_db_free_internal(&ip);
    }
}

// ---- The clean-up of hand-made hierarchies ----

class RhinoTidy : public ContextTest {
  protected:
    void SetUp() override {
        ContextTest::SetUp();
        w_ = wdb();
    }
    void shape(const char *name) {
        const point_t lo = {0, 0, 0}, hi = {1, 1, 1};
        ASSERT_EQ(mk_rpp(w_, name, lo, hi), 0);
    }
    // The combination is made with a region flag of 0, no shader and no colour, so whatever
    // tidy_import_hierarchy turns into a region was not one before. Without a type no rhino::type
    // attribute is written, which leaves it as neither a layer nor a definition.
    void comb(const char *name, std::vector<const char *> members, const char *type = nullptr) {
        zu_list head;
        ZU_LIST_INIT(&head);
        for (const char *m : members) mk_addmember(m, &head, nullptr, WMOP_UNION);
        ASSERT_EQ(mk_comb(w_, name, &head, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0), 0);
        mk_freemembers(&head);
        if (type) {
            ASSERT_EQ(db5_update_attribute(name, "rhino::type", type, ctx_.dbip), 0);
        }
    }
    bool has(const char *name) { return db_lookup(ctx_.dbip, name, 0) != nullptr; }
    std::vector<std::string> member_names(const char *name) {
        std::vector<std::string> out;
        for (const Member &m : comb_members(ctx_.dbip, name)) out.push_back(m.name);
        return out;
    }
    rt_wdb *w_ = nullptr;
};

TEST_F(RhinoTidy, RegionsAndShapeNamesFollowLayersAndNamedAncestors) {
    // A layer over two unnamed objects; a combination already named as a region; a shape below
    // only unnamed and "IDef" combinations.
    shape("a.s");
    shape("b.s");
    shape("x.s");
    shape("lonely");
    comb("unnamed", {"a.s"});
    comb("unnamed_1", {"b.s"});
    // After folding, Walls holds a.s and b.s directly and becomes a region. top holds no shape of
    // its own, so it remains a plain combination that now refers to Walls.r.
    comb("Walls", {"unnamed", "unnamed_1"}, "ON_Layer");
    comb("top", {"Walls"}, "ON_Layer");
    comb("Part.r", {"x.s"});
    comb("unnamed_2", {"lonely"});
    comb("IDef_1", {"unnamed_2"});
    rhino_read::tidy_import_hierarchy(w_, "unnamed", false);

    std::set<std::string> names;
    for (int i = 0; i < RT_DBNHASH; ++i)
        for (directory *dp = db_dirptr(ctx_.dbip, i); dp; dp = dp->d_next) names.insert(dp->d_namep);
    SCOPED_TRACE(::testing::PrintToString(names));
    // The named region keeps its name and its shape takes it.
    EXPECT_TRUE(region_shape(ctx_.dbip, "Part.r").is_region);
    EXPECT_EQ(attribute(ctx_.dbip, "Part.r", "region"), "R");
    // The last argument of the tidy call was false, so no colour is made up for a region that has
    // none.
    EXPECT_EQ(attribute(ctx_.dbip, "Part.r", "rgb"), "");
    EXPECT_FALSE(names.count("Part.r.r"));
    // The .r is taken off before the shape is named, giving Part.s and not Part.r.s.
    EXPECT_EQ(member_names("Part.r"), std::vector<std::string>{"Part.s"});
    // The unnamed objects folded into their layer, whose region's shapes take its name.
    EXPECT_TRUE(region_shape(ctx_.dbip, "Walls.r").is_region);
    std::vector<std::string> walls = member_names("Walls.r");
    std::sort(walls.begin(), walls.end());
    EXPECT_EQ(walls, (std::vector<std::string>{"Walls.s", "Walls_1.s"}));
    EXPECT_EQ(member_names("top"), std::vector<std::string>{"Walls.r"});
    // Below nothing named (the unnamed combination folded into "IDef_1", now its region), the
    // shape keeps its name.
    EXPECT_EQ(member_names("IDef_1.r"), std::vector<std::string>{"lonely"});
    // No combination here has the type ON_InstanceDefinition. The name IDef_1 alone does not make
    // it a definition to be gathered.
    EXPECT_FALSE(names.count("unused_model_idefs"));
}

TEST_F(RhinoTidy, RandomColoursAreEqualTextsOnEveryRegion) {
    shape("a.s");
    shape("b.s");
    comb("one", {"a.s"});
    comb("two", {"b.s"});
    // Neither combination has a rhino::type; holding a shape is enough to become a region and get
    // a colour.
    rhino_read::tidy_import_hierarchy(w_, "unnamed", true);
    const std::regex rgb("([0-9]{1,3})/([0-9]{1,3})/([0-9]{1,3})");
    for (const char *r : {"one.r", "two.r"}) {
        SCOPED_TRACE(r);
        const std::string a = attribute(ctx_.dbip, r, "rgb");
        EXPECT_EQ(attribute(ctx_.dbip, r, "color"), a);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(a, m, rgb)) << a;
        for (int k = 1; k <= 3; ++k) EXPECT_LE(std::stoi(m[k]), 255);
    }
}

// Nothing refers to Bolt, while holder refers to Nut, so Bolt is the one to be gathered.
TEST_F(RhinoTidy, UnusedDefinitionsAreGathered) {
    shape("s1");
    comb("Bolt", {"s1"}, "ON_InstanceDefinition");
    shape("s2");
    comb("Nut", {"s2"}, "ON_InstanceDefinition");
    comb("holder", {"Nut"}, "ON_Layer");
    rhino_read::tidy_import_hierarchy(w_, "unnamed", false);
    ASSERT_TRUE(has("unused_model_idefs"));
    rt_db_internal ip;
    directory *dp = db_lookup(ctx_.dbip, "unused_model_idefs", 0);
    ASSERT_GE(rt_db_get_internal(&ip, dp, ctx_.dbip, nullptr), 0);
    const tree *t = static_cast<rt_comb_internal *>(ip.idb_ptr)->tree;
    ASSERT_NE(t, nullptr);
    // A tree whose root is a leaf has exactly one member, so this also shows that Nut was left
    // out.
    ASSERT_EQ(t->tr_op, OP_DB_LEAF);
    EXPECT_STREQ(t->tr_l.tl_name, "Bolt.r");
    rt_db_free_internal(&ip);
}

TEST_F(RhinoTidy, AnUnreadableSearchIsFatal) {
    shape("s");
    comb("c", {"s"}, "ON_Layer");
    // The stray parentheses in the name break the search expression, which ends the process with
    // code 12. A caller must therefore pass a name without such characters. EXPECT_EXIT runs the
    // call in a child process, so the test program itself goes on.
    EXPECT_EXIT(rhino_read::tidy_import_hierarchy(w_, "x ) )", false), ::testing::ExitedWithCode(12), "db_search\\(\\) failed");
}

// ---- Models written here, for what the package cannot make ----

class RhinoModel : public ContextTest {
  protected:
    // Writes the model as version 8 and reads it back, so the tests go through the archive as a
    // real file does.
    int import(const ONX_Model &model) {
        const std::string path = scratch_.file("made.3dm");
        // EXPECT and not ASSERT, because the fatal form returns without a value and does not
        // compile in a function that returns int.
        EXPECT_TRUE(model.Write(path.c_str(), 8));
        return rhino_read_file(&ctx_, &opts_, nullptr, path.c_str());
    }
    static ON_Layer layer(const wchar_t *name, const ON_UUID &id, const ON_UUID &parent) {
        ON_Layer l;
        l.SetName(name);
        l.SetId(id);
        l.m_parent_id = parent;
        l.SetColor(ON_Color(1, 2, 3));
        return l;
    }
    size_t bot_count() {
        size_t n = 0;
        for (int i = 0; i < RT_DBNHASH; ++i)
            for (directory *dp = db_dirptr(ctx_.dbip, i); dp; dp = dp->d_next)
                if (std::string(dp->d_namep) != "_GLOBAL" && gcv_test::bot_shape(ctx_.dbip, dp->d_namep).found) ++n;
        return n;
    }
    Scratch scratch_;
};

TEST_F(RhinoModel, MeshOfNoFaceWritesNoBot) {
    ONX_Model model;
    model.AddDefaultLayer(L"Walls", ON_Color(255, 0, 0));
    ON_Mesh empty;
    empty.SetVertex(0, ON_3dPoint(0, 0, 0));
    empty.SetVertex(1, ON_3dPoint(1, 0, 0));
    ON_3dmObjectAttributes a;
    a.SetName(L"Empty");
    // An empty reference means that the model did not take the component; the test would then pass
    // without having tried anything.
    ASSERT_FALSE(model.AddModelGeometryComponent(&empty, &a).IsEmpty());
    EXPECT_EQ(import(model), 1);
    EXPECT_EQ(bot_count(), 0u);
    EXPECT_EQ(db_lookup(ctx_.dbip, "Empty.s", 0), nullptr);
}

// Layers that are their own ancestors and definitions that place themselves would make
// combinations that contain themselves: they are left out of their parents.
TEST_F(RhinoModel, CyclesOfLayersAndDefinitionsLeaveNoCombinationContainingItself) {
    const ON_UUID a = ON_UuidFromString("11111111-1111-4111-8111-111111111111");
    const ON_UUID b = ON_UuidFromString("22222222-2222-4222-8222-222222222222");
    const ON_UUID c = ON_UuidFromString("33333333-3333-4333-8333-333333333333");
    ONX_Model model;
    // A has B as its parent and B has A, a loop of two; C is its own parent, the shortest loop.
    ASSERT_FALSE(model.AddModelComponent(layer(L"A", a, b)).IsEmpty());
    ASSERT_FALSE(model.AddModelComponent(layer(L"B", b, a)).IsEmpty());
    ASSERT_FALSE(model.AddModelComponent(layer(L"C", c, c)).IsEmpty());
    // A definition whose one object is a reference to the definition itself.
    const ON_UUID def = ON_UuidFromString("44444444-4444-4444-8444-444444444444");
    const ON_UUID ref_id = ON_UuidFromString("55555555-5555-4555-8555-555555555555");
    ON_InstanceDefinition idef;
    idef.SetName(L"Loop");
    idef.SetId(def);
    ON_SimpleArray<ON_UUID> ids;
    // The definition lists the object by identifier before the object exists. The link is made
    // further down, where the attributes of the reference get the same identifier.
    ids.Append(ref_id);
    idef.SetInstanceGeometryIdList(ids);
    ASSERT_FALSE(model.AddModelComponent(idef).IsEmpty());
    ON_InstanceRef ref;
    ref.m_instance_definition_uuid = def;
    ON_3dmObjectAttributes ra;
    ra.m_uuid = ref_id;
    ra.SetName(L"Again");
    // Marks the reference as part of a definition, not as an object placed in the model itself.
    ra.SetMode(ON::idef_object);
    ASSERT_FALSE(model.AddModelGeometryComponent(&ref, &ra).IsEmpty());
    ON_Mesh box = cube_mesh();
    ON_3dmObjectAttributes ba;
    ba.SetName(L"Box");
    // The model has no layers but the three looping ones, so the box lies on one of them and must
    // still be imported, as the count of one BoT confirms.
    ba.m_layer_index = 0;
    ASSERT_FALSE(model.AddModelGeometryComponent(&box, &ba).IsEmpty());
    testing::internal::CaptureStderr();
    const int rc = import(model);
    // Captured to keep the test output quiet; the text is dropped on purpose, as it is not what is
    // tested.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(bot_count(), 1u);
    // No combination reaches itself through its members.
    for (int i = 0; i < RT_DBNHASH; ++i)
        for (directory *dp = db_dirptr(ctx_.dbip, i); dp; dp = dp->d_next) {
            if (!(dp->d_flags & RT_DIR_COMB)) continue;
            SCOPED_TRACE(dp->d_namep);
            std::set<std::string> seen;
            std::vector<std::string> todo;
            for (const Member &m : comb_members(ctx_.dbip, dp->d_namep)) todo.push_back(m.name);
            while (!todo.empty()) {
                const std::string n = todo.back();
                todo.pop_back();
                // Compared before the check on seen, so that coming back to the start is noticed.
                // For A holding B and B holding A the walk from A pops B, pushes A, pops A and
                // fails here.
                ASSERT_NE(n, dp->d_namep);
                // A name met before is not opened again. This ends the walk even when the members
                // run into a loop that does not pass through the starting combination.
                if (!seen.insert(n).second) continue;
                for (const Member &m : comb_members(ctx_.dbip, n)) todo.push_back(m.name);
            }
        }
}

// A linked definition is announced on the standard output and written as nothing; its reference
// still names it.
TEST_F(RhinoModel, LinkedDefinitionsAreAnnouncedAndNotWritten) {
    const ON_UUID def = ON_UuidFromString("66666666-6666-4666-8666-666666666666");
    ONX_Model model;
    model.AddDefaultLayer(L"Walls", ON_Color(255, 0, 0));
    ON_InstanceDefinition idef;
    idef.SetName(L"Far Away");
    idef.SetId(def);
    // The type alone makes the definition a linked one here; no geometry is given to it.
    idef.SetInstanceDefinitionType(ON_InstanceDefinition::IDEF_UPDATE_TYPE::Linked);
    ASSERT_FALSE(model.AddModelComponent(idef).IsEmpty());
    ON_InstanceRef ref;
    ref.m_instance_definition_uuid = def;
    ON_3dmObjectAttributes ra;
    ra.SetName(L"There");
    ASSERT_FALSE(model.AddModelGeometryComponent(&ref, &ra).IsEmpty());
    testing::internal::CaptureStdout();
    EXPECT_EQ(import(model), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning - instance Far Away is defined using external file, unsupported\n");
    // The space in the name is replaced by an underscore in the database, so the search is for
    // Far_Away, while the message on the standard output keeps the original spelling.
    EXPECT_EQ(db_lookup(ctx_.dbip, "Far_Away", 0), nullptr);
    EXPECT_EQ(attribute(ctx_.dbip, "Far_Away", "rhino::type"), "");
}
