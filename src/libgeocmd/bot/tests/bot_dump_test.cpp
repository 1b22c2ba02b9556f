// The mesh dump: option handling, the choice of output and BoTs, colours, and the DXF, STL,
// SAT, OBJ and glTF files, read back by hand and, where installed, by the Asset Importer's
// command-line tool.

#include "bot_dump.h"

#include <tracer/db.h>
#include <unistd.h>
#include <zv/view.h>

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <regex>

#include "bot_fixture.h"
#include "bot_private.h"

namespace {

using bot_test::BotTest;
using bot_test::Mesh;
using bot_test::slurp;

// Vertices are a flat x, y, z list and faces a flat list of vertex indices. The corners run
// counter-clockwise in the plane z = 0, so the normal is +z, which the STL, OBJ and SAT
// expectations rely on.
Mesh triangle() {
    return {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}};
}

// n triangles over n + 2 vertices in a strip.
Mesh strip(int n) {
    Mesh m;
    // Integer division and remainder place the vertices at (0,0), (0,1), (1,0), (1,1), (2,0) and
    // so on. Successive triangles wind in opposite directions, so the strip suits counting but not
    // checks of normals.
    for (int i = 0; i < n + 2; ++i) m.v.insert(m.v.end(), {double(i / 2), double(i % 2), 0});
    for (int i = 0; i < n; ++i) m.f.insert(m.f.end(), {i, i + 1, i + 2});
    return m;
}

// "Vertices:" and "Faces:" of `assimp info`; -1 when the tool is missing or fails.
std::pair<long, long> assimp_counts(const std::string &path) {
    const std::string text = bot_test::shell("assimp info '" + path + "' 2>/dev/null");
    std::smatch v, f;
    // The leading newline ties each label to the start of a line, so a longer label that ends in
    // the same word is not taken for it.
    static const std::regex kV("\\nVertices: +([0-9]+)"), kF("\\nFaces: +([0-9]+)");
    if (!std::regex_search(text, v, kV) || !std::regex_search(text, f, kF)) return {-1, -1};
    return {std::stol(v[1]), std::stol(f[1])};
}

bool have_assimp() {
    return std::system("command -v assimp >/dev/null 2>&1") == 0;
}

// Counts lines that begin with the prefix, including a last line without a newline. A prefix of "v
// " counts vertices and passes over "vn " lines because of its space.
size_t count_lines(const std::string &text, const std::string &prefix) {
    size_t n = 0, at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        if (text.compare(at, prefix.size(), prefix) == 0) ++n;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return n;
}

class BotDump : public BotTest {
  protected:
    std::string path(const std::string &name) const { return dir_.file(name); }
    // The words are taken by value, so putting the command name in front leaves the caller's list
    // alone.
    int dump(std::vector<const char *> words) {
        words.insert(words.begin(), "bot_dump");
        return run(words);
    }
    // False when the model cannot be read; the tests that use it then skip.
    bool wuson(Mesh &m) { return bot_test::read_stl(ASSIMP_MODELS_DIR "/STL/Wuson.stl", m); }
};

TEST_F(BotDump, UsageAndRefusals) {
    // Without arguments the status is 2, whereas the refusals below give 1.
    EXPECT_EQ(dump({}), 2);
    EXPECT_NE(out().find("Options:"), std::string::npos) << out();
    EXPECT_EQ(run({"bot", "dump", "--print-purpose"}), 0);
    EXPECT_EQ(out(), "Export raw BoT information, without any processing.\n");
    // No object is named, so the binary format is refused on the options alone. STL is refused the
    // same way once -b makes it binary.
    EXPECT_EQ(dump({"-t", "glb"}), 1);
    EXPECT_EQ(out(), "Can't output binary format to stdout\n");
    EXPECT_EQ(dump({"-b", "-t", "stl"}), 1);
    EXPECT_EQ(out(), "Can't output binary format to stdout\n");
    // An unknown format stops with the help and writes nothing.
    put("tri", triangle());
    const std::string o = path("x.stl");
    EXPECT_EQ(dump({"-t", "nosuch", "-o", o.c_str(), "tri"}), 1);
    EXPECT_NE(out().find("Options:"), std::string::npos);
    EXPECT_TRUE(slurp(o).empty());
    const std::string m = path("dir");
    // A single output file and a directory of files exclude each other, even though the mesh is
    // valid.
    EXPECT_EQ(dump({"-o", o.c_str(), "-m", m.c_str(), "tri"}), 1);
}

