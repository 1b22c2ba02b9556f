// edcodes: the region codes below objects edited as text in an editor and applied back, or
// (-n) only the regions listed.

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/tree.h>
#include <zu/getopt.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_combtext_private.h"
#include "../ged_edit_cmds_private.h"
#include "../ged_private.h"
#include "../ged_regcodes_private.h"

namespace {

// Hands the region codes of the named objects to an editor as a text file and has them applied
// back, or just names the regions below those objects. ged_edcodes_core parses the options and
// returns early when a listing is all that is wanted. Otherwise it gives _ged_edit_through_file
// the object names and a callback that puts the file in order through sort_file. The options for
// an order or a listing exclude one another.
constexpr int kLineMax = 10240;

// Sorts the file's lines by region id (by_id) or by the text from the first '/'.
bool sort_file(const char *file, bool by_id) {
    FILE *fp = std::fopen(file, "r+");
    if (!fp) return false;
    std::vector<std::string> lines;
    std::vector<char> buf(kLineMax);
    while (zu_fgets(buf.data(), kLineMax, fp)) lines.emplace_back(buf.data());
    // A line without a slash gets an empty key, so it sorts ahead of the lines that have one.
    auto key = [](const std::string &s) {
        const size_t at = s.find('/');
        return at == std::string::npos ? std::string() : s.substr(at);
    };
    // The sort is stable, so lines with equal keys keep their order. Ids compare as numbers, which
    // puts 20 before 100; compared as text they would fall the other way round.
    std::stable_sort(lines.begin(), lines.end(), [&](const std::string &a, const std::string &b) {
        if (by_id) return std::atoi(a.c_str()) < std::atoi(b.c_str());
        return key(a) < key(b);
    });
    std::rewind(fp);
    for (const std::string &l : lines) std::fputs(l.c_str(), fp);
    std::fclose(fp);
    return true;
}

}  // namespace

int ged_edcodes_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "[-i|-n|-r|-E editor] object(s)";
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return _ged_edit_usage(gedp, argv[0], usage, GED_HELP);
    bool by_id = false, list_only = false, by_path = false;
    std::string editor;
    // The option scanner keeps its position in a global, so it must be set back before a new
    // argument vector is read.
    zu_optind = 1;
    int c;
    while ((c = zu_getopt(argc, (char *const *)argv, "E:inr")) != -1) {
        if (c == 'E') editor = zu_optarg;
        if (c == 'i') by_id = true;
        if (c == 'n') list_only = true;
        if (c == 'r') by_path = true;
    }
    if ((int)by_id + (int)list_only + (int)by_path > 1)
        return _ged_edit_usage(gedp, argv[0], usage, GED_ERROR);
    if (list_only) {
        for (int i = zu_optind; i < argc; ++i) {
            struct directory *dp = db_lookup(gedp->dbip, argv[i], 1);
            if (!dp) continue;
            RegionWalk lister{gedp, {}, {}};
            lister.stop_on_cycle = true;
            lister.on_region = [&](struct directory *region, const struct rt_comb_internal &) {
                zu_vls_printf(gedp->ged_result, " %s", region->d_namep);
            };
            if (!lister.walk(dp)) return GED_ERROR;
            // A cycle is reported through this flag and not through walk's return value, so both
            // have to be tested.
            if (lister.cycled) {
                zu_vls_printf(gedp->ged_result, "%s: nesting is too deep\n", argv[0]);
                return GED_ERROR;
            }
        }
        return GED_OK;
    }
    auto sort = [&](const char *path) {
        // With neither order asked for, the file stays untouched and counts as sorted.
        if (!(by_id || by_path) || sort_file(path, by_id)) return true;
        zu_vls_printf(gedp->ged_result, "%s: Failed to open temp file for sorting\n", argv[0]);
        return false;
    };
    return _ged_edit_through_file(gedp, "wcodes", "rcodes", editor, argc - zu_optind,
                                  argv + zu_optind, sort);
}
