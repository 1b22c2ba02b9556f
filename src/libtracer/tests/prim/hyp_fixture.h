#pragma once
// Test helpers for the hyperboloid of one sheet: an object record holding one.

#include <gtest/gtest.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/hyp.h>
#include <zn/vmath.h>
#include <zu/malloc.h>

#include <vector>

// An object record holding a hyperboloid.
class Hyp {
  public:
    Hyp(const std::vector<double> &v, const std::vector<double> &h, const std::vector<double> &a,
        double b, double bnr) {
        RT_DB_INTERNAL_INIT(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = ID_HYP;
        ip.idb_functab = &OBJ[ID_HYP];
        auto *hip = (rt_hyp_internal *)zu_calloc(1, sizeof(rt_hyp_internal), "test hyp");
        hip->magic = RT_HYP_INTERNAL_MAGIC;
        VSET(hip->V, v[0], v[1], v[2]);
        VSET(hip->H, h[0], h[1], h[2]);
        VSET(hip->A, a[0], a[1], a[2]);
        hip->b = b;
        hip->bnr = bnr;
        ip.idb_ptr = hip;
    }
    Hyp(Hyp &&other) noexcept : ip(other.ip) { other.ip.idb_ptr = nullptr; }
    Hyp(const Hyp &) = delete;
    Hyp &operator=(const Hyp &) = delete;
    ~Hyp() {
        if (ip.idb_ptr) rt_db_free_internal(&ip);
    }
    rt_hyp_internal *rec() const { return static_cast<rt_hyp_internal *>(ip.idb_ptr); }
    rt_db_internal ip;
};

// Caps at z = 0 and z = 2 of radius 1, neck radius 0.5 at z = 1: r1 = r2 = 0.5,
// c = sqrt(0.75), h = 1, cap bound 4.
inline Hyp waisted() {
    return Hyp({0, 0, 0}, {0, 0, 2}, {1, 0, 0}, 1, 0.5);
}
