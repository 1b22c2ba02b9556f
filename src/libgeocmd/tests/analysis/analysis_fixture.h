/*
 * Builds test models straight into the open database, so a test can set up geometry without going
 * through the commands it checks. Each shape helper writes one object and asserts a return value
 * of 0; exists() then looks names up in the same database. Sizes go to the writer in millimetres,
 * whatever units() has set. A failed assertion leaves only the helper: the calling test records
 * the failure and runs on.
 */
#pragma once
// Models for the analysis command tests, written with the database writing library.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/superell.h>
#include <tracer/internal.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/malloc.h>

#include "../geocmd_fixture.h"

namespace geocmd_test {

class AnalysisTest : public GedWithDb {
protected:
    rt_wdb *wdb() { return wdb_dbopen(gedp_->dbip, RT_WDB_TYPE_DB_DEFAULT); }

    void box(const char *name, point_t lo, point_t hi) { ASSERT_EQ(mk_rpp(wdb(), name, lo, hi), 0); }
    void box(const char *name, double x0, double y0, double z0, double x1, double y1, double z1) {
        point_t lo = {x0, y0, z0}, hi = {x1, y1, z1};
        box(name, lo, hi);
    }
    void sphere(const char *name, double r, double x = 0, double y = 0, double z = 0) {
        point_t c = {x, y, z};
        ASSERT_EQ(mk_sph(wdb(), name, c, r), 0);
    }
    // A primitive stored with the sphere's own id.
    void true_sphere(const char *name, double r) {
        // The writer takes the record over.
        auto *ell = static_cast<rt_ell_internal *>(zu_calloc(1, sizeof(rt_ell_internal), "test ell"));
        ell->magic = RT_ELL_INTERNAL_MAGIC;
        VSET(ell->A, r, 0, 0);
        VSET(ell->B, 0, r, 0);
        VSET(ell->C, 0, 0, r);
        ASSERT_EQ(wdb_export(wdb(), name, ell, ID_SPH, 1.0), 0);
    }
    void superell(const char *name, double a, double b, double c) {
        auto *s = static_cast<rt_superell_internal *>(zu_calloc(1, sizeof(rt_superell_internal), "test superell"));
        s->magic = RT_SUPERELL_INTERNAL_MAGIC;
        VSET(s->A, a, 0, 0);
        VSET(s->B, 0, b, 0);
        VSET(s->C, 0, 0, c);
        // With both exponents at 1 the superellipsoid is an ordinary ellipsoid with semi-axes a, b
        // and c.
        s->n = s->e = 1;
        ASSERT_EQ(wdb_export(wdb(), name, s, ID_SUPERELL, 1.0), 0);
    }
    // xyz holds x, y, z triples, so its length must be a multiple of three; 30 numbers make 10
    // points.
    void cloud(const char *name, const std::vector<double> &xyz) {
        ASSERT_EQ(mk_pnts(wdb(), name, 0, xyz.size() / 3, xyz.data(), nullptr, nullptr, nullptr, 0), 0);
    }
    void group(const char *name, const std::vector<const char *> &members) {
        zu_list head;
        ZU_LIST_INIT(&head);
        for (const char *m : members) mk_addmember(m, &head, nullptr, 'u');
        ASSERT_EQ(mk_comb(wdb(), name, &head, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0), 0);
    }
    // Local unit: millimetres per unit.
    void units(double local2mm) {
        // The two factors are reciprocals and must change together: units(10) gives 10 and 0.1.
        // Stored geometry is not rescaled.
        gedp_->dbip->dbi_local2base = local2mm;
        gedp_->dbip->dbi_base2local = 1 / local2mm;
    }
    bool exists(const char *name) { return db_lookup(gedp_->dbip, name, 0) != nullptr; }
};

}  // namespace geocmd_test