TEST_F(BotDump, TypeFromTheFileName) {
    put("tri", triangle());
    // The extension is compared with case: .GLB is not recognised and falls back to text STL with
    // a warning, while .glb selects binary glTF without -t.
    const std::string upper = path("out.GLB");
    EXPECT_EQ(dump({"-o", upper.c_str(), "tri"}), 0);
    EXPECT_EQ(out(), "WARNING: no format type '-t' specified, defaulting to stl\n");
    EXPECT_EQ(slurp(upper).rfind("solid tri\n", 0), 0u);
    const std::string glb = path("out.glb");
    EXPECT_EQ(dump({"-o", glb.c_str(), "tri"}), 0);
    EXPECT_EQ(slurp(glb).compare(0, 4, "glTF"), 0);
}

TEST_F(BotDump, StlTextNormalsFollowTheOrientation) {
    put("tri", triangle());
    // Same vertices and face as tri, but marked clockwise, so the normal has to come out as -z.
    put("cwtri", triangle(), RT_BOT_CW);
    const std::string a = path("a.stl"), b = path("b.stl");
    EXPECT_EQ(dump({"-t", "stl", "-o", a.c_str(), "tri"}), 0);
    EXPECT_EQ(slurp(a),
              "solid tri\n  facet normal 0.000000 0.000000 1.000000\n    outer loop\n"
              "      vertex 0.000000 0.000000 0.000000\n      vertex 1.000000 0.000000 0.000000\n"
              "      vertex 0.000000 1.000000 0.000000\n    endloop\n  endfacet\nendsolid tri\n");
    // With -u in, x = 1 becomes 1 / 25.4 = 0.039370. The normal is a direction and must not be
    // scaled.
    EXPECT_EQ(dump({"-t", "stl", "-u", "in", "-o", b.c_str(), "cwtri"}), 0);
    const std::string cw = slurp(b);
    EXPECT_NE(cw.find("  facet normal 0.000000 0.000000 -1.000000\n"), std::string::npos) << cw;
    // Inches: coordinates divided by 25.4, normals unchanged.
    EXPECT_NE(cw.find("      vertex 0.039370 0.000000 0.000000\n"), std::string::npos) << cw;
}

TEST_F(BotDump, BinaryStlCountsEveryBot) {
    put("three", strip(3));
    put("five", strip(5));
    const std::string o = path("two.stl");
    EXPECT_EQ(dump({"-t", "stl", "-b", "-o", o.c_str(), "three", "five"}), 0);
    const std::string bytes = slurp(o);
    // Binary STL is an 80-byte header, a 4-byte count and 50 bytes per triangle. Both meshes share
    // one file, so 3 + 5 = 8 triangles make 484 bytes.
    ASSERT_EQ(bytes.size(), 84u + 8 * 50);
    uint32_t n;
    // The count sits at offset 80 and is copied out bytewise, which avoids a misaligned read. STL
    // stores it little-endian, so the direct comparison assumes a host of that byte order.
    std::memcpy(&n, bytes.data() + 80, 4);
    EXPECT_EQ(n, 8u);
    // One file per BoT counts its own triangles.
    const std::string dir = path("per");
    EXPECT_EQ(dump({"-t", "stl", "-b", "-m", dir.c_str(), "three", "five"}), 0);
    // 234 bytes here and 334 for the other file: neither count carries over into the next file.
    EXPECT_EQ(slurp(dir + "/three.stl").size(), 84u + 3 * 50);
    EXPECT_EQ(slurp(dir + "/five.stl").size(), 84u + 5 * 50);
}

TEST_F(BotDump, PerObjectFileNames) {
    put("a.b c", triangle());
    const std::string dir = path("names");
    EXPECT_EQ(dump({"-m", dir.c_str(), "a.b c"}), 0);
    EXPECT_EQ(out(), "WARNING: no format type '-t' specified, defaulting to stl\n");
    // The dot and the space become underscores in the file name, while the solid keeps the
    // object's real name.
    EXPECT_EQ(slurp(dir + "/a_b_c.stl").rfind("solid a.b c\n", 0), 0u);
}

