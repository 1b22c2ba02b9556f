#pragma once
// Builders for the tests of the solids swept from sketches: extrusion and revolution records over
// a copy of a test sketch, and a scratch database that holds named sketches.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/prim/extrude.h>
#include <tracer/prim/revolve.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/str.h>

#include <string>

#include "sketch_fixture.h"

namespace swept_test {

using sketch_test::Sketch;

// An object record that owns the record made for it.
class Object {
  public:
    Object() { RT_DB_INTERNAL_INIT(&ip); }
    ~Object() {
        if (ip.idb_ptr) rt_db_free_internal(&ip);
    }
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;
    rt_db_internal ip;
};

// An extrusion of a copy of `s` (or of no sketch), named "sk".
class Extrusion : public Object {
  public:
    Extrusion(const Sketch *s, const point_t V, const vect_t H, const vect_t A, const vect_t B) {
        OBJ[ID_EXTRUDE].ft_make(&OBJ[ID_EXTRUDE], &ip, 0.0);
        rt_extrude_internal *e = rec();
        VMOVE(e->V, V);
        VMOVE(e->H, H);
        VMOVE(e->u_vec, A);
        VMOVE(e->v_vec, B);
        zu_free(e->sketch_name, "name");
        e->sketch_name = zu_strdup("sk");
        e->sketch = s ? rt_copy_sketch(s->rec()) : nullptr;
    }
    // The unit axes and a height h along z, at the origin.
    explicit Extrusion(const Sketch *s, double h = 1.0) : Extrusion(s, kO, vz(h), kX, kY) {}

    rt_extrude_internal *rec() const { return static_cast<rt_extrude_internal *>(ip.idb_ptr); }

  private:
    static constexpr point_t kO = {0, 0, 0};
    static constexpr vect_t kX = {1, 0, 0}, kY = {0, 1, 0};
    static const fastf_t *vz(double h) {
        static thread_local vect_t v;
        VSET(v, 0, 0, h);
        return v;
    }
};

// A revolution of a copy of `s` about +z through V = 0, starting along +x.
class Revolution : public Object {
  public:
    Revolution(const Sketch *s, double ang) {
        OBJ[ID_REVOLVE].ft_make(&OBJ[ID_REVOLVE], &ip, 0.0);
        rt_revolve_internal *r = rec();
        VSET(r->axis, 0, 0, 1);
        VSET(r->R, 1, 0, 0);
        r->ang = ang;
        zu_vls_strcpy(&r->sk_name, "sk");
        r->sketch = s ? rt_copy_sketch(s->rec()) : nullptr;
    }
    rt_revolve_internal *rec() const { return static_cast<rt_revolve_internal *>(ip.idb_ptr); }
};

// A scratch v5 database file, removed at the end.
class ScratchDb {
  public:
    ScratchDb() {
        char name[] = "/tmp/swept_db_XXXXXX";
        int fd = mkstemp(name);
        close(fd);
        path_ = name;
        unlink(name);
        dbip = db_create(name, 5);
    }
    ~ScratchDb() {
        if (dbip) db_close(dbip);
        unlink(path_.c_str());
    }
    ScratchDb(const ScratchDb &) = delete;
    ScratchDb &operator=(const ScratchDb &) = delete;

    // Stores the record of `ip` as `name`; the record is released.
    void store(const char *name, rt_db_internal *ip) {
        int minor = ip->idb_type;
        directory *dp = db_diradd(dbip, name, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
        ASSERT_NE(dp, nullptr);
        ASSERT_EQ(rt_db_put_internal(dp, dbip, ip, &rt_uniresource), 0);
        ip->idb_ptr = nullptr;
    }

    db_i *dbip = nullptr;

  private:
    std::string path_;
};

// Bytes of an external.
inline std::vector<uint8_t> bytes_of(const zu_external &ext) {
    return std::vector<uint8_t>(ext.ext_buf, ext.ext_buf + ext.ext_nbytes);
}

}  // namespace swept_test
