// lt: the members of one combination with their boolean operators, or joined by a separator.

#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_inspect_private.h"
#include "../ged_private.h"

// Options come first, then the lookup, and then the tree of the combination is flattened and
// printed member by member.
int ged_lt_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char usage[] = "[-c sep_char] object";
    // A result of zero or more ends the command at once; a negative one means go on.
    if (const int ret = GED_BEGIN_WITH_USAGE(gedp, argc, argv, usage); ret >= 0) return ret;

    int sep = -1;
    {
        GedOptScan scan;
        int c;
        while ((c = zu_getopt(argc, (char *const *)argv, "c:")) != -1) {
            if (c == 'c') {
                // Just the first character counts, so "-c ::" joins with a single colon. The value
                // -1 means no separator was given.
                sep = zu_optarg ? zu_optarg[0] : -1;
                continue;
            }
            zu_vls_printf(gedp->ged_result, "Unrecognized option - %c", c);
            return GED_ERROR;
        }
    }
    struct directory *dp = nullptr;
    // The count is tested first, so argv is read only when exactly one word is left. An unknown
    // object also gets the usage text.
    if (argc - zu_optind != 1 || !(dp = db_lookup(gedp->dbip, argv[zu_optind], 1))) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
        return GED_ERROR;
    }
    // An object that is not a combination has no members: the result stays empty and the command
    // succeeds.
    if (!(dp->d_flags & RT_DIR_COMB)) return GED_OK;

    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database read error, aborting");
        return GED_ERROR;
    }
    auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
    int ret = GED_OK;
    {
        // This block ends the list before intern is freed, because its members point at tree
        // nodes.
        GedMemberList list;
        if (list.flatten(comb, true) < 0) {
            zu_vls_printf(gedp->ged_result, "Cannot flatten tree for listing");
            ret = GED_ERROR;
        } else {
            bool first = true;
            for (const struct rt_tree_array &m : list.members()) {
                const char *name = m.node->tr_l.tl_name;
                // Members a, b and c with the separator "," print "a,b,c" without operators.
                // Without one, each member gets its operator letter and braces.
                if (sep < 0)
                    zu_vls_printf(gedp->ged_result, "{%c %s} ", _ged_op_letter(m.op), name);
                else if (first)
                    zu_vls_printf(gedp->ged_result, "%s", name);
                else
                    zu_vls_printf(gedp->ged_result, "%c%s", sep, name);
                first = false;
            }
        }
    }
    rt_db_free_internal(&intern);
    return ret;
}