TEST_F(BotDump, WusonAsBinaryStl) {
    Mesh w;
    if (!wuson(w)) GTEST_SKIP() << "assimp-testmodels is not installed";
    put("w", w);
    const std::string o = path("w.stl");
    EXPECT_EQ(dump({"-t", "stl", "-b", "-o", o.c_str(), "w"}), 0);
    const std::string bytes = slurp(o);
    // 84 + 3732 * 50 = 186684.
    ASSERT_EQ(bytes.size(), 186684u);
    const std::string header = "Zarvik generated STL FILE";
    EXPECT_EQ(bytes.compare(0, header.size(), header), 0);
    // The header is padded with zero bytes, so the first other byte is the low byte of the count.
    // This works because 3732 is 0x0E94; a count that is a multiple of 256 would move the position
    // found.
    EXPECT_EQ(bytes.find_first_not_of('\0', header.size()), 80u);
    uint32_t n;
    std::memcpy(&n, bytes.data() + 80, 4);
    EXPECT_EQ(n, 3732u);
    // The coordinates read back as the mesh's own, as floats.
    Mesh back;
    ASSERT_TRUE(bot_test::read_stl(o, back));
    // The file holds 3 * 3732 = 11196 separate corners, so getting 2117 vertices back depends on
    // equal corners being merged on reading.
    EXPECT_EQ(back.nv(), 2117u);
    // The checks above have run by now; a missing tool drops the last comparison alone.
    if (!have_assimp()) GTEST_SKIP() << "assimp-utils is not installed";
    // Every record carries its face normal, so the tool keeps the corners of faces that meet at
    // an angle apart: only the face count is the mesh's.
    EXPECT_EQ(assimp_counts(o).second, 3732L);
}

TEST_F(BotDump, DxfTriangle) {
    put("tri", triangle());
    const std::string o = path("t.dxf");
    EXPECT_EQ(dump({"-t", "dxf", "-o", o.c_str(), "tri"}), 0);
    // Each value carries its newline, so the expected text below can alternate group codes and
    // coordinates.
    const std::string c = "0.000000\n", one = "1.000000\n";
    // A 3DFACE has four corners, so a triangle repeats its third: codes 13, 23 and 33 hold the
    // same (0, 1, 0) as 12, 22 and 32. The layer, code 8, is the mesh name, and a mesh without a
    // colour gets index 7 under code 62.
    EXPECT_EQ(slurp(o),
              "0\nSECTION\n2\nHEADER\n999\ntri (All Bots)\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
              "0\n3DFACE\n8\ntri\n62\n7\n"
              "10\n" +
                  c + "20\n" + c + "30\n" + c + "11\n" + one + "21\n" + c + "31\n" + c + "12\n" +
                  c + "22\n" + one + "32\n" + c + "13\n" + c + "23\n" + one + "33\n" + c +
                  "0\nENDSEC\n0\nEOF\n");
}

TEST_F(BotDump, SatTriangleAndNumbering) {
    put("tri", triangle());
    put("tri2", triangle());
    const std::string o = path("t.sat");
    EXPECT_EQ(dump({"-t", "sat", "-o", o.c_str(), "tri", "tri2"}), 0);
    const std::string s = slurp(o);
    EXPECT_EQ(s.rfind("400 0 1 0\n", 0), 0u);
    std::istringstream in(s);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_GE(lines.size(), 4u);
    std::smatch m;
    // The producer and date strings vary between builds and runs, so they are captured with the
    // numbers in front of them and not spelled out.
    ASSERT_TRUE(std::regex_match(
        lines[1], m,
        std::regex("([0-9]+) (Zarvik\\(.*\\)-bot_dump) 16 ACIS 8\\.0 Unknown ([0-9]+) (.*)")))
        << lines[1];
    // Each string is preceded by its length in characters, and a reader that trusts the number
    // would lose its place if it were off by one.
    EXPECT_EQ(std::stoul(m[1]), m[2].length());
    EXPECT_EQ(std::stoul(m[3]), m[4].length());
    EXPECT_EQ(lines[2], "1 9.9999999999999995e-007 1e-010");
    EXPECT_EQ(lines[3], "-0 body $-1 $1 $-1 $-1 #");
    // $n points to record n and $-1 to nothing. In this first body the shell is record 2, the
    // vertices start at 3 and their points at 6, the face is 15 and its plane 20, the last record.
    // Every reference below follows from these offsets, so an extra record would shift them all.
    EXPECT_NE(s.find("-2 shell $-1 $-1 $-1 $15 $-1 $1 #\n"), std::string::npos);
    EXPECT_NE(s.find("-15 face $-1 $-1 $16 $2 $-1 $20 forward single #\n"), std::string::npos);
    EXPECT_NE(s.find("-3 vertex $-1 $12 $6 #\n"), std::string::npos);
    // After the attribute reference come a point on the plane, the unit normal +z and a unit
    // direction lying in the plane.
    EXPECT_NE(s.find("-20 plane-surface $-1 0.000000 0.000000 0.000000 0.000000 0.000000 1.000000 "
                     "1.000000 0.000000 0.000000 forward_v I I I I #\n"),
              std::string::npos);
    // The second body continues at 3 + 2 * 3 + 12 = 21.
    EXPECT_NE(s.find("-21 body $-1 $22 $-1 $-1 #\n"), std::string::npos);
    EXPECT_EQ(lines.back(), "End-of-ACIS-data");
    // Three header lines, 21 records for each of the two bodies and the end marker make 46 lines.
    EXPECT_EQ(lines.size(), 3u + 2 * 21 + 1);
}

