// tol: show and set the tessellation and calculational tolerances of the database's writer
// handle.

#include <cmath>
#include <cstdio>
#include <cstring>

#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <zu/log.h>
#include <zu/vls.h>

#include "ged_private.h"

namespace {

// Keeps two groups of settings in the writer handle: wdb_ttol for tessellation and wdb_tol for
// calculation. The number of words picks the action: none prints the full report, one shows a
// single value, and pairs are stored from left to right. The normal tolerance is entered in
// degrees but held in radians, which is why both factors are needed. A tessellation value of zero
// means that no limit is set and prints as None.
constexpr double kDegToRad = M_PI / 180.0;
constexpr double kRadToDeg = 180.0 / M_PI;

// The B-rep tessellation limits, in report order.
struct Limit {
    // This is the word typed on the command line as well as the label in the report.
    const char *name;
    double zg_tess_tol::*field;
};
// The table serves lookup, report and storing alike, so a limit added here must also be named in
// one of set_one's two groups, or setting it ends as an unrecognized type.
const Limit kLimits[] = {
    {"absmax", &zg_tess_tol::absmax}, {"absmin", &zg_tess_tol::absmin},
    {"relmax", &zg_tess_tol::relmax}, {"relmin", &zg_tess_tol::relmin},
    {"lmax", &zg_tess_tol::lmax},     {"lmin", &zg_tess_tol::lmin},
};

// Returns a pointer into the static table, or null when the name is not one of the B-rep limits.
const Limit *find_limit(const char *name) {
    for (const Limit &l : kLimits)
        if (std::strcmp(l.name, name) == 0) return &l;
    return nullptr;
}

void limit_line(struct zu_vls *out, const char *name, double value) {
    if (value > 0.0)
        zu_vls_printf(out, "\t%s %g\n", name, value);
    else
        zu_vls_printf(out, "\t%s None\n", name);
}

void report(struct zu_vls *out, const rt_wdb *wdbp) {
    const zg_tess_tol &t = wdbp->wdb_ttol;
    const zn_tol &d = wdbp->wdb_tol;
    zu_vls_printf(out, "Current tolerance settings are:\n");
    zu_vls_printf(out, "Tessellation tolerances:\n");
    if (t.abs > 0.0)
        zu_vls_printf(out, "\tabs %g mm\n", t.abs);
    else
        zu_vls_printf(out, "\tabs None\n");
    if (t.rel > 0.0)
        zu_vls_printf(out, "\trel %g (%g%%)\n", t.rel, t.rel * 100.0);
    else
        zu_vls_printf(out, "\trel None\n");
    if (t.norm > 0.0) {
        // Splits the angle by carrying the fraction down: 22.5125 degrees gives 22 deg, the
        // remaining 0.5125 * 60 = 30.75 gives 30 min, and 0.75 * 60 gives 45 sec.
        double degrees = t.norm * kRadToDeg;
        int deg = static_cast<int>(degrees);
        double minutes = (degrees - deg) * 60.0;
        int min = static_cast<int>(minutes);
        double sec = (minutes - min) * 60.0;
        zu_vls_printf(out, "\tnorm %g degrees (%d deg %d min %g sec)\n", degrees, deg, min, sec);
    } else {
        zu_vls_printf(out, "\tnorm None\n");
    }
    zu_vls_printf(out, "Calculational tolerances:\n");
    // perp is held as a cosine, so acos turns it back into an angle; a perp of 0 reads as 90
    // degrees.
    zu_vls_printf(out, "\tdistance = %g mm\n\tperpendicularity = %g (cosine of %g degrees)\n",
                  d.dist, d.perp, std::acos(d.perp) * kRadToDeg);
    zu_vls_printf(out, "BRep specific tessellation tolerances:\n");
    for (const Limit &l : kLimits) limit_line(out, l.name, t.*l.field);
}

// One type name: its stored value; GED_ERROR for an unknown name.
int show_one(struct zu_vls *out, const rt_wdb *wdbp, const char *type) {
    const zg_tess_tol &t = wdbp->wdb_ttol;
    double value;
    if (std::strcmp(type, "abs") == 0) {
        value = t.abs;
    } else if (std::strcmp(type, "rel") == 0) {
        value = t.rel;
    } else if (std::strcmp(type, "norm") == 0) {
        value = t.norm;
    } else if (const Limit *l = find_limit(type)) {
        // The B-rep limits print as a labelled line, while the other types give the bare value.
        limit_line(out, l->name, t.*l->field);
        return GED_OK;
    } else if (std::strcmp(type, "dist") == 0) {
        zu_vls_printf(out, "%g", wdbp->wdb_tol.dist);
        return GED_OK;
    } else if (std::strcmp(type, "perp") == 0) {
        zu_vls_printf(out, "%g", wdbp->wdb_tol.perp);
        return GED_OK;
    } else {
        zu_vls_printf(out, "unrecognized tolerance type - %s", type);
        return GED_ERROR;
    }
    // Only abs, rel and norm get here. norm is shown as stored, in radians: after setting 90 it
    // prints 1.5708, whereas the full report gives degrees.
    if (value > 0.0)
        zu_vls_printf(out, "%g", value);
    else
        zu_vls_printf(out, "None");
    return GED_OK;
}

// One (type, value) pair; GED_ERROR stops the command.
int set_one(struct zu_vls *out, rt_wdb *wdbp, const char *type, const char *text) {
    zg_tess_tol &t = wdbp->wdb_ttol;
    zn_tol &d = wdbp->wdb_tol;
    double value;
    if (std::sscanf(text, "%lf", &value) != 1) {
        zu_vls_printf(out, "bad tolerance - %s", text);
        return GED_ERROR;
    }
    // Clamping happens before the type is looked at, so a negative rel or norm becomes 0 and
    // thereby clears that limit.
    if (value < 0.0) {
        zu_vls_printf(out, "negative tolerance clamped to 0.0\n");
        value = 0.0;
    }
    const bool absolute = std::strcmp(type, "abs") == 0 || std::strcmp(type, "absmax") == 0 ||
                          std::strcmp(type, "absmin") == 0;
    const bool relative = std::strcmp(type, "rel") == 0 || std::strcmp(type, "relmax") == 0 ||
                          std::strcmp(type, "relmin") == 0 || std::strcmp(type, "lmax") == 0 ||
                          std::strcmp(type, "lmin") == 0;
    if (absolute || relative) {
        // The distance tolerance is the floor for absolute limits: with dist at 0.005, setting abs
        // to 0.001 stores 0.005. The check uses dist as it stands now, so in one command a dist
        // pair placed before abs affects it, and one placed after does not.
        if (absolute && value < d.dist) {
            zu_vls_printf(out,
                          "absolute tolerance cannot be less than distance tolerance, clamped "
                          "to %f\n",
                          d.dist);
            value = d.dist;
        }
        // Unlike the absolute case, a value out of range is refused and not clamped; 1.0 itself is
        // already too large.
        if (relative && value >= 1.0) {
            zu_vls_printf(out, "relative tolerance must be between 0 and 1, not changed\n");
            return GED_ERROR;
        }
        // With abs and rel handled, the names left in the two groups are all in kLimits, so
        // find_limit cannot return null here.
        if (std::strcmp(type, "abs") == 0)
            t.abs = value;
        else if (std::strcmp(type, "rel") == 0)
            t.rel = value;
        else
            t.*find_limit(type)->field = value;
        return GED_OK;
    }
    if (std::strcmp(type, "norm") == 0) {
        if (value > 90.0) {
            zu_vls_printf(out, "Normal tolerance must be less than 90.0 degrees\n");
            return GED_ERROR;
        }
        t.norm = value * kDegToRad;
        return GED_OK;
    }
    if (std::strcmp(type, "dist") == 0) {
        // dist_sq must change together with dist, as it is its stored square.
        d.dist = value;
        d.dist_sq = value * value;
        return GED_OK;
    }
    if (std::strcmp(type, "perp") == 0) {
        if (value > 1.0) {
            zu_vls_printf(out, "Calculational perpendicular tolerance must be from 0 to 1\n");
            return GED_ERROR;
        }
        // para is derived from perp and must follow it: a perp of 0.001 gives a para of 0.999.
        d.perp = value;
        d.para = 1.0 - value;
        return GED_OK;
    }
    zu_vls_printf(out, "unrecognized tolerance type - %s", type);
    return GED_ERROR;
}

}  // namespace

