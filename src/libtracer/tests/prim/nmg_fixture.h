#pragma once
// NMG objects made through the row's text adjust: the unit cube of six quadrilaterals, a block
// with a square hole through it, and any model given as vertex and face lists.

#include <gtest/gtest.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <zu/vls.h>

#include <array>
#include <string>
#include <vector>

// The unit cube with one corner at the origin, faces wound outwards.
constexpr const char *kCubeV = "{0 0 0} {1 0 0} {1 1 0} {0 1 0} {0 0 1} {1 0 1} {1 1 1} {0 1 1}";
inline std::vector<std::string> cube_faces() {
    return {"{0 3 2 1}", "{4 5 6 7}", "{0 1 5 4}", "{3 7 6 2}", "{0 4 7 3}", "{1 2 6 5}"};
}

// A 3 x 3 x 1 block with a 1 x 1 square hole through it along z: top and bottom faces with a
// hole each, four outer and four inner sides.
constexpr const char *kHoledBlockV =
    "{0 0 0} {3 0 0} {3 3 0} {0 3 0} {1 1 0} {2 1 0} {2 2 0} {1 2 0} "
    "{0 0 1} {3 0 1} {3 3 1} {0 3 1} {1 1 1} {2 1 1} {2 2 1} {1 2 1}";
inline std::vector<std::string> holed_block_faces() {
    return {"{0 3 2 1} {4 5 6 7}", "{8 9 10 11} {12 15 14 13}",
            "{0 1 9 8}",           "{1 2 10 9}",
            "{2 3 11 10}",         "{3 0 8 11}",
            "{4 12 13 5}",         "{5 13 14 6}",
            "{6 14 15 7}",         "{7 15 12 4}"};
}

// An NMG object with a new empty model.
struct NmgObject {
    rt_db_internal ip;
    NmgObject() {
        RT_DB_INTERNAL_INIT(&ip);
        OBJ[ID_NMG].ft_make(&OBJ[ID_NMG], &ip, 0.0);
    }
    ~NmgObject() {
        if (ip.idb_ptr) OBJ[ID_NMG].ft_ifree(&ip);
    }
    NmgObject(const NmgObject &) = delete;
    NmgObject &operator=(const NmgObject &) = delete;

    model *m() const { return static_cast<model *>(ip.idb_ptr); }

    // Runs the adjust slot on the pairs; its answer, the text through *out.
    int adjust(const std::vector<std::string> &args, std::string *out = nullptr) {
        std::vector<const char *> argv;
        for (const std::string &a : args) argv.push_back(a.c_str());
        zu_vls msg = ZU_VLS_EMPTY;
        const int r = OBJ[ID_NMG].ft_adjust(&msg, &ip, (int)argv.size(), argv.data());
        if (out) *out = zu_vls_cstr(&msg);
        zu_vls_free(&msg);
        return r;
    }

    // Sets the vertices and adds the faces.
    void build(const char *v, const std::vector<std::string> &faces) {
        std::vector<std::string> args = {"V", v};
        for (const std::string &f : faces) {
            args.push_back("F");
            args.push_back(f);
        }
        std::string err;
        ASSERT_EQ(adjust(args, &err), 0) << err;
    }
};

// A right prism over a polygon in z = 0, wound counter-clockwise seen from +z, as an NMG
// object.
inline void prism(NmgObject &obj, const std::vector<std::array<double, 2>> &base) {
    const size_t n = base.size();
    std::string v;
    for (int z = 0; z < 2; z++)
        for (const auto &p : base)
            v += "{" + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " +
                 std::to_string(z) + "} ";
    std::vector<std::string> faces;
    std::string bottom = "{", top = "{";
    for (size_t i = 0; i < n; i++) {
        bottom += std::to_string(n - 1 - i) + " ";
        top += std::to_string(n + i) + " ";
        const size_t j = (i + 1) % n;
        faces.push_back("{" + std::to_string(i) + " " + std::to_string(j) + " " +
                        std::to_string(n + j) + " " + std::to_string(n + i) + "}");
    }
    faces.push_back(bottom + "}");
    faces.push_back(top + "}");
    obj.build(v.c_str(), faces);
}