TEST_F(BotDump, ObjGroupsNumberingAndMaterials) {
    // A square cut along its diagonal: two faces share vertices 0 and 2, so vertex and face counts
    // differ.
    Mesh four = {{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3}};
    put("a", four);
    put("b", triangle());
    put("c", triangle());
    // Both get the same red so that they must share one material; c stays without a colour.
    for (const char *n : {"a", "b"}) {
        const char *set[] = {"attr", "set", n, "color", "255/0/0", nullptr};
        ASSERT_EQ(geocmd_test::run(gedp_, {set[0], set[1], set[2], set[3], set[4]}), 0) << out();
    }
    // The extra dot checks that just the last extension is replaced, giving out.file.mtl.
    const std::string o = path("out.file.obj");
    EXPECT_EQ(dump({"-t", "obj", "-o", o.c_str(), "a", "b", "c"}), 0);
    const std::string s = slurp(o);
    // OBJ indices start at 1 and run on through the whole file. The first mesh uses 1 to 4, so the
    // second starts at 5 and the third at 8, although each mesh counts from 0 in the database.
    EXPECT_EQ(
        s,
        "mtllib out.file.mtl\nusemtl matl_1\ng /a\n"
        "v 0.000000 0.000000 0.000000\nv 1.000000 0.000000 0.000000\n"
        "v 1.000000 1.000000 0.000000\nv 0.000000 1.000000 0.000000\n"
        "f 1 2 3\nf 1 3 4\n"
        "usemtl matl_1\ng /b\n"
        "v 0.000000 0.000000 0.000000\nv 1.000000 0.000000 0.000000\nv 0.000000 1.000000 0.000000\n"
        "f 5 6 7\n"
        "g /c\n"
        "v 0.000000 0.000000 0.000000\nv 1.000000 0.000000 0.000000\nv 0.000000 1.000000 0.000000\n"
        "f 8 9 10\n");
    EXPECT_EQ(slurp(path("out.file.mtl")),
              "newmtl matl_1\nKd 1.000000 0.000000 0.000000\nd 1.000000\nillum 1\n");
    // Normals: one per face, numbered on across the groups.
    const std::string n = path("n.obj");
    EXPECT_EQ(dump({"-t", "obj", "-n", "--no-materials", "-o", n.c_str(), "a", "b"}), 0);
    const std::string ns = slurp(n);
    EXPECT_EQ(ns.find("usemtl"), std::string::npos);
    EXPECT_NE(ns.find("vn 0.000000 0.000000 1.000000\n"), std::string::npos);
    // In v//n the second number is the normal. The square's two faces use normals 1 and 2 although
    // both are +z, so equal normals are not merged, and the next group goes on with 3.
    EXPECT_NE(ns.find("f 1//1 2//1 3//1\nf 1//2 3//2 4//2\n"), std::string::npos) << ns;
    EXPECT_NE(ns.find("f 5//3 6//3 7//3\n"), std::string::npos) << ns;
}

TEST_F(BotDump, WusonAsObjAndGlb) {
    Mesh w;
    if (!wuson(w)) GTEST_SKIP() << "assimp-testmodels is not installed";
    put("w", w);
    const std::string o = path("w.obj"), g = path("w.glb");
    EXPECT_EQ(dump({"-t", "obj", "-o", o.c_str(), "w"}), 0);
    const std::string s = slurp(o);
    // A mesh without a colour gives no mtllib or usemtl line, so the file opens with the group.
    EXPECT_EQ(s.rfind("g /w\n", 0), 0u);
    EXPECT_EQ(count_lines(s, "v "), 2117u);
    EXPECT_EQ(count_lines(s, "f "), 3732u);
    EXPECT_EQ(dump({"-t", "glb", "-o", g.c_str(), "w"}), 0);
    EXPECT_EQ(slurp(g).compare(0, 4, "glTF"), 0);
    if (!have_assimp()) GTEST_SKIP() << "assimp-utils is not installed";
    EXPECT_EQ(assimp_counts(o).second, 3732L);
    EXPECT_EQ(assimp_counts(g).second, 3732L);
}

