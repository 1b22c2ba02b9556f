// The quadrics' drawing, meshing and conversion slots stop the process on records and lists
// without their magic numbers.

#include <brepkit/brep.h>
#include <gtest/gtest.h>
#include <topomesh/nmg_mk.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <zg/tol.h>

#include <functional>
#include <string>

#include "ell_fixture.h"
#include "hyp_fixture.h"
#include "part_fixture.h"
#include "tgc_fixture.h"

namespace {

// Every case breaks one magic number and leaves the other arguments valid, so the stop can be put
// down to that one check. The records are shared by all cases.
TEST(QuadricMeshDeathTest, WrongMagicIsFatal) {
    Ell ell({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    Hyp hyp = waisted();
    Part part({0, 0, 0}, {0, 0, 4}, 2, 1);
    Tgc tgc = cylinder();
    const zn_tol tol = ZN_TOL_INIT_STD;
    const zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    zg_tess_tol bad_ttol = ZG_TESS_TOL_INIT_ZERO;
    // Only the magic differs from the good tolerances; the values are the same.
    bad_ttol.magic = 0x1234;
    zu_list not_a_list = {0x1234, nullptr, nullptr};

    // Each call runs in the child of a death test, so what it builds or breaks stays there.
    auto with_bad_record = [](rt_db_internal *ip, std::function<void()> call) {
        *static_cast<uint32_t *>(ip->idb_ptr) = 0x1234;
        call();
    };
    // A new model is made for every call, so no case depends on what another one built.
    auto tess = [&](rt_db_internal *ip, const zg_tess_tol *t) {
        nmgregion *r = nullptr;
        ip->idb_functab->ft_tessellate(&r, nmg_mm(), ip, t, &tol);
    };
    auto brep = [&](rt_db_internal *ip) {
        ON_Brep *b = ON_Brep::New();
        ip->idb_functab->ft_brep(&b, ip, &tol);
    };
    struct Case {
        const char *name;
        // Held as a function so that nothing runs while the table is built; the call happens
        // inside EXPECT_EXIT.
        std::function<void()> call;
        const char *message;
    };
    const Case cases[] = {
        {"ellipsoid plot on no list",
         [&] { ell.ip.idb_functab->ft_plot(&not_a_list, &ell.ip, &ttol, &tol, nullptr); }, "zu_list"},
        {"ellipsoid tessellation without tessellation tolerances", [&] { tess(&ell.ip, &bad_ttol); },
         "zg_tess_tol"},
        {"ellipsoid B-rep of a bad record", [&] { with_bad_record(&ell.ip, [&] { brep(&ell.ip); }); },
         "rt_ell_internal"},
        {"hyperboloid plot on no list",
         [&] { hyp.ip.idb_functab->ft_plot(&not_a_list, &hyp.ip, &ttol, &tol, nullptr); }, "zu_list"},
        {"hyperboloid tessellation of a bad record",
         [&] { with_bad_record(&hyp.ip, [&] { tess(&hyp.ip, &ttol); }); }, "rt_hyp_internal"},
        {"hyperboloid B-rep of a bad record", [&] { with_bad_record(&hyp.ip, [&] { brep(&hyp.ip); }); },
         "rt_hyp_internal"},
        {"particle tessellation without tessellation tolerances", [&] { tess(&part.ip, &bad_ttol); },
         "zg_tess_tol"},
        {"particle B-rep of a bad record", [&] { with_bad_record(&part.ip, [&] { brep(&part.ip); }); },
         "rt_part_internal"},
        {"cone B-rep of a bad record", [&] { with_bad_record(&tgc.ip, [&] { brep(&tgc.ip); }); },
         "rt_tgc_internal"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The exit code is the same for every case, so the text tells them apart: it is matched as
        // a pattern against the child's error output and names the structure whose check has to
        // fire.
        EXPECT_EXIT(c.call(), testing::ExitedWithCode(12), c.message);
    }
}

}  // namespace
