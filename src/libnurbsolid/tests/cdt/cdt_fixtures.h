#pragma once
// Fixtures of the tessellation record tests: a state over a working copy, a hand-built cube of
// twelve triangles over eight shared points, a scratch directory and a plot3 command reader.
#include <gtest/gtest.h>
#include <nurbsolid/cdt_mesh.h>
#include <stdlib.h>
#include <unistd.h>
#include <zv/vlist.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ns_fixtures.h"

namespace cdt_test {

/// A state whose working copy is the given B-rep (as the first tessellation would leave it).
struct StateDeleter {
    void operator()(ON_Brep_CDT_Context *s) const { ON_Brep_CDT_Destroy(s); }
};
using StatePtr = std::unique_ptr<ON_Brep_CDT_Context, StateDeleter>;

inline StatePtr state_with_copy(const ON_Brep &brep, const char *name = "obj") {
    StatePtr s(ON_Brep_CDT_Create(&brep, name));
    s->work_brep = brep.Duplicate();
    return s;
}

/// The unit cube's corners and its twelve outward triangles, two per face.
inline const double kCubeCorners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                          {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
inline const int kCubeTriangles[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7},
                                          {0, 1, 5}, {0, 5, 4}, {3, 7, 6}, {3, 6, 2},
                                          {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};

/// Fills the six face meshes of a cube state: every face mesh holds the eight shared points at
/// their corner numbers and two triangles. With audited false, corner `unaudited` gets no origin.
inline std::vector<ON_3dPoint *> build_cube(ON_Brep_CDT_Context *s, int unaudited = -1) {
    std::vector<ON_3dPoint *> pts;
    for (int i = 0; i < 8; i++) {
        auto *p = new ON_3dPoint(kCubeCorners[i][0], kCubeCorners[i][1], kCubeCorners[i][2]);
        if (i == unaudited) {
            s->owned_points->push_back(p);
        } else {
            add_audited_point(s, p, i / 2, i, -1, 0.25 * i, 0.5);
        }
        pts.push_back(p);
    }
    for (int f = 0; f < 6; f++) {
        FaceMesh &fm = cdt_face_mesh(s, f);
        fm.face_id = f;
        for (ON_3dPoint *p : pts) fm.add_point(p);
        for (int k = 2 * f; k < 2 * f + 2; k++) {
            fm.tri_add(
                MeshTriangle(kCubeTriangles[k][0], kCubeTriangles[k][1], kCubeTriangles[k][2]));
        }
    }
    return pts;
}

/// Runs a test body inside a fresh scratch directory and returns to where it was.
class ScratchDir {
  public:
    ScratchDir() {
        char tmpl[] = "/tmp/cdt_test_XXXXXX";
        dir_ = mkdtemp(tmpl);
        old_ = getcwd(nullptr, 0);
        EXPECT_EQ(chdir(dir_.c_str()), 0);
    }
    ~ScratchDir() {
        EXPECT_EQ(chdir(old_), 0);
        free(old_);
        const std::string cmd = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }

  private:
    std::string dir_;
    char *old_ = nullptr;
};

inline std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_file(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

/// The command letters of a binary plot3 stream of colours, 3D moves and 3D draws, with the colour
/// values after each 'C' as "C(r,g,b)"; '?' ends the reading at an unknown command.
inline std::vector<std::string> plot3_commands(const std::string &bytes) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < bytes.size()) {
        const char c = bytes[i++];
        if (c == 'C' && i + 3 <= bytes.size()) {
            out.push_back("C(" + std::to_string((unsigned char)bytes[i]) + "," +
                          std::to_string((unsigned char)bytes[i + 1]) + "," +
                          std::to_string((unsigned char)bytes[i + 2]) + ")");
            i += 3;
        } else if ((c == 'O' || c == 'Q') && i + 24 <= bytes.size()) {
            out.push_back(std::string(1, c));
            i += 24;
        } else {
            out.push_back("?");
            break;
        }
    }
    return out;
}

/// The commands of a vlist chain in order: code and point.
inline std::vector<std::pair<int, ON_3dPoint>> vlist_commands(zu_list *head) {
    std::vector<std::pair<int, ON_3dPoint>> out;
    for (zu_list *l = head->forw; l != head; l = l->forw) {
        const zv_vlist *v = reinterpret_cast<const zv_vlist *>(l);
        for (size_t i = 0; i < v->nused; ++i) out.push_back({v->cmd[i], ON_3dPoint(v->pt[i])});
    }
    return out;
}

}  // namespace cdt_test