TEST_F(BotDump, GltfRecords) {
    Mesh four = {{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3}};
    put("a", four);
    put("b", triangle());
    const char *set[] = {"attr", "set", "b", "color", "0/0/255"};
    ASSERT_EQ(geocmd_test::run(gedp_, {set[0], set[1], set[2], set[3], set[4]}), 0);
    const std::string o = path("two.gltf"), f = path("full.gltf");
    EXPECT_EQ(dump({"-t", "gltf", "-o", o.c_str(), "a", "b"}), 0);
    const auto j = nlohmann::json::parse(slurp(o));
    EXPECT_EQ(j["asset"]["version"], "2.0");
    // Each mesh takes two buffers, vertices and then indices, so entries 0 and 1 belong to the
    // first mesh and 2 and 3 to the second.
    EXPECT_EQ(j["buffers"].size(), 4u);
    EXPECT_EQ(j["bufferViews"].size(), 4u);
    EXPECT_EQ(j["accessors"].size(), 4u);
    EXPECT_EQ(j["meshes"].size(), 2u);
    EXPECT_EQ(j["nodes"].size(), 2u);
    EXPECT_EQ(j["scene"], 0);
    EXPECT_EQ(j["scenes"][0]["name"], "default");
    EXPECT_EQ(j["scenes"][0]["nodes"], nlohmann::json::array({0, 1}));
    EXPECT_EQ(j["accessors"][0]["count"], 4);
    // 5126 is the GL code for 32-bit floats: four vertices of three floats make the 48 bytes
    // checked below.
    EXPECT_EQ(j["accessors"][0]["componentType"], 5126);
    EXPECT_EQ(j["accessors"][1]["count"], 6);
    // Six indices of 4 bytes each.
    EXPECT_EQ(j["bufferViews"][1]["byteLength"], 24);
    EXPECT_EQ(j["buffers"][0]["byteLength"], 48);
    // Only b has a colour.
    ASSERT_EQ(j["materials"].size(), 1u);
    EXPECT_EQ(j["materials"][0]["name"], "b_material");
    // Materials are numbered on their own: the second mesh uses entry 0 because the first added
    // none.
    EXPECT_EQ(j["meshes"][1]["primitives"][0]["material"], 0);
    EXPECT_FALSE(j["meshes"][0]["primitives"][0].contains("material"));
    EXPECT_EQ(dump({"-t", "gltf", "-F", "-o", f.c_str(), "a"}), 0);
    const auto full = nlohmann::json::parse(slurp(f));
    // -F stores doubles, so the same four vertices take 4 * 3 * 8 = 96 bytes, and the component
    // type becomes 5130, the GL code for doubles.
    EXPECT_EQ(full["buffers"][0]["byteLength"], 96);
    EXPECT_EQ(full["accessors"][0]["componentType"], 5130);
}

TEST_F(BotDump, WholeDatabaseAndFaultyFaces) {
    put("x", triangle());
    Mesh bad = triangle();
    // The mesh has vertices 0 to 2, so index 7 points outside it.
    bad.f[2] = 7;
    put("bad", bad);
    const std::string o = path("all.stl");
    geocmd_test::LogCapture log;
    // With no object named, the whole database is dumped. The faulty mesh is left out and logged,
    // but the status stays 0 and the good mesh is still written.
    EXPECT_EQ(dump({"-t", "stl", "-o", o.c_str()}), 0);
    const std::string s = slurp(o);
    EXPECT_NE(s.find("solid x\n"), std::string::npos);
    EXPECT_EQ(s.find("solid bad"), std::string::npos);
    EXPECT_NE(log.text().find("bad"), std::string::npos) << log.text();
}

}  // namespace

