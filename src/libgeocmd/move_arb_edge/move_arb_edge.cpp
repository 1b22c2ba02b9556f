// move_arb_edge: moves one ARB edge through a point, in the frame of a path.

#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/arb8_edit.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include <cstdio>

#include "../arb/arb_private.h"
#include "../edit/edit_private.h"

namespace {

// The first vertex (from 1) of each edge of the types ARB4 to ARB8.
const int edge_first_vertex[5][12] = {
    {1, 2, 3, 4, 5},
    {1, 2, 3, 1, 1, 2, 3, 4, 5},
    {1, 2, 3, 1, 1, 2, 3, 4, 5, 8},
    {1, 2, 3, 1, 1, 2, 5, 6, 3, 5, 4, 5},
    {1, 2, 3, 1, 1, 2, 5, 6, 7, 5, 3, 4},
};

}  // namespace

// The arguments are checked in stages: the ARB is read first, because its standard type decides
// which edge numbers are valid and which table row applies. The edit changes the ARB held by obj,
// and obj.write() at the end stores it.
int ged_move_arb_edge_core(struct ged *gedp, int argc, const char *argv[]) {
    bool relative = false;
    const int open = arb_cmd_open(gedp, argc, argv, "[-r] arb edge pt", &relative);
    if (open != GED_OK) return open;
    // With -r every argument sits one place later, so shifting the base by one lets args[1] to
    // args[3] mean arb, edge and point in both forms.
    const char **args = argv + (relative ? 1 : 0);
    ArbPathEdit obj(gedp);
    const int read = obj.read(args[1]);
    if (read != GED_OK) return GED_ERROR;
    int edge;
    if (std::sscanf(args[2], "%d", &edge) != 1) return obj.fail("bad edge - %s", args[2]);
    double p[3];
    if (std::sscanf(args[3], "%lf %lf %lf", &p[0], &p[1], &p[2]) != 3)
        return obj.fail("bad point - %s", args[3]);
    const struct zn_tol *tol = arb_cmd_tol(gedp);
    const int type = rt_arb_std_type(obj.internal(), tol);
    if (type < 4 || type > 8) return obj.fail("unrecognized arb type", nullptr);
    if (edge < 1 || edge > arb_edge_count(type)) return obj.fail("bad edge - %s", args[2]);
    rt_arb_internal *arb = obj.arb();
    plane_t planes[6];
    if (rt_arb_calc_planes(gedp->ged_result, arb, type, planes, tol) < 0) return GED_ERROR;
    vect_t pt;
    VSCALE(pt, p, gedp->dbip->dbi_local2base);
    // Here pt becomes an offset from the edge's first vertex. For type 8 and edge 7 the table
    // gives 5, so pt[4] is added. The type and edge checks above keep both table indexes in range.
    if (relative) VADD2(pt, pt, arb->pt[edge_first_vertex[type - 4][edge - 1] - 1]);
    if (rt_arb_edit(gedp->ged_result, arb, nullptr, type, edge - 1, 0, pt, planes, tol) != 0)
        return GED_ERROR;
    return obj.write();
}
