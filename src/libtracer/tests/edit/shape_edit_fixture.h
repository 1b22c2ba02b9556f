#pragma once
// Shared pieces of the tests of the plane, ARS, metaball, sketch, extrusion and grip editors: an
// in-memory database to store their objects in, contexts on them, and typed commands.

#include <gtest/gtest.h>
#include <tracer/edit.h>
#include <tracer/prim/sketch.h>
#include <tracer/prim/sketch_edit.h>
#include <tracer/wdb.h>
#include <zu/vls.h>

#include <string>
#include <vector>

#include "../db/db_fixture.h"
#include "../prim/sketch_fixture.h"
#include "edit_fixture.h"

class ShapeEditDb : public EditDb {
  protected:
    void SetUp() override {
        EditDb::SetUp();
        wdb_ = wdb_dbopen(db_.dbip(), RT_WDB_TYPE_DB_INMEM);
    }

    // Stores the record `rec` of type `id` as `name`; the database takes the record.
    void put(const char *name, void *rec, int id) {
        ASSERT_EQ(wdb_export(wdb_, name, rec, id, 1.0), 0);
    }
    void put_sketch(const char *name, sketch_test::Sketch &sk) {
        put(name, sk.rec(), ID_SKETCH);
        sk.ip.idb_ptr = nullptr;
    }

    // A context on `name` whose typed lengths are centimetres.
    rt_edit *open_cm(const char *name) {
        rt_edit *s = open(name);
        if (s) {
            s->local2base = 10.0;
            s->base2local = 0.1;
        }
        return s;
    }

    // Selects `flag`, gives it the values and calls the row's edit slot directly.
    static int edit(rt_edit *s, int flag, std::vector<double> vals = {}) {
        rt_edit_set_edflag(s, flag);
        give(s, vals);
        return s->internal.idb_functab ? EDOBJ[s->internal.idb_type].ft_edit(s) : -1;
    }
    static void give(rt_edit *s, const std::vector<double> &vals) {
        for (size_t i = 0; i < vals.size(); i++) s->e_para[i] = vals[i];
        s->e_inpara = static_cast<int>(vals.size());
    }
    // Takes the text of msgs and empties it.
    static std::string take_msgs(rt_edit *s) {
        std::string t = zu_vls_cstr(s->msgs);
        zu_vls_trunc(s->msgs, 0);
        return t;
    }

    rt_wdb *wdb_ = nullptr;
};

// Contexts on sketches stored as "sk".
class SketchEditDb : public ShapeEditDb {
  protected:
    rt_edit *sketch_ctx(sketch_test::Sketch &sk) {
        put_sketch("sk", sk);
        return open("sk");
    }
    static rt_sketch_internal *rec(rt_edit *s) {
        return static_cast<rt_sketch_internal *>(s->internal.idb_ptr);
    }
    static rt_sketch_edit *st(rt_edit *s) { return static_cast<rt_sketch_edit *>(s->prim_state); }
};