namespace {

class BotDumpColour : public BotDump {
  protected:
    void attr(const char *obj, const char *key, const char *value) {
        // A fatal assertion in a helper returns from the helper alone; the calling test is marked
        // as failed but carries on.
        ASSERT_EQ(run({"attr", "set", obj, key, value}), 0) << out();
    }
    // The Kd line of the material the OBJ output of `top` uses.
    std::string kd_of(const char *top) {
        // Named after the object, so dumps of different objects in one test do not overwrite each
        // other. The material file takes the same stem.
        const std::string o = path(std::string(top) + ".obj");
        EXPECT_EQ(dump({"-t", "obj", "-o", o.c_str(), top}), 0) << out();
        const std::string mtl = slurp(path(std::string(top) + ".mtl"));
        const size_t at = mtl.find("Kd ");
        // Gives the line without its newline, or an empty string when no material was written.
        return at == std::string::npos ? "" : mtl.substr(at, mtl.find('\n', at) - at);
    }
};

TEST_F(BotDumpColour, RegionIdsInheritanceAndNearest) {
    put("leaf", triangle());
    attr("leaf", "color", "255/0/0");
    EXPECT_EQ(kd_of("leaf"), "Kd 1.000000 0.000000 0.000000");
    // A combination's colour reaches the leaf only when it is inherited.
    ASSERT_EQ(run({"g", "grp", "leaf"}), 0) << out();
    attr("grp", "rgb", "0/255/0");
    // The leaf's own red still wins, since the group's green is not marked as inherited.
    EXPECT_EQ(kd_of("grp"), "Kd 1.000000 0.000000 0.000000");
    attr("grp", "inherit", "1");
    EXPECT_EQ(kd_of("grp"), "Kd 0.000000 1.000000 0.000000");
    // A region id inside a colour-table entry wins over both.
    ASSERT_EQ(run({"r", "reg", "u", "leaf"}), 0) << out();
    // 7 lies in the range 5 to 9 given to the colour table below, so the table's blue applies even
    // though the leaf has its own red.
    attr("reg", "region_id", "7");
    ASSERT_EQ(run({"color", "5", "9", "0", "0", "255"}), 0) << out();
    EXPECT_EQ(kd_of("reg"), "Kd 0.000000 0.000000 1.000000");
    // Without materials nothing is resolved: no material file.
    const std::string o = path("plain.obj");
    EXPECT_EQ(dump({"-t", "obj", "--no-materials", "-o", o.c_str(), "reg"}), 0);
    EXPECT_EQ(slurp(o).find("usemtl"), std::string::npos);
    EXPECT_TRUE(slurp(path("plain.mtl")).empty());
}

TEST_F(BotDump, DisplayedBotsWithViewData) {
    put("tri", triangle());
    ASSERT_EQ(run({"draw", "tri"}), 0) << out();
    zview *v = gedp_->ged_current_view;
    ASSERT_NE(v, nullptr);
    // These arrays live on the stack and the view merely points to them, so they must be detached
    // before the test ends.
    point_t arrow[2] = {{0, 0, 0}, {10, 0, 0}};
    zv_data_arrow_state &a = v->gv_data.arrows;
    a.draw = 1;
    a.color[0] = 0;
    a.color[1] = 255;
    a.color[2] = 255;
    // Measured back from the tip at x = 10, a length of 2 puts the base of the arrow head at x =
    // 8.
    a.tip_length = 2;
    a.tip_width = 1;
    a.num_points = 2;
    a.points = arrow;
    point_t axes[1] = {{1, 2, 3}};
    zv_data_axes_state &x = v->gv_sdata.axes;
    x.draw = 1;
    // The size is the full length of each axis line: around x = 1 it reaches 2 either way, from -1
    // to 3.
    x.size = 4;
    x.num_points = 1;
    x.points = axes;
    const std::string o = path("shown.obj");
    // The status is kept and checked after the view has been cleared. A fatal assertion here would
    // return with the view still pointing at the local arrays.
    const int ret = run({"dbot_dump", "-t", "obj", "-o", o.c_str()});
    a.points = nullptr;
    a.num_points = 0;
    a.draw = 0;
    x.points = nullptr;
    x.num_points = 0;
    x.draw = 0;
    ASSERT_EQ(ret, 0) << out();
    const std::string s = slurp(o);
    // The drawn BoT in its display colour, then the arrow (6 vertices after the BoT's 3) with
    // its base square centred on (8, 0, 0), then the axes marker.
    EXPECT_EQ(s.rfind("mtllib shown.mtl\nusemtl matl_1\ng tri\n", 0), 0u) << s;
    EXPECT_NE(
        s.find("g data_arrows\nv 0.000000 0.000000 0.000000\nv 10.000000 0.000000 0.000000\n"),
        std::string::npos)
        << s;
    // Vertex 4 is the tail and 5 the tip. The lines are the shaft, four edges from the tip to the
    // corners 6 to 9, and the four sides of the base, closed by 9 to 6.
    EXPECT_NE(s.find("l 4 5\nl 5 6\nl 5 7\nl 5 8\nl 5 9\nl 6 7\nl 7 8\nl 8 9\nl 9 6\n"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("g sdata_axes\nv -1.000000 2.000000 3.000000\nv 3.000000 2.000000 3.000000\n"),
              std::string::npos)
        << s;
    // Three axis lines with two vertices of their own each, numbered on from the arrow's last
    // vertex, 9.
    EXPECT_NE(s.find("l 10 11\nl 12 13\nl 14 15\n"), std::string::npos) << s;
    const size_t base = s.find("g data_arrows\n");
    std::istringstream in(s.substr(base));
    std::string line;
    std::getline(in, line);
    std::vector<std::array<double, 3>> pts;
    // The group line has been consumed, so these six lines are the tail, the tip and the four
    // corners, in that order.
    for (int i = 0; i < 6 && std::getline(in, line); ++i) {
        std::array<double, 3> p{};
        std::sscanf(line.c_str(), "v %lf %lf %lf", &p[0], &p[1], &p[2]);
        pts.push_back(p);
    }
    ASSERT_EQ(pts.size(), 6u);
    for (int k = 2; k < 6; ++k) {
        EXPECT_DOUBLE_EQ(pts[k][0], 8);
        // Checks the distance from the shaft and not y and z separately, so the base may be turned
        // about the arrow. The tolerance covers coordinates printed with six decimals.
        EXPECT_NEAR(std::hypot(pts[k][1], pts[k][2]), 1, 1e-6);
    }
}

TEST_F(BotDump, ViewDataNeedsAView) {
    // All fields start at zero, so there is no current view. The database is set so that the
    // refusal must come from the missing view.
    ged bare{};
    zu_vls text = ZU_VLS_EMPTY;
    bare.ged_result = &text;
    bare.dbip = gedp_->dbip;
    const char *argv[] = {"dbot_dump", "-t", "obj", nullptr};
    EXPECT_EQ(ged_dbot_dump_core(&bare, 3, argv), 1);
    EXPECT_STREQ(zu_vls_cstr(&text), "A drawable does not exist.");
    zu_vls_free(&text);
}

TEST(BotDumpDeath, RecordWithABadMagicIsFatal) {
    geocmd_test::ScratchDir dir;
    ged *gedp = ged_open("db", dir.file("d.g").c_str(), 0);
    ASSERT_NE(gedp, nullptr);
    bot_dump_state d;
    bot_dump_state_init(&d, gedp);
    // Zeroed, so its magic number is 0 and cannot pass the check. Calling the per-mesh function
    // directly gets the record past the normal loading step, which would supply a valid one.
    rt_bot_internal bot{};
    directory entry{};
    char name[] = "broken";
    entry.d_namep = name;
    // The statement runs in a child process, so the abort leaves this process's state and database
    // intact for the clean-up below.
    EXPECT_DEATH(_ged_bot_dump(&d, &entry, nullptr, &bot), "bad pointer|rt_bot_internal");
    bot_dump_state_free(&d);
    ged_close(gedp);
}

}  // namespace

namespace {

// Text without -o and -m goes to the standard output stream, which stays open afterwards.
TEST_F(BotDump, TextToTheStandardOutput) {
    put("tri", triangle());
    const std::string captured = path("stdout.txt");
    // Text still buffered from earlier output would otherwise land in the captured file.
    fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    FILE *file = fopen(captured.c_str(), "w");
    ASSERT_NE(file, nullptr);
    // Redirecting the descriptor, not the FILE object, leaves the command writing to its usual
    // stdout.
    dup2(fileno(file), STDOUT_FILENO);
    const int ret = dump({"-t", "dxf", "tri"});
    // Returns a negative value if the command closed stdout. The text also marks where the dump
    // ended.
    const int after = fprintf(stdout, "still open\n");
    // Has to come before the descriptor is put back, or the buffered text would go to the real
    // output and be missing from the capture.
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    fclose(file);
    // Checked after the restore, so that failure messages reach the real output and not the
    // captured file.
    EXPECT_EQ(ret, 0) << out();
    EXPECT_GT(after, 0);
    const std::string text = slurp(captured);
    EXPECT_EQ(text.rfind("0\nSECTION\n2\nHEADER\n999\ntri (All Bots)\n", 0), 0u) << text;
    EXPECT_NE(text.find("0\nENDSEC\n0\nEOF\nstill open\n"), std::string::npos) << text;
}

}  // namespace

namespace {

TEST_F(BotDump, CombinationLeavesAndOutputsWithoutBots) {
    put("tri", triangle());
    const point_t c = {0, 0, 0};
    ASSERT_EQ(mk_sph(wdb_, "ball", c, 1), 0);
    // The group mixes a mesh with a sphere: the sphere is logged and skipped without spoiling the
    // dump or its status.
    ASSERT_EQ(run({"g", "grp", "tri", "ball"}), 0) << out();
    {
        geocmd_test::LogCapture log;
        const std::string o = path("grp.stl");
        EXPECT_EQ(dump({"-t", "stl", "-o", o.c_str(), "grp"}), 0);
        EXPECT_EQ(slurp(o).rfind("solid tri\n", 0), 0u);
        EXPECT_NE(log.text().find("ged_bot_leaf: ball is not a bot (ignored)\n"), std::string::npos)
            << log.text();
    }
    // Names that select no BoT still give a whole file.
    struct Case {
        const char *type;
        std::vector<const char *> extra;
        // A std::string and not a C string, because the binary case contains zero bytes: the 25
        // header characters, 55 bytes of padding up to 80, and a 4-byte count of 0.
        std::string expect;
    } cases[] = {
        {"dxf",
         {},
         "0\nSECTION\n2\nHEADER\n999\nball (All "
         "Bots)\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n"},
        {"stl", {}, ""},
        {"stl", {"-b"}, std::string("Zarvik generated STL FILE") + std::string(55 + 4, '\0')},
        {"obj", {}, ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.type) + (k.extra.empty() ? "" : " binary"));
        // Both STL cases write to the same name, so the second also depends on the old file being
        // replaced.
        const std::string o = path(std::string("none.") + k.type);
        std::vector<const char *> w = {"-t", k.type, "-o", o.c_str()};
        // The extra options have to go in before the object name, which is added last.
        w.insert(w.end(), k.extra.begin(), k.extra.end());
        w.push_back("ball");
        EXPECT_EQ(dump(w), 0) << out();
        EXPECT_EQ(slurp(o), k.expect);
    }
    const std::string sat = path("none.sat");
    EXPECT_EQ(dump({"-t", "sat", "-o", sat.c_str(), "ball"}), 0);
    const std::string s = slurp(sat);
    EXPECT_EQ(s.rfind("400 0 1 0\n", 0), 0u);
    // 16 characters and a newline make 17.
    EXPECT_EQ(s.substr(s.size() - 17), "End-of-ACIS-data\n");
    const std::string gl = path("none.gltf");
    EXPECT_EQ(dump({"-t", "gltf", "-o", gl.c_str(), "ball"}), 0);
    const auto j = nlohmann::json::parse(slurp(gl));
    EXPECT_EQ(j["scenes"][0]["name"], "default");
    // The key is absent altogether, not present as an empty array.
    EXPECT_FALSE(j.contains("meshes"));
}

}  // namespace