int ged_tol_core(struct ged *gedp, int argc, const char *argv[]) {
    if (!gedp) {
        zu_log("A database is not open!\n");
        return GED_ERROR;
    }
    if (!gedp->ged_result) return GED_ERROR;
    if (!gedp->dbip) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "A database is not open!");
        return GED_ERROR;
    }
    if (argc < 1 || !argv) return GED_CMD_NAME_MISSING(gedp);
    zu_vls_trunc(gedp->ged_result, 0);

    rt_wdb *wdbp = wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_DEFAULT);
    if (!wdbp) return GED_ERROR;

    if (argc == 1) {
        report(gedp->ged_result, wdbp);
        return GED_OK;
    }
    if (argc == 2) return show_one(gedp->ged_result, wdbp, argv[1]);
    // The words after the command must form whole pairs. Three words, as in "abs 0.1 rel", are
    // refused here before anything is stored.
    if ((argc - 1) % 2 != 0) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0],
                      "([abs|rel|norm|dist|perp] [tolerance]) ...");
        return GED_ERROR;
    }
    // Pairs take effect one at a time. When a later one fails, those before it stay set.
    for (int k = 1; k + 1 < argc; k += 2) {
        if (set_one(gedp->ged_result, wdbp, argv[k], argv[k + 1]) != GED_OK) return GED_ERROR;
    }
    return GED_OK;
}
