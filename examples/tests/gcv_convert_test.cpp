// Runs the conversion example: an ASCII STL file into a database and the database into PLY.

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string read_all(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int run(const std::string &args, std::string *out) {
    char tmpl[] = "/tmp/gcv-convert-out-XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd < 0) return -1;
    close(fd);
    const int rc = system((std::string(GCV_CONVERT_PATH) + " " + args + " > " + tmpl + " 2>&1").c_str());
    *out = read_all(tmpl);
    unlink(tmpl);
    return rc;
}

}  // namespace

TEST(GcvConvert, StlToDatabaseToPly) {
    char dir[] = "/tmp/gcv-convert-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string base = dir;
    std::ofstream(base + "/tri.stl") << "solid tri\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n"
                                        "   vertex 1 0 0\n   vertex 0 1 0\n  endloop\n endfacet\nendsolid tri\n";
    std::string out;
    ASSERT_EQ(run(base + "/tri.stl " + base + "/tri.g", &out), 0) << out;
    EXPECT_NE(out.find("STL Reader, Zarvik Writer"), std::string::npos) << out;
    ASSERT_EQ(run(base + "/tri.g " + base + "/tri.ply -- -t asc", &out), 0) << out;
    EXPECT_NE(out.find("Zarvik Reader, PLY Writer"), std::string::npos) << out;
    const std::string ply = read_all(base + "/tri.ply");
    EXPECT_NE(ply.find("element face 1\n"), std::string::npos) << ply;
    EXPECT_NE(run(base + "/tri.stl " + base + "/tri.unknownformat", &out), 0);
    EXPECT_NE(out.find("no writer for"), std::string::npos) << out;
    system(("rm -rf " + base).c_str());
}
