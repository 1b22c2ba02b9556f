// Pipe point lists and the pipe writer.

#include <dbwrite/wdb.h>
#include <tracer/functab.h>
#include <tracer/prim/pipe.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "prim/record.h"

extern "C" {

void mk_pipe_init(struct zu_list *headp) {
    ZU_ASSERT((void *)(headp) != (void *)NULL);
    // The magic set on the head is what mk_add_pipe_pnt checks, so a list has to pass through here
    // before its first point is added.
    zu_list_init_magic(headp, WDB_PIPESEG_MAGIC);
}

void mk_add_pipe_pnt(struct zu_list *headp, const point_t coord, double od, double id,
                     double bendradius) {
    ZU_CK_MAGIC(headp, WDB_PIPESEG_MAGIC, "pipe point");
    auto *pp = static_cast<struct wdb_pipe_pnt *>(
        zu_calloc(1, sizeof(struct wdb_pipe_pnt), "wdb_pipe_pnt"));
    pp->l.magic = WDB_PIPESEG_MAGIC;
    VMOVE(pp->coord, coord);
    pp->id = id;
    pp->od = od;
    pp->bend_radius = bendradius;
    // Inserting at the head places the point last, so points keep the order in which they were
    // added.
    zu_list_insert(headp, &pp->l);
}

void mk_pipe_free(struct zu_list *headp) {
    while (!ZU_LIST_IS_EMPTY(headp)) {
        struct zu_list *l = headp->forw;
        zu_list_dequeue(l);
        // Freeing the link releases the whole point, which holds only while l is the first member
        // of wdb_pipe_pnt.
        zu_free(l, "wdb_pipe_pnt");
    }
}

int mk_pipe(struct rt_wdb *wdbp, const char *name, struct zu_list *headp) {
    // The check comes before any point is moved, so after a refusal the caller still owns the list
    // and releases it with mk_pipe_free.
    if (rt_pipe_ck(headp)) {
        zu_log("mk_pipe: BAD PIPE SOLID (%s)\n", name);
        return 1;
    }
    auto *pipe = new_record<rt_pipe_internal>(RT_PIPE_INTERNAL_MAGIC, "rt_pipe_internal");
    ZU_LIST_INIT(&pipe->points);
    // Move the caller's points over in order; the caller's head is left an empty list.
    while (!ZU_LIST_IS_EMPTY(headp)) {
        struct zu_list *l = headp->forw;
        zu_list_dequeue(l);
        zu_list_insert(&pipe->points, l);
    }
    return wdb_export(wdbp, name, pipe, ID_PIPE, mk_conv2mm);
}

}  // extern "C"