namespace {

TEST_F(BotDump, SatUnusedVerticesAndBotsWithoutFaces) {
    Mesh spare = triangle();
    // A fourth vertex that the single face does not use.
    spare.v.insert(spare.v.end(), {5, 5, 5});
    put("spare", spare);
    // Two vertices and no faces at all.
    Mesh bare = {{1, 2, 3, 4, 5, 6}, {}};
    put("bare", bare);
    const std::string o = path("s.sat");
    EXPECT_EQ(dump({"-t", "sat", "-o", o.c_str(), "spare", "bare"}), 0);
    const std::string s = slurp(o);
    // spare: e = 0, nv = 4, nf = 1: vertex 3 is record 6 and meets no edge; 3 + 8 + 12 = 23
    // records. bare: e = 23, d = 23 + 3 + 4 = 30, one face record that names itself.
    EXPECT_NE(s.find("-6 vertex $-1 $-1 $10 #\n"), std::string::npos) << s;
    // Numbering goes on from the first body's 23 records, 0 to 22, and the body points to the
    // record right after it.
    EXPECT_NE(s.find("-23 body $-1 $24 $-1 $-1 #\n"), std::string::npos) << s;
    // The shell names record 30 as its face although the mesh has none, so that record has to
    // exist for the reference to resolve.
    EXPECT_NE(s.find("-25 shell $-1 $-1 $-1 $30 $-1 $24 #\n"), std::string::npos) << s;
    // With two vertices, each point lies two records after its vertex: 26 goes with 28 and 27 with
    // 29. Neither vertex meets an edge.
    EXPECT_NE(s.find("-26 vertex $-1 $-1 $28 #\n-27 vertex $-1 $-1 $29 #\n"), std::string::npos)
        << s;
    // The face names itself both where a normal face has its loop and where it has its surface,
    // and points back to shell 25. No record follows it, so the end marker comes straight after.
    EXPECT_NE(s.find("-30 face $-1 $-1 $30 $25 $-1 $30 forward single #\nEnd-of-ACIS-data\n"),
              std::string::npos)
        << s;
}

}  // namespace
