#pragma once
// Test helpers for the truncated general cone: object records of the shapes the tests use, and
// solids prepared through the cone's row.

#include <gtest/gtest.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/tgc.h>
#include <zn/vmath.h>
#include <zu/malloc.h>

#include <utility>
#include <vector>

#include "shot_fixture.h"

// An object record holding a cone (stored as ID_TGC unless told otherwise).
class Tgc {
  public:
    using V = std::vector<double>;
    Tgc(const V &v, const V &h, const V &a, const V &b, const V &c, const V &d, int id = ID_TGC) {
        RT_DB_INTERNAL_INIT(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = id;
        ip.idb_functab = &OBJ[id];
        auto *t = static_cast<rt_tgc_internal *>(zu_calloc(1, sizeof(rt_tgc_internal), "test tgc"));
        t->magic = RT_TGC_INTERNAL_MAGIC;
        VSET(t->V, v[0], v[1], v[2]);
        VSET(t->H, h[0], h[1], h[2]);
        VSET(t->A, a[0], a[1], a[2]);
        VSET(t->B, b[0], b[1], b[2]);
        VSET(t->C, c[0], c[1], c[2]);
        VSET(t->D, d[0], d[1], d[2]);
        ip.idb_ptr = t;
    }
    Tgc(Tgc &&other) noexcept : ip(other.ip) { other.ip.idb_ptr = nullptr; }
    Tgc(const Tgc &) = delete;
    Tgc &operator=(const Tgc &) = delete;
    ~Tgc() {
        if (ip.idb_ptr) rt_db_free_internal(&ip);
    }
    rt_tgc_internal *rec() const { return static_cast<rt_tgc_internal *>(ip.idb_ptr); }
    rt_db_internal ip;
};

// The cylinder of the examples: radius 1, height h along z at the origin.
inline Tgc cylinder(double h = 2.0) {
    return Tgc({0, 0, 0}, {0, 0, h}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0});
}

// The frustum of the examples: base radius 2, top radius 1, height 4 along z at the origin.
inline Tgc frustum() {
    return Tgc({0, 0, 0}, {0, 0, 4}, {2, 0, 0}, {0, 2, 0}, {1, 0, 0}, {0, 1, 0});
}

// A solid prepared through the TGC row.
class PreparedTgc {
  public:
    explicit PreparedTgc(Tgc &&t, const char *name = "tgc.s")
        : obj(std::move(t)), solid(ID_TGC, name, &rig.rti) {}
    int prep() { return solid.prep(&obj.ip); }
    template <class T>
    const T *specific() const {
        return static_cast<const T *>(solid.st.st_specific);
    }
    ShotRig rig;
    Tgc obj;
    HandSolid solid;
};
