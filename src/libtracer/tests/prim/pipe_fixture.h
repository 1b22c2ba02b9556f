#pragma once
// Test helpers for the pipe: object records built from point tables.

#include <string.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/pipe.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/malloc.h>

#include <initializer_list>
#include <vector>

namespace pipe_fixture {

// One point: position, inner and outer diameter, bend radius.
struct Pt {
    double x, y, z, id, od, bend;
};

// A pipe object owning its points, freed with the test.
struct Pipe {
    explicit Pipe(std::initializer_list<Pt> pts) : Pipe(std::vector<Pt>(pts)) {}
    explicit Pipe(const std::vector<Pt> &pts) {
        RT_DB_INTERNAL_INIT(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = ID_PIPE;
        ip.idb_functab = &OBJ[ID_PIPE];
        auto *pip =
            static_cast<rt_pipe_internal *>(zu_calloc(1, sizeof(rt_pipe_internal), "test pipe"));
        pip->magic = RT_PIPE_INTERNAL_MAGIC;
        ZU_LIST_INIT(&pip->points);
        for (const Pt &p : pts) add(pip, p);
        pip->point_count = (int)pts.size();
        ip.idb_ptr = pip;
    }
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;
    ~Pipe() {
        if (ip.idb_ptr) rt_db_free_internal(&ip);
    }
    rt_pipe_internal *rec() const { return static_cast<rt_pipe_internal *>(ip.idb_ptr); }
    static wdb_pipe_pnt *add(rt_pipe_internal *pip, const Pt &p) {
        auto *pp = static_cast<wdb_pipe_pnt *>(zu_calloc(1, sizeof(wdb_pipe_pnt), "test point"));
        pp->l.magic = WDB_PIPESEG_MAGIC;
        VSET(pp->coord, p.x, p.y, p.z);
        pp->id = p.id;
        pp->od = p.od;
        pp->bend_radius = p.bend;
        zu_list_insert(&pip->points, &pp->l);
        return pp;
    }
    // The points' values in order.
    std::vector<Pt> points() const {
        std::vector<Pt> out;
        const zu_list *h = &rec()->points;
        for (const zu_list *l = h->forw; l != h; l = l->forw) {
            const auto *p = reinterpret_cast<const wdb_pipe_pnt *>(l);
            out.push_back({p->coord[X], p->coord[Y], p->coord[Z], p->id, p->od, p->bend_radius});
        }
        return out;
    }
    rt_db_internal ip;
};

// "The bend": (0,0,0), (10,0,0), (10,10,0), od 2, id 0, the given bend radius.
inline std::vector<Pt> bend(double radius, double od = 2.0) {
    return {{0, 0, 0, 0, od, radius}, {10, 0, 0, 0, od, radius}, {10, 10, 0, 0, od, radius}};
}

}  // namespace pipe_fixture
