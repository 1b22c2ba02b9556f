// rcodes: applies a file of region codes, as wcodes writes it, to the regions it names.

#include <cstdio>
#include <cstring>
#include <vector>

#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_private.h"
#include "../ged_regcodes_private.h"

namespace {

constexpr int kLineMax = 10240;

}  // namespace

int ged_rcodes_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc != 2) {
        zu_vls_printf(gedp->ged_result, "Usage: %s filename", argv[0]);
        return argc == 1 ? GED_HELP : GED_ERROR;
    }
    const char *file = argv[1];
    FILE *fp = std::fopen(file, "r");
    if (!fp) {
        zu_vls_printf(gedp->ged_result, "%s: Failed to read file - %s", argv[0], file);
        return GED_ERROR;
    }
    struct db_i *dbip = gedp->dbip;
    size_t matched = 0, updated = 0;
    std::vector<char> line_buf(kLineMax), word_buf(kLineMax);
    char *line = line_buf.data(), *word = word_buf.data();
    while (zu_fgets(line, kLineMax, fp)) {
        int id, air, mat, los;
        if (std::sscanf(line, "%d%*c%d%*c%d%*c%d%s", &id, &air, &mat, &los, word) != 5) continue;
        const char *slash = std::strrchr(word, '/');
        const char *name = slash ? slash + 1 : word;
        if (!*name) continue;
        struct directory *dp = db_lookup(dbip, name, 1);
        if (!dp) {
            zu_vls_printf(gedp->ged_result, "%s: Warning - %s not found in database.\n", file,
                          name);
            continue;
        }
        struct rt_db_internal intern;
        const int got =
            (dp->d_flags & RT_DIR_REGION) ? rt_db_get_internal(&intern, dp, dbip, nullptr) : -1;
        if (got != ID_COMBINATION) {
            if (got >= 0) rt_db_free_internal(&intern);
            zu_vls_printf(gedp->ged_result, "%s: Warning - %s not a region\n", file, name);
            continue;
        }
        ++matched;
        auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
        if (comb->region_id == id && comb->aircode == air && comb->DUVOmater == mat &&
            comb->los == los) {
            rt_db_free_internal(&intern);
            continue;
        }
        comb->region_id = id;
        comb->aircode = air;
        comb->DUVOmater = mat;
        comb->los = los;
        if (rt_db_put_internal(dp, dbip, &intern, nullptr) < 0) {
            zu_vls_printf(gedp->ged_result, "Database write error, aborting.\n");
            zu_vls_printf(gedp->ged_result,
                          "The in-memory table of contents may not match the status of the "
                          "on-disk\ndatabase.  The on-disk database should still be intact.  For "
                          "safety, \nyou should exit now, and resolve the I/O problem, before "
                          "continuing.\n");
            std::fclose(fp);
            return GED_ERROR;
        }
        ++updated;
    }
    std::fclose(fp);
    if (!matched)
        zu_vls_printf(gedp->ged_result,
                      "WARNING: rcodes file \"%s\" contained no matching lines.  Geometry "
                      "unchanged.\n",
                      file);
    else if (!updated)
        zu_vls_printf(gedp->ged_result, "NOTE: 0 regions updated, geometry unchanged.\n");
    else
        zu_vls_printf(gedp->ged_result, "NOTE: rcodes file \"%s\" applied.  %zu region%supdated.\n",
                      file, updated, updated == 1 ? " " : "s ");
    return GED_OK;
}
