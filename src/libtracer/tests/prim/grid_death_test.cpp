// Fatal paths of the grid primitives: records of the wrong kind handed to their slots, and the
// default record asked of the wrong table.

#include <gtest/gtest.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/ebm.h>
#include <tracer/prim/hf.h>
#include <tracer/prim/vol.h>
#include <zu/vls.h>

#include <functional>

namespace {

TEST(GridDeathTest, WrongRecordsEndTheProcess) {
    // A record of some other kind (its first word is no grid magic).
    static uint32_t other[64] = {0x12345678};
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    ip.idb_ptr = other;
    zu_vls v;
    zu_vls_init(&v);
    struct Case {
        const char *name;
        std::function<void()> call;
        const char *message;
    } cases[] = {
        {"bitmap description", [&] { rt_ebm_describe(&v, &ip, 1, 1.0); }, "s/b rt_ebm_internal"},
        {"volume description", [&] { rt_vol_describe(&v, &ip, 1, 1.0); }, "s/b rt_vol_internal"},
        {"height-field description", [&] { rt_hf_describe(&v, &ip, 1, 1.0); },
         "s/b rt_hf_internal"},
        {"bitmap default from the volume's table",
         [&] { rt_ebm_make(&OBJ[ID_VOL], &ip, 0.0); },
         "ZU_ASSERT\\(&OBJ\\[intern->idb_type\\] == ftp\\) failure"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(c.call(), testing::ExitedWithCode(12), c.message);
    }
    zu_vls_free(&v);
}

}  // namespace
