// tops: the objects that no combination refers to, in columns.

#include <geocmd/ged.h>
#include <geocmd/util.h>
#include <tracer/db.h>
#include <zu/vls.h>

#include <vector>

#include "../ged_checks_private.h"
#include "../ged_inspect_private.h"
#include "../ged_private.h"

int ged_tops_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);

    bool all = false, hidden = false, phony = false, plain = false;
    {
        GedOptScan scan;
        int c;
        while ((c = zu_getopt(argc, (char *const *)argv, "ahnp")) != -1) {
            if (c == 'a')
                all = true;
            else if (c == 'h')
                hidden = true;
            else if (c == 'n')
                plain = true;
            else if (c == 'p')
                phony = true;
        }
    }
    db_update_nref(gedp->dbip);
    all = all || db_version(gedp->dbip) <= 4;

    std::vector<struct directory *> tops;
    for (int i = 0; i < RT_DBNHASH; i++)
        for (struct directory *dp = db_dirptr(gedp->dbip, i); dp; dp = dp->d_next) {
            if (dp->d_nref != 0) continue;
            const bool is_hidden = dp->d_flags & RT_DIR_HIDDEN;
            const bool is_phony = dp->d_addr == RT_DIR_PHONY_ADDR;
            bool take;
            if (all)
                take = true;
            else if (hidden)
                take = is_hidden || (phony && is_phony);
            else if (phony)
                take = is_phony;
            else
                take = !is_hidden && !is_phony;
            if (take) tops.push_back(dp);
        }
    _ged_vls_col_pr4v(gedp->ged_result, tops.data(), tops.size(), plain ? 1 : 0, 0);
    return GED_OK;
}
