#pragma once
// An in-memory database of axis-aligned ARB8 boxes, upright cylinders and combinations, for the
// instance, loading and preparation tests, plus small builders of hand-made solids and trees.

#include <gtest/gtest.h>
#include <string.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <algorithm>
#include <string>

class ModelDb {
  public:
    ModelDb() { dbip_ = db_create_inmem(); }
    ~ModelDb() { db_close(dbip_); }
    ModelDb(const ModelDb &) = delete;
    ModelDb &operator=(const ModelDb &) = delete;

    struct db_i *dbip() const {
        return dbip_;
    }

    // An ARB8 box from lo to hi.
    void box(const char *name, const double lo[3], const double hi[3]) {
        auto *arb = static_cast<rt_arb_internal *>(zu_calloc(1, sizeof(rt_arb_internal), "arb"));
        arb->magic = RT_ARB_INTERNAL_MAGIC;
        const double *c[2] = {lo, hi};
        // Corners in the ARB8 order: bottom face counter-clockwise, then the top face.
        const int pick[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
        for (int i = 0; i < 8; i++)
            for (int k = 0; k < 3; k++) arb->pt[i][k] = c[pick[i][k]][k];
        ASSERT_EQ(wdb_export(wdb_dbopen(dbip_, RT_WDB_TYPE_DB_INMEM), name, arb, ID_ARB8, 1.0), 0);
    }
    void box(const char *name, std::initializer_list<double> lo, std::initializer_list<double> hi) {
        double l[3], h[3];
        std::copy(lo.begin(), lo.end(), l);
        std::copy(hi.begin(), hi.end(), h);
        box(name, l, h);
    }

    // A right circular cylinder of radius r standing on `base`, `height` long along +z.
    void cylinder(const char *name, std::initializer_list<double> base, double height, double r) {
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        rt_generic_make(&OBJ[ID_TGC], &ip);
        double v[3];
        std::copy(base.begin(), base.end(), v);
        const std::string vs = vec(v[0], v[1], v[2]), hs = vec(0, 0, height),
                          as = vec(r, 0, 0), bs = vec(0, r, 0);
        const char *argv[] = {"V", vs.c_str(), "H", hs.c_str(), "A", as.c_str(),
                              "B", bs.c_str(), "C", as.c_str(), "D", bs.c_str()};
        struct zu_vls msg = ZU_VLS_EMPTY;
        EXPECT_EQ(OBJ[ID_TGC].ft_adjust(&msg, &ip, 12, argv), 0) << zu_vls_cstr(&msg);
        zu_vls_free(&msg);
        ASSERT_EQ(wdb_put_internal(wdb_dbopen(dbip_, RT_WDB_TYPE_DB_INMEM), name, &ip, 1.0), 0);
    }

    // A combination whose tree is given in list form ("u {l a} {l b}"); null for no tree.
    void comb(const char *name, const char *tree, bool region = false, int region_id = 0,
              int aircode = 0) {
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        rt_comb_make(&OBJ[ID_COMBINATION], &ip, 0.0);
        auto *c = static_cast<rt_comb_internal *>(ip.idb_ptr);
        if (tree) {
            struct zu_vls msg = ZU_VLS_EMPTY;
            c->tree = db_tree_parse(&msg, tree);
            EXPECT_NE(c->tree, nullptr) << zu_vls_cstr(&msg);
            zu_vls_free(&msg);
        }
        c->region_flag = region ? 1 : 0;
        c->region_id = region_id;
        c->aircode = aircode;
        zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        ASSERT_EQ(rt_db_cvt_to_ext5(&ext, name, &ip, dbip_, 1, 1.0), 0);
        rt_db_free_internal(&ip);
        const int flags = RT_DIR_COMB | (region ? RT_DIR_REGION : 0);
        ASSERT_EQ(wdb_export_external(wdb_dbopen(dbip_, RT_WDB_TYPE_DB_INMEM), &ext, name, flags,
                                      ID_COMBINATION),
                  0);
        zu_free_external(&ext);
    }
    void region(const char *name, const char *tree, int region_id = 1, int aircode = 0) {
        comb(name, tree, true, region_id, aircode);
    }

  private:
    static std::string vec(double x, double y, double z) {
        return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z);
    }

    struct db_i *dbip_ = nullptr;
};

// Counts the solids of an instance's hash table.
inline size_t count_solids(struct rt_i *rtip) {
    size_t n = 0;
    for (int i = 0; i < RT_DBNHASH; i++) {
        const zu_list *head = &rtip->i->rti_solidheads[i];
        for (const zu_list *lp = head->forw; lp != head; lp = lp->forw) n++;
    }
    return n;
}

// The tree in prefix form: solids by the name of their object (or the letter of their bit,
// a for 0, without one),
// "nop", and "(op left right)" with op one of u n - ^ !.
inline std::string tree_text(const union tree *tp) {
    if (!tp) return "null";
    switch (tp->tr_op) {
        case OP_SOLID: {
            const soltab *stp = tp->tr_a.tu_stp;
            if (stp->st_dp) return stp->st_dp->d_namep;
            return std::string(1, (char)('a' + stp->st_bit));
        }
        case OP_NOP:
            return "nop";
        case OP_UNION:
            return "(u " + tree_text(tp->tr_b.tb_left) + " " + tree_text(tp->tr_b.tb_right) + ")";
        case OP_INTERSECT:
            return "(n " + tree_text(tp->tr_b.tb_left) + " " + tree_text(tp->tr_b.tb_right) + ")";
        case OP_SUBTRACT:
            return "(- " + tree_text(tp->tr_b.tb_left) + " " + tree_text(tp->tr_b.tb_right) + ")";
        case OP_XOR:
            return "(^ " + tree_text(tp->tr_b.tb_left) + " " + tree_text(tp->tr_b.tb_right) + ")";
        case OP_NOT:
            return "(! " + tree_text(tp->tr_b.tb_left) + ")";
        default:
            return "?";
    }
}
