#pragma once
// Shared helpers of the mesh command tests: NMG objects made from tessellated boxes, read back
// and measured.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <topomesh/nmg.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tab.h>
#include <tracer/plot.h>
#include <zg/tol.h>

#include "drawing_fixture.h"
#include "vec_expect.h"

class MeshDbTest : public ::testing::Test {
  protected:
    void SetUp() override { ctx_ = std::make_unique<Context>(db_.dbip()); }
    int run(std::vector<const char *> words) { return geocmd_test::run(ctx_->get(), words); }
    std::string result() const { return ctx_->result(); }
    bool exists(const std::string &name) const { return db_.lookup(name) != nullptr; }

    // Tessellates the cube from lo to hi into a new region of m.
    void tessellate_cube(struct model *m, double lo, double hi) {
        const std::string src = "cube.src." + std::to_string(cubes_++);
        db_.box(src, lo, hi);
        struct rt_db_internal intern;
        ASSERT_GE(rt_db_get_internal(&intern, db_.lookup(src), db_.dbip(), nullptr), 0);
        struct nmgregion *r = nullptr;
        ASSERT_GE(intern.idb_functab->ft_tessellate(&r, m, &intern, &ttol_, &tol_), 0);
        rt_db_free_internal(&intern);
    }
    // An NMG object of one box per entry of cubes (lo, hi), each in a region of its own; with
    // one_region, all shells are moved into the first region.
    void nmg_boxes(const std::string &name, std::vector<std::pair<double, double>> cubes,
                   bool one_region = false) {
        struct model *m = nmg_mm();
        for (auto [lo, hi] : cubes) tessellate_cube(m, lo, hi);
        if (one_region) {
            auto *first = reinterpret_cast<struct nmgregion *>(m->r_hd.forw);
            while (m->r_hd.back != &first->l) {
                auto *r = reinterpret_cast<struct nmgregion *>(m->r_hd.back);
                while (!ZU_LIST_IS_EMPTY(&r->s_hd)) {
                    auto *s = reinterpret_cast<struct shell *>(r->s_hd.forw);
                    zu_list_dequeue(&s->l);
                    zu_list_append(first->s_hd.back, &s->l);
                    s->r_p = first;
                }
                nmg_kr(r);
            }
        }
        ASSERT_EQ(mk_nmg(db_.wdbp(), name.c_str(), m), 0);
    }
    // The model of an NMG object, or null; freed by the caller with rt_db_free_internal.
    struct model *model(const std::string &name, struct rt_db_internal *intern) {
        if (!exists(name) || rt_db_get_internal(intern, db_.lookup(name), db_.dbip(), nullptr) < 0)
            return nullptr;
        if (intern->idb_minor_type != ID_NMG) {
            rt_db_free_internal(intern);
            return nullptr;
        }
        return static_cast<struct model *>(intern->idb_ptr);
    }
    // Faces, wire edges and lone vertices of an NMG object; all -1 when it is none.
    struct Kids {
        long faces = -1, wires = -1, points = -1;
    };
    Kids kids(const std::string &name) {
        Kids k;
        struct rt_db_internal intern;
        struct model *m = model(name, &intern);
        if (!m) return k;
        size_t f = 0, w = 0, p = 0;
        nmg_count_shell_kids(m, &f, &w, &p);
        k = {long(f), long(w), long(p)};
        rt_db_free_internal(&intern);
        return k;
    }

    TestDb db_;
    std::unique_ptr<Context> ctx_;
    struct zn_tol tol_ = ZN_TOL_INIT_STD;
    struct zg_tess_tol ttol_ = {ZG_TESS_TOL_MAGIC, 0.0, 0.01, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    int cubes_ = 0;
};
