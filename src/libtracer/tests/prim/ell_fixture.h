/*
 * Builds an ellipsoid record on the heap from a centre and three axis vectors and wraps it in an
 * rt_db_internal whose type and table row follow the chosen id, so the same record can also pass
 * as a sphere. The wrapper owns the record and its destructor releases it.
 */
#pragma once
// Test helper for the ellipsoid: an object record holding one.

#include <gtest/gtest.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/ell.h>
#include <zn/vmath.h>
#include <zu/malloc.h>

#include <vector>

// An object record holding an ellipsoid.
class Ell {
  public:
    Ell(const std::vector<double> &v, const std::vector<double> &a, const std::vector<double> &b,
        const std::vector<double> &c, int id = ID_ELL) {
        RT_DB_INTERNAL_INIT(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = id;
        ip.idb_functab = &OBJ[id];
        auto *eip = (rt_ell_internal *)zu_calloc(1, sizeof(rt_ell_internal), "test ell");
        eip->magic = RT_ELL_INTERNAL_MAGIC;
        VSET(eip->V, v[0], v[1], v[2]);
        VSET(eip->A, a[0], a[1], a[2]);
        VSET(eip->B, b[0], b[1], b[2]);
        VSET(eip->C, c[0], c[1], c[2]);
        ip.idb_ptr = eip;
    }
    // The source pointer is cleared so that only one of the two destructors frees the record.
    Ell(Ell &&other) noexcept : ip(other.ip) { other.ip.idb_ptr = nullptr; }
    Ell(const Ell &) = delete;
    Ell &operator=(const Ell &) = delete;
    ~Ell() {
        if (ip.idb_ptr) rt_db_free_internal(&ip);
    }
    rt_ell_internal *rec() const { return static_cast<rt_ell_internal *>(ip.idb_ptr); }
    rt_db_internal ip;
};
