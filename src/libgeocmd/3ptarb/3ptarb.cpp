// 3ptarb: a slab ARB8 from three points of a face, a fourth corner solved on their plane and a
// thickness, asking for each missing value in turn.

#include <cmath>
#include <cstdlib>

#include <geocmd/ged.h>
#include <zu/vls.h>

#include "ged_checks_private.h"
#include "ged_private.h"
#include "ged_slab_private.h"

namespace {

const char usage_text[] = "name x1 y1 z1 x2 y2 z2 x3 y3 z3 coord c1 c2 th";

// Indexed by argc - 2. With only the name given, argc is 2 and entry 0 asks for all of point 1;
// with x1 and y1 too, argc is 4 and entry 2 asks for Z.
const char *const point_prompts[] = {
    "Enter X, Y, Z for point 1: ", "Enter Y, Z: ", "Enter Z: ",
    "Enter X, Y, Z for point 2: ", "Enter Y, Z: ", "Enter Z: ",
    "Enter X, Y, Z for point 3: ", "Enter Y, Z: ", "Enter Z: ",
};

// GED_MORE tells the caller that the text is a question and that the command expects to be run
// again with a longer vector.
int prompt(struct ged *gedp, const char *text) {
    zu_vls_printf(gedp->ged_result, "%s", text);
    return GED_MORE;
}

}  // namespace

// Keeps no state between calls: each run starts over with all the words so far, checks them, and
// asks for the next one. The layout is argv[1] name, 2 to 10 the points, 11 the axis letter, 12
// and 13 the known coordinates, 14 the thickness. Only a full argc of 15 reaches the database
// write.
int ged_3ptarb_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc >= 16) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage_text);
        return GED_ERROR;
    }
    if (argc == 1) return prompt(gedp, "Enter name for this arb: ");
    // Checked as soon as the name is there, so nobody types twelve more values for a name already
    // taken.
    if (db_lookup(gedp->dbip, argv[1], 0)) {
        zu_vls_printf(gedp->ged_result, "%s already exists.", argv[1]);
        return GED_ERROR;
    }
    if (argc <= 10) return prompt(gedp, point_prompts[argc - 2]);

    // Typed values that are not numbers read as 0.
    fastf_t face[4][3];
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) face[i][k] = std::atof(argv[2 + 3 * i + k]);
    fastf_t u[3], v[3], n[3];
    for (int k = 0; k < 3; ++k) {
        u[k] = face[0][k] - face[1][k];
        v[k] = face[0][k] - face[2][k];
    }
    // Cross product of the two edges at point 1. Points (0,0,0), (1,0,0), (0,1,0) give u =
    // (-1,0,0), v = (0,-1,0) and n = (0,0,1).
    n[0] = u[1] * v[2] - u[2] * v[1];
    n[1] = u[2] * v[0] - u[0] * v[2];
    n[2] = u[0] * v[1] - u[1] * v[0];
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Coincident or collinear points give a zero normal, which must be caught before the division
    // below.
    if (len < 1e-77) {
        zu_vls_printf(gedp->ged_result, "%s: points are collinear\n", argv[0]);
        return GED_ERROR;
    }
    for (double &c : n) c /= len;

    if (argc == 11) return prompt(gedp, "Enter coordinate to solve for (x, y, or z): ");
    const int axis = _ged_slab_axis(argv[11]);
    if (axis < 0) {
        zu_vls_printf(gedp->ged_result, "%s: coordinate must be x, y, or z\n", argv[0]);
        return GED_ERROR;
    }
    // With normal (0,0,1) the plane fixes z but leaves x and y free, so only z can be solved for.
    if (!_ged_slab_solvable(n, axis)) {
        zu_vls_printf(gedp->ged_result, "%s: %c not unique in this face\n", argv[0], "XYZ"[axis]);
        return GED_ERROR;
    }
    if (argc == 12) {
        const char *const pairs[] = {"Enter the Y, Z coordinate values: ",
                                     "Enter the X, Z coordinate values: ",
                                     "Enter the X, Y coordinate values: "};
        return prompt(gedp, pairs[axis]);
    }
    // The second known coordinate is Z when solving for x or y, and Y when solving for z.
    if (argc == 13)
        return prompt(gedp, axis == 2 ? "Enter the Y coordinate value: " : "Enter the Z coordinate value: ");
    if (argc == 14) return prompt(gedp, "Enter thickness for this arb: ");

    const double thick = std::atof(argv[14]);
    if (std::fabs(thick) < 1e-77) {
        zu_vls_printf(gedp->ged_result, "%s: thickness = 0.0\n", argv[0]);
        return GED_ERROR;
    }
    // Lengths are converted to base units only now. The unit normal is a direction, so it stays
    // valid; d must be computed from the scaled point to match the scaled coordinates passed to
    // the solver.
    const double l2b = gedp->dbip->dbi_local2base;
    for (int i = 0; i < 3; ++i)
        for (double &c : face[i]) c *= l2b;
    const double d = n[0] * face[0][0] + n[1] * face[0][1] + n[2] * face[0][2];
    _ged_slab_solve(n, d, axis, std::atof(argv[12]) * l2b, std::atof(argv[13]) * l2b, face[3]);

    struct rt_db_internal internal;
    _ged_slab_make(&internal, face, n, thick * l2b);
    unsigned char minor = ID_ARB8;
    // The entry is created first, with a placeholder address and length 0, because the write below
    // needs a directory pointer. If that fails, the solid is still owned here and is freed.
    struct directory *dp = db_diradd(gedp->dbip, argv[1], RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
    if (!dp) {
        rt_db_free_internal(&internal);
        zu_vls_printf(gedp->ged_result, "Unable to add %s to the database.", argv[1]);
        return GED_ERROR;
    }
    if (rt_db_put_internal(dp, gedp->dbip, &internal, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database write failure.");
        return GED_ERROR;
    }
    return GED_OK;
}
