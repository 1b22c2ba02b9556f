// Writing objects into an in-memory database, reading them back and closing it, over and over,
// returns every block it takes: a kernel inside a long-running editor or server must not grow
// per operation.

#include <gtest/gtest.h>

#include <string.h>

#include <cstdint>
#include <string>

#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_io.h>
#include <topomesh/nmg_mk.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zu/malloc.h>
#include <zu/vls.h>

namespace {

uint64_t blocks_in_use() { return zu_n_malloc - zu_n_free; }

const mat_t kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A closed tetrahedron with points, face planes, edge lines and region and shell boxes.
struct model *make_tetrahedron() {
    struct model *m = nmg_mm();
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = (struct shell *)r->s_hd.forw;
    struct vertex *v[4] = {};
    const int faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}};
    for (const auto &f : faces) {
        struct vertex **slots[3] = {&v[f[0]], &v[f[1]], &v[f[2]]};
        nmg_cmface(s, slots, 3);
    }
    const point_t pts[4] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}};
    for (int i = 0; i < 4; i++) nmg_vertex_gv(v[i], pts[i]);
    struct zn_tol tol = ZN_TOL_INIT_STD;
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        if (fu->orientation != OT_SAME) continue;
        EXPECT_EQ(nmg_fu_planeeqn(fu, &tol), 0);
        struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            if (!eu->g.magic_p) nmg_edge_g(eu);
        }
    }
    nmg_region_a(r, &tol);
    return m;
}

// A combination record whose tree is given as text.
void make_comb(struct rt_db_internal *ip, const char *tree, bool region) {
    RT_DB_INTERNAL_INIT(ip);
    rt_comb_make(&OBJ[ID_COMBINATION], ip, 0.0);
    auto *comb = static_cast<rt_comb_internal *>(ip->idb_ptr);
    struct zu_vls msg = ZU_VLS_EMPTY;
    comb->tree = db_tree_parse(&msg, tree);
    EXPECT_STREQ(zu_vls_cstr(&msg), "") << tree;
    zu_vls_free(&msg);
    comb->region_flag = region ? 1 : 0;
    comb->region_id = region ? 1000 : 0;
    zu_vls_strcpy(&comb->shader, "plastic");
}

// Writes a combination, a region and an NMG model into a new in-memory database, reads each of
// them back, and closes the database.
void round_trip() {
    struct db_i *dbip = db_create_inmem();
    ASSERT_NE(dbip, nullptr);
    struct rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM);
    ASSERT_NE(wdbp, nullptr);

    struct model *m = make_tetrahedron();
    struct zu_external body = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    ASSERT_EQ(nmg_export(&body, m, 1.0, 0), 0);
    nmg_km(m);
    struct zu_external object;
    db5_export_object3(&object, 0, "tet.nmg", 0, nullptr, &body, DB5_MAJORTYPE_ZARVIK, ID_NMG, 0,
                       0);
    zu_free_external(&body);
    EXPECT_EQ(wdb_export_external(wdbp, &object, "tet.nmg", RT_DIR_SOLID, ID_NMG), 0);
    zu_free_external(&object);

    struct rt_db_internal comb, region;
    make_comb(&comb, "u {l tet.nmg} {l other}", false);
    EXPECT_EQ(wdb_put_internal(wdbp, "assembly.c", &comb, 1.0), 0);
    make_comb(&region, "- {l tet.nmg} {l assembly.c}", true);
    EXPECT_EQ(wdb_put_internal(wdbp, "part.r", &region, 1.0), 0);

    for (const char *name : {"assembly.c", "part.r"}) {
        SCOPED_TRACE(name);
        struct directory *dp = db_lookup(dbip, name, 0);
        ASSERT_NE(dp, nullptr);
        struct rt_db_internal back;
        ASSERT_EQ(rt_db_get_internal(&back, dp, dbip, nullptr), ID_COMBINATION);
        EXPECT_NE(static_cast<rt_comb_internal *>(back.idb_ptr)->tree, nullptr);
        rt_db_free_internal(&back);
    }

    struct directory *dp = db_lookup(dbip, "tet.nmg", 0);
    ASSERT_NE(dp, nullptr);
    struct zu_external stored;
    ASSERT_GE(db_get_external(&stored, dp, dbip), 0);
    struct db5_raw_internal raw;
    memset(&raw, 0, sizeof(raw));
    raw.magic = DB5_RAW_INTERNAL_MAGIC;
    ASSERT_NE(db5_get_raw_internal_ptr(&raw, stored.ext_buf), nullptr);
    struct model *back = nmg_import(&raw.body, kIdentity, 5);
    zu_free_external(&stored);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(zu_list_len(&back->r_hd), 1);
    nmg_km(back);

    db_close(dbip);
}

// The first round may fill caches that live as long as the process; every later round gives
// back all it took.
TEST(RoundTripMemory, WriteReadAndCloseReturnEveryBlock) {
    round_trip();
    if (HasFatalFailure()) return;
    const uint64_t after_first = blocks_in_use();
    for (int round = 1; round < 1000; round++) {
        round_trip();
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(blocks_in_use(), after_first);
}

}  // namespace
