// Records damaged so that a point or axis is not a number, or infinite, must be refused by the
// tessellators (nothing built) rather than reach the mesh gluing with degenerate edges, which
// stops the process.

#include <gtest/gtest.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <zu/magic.h>
#include <tracer/prim/ehy.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/epa.h>
#include <tracer/prim/eto.h>
#include <tracer/prim/hyp.h>
#include <tracer/prim/part.h>
#include <tracer/prim/rhc.h>
#include <tracer/prim/rpc.h>
#include <tracer/prim/tgc.h>
#include <tracer/prim/tor.h>
#include <zu/malloc.h>

#include <limits>
#include <string>
#include <vector>

#include "geom_fixture.h"

namespace {

// A sound solid of each kind: its magic number and the numbers that follow it in the record.
struct Kind {
    int id;
    const char *name;
    uint32_t magic;
    size_t size;
    std::vector<double> values;
};

const Kind kKinds[] = {
    {ID_ELL, "ell", RT_ELL_INTERNAL_MAGIC, sizeof(rt_ell_internal),
     {0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1}},
    {ID_SPH, "sph", RT_ELL_INTERNAL_MAGIC, sizeof(rt_ell_internal),
     {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}},
    {ID_TGC, "tgc", RT_TGC_INTERNAL_MAGIC, sizeof(rt_tgc_internal),
     {0, 0, 0, 0, 0, 4, 2, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0.5, 0}},
    {ID_REC, "rec", RT_TGC_INTERNAL_MAGIC, sizeof(rt_tgc_internal),
     {0, 0, 0, 0, 0, 4, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0}},
    {ID_TOR, "tor", RT_TOR_INTERNAL_MAGIC, sizeof(rt_tor_internal),
     {0, 0, 0, 0, 0, 1, 1, 4, 4, 0, 0, 0, 4, 0, 4}},
    {ID_ETO, "eto", RT_ETO_INTERNAL_MAGIC, sizeof(rt_eto_internal),
     {0, 0, 0, 0, 0, 1, 1, 0, 1, 4, 0.5}},
    {ID_RPC, "rpc", RT_RPC_INTERNAL_MAGIC, sizeof(rt_rpc_internal),
     {0, 0, 0, 0, 0, 2, 0, 1, 0, 1}},
    {ID_RHC, "rhc", RT_RHC_INTERNAL_MAGIC, sizeof(rt_rhc_internal),
     {0, 0, 0, 0, 0, 2, 0, 1, 0, 1, 0.5}},
    {ID_EPA, "epa", RT_EPA_INTERNAL_MAGIC, sizeof(rt_epa_internal),
     {0, 0, 0, 0, 0, 2, 0, 1, 0, 1, 0.5}},
    {ID_EHY, "ehy", RT_EHY_INTERNAL_MAGIC, sizeof(rt_ehy_internal),
     {0, 0, 0, 0, 0, 2, 0, 1, 0, 1, 0.5, 1}},
    {ID_HYP, "hyp", RT_HYP_INTERNAL_MAGIC, sizeof(rt_hyp_internal),
     {0, 0, 0, 0, 0, 4, 1, 0, 0, 0.5, 0.5}},
    {ID_PARTICLE, "part", RT_PART_INTERNAL_MAGIC, sizeof(rt_part_internal),
     {0, 0, 0, 0, 0, 4, 1, 0.5}},
};

// An object record owning a copy of the kind's record with one number replaced.
struct Damaged {
    Damaged(const Kind &k, size_t slot, double value) {
        RT_DB_INTERNAL_INIT(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = k.id;
        ip.idb_functab = &OBJ[k.id];
        char *rec = static_cast<char *>(zu_calloc(1, k.size, "damaged record"));
        *reinterpret_cast<uint32_t *>(rec) = k.magic;
        auto *d = reinterpret_cast<double *>(rec + 8);
        for (size_t i = 0; i < k.values.size(); i++) d[i] = i == slot ? value : k.values[i];
        if (k.id == ID_PARTICLE) reinterpret_cast<rt_part_internal *>(rec)->part_type = RT_PARTICLE_TYPE_CONE;
        ip.idb_ptr = rec;
    }
    ~Damaged() { rt_db_free_internal(&ip); }
    rt_db_internal ip;
};

}  // namespace

TEST(TessNonFinite, DamagedNumbersBuildNothing) {
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()};
    for (const Kind &k : kKinds) {
        ASSERT_TRUE(OBJ[k.id].ft_tessellate) << k.name;
        {
            SCOPED_TRACE(std::string(k.name) + " sound");
            Damaged sound(k, k.values.size(), 0);
            EXPECT_EQ(geom_fixture::tessellate_ip(&sound.ip, 0, 0.1).ret, 0);
        }
        for (size_t slot = 0; slot < k.values.size(); slot++) {
            for (double v : bad) {
                SCOPED_TRACE(std::string(k.name) + " number " + std::to_string(slot) + " " +
                             std::to_string(v));
                Damaged a(k, slot, v);
                EXPECT_NE(geom_fixture::tessellate_ip(&a.ip, 0, 0.1).ret, 0);
            }
        }
    }
}

// An ellipsoid axis whose squared length overflows scales to a zero unit vector; it is refused
// rather than turned into an infinite strip count.
TEST(TessNonFinite, OverflowingEllipsoidAxisIsRefused) {
    for (size_t slot = 3; slot < 12; slot += 3) {
        SCOPED_TRACE(slot);
        Damaged a(kKinds[0], slot, 1e200);
        geom_fixture::Tessellated t = geom_fixture::tessellate_ip(&a.ip, 0, 0.1);
        EXPECT_EQ(t.ret, -2);
        EXPECT_EQ(t.log, "rt_ell_tess():  A, B, or C vector too long\n");
    }
}

// A cone with an axis far beyond what the distance tolerance resolves (a damaged record) used to
// build faces that the triangulator later stopped the process on; it is refused.
TEST(TessNonFinite, ConeBeyondToleranceReachIsRefused) {
    const Kind &tgc = kKinds[2];
    ASSERT_EQ(tgc.id, ID_TGC);
    Damaged a(tgc, 9, 1.2e27);
    geom_fixture::Tessellated t = geom_fixture::tessellate_ip(&a.ip, 0, 0.1);
    EXPECT_EQ(t.ret, -1);
    EXPECT_NE(t.log.find("rt_tgc_tess: cone values are too large for the distance tolerance\n"),
              std::string::npos);
}
