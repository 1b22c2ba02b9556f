#pragma once
// Small indexed triangle meshes built in code for the mesh tests.
#include <zn/defines.h>

#include <vector>

struct TestMesh {
    std::vector<fastf_t> pts;  // three values per vertex
    std::vector<int> faces;    // three indices per face
    int num_pts() const { return (int)(pts.size() / 3); }
    int num_faces() const { return (int)(faces.size() / 3); }
    const point_t *points() const { return (const point_t *)pts.data(); }
    void reverse_face(int f) { std::swap(faces[3 * f + 1], faces[3 * f + 2]); }
    void reverse_all() {
        for (int f = 0; f < num_faces(); f++) reverse_face(f);
    }
};

// Unit right tetrahedron at the origin, faces outward.
inline TestMesh tetrahedron() {
    return {{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2}};
}

// Unit cube [0,1]^3, vertex index x + 2y + 4z, 12 outward faces; the +z side comes last.
inline TestMesh unit_cube() {
    TestMesh m;
    for (int i = 0; i < 8; i++) {
        m.pts.push_back(i & 1);
        m.pts.push_back((i >> 1) & 1);
        m.pts.push_back((i >> 2) & 1);
    }
    const int quads[6][4] = {{0, 2, 3, 1}, {0, 1, 5, 4}, {2, 6, 7, 3},
                             {0, 4, 6, 2}, {1, 3, 7, 5}, {4, 5, 7, 6}};
    for (const auto &q : quads) {
        m.faces.insert(m.faces.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    }
    return m;
}

// The unit cube without its +z side (10 faces, one square hole of area 1).
inline TestMesh open_cube() {
    TestMesh m = unit_cube();
    m.faces.resize(30);
    return m;
}
