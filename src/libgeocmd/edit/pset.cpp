// pset: sets a scalar parameter of a metaball (its method or its threshold).

#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/metaball.h>
#include <zu/vls.h>

#include <cctype>
#include <cmath>

#include "edit_private.h"
#include "pcmd_private.h"

namespace {

int set_metaball(struct ged *gedp, rt_metaball_internal *mb, const char *attribute, fastf_t val) {
    switch (std::tolower(static_cast<unsigned char>(attribute[0]))) {
        case 'm':
            // Limits the method to 0, 1 or 2 and drops the fraction: -3 gives 0, 1.9 gives 1 and 7
            // gives 2. The range tests come before the cast, so a huge value does not reach it.
            mb->method = val <= 0 ? 0 : val >= 2 ? 2 : static_cast<int>(val);
            return 0;
        case 't':
            // The sign is dropped, so -0.5 sets a threshold of 0.5.
            mb->threshold = std::fabs(val);
            return 0;
        default:
            zu_vls_printf(gedp->ged_result, "bad metaball attribute - %s", attribute);
            return 1;
    }
}

int apply(struct ged *gedp, struct rt_db_internal *ip, const char *attribute, const fastf_t *value,
          bool) {
    // The type must be checked before the cast below; -1 makes pcmd_run report the object as not
    // supported.
    if (ip->idb_minor_type != ID_METABALL) return -1;
    return set_metaball(gedp, static_cast<rt_metaball_internal *>(ip->idb_ptr), attribute,
                        value[0]);
}

// No lower limit is given, so zero and negative numbers reach set_metaball, which adjusts them
// itself.
const pcmd_desc desc = {"obj attribute val",
                        false,
                        1,
                        "%s: bad value - %s",
                        "%s: Object not eligible for scaling.",
                        apply};

}  // namespace

int ged_pset_core(struct ged *gedp, int argc, const char *argv[]) {
    return pcmd_run(gedp, argc, argv, desc);
}
