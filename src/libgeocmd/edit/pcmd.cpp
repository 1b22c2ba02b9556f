// The common frame of the parameter commands.

#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/internal.h>
#include <zu/vls.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "../ged_checks_private.h"
#include "../ged_private.h"
#include "edit_private.h"
#include "pcmd_private.h"

// Parses and checks the arguments against the caller's descriptor before touching the database,
// then reads the object, lets the descriptor's apply routine change the record in memory, and
// writes it back. Only an apply result of 0 leads to the write, so a refused edit leaves the
// stored object as it was.
std::string pcmd_lower(const char *attribute) {
    std::string s(attribute);
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

int pcmd_run(struct ged *gedp, int argc, const char *argv[], const pcmd_desc &desc) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    const bool relative = desc.relative_allowed && argc == 5 && std::strcmp(argv[1], "-r") == 0;
    if (argc != 4 && !relative) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], desc.usage);
        return argc == 1 ? GED_HELP : GED_ERROR;
    }
    // Counting from the end serves both forms: the three operands are last whether or not "-r"
    // stands before them.
    const char *obj = argv[argc - 3];
    const char *attribute = argv[argc - 2];
    const char *text = argv[argc - 1];

    double v[3] = {0, 0, 0};
    const int got = desc.values == 3 ? std::sscanf(text, "%lf %lf %lf", &v[0], &v[1], &v[2])
                                     : std::sscanf(text, "%lf", &v[0]);
    // Empty text makes sscanf return EOF, which also differs from the wanted count. The negated
    // comparison refuses NaN as well as values at or below the limit.
    if (got != desc.values || (desc.above >= 0 && !(v[0] > desc.above))) {
        zu_vls_printf(gedp->ged_result, desc.bad_value, argv[0], text);
        return GED_ERROR;
    }
    fastf_t value[3] = {v[0], v[1], v[2]};

    const char *slash = std::strrchr(obj, '/');
    // "a/b/c" looks up "c"; a path ending in a slash leaves an empty name and is refused below.
    const char *last = slash ? slash + 1 : obj;
    if (*last == '\0') {
        zu_vls_printf(gedp->ged_result, "%s: illegal input - %s", argv[0], obj);
        return GED_ERROR;
    }
    struct directory *dp = db_lookup(gedp->dbip, last, 0);
    if (!dp) {
        zu_vls_printf(gedp->ged_result, "%s: %s not found", argv[0], obj);
        return GED_ERROR;
    }
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database read failure.");
        return GED_ERROR;
    }
    // The apply routines choose their cast by minor type alone, so the major type must be settled
    // first.
    if (intern.idb_major_type != DB5_MAJORTYPE_ZARVIK) {
        zu_vls_printf(gedp->ged_result, desc.not_eligible, argv[0]);
        rt_db_free_internal(&intern);
        return GED_ERROR;
    }
    const int ret = desc.apply(gedp, &intern, attribute, value, relative);
    if (ret < 0) {
        zu_vls_printf(gedp->ged_result, "%s: Object not yet supported.", argv[0]);
        rt_db_free_internal(&intern);
        return GED_ERROR;
    }
    if (ret != 0) {
        rt_db_free_internal(&intern);
        return GED_ERROR;
    }
    if (rt_db_put_internal(dp, gedp->dbip, &intern, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database write failure.");
        return GED_ERROR;
    }
    return GED_OK;
}
