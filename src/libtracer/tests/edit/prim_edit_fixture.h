#pragma once
// Shared helpers of the ARB, quadric and BoT editor tests: objects written with the database
// writing calls into the in-memory database of the editing tests, and contexts on them.

#include <dbwrite/wdb.h>
#include <gtest/gtest.h>
#include <tracer/edit.h>
#include <tracer/prim/arb8.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include <string>
#include <vector>

#include "edit_fixture.h"

class PrimEditDb : public EditDb {
  protected:
    void SetUp() override {
        EditDb::SetUp();
        wdb_ = wdb_dbopen(db_.dbip(), RT_WDB_TYPE_DB_INMEM);
        const point_t lo = {0, 0, 0}, hi = {1, 1, 1};
        ASSERT_EQ(mk_rpp(wdb_, "box", lo, hi), 0);
    }

    // A context on `name` with its messages emptied.
    rt_edit *edit(const char *name) {
        rt_edit *s = open(name);
        EXPECT_NE(s, nullptr) << name;
        if (s) zu_vls_trunc(s->msgs, 0);
        return s;
    }

    // The stored form of ARB `name` (free with rt_db_free_internal).
    void read(const char *name, rt_db_internal *ip) {
        directory *dp = db_lookup(db_.dbip(), name, 0);
        ASSERT_NE(dp, nullptr);
        ASSERT_GE(rt_db_get_internal(ip, dp, db_.dbip(), nullptr), 0);
    }

    // Sets the values and processes the selected command through the row's edit slot only.
    static int apply(rt_edit *s, int id, int flag, std::vector<double> vals) {
        rt_edit_set_edflag(s, flag);
        for (size_t i = 0; i < vals.size(); i++) s->e_para[i] = vals[i];
        s->e_inpara = static_cast<int>(vals.size());
        return EDOBJ[id].ft_edit(s);
    }

    static std::string msgs(rt_edit *s) { return zu_vls_cstr(s->msgs); }

    rt_wdb *wdb_ = nullptr;
};
