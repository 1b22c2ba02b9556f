// Runs the conversion example: an ASCII STL file into a database and the database into PLY, the
// filter lists of "-h", and the runs that read or write nothing.

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "../../tests/support/scratch_registry.h"

namespace {

std::string read_all(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A scratch folder of the test, registered so that nothing is left behind.
class Folder {
  public:
    Folder() {
        char tmpl[] = "/tmp/gcv-convert-XXXXXX";
        if (mkdtemp(tmpl)) path_ = tmpl;
        zarvik_test::ScratchRegistry::get().add(path_);
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        zarvik_test::ScratchRegistry::get().drop(path_);
    }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Runs the example with the words; its exit status, everything it printed in *out.
int run(const Folder &dir, const std::string &args, std::string *out) {
    const std::string log = dir.file("output.txt");
    const int rc =
        system((std::string(GCV_CONVERT_PATH) + " " + args + " > " + log + " 2>&1").c_str());
    *out = read_all(log);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

const char kTriangle[] =
    "solid tri\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n"
    "   vertex 1 0 0\n   vertex 0 1 0\n  endloop\n endfacet\nendsolid tri\n";

}  // namespace

TEST(GcvConvert, StlToDatabaseToPly) {
    Folder dir;
    std::ofstream(dir.file("tri.stl")) << kTriangle;
    std::string out;
    ASSERT_EQ(run(dir, dir.file("tri.stl") + " " + dir.file("tri.g"), &out), 0) << out;
    EXPECT_NE(out.find("STL Reader, Zarvik Writer"), std::string::npos) << out;
    ASSERT_EQ(run(dir, dir.file("tri.g") + " " + dir.file("tri.ply") + " -- -t asc", &out), 0)
        << out;
    EXPECT_NE(out.find("Zarvik Reader, PLY Writer"), std::string::npos) << out;
    const std::string ply = read_all(dir.file("tri.ply"));
    EXPECT_NE(ply.find("element face 1\n"), std::string::npos) << ply;
    // A second run into the same database says that it merges.
    ASSERT_EQ(run(dir, dir.file("tri.stl") + " " + dir.file("tri.g"), &out), 0) << out;
    EXPECT_NE(out.find("the objects read are merged into it"), std::string::npos) << out;
}

// A run that reads or writes nothing ends with a non-zero status and a line that says why.
TEST(GcvConvert, NothingReadOrWrittenIsAFailure) {
    Folder dir;
    std::ofstream(dir.file("tri.stl")) << kTriangle;
    std::ofstream(dir.file("empty.stl")) << "solid nothing\nendsolid nothing\n";
    struct Case {
        const char *name;
        std::string args;
        const char *says;
    };
    const Case cases[] = {
        {"no reader", dir.file("tri.unknownformat") + " " + dir.file("x.g"), "no reader for"},
        {"nothing read", dir.file("empty.stl") + " " + dir.file("empty.g"),
         "STL Reader read nothing from"},
        {"no exporter", dir.file("tri.stl") + " " + dir.file("tri.unknownformat"),
         "Assetimport Writer wrote nothing to"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        EXPECT_NE(run(dir, c.args, &out), 0) << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
    }
}

// Files made to wrap the readers' size arithmetic: each is refused, or read as far as it holds,
// with a line that says what was wrong, and the program ends with a status, never a signal.
TEST(GcvConvert, HostileCountsEndWithAMessageNotASignal) {
    Folder dir;
    // A glTF accessor of 6148914691236517207 positions 12 bytes apart: the product wraps past
    // 2^64 to 20 bytes, which the 48 bytes of its buffer view hold.
    std::ofstream(dir.file("wrap.gltf"))
        << "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
           "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1}]}],"
           "\"buffers\":[{\"byteLength\":64,\"uri\":\"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAAAACAPwAAgD8AAAAAAAABAAIAAgABAAMAAAAAAA==\"}],"
           "\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":48},"
           "{\"buffer\":0,\"byteOffset\":48,\"byteLength\":16}],"
           "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":6148914691236517207,"
           "\"type\":\"VEC3\"},{\"bufferView\":1,\"componentType\":5123,\"count\":6,\"type\":\"SCALAR\"}]}";
    const std::string vtk = "# vtk DataFile Version 3.0\nhostile\nASCII\nDATASET POLYDATA\n";
    // Three coordinates each: the count's coordinates pass 2^64.
    std::ofstream(dir.file("points.vtk")) << vtk << "POINTS 6148914691236517206 float\n0 0 0\n";
    // A vertex cell's count that no list holds, summed with the one before it.
    std::ofstream(dir.file("cells.vtk")) << vtk
                                         << "POINTS 1 float\n0 0 0\nVERTICES 2 4\n1 0\n9223372036854775807 0\n";
    struct Case {
        const char *name;
        std::string args;
        bool refused;
        const char *says;
    };
    const Case cases[] = {
        {"glTF positions", dir.file("wrap.gltf") + " " + dir.file("wrap.g"), true,
         "glTF primitive 0 of mesh 0 skipped: data past its buffer"},
        {"VTK points", dir.file("points.vtk") + " " + dir.file("points.g"), true,
         "vtk_read: expected 18446744073709551615 point coords"},
        {"VTK cells", dir.file("cells.vtk") + " " + dir.file("cells.g"), false,
         "vtk_read: a VERTICES cell of 9223372036854775807 points runs past the end of its list"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        const int status = run(dir, c.args, &out);
        // The shell reports a program that a signal ended as 128 + the signal.
        ASSERT_TRUE(status >= 0 && status < 128) << status << "\n" << out;
        EXPECT_EQ(status != 0, c.refused) << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
    }
}

TEST(GcvConvert, HelpListsFiltersAndAFiltersOptions) {
    Folder dir;
    std::string out;
    ASSERT_EQ(run(dir, "-h", &out), 0) << out;
    for (const char *name :
         {"Zarvik Reader", "STL Writer", "PLY Writer", "OBJ Reader", "Assetimport Writer"})
        EXPECT_NE(out.find(name), std::string::npos) << name << "\n" << out;
    ASSERT_EQ(run(dir, "-h 'PLY Writer'", &out), 0) << out;
    EXPECT_NE(out.find("PLY Writer (writer) options:"), std::string::npos) << out;
    EXPECT_NE(out.find("output_file"), std::string::npos) << out;
    EXPECT_NE(out.find("specify the output file type"), std::string::npos) << out;
    ASSERT_EQ(run(dir, "-h 'Zarvik Writer'", &out), 0) << out;
    EXPECT_NE(out.find("none"), std::string::npos) << out;
    EXPECT_NE(run(dir, "-h 'No Such Filter'", &out), 0) << out;
    EXPECT_NE(out.find("no filter named 'No Such Filter'"), std::string::npos) << out;
}

// Every extension of the Asset Importer's formats, as its own tool lists them, finds a reader: the
// formats with a reader of their own keep it, every other one reaches the Asset Importer reader,
// which then judges the content (here a line of no format).
TEST(GcvConvert, EveryExtensionTheAssetImporterReadsFindsAReader) {
    Folder dir;
    const std::string listed = dir.file("extensions.txt");
    if (system(("/usr/bin/assimp listext > " + listed + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "the Asset Importer's tool is not installed";
    const std::map<std::string, std::string> own = {{"stl", "STL Reader"}, {"obj", "OBJ Reader"},
                                                    {"ply", "PLY Reader"}, {"gltf", "GLTF Reader"},
                                                    {"glb", "GLTF Reader"}};
    std::stringstream extensions(read_all(listed));
    size_t count = 0;
    for (std::string item; std::getline(extensions, item, ';');) {
        item.erase(item.find_last_not_of(" \r\n") + 1);
        const std::string ext = item.substr(item.find('.') + 1);  // "*.mesh.xml" gives "mesh.xml"
        SCOPED_TRACE(ext);
        ++count;
        const std::string last = ext.substr(ext.rfind('.') + 1);
        const std::string model = dir.file("model." + ext);
        std::ofstream(model) << "no model here\n";
        std::string out;
        run(dir, model + " " + dir.file("model.g"), &out);
        EXPECT_EQ(out.find("no reader for"), std::string::npos) << out;
        EXPECT_NE(out.find(own.count(last) ? own.at(last) : std::string("Assetimport Reader")), std::string::npos)
            << out;
    }
    EXPECT_GT(count, 50u);
}

// "-v" asks the filters for their progress messages; without it they keep them.
TEST(GcvConvert, VerboseRunsSayMore) {
    Folder dir;
    std::ofstream(dir.file("tri.stl")) << kTriangle;
    std::string quiet, verbose;
    ASSERT_EQ(run(dir, dir.file("tri.stl") + " " + dir.file("a.g"), &quiet), 0) << quiet;
    ASSERT_EQ(run(dir, "-v " + dir.file("tri.stl") + " " + dir.file("b.g"), &verbose), 0)
        << verbose;
    EXPECT_EQ(quiet.find("Using solid name"), std::string::npos) << quiet;
    EXPECT_NE(verbose.find("Using solid name"), std::string::npos) << verbose;
}
