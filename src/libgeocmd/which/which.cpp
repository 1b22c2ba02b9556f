// which (also whichid) and whichair: the regions that carry given region ids or air codes, or
// the given numbers that no region uses.

#include <geocmd/dbi_state.h>
#include <geocmd/ged.h>
#include <geocmd/util.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/search.h>
#include <zu/opt.h>
#include <zu/ptbl.h>
#include <zu/vls.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../ged_checks_private.h"
#include "../ged_inspect_private.h"
#include "../ged_private.h"

namespace {

// A set of numbers held as disjoint, non-adjacent closed ranges (first -> last), so that a
// large range costs no more than a small one.
class RangeSet {
  public:
    // Needs lo <= hi and merges whatever the new range overlaps or touches. With 1-3 and 10-12
    // held, adding 4-9 first absorbs 1-3 and then 10-12, leaving the single range 1-12.
    void add(long lo, long hi) {
        auto it = ranges_.upper_bound(lo);
        if (it != ranges_.begin()) {
            auto prev = std::prev(it);
            // Only the nearest range starting at or below lo can reach it, since the ranges are
            // disjoint. The + 1 also joins a range that ends just before lo.
            if (prev->second + 1 >= lo) {
                lo = prev->first;
                hi = std::max(hi, prev->second);
                it = ranges_.erase(prev);
            }
        }
        // hi can grow with each range taken in, so the test is repeated against the new end.
        while (it != ranges_.end() && it->first <= hi + 1) {
            hi = std::max(hi, it->second);
            it = ranges_.erase(it);
        }
        ranges_[lo] = hi;
    }
    // The last range starting at or below v is the only one that could hold it, so one lookup is
    // enough.
    bool contains(long v) const {
        auto it = ranges_.upper_bound(v);
        if (it == ranges_.begin()) return false;
        return std::prev(it)->second >= v;
    }
    // Ascending by first number, an order that both reports in ged_which_core pass on to their
    // output.
    const std::map<long, long> &ranges() const { return ranges_; }

  private:
    std::map<long, long> ranges_;
};

}  // namespace

// Collects the requested numbers into a RangeSet, gathers candidate regions from the tree or the
// whole database, and maps each requested number in use to its region names. Both output forms,
// regions per number and unused numbers, are then produced from that map.
int ged_which_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    // Any command name other than "whichair" searches by region id.
    const bool air = !std::strcmp(argv[0], "whichair");
    const char *word = air ? "air code" : "ident";
    const char *words = air ? "air codes" : "idents";
    struct zu_vls usage = ZU_VLS_EMPTY;
    zu_vls_printf(&usage, "Usage: %s %s", argv[0],
                  air ? "[options] code(s)" : "[options] region_id(s)");

    int help = 0, script = 0, all = 0, unused = 0;
    struct zu_vls root = ZU_VLS_EMPTY;
    struct zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &help, "Print help and exit"},
        {"?", "", "", nullptr, &help, ""},
        {"s", "script", "", nullptr, &script, "Different output formatting for scripting"},
        {"V", "", "", nullptr, &all,
         "List all active ids, even if no associated regions are found"},
        {"U", "unused", "", nullptr, &unused, "Report unused ids in the specified range"},
        {"", "root", "<root_name>", zu_opt_vls, &root, "Search only in the tree below 'root_name'"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    // The returns below go through this helper, so that both strings are freed on every way out.
    auto done = [&](int ret) {
        zu_vls_free(&usage);
        zu_vls_free(&root);
        return ret;
    };
    if (argc == 1) {
        _ged_cmd_help(gedp, zu_vls_cstr(&usage), d);
        return done(GED_HELP);
    }
    // The parser works on a copy, which leaves the caller's argv as it was. The closing null is
    // not counted in the length passed on.
    std::vector<const char *> args(argv + 1, argv + argc);
    args.push_back(nullptr);
    const int left = zu_opt_parse(nullptr, args.size() - 1, args.data(), d);
    if (help) {
        _ged_cmd_help(gedp, zu_vls_cstr(&usage), d);
        return done(GED_OK);
    }
    if (left <= 0) {
        _ged_cmd_help(gedp, zu_vls_cstr(&usage), d);
        return done(GED_ERROR);
    }

    RangeSet wanted;
    for (int k = 0; k < left; k++) {
        int a = 0, b = 0;
        // "5-9" and "5:9" both give two numbers, and "5" gives one.
        const int n = std::sscanf(args[k], "%d%*[:-]%d", &a, &b);
        if (n < 1) {
            zu_vls_printf(gedp->ged_result, "Error: invalid range specification \"%s\"", args[k]);
            return done(GED_ERROR);
        }
        // Without this, a single 5 would become the range 0 to 5.
        if (n == 1) b = a;
        // The ends may be given in either order, but add needs the lower one first.
        wanted.add(std::min(a, b), std::max(a, b));
    }

    std::vector<struct directory *> regions;
    if (zu_vls_strlen(&root)) {
        struct directory *top = db_lookup(gedp->dbip, zu_vls_cstr(&root), 0);
        if (!top) {
            zu_vls_printf(gedp->ged_result, "Error: no object named %s in database.",
                          zu_vls_cstr(&root));
            return done(GED_ERROR);
        }
        struct zu_ptbl tbl;
        zu_ptbl_init(&tbl, 8, "which regions");
        // Unique objects are asked for, so a region used several times below the root is read
        // once.
        db_search(&tbl, DB_SEARCH_UNIQUE_OBJECTS, "-type region", 1, &top, gedp->dbip, nullptr,
                  nullptr, nullptr);
        for (int64_t k = 0; k < tbl.count; k++)
            regions.push_back(static_cast<struct directory *>(ZU_PTBL_GET(&tbl, k)));
        // The table is freed only after its pointers have been copied into regions.
        zu_ptbl_free(&tbl);
    } else {
        // Without a root, the hash chains of the directory are walked, which also finds regions
        // that no tree refers to.
        for (int i = 0; i < RT_DBNHASH; i++)
            for (struct directory *dp = db_dirptr(gedp->dbip, i); dp; dp = dp->d_next)
                if (dp->d_flags & RT_DIR_REGION) regions.push_back(dp);
    }

    // Holds only requested numbers that some region carries, in ascending order. The computation
    // of unused runs depends on both properties.
    std::map<long, std::set<std::string>> names;
    for (struct directory *dp : regions) {
        struct rt_db_internal intern;
        if (rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0) {
            zu_vls_printf(gedp->ged_result, "Database read error, aborting");
            return done(GED_ERROR);
        }
        const auto *comb = static_cast<const struct rt_comb_internal *>(intern.idb_ptr);
        // The value is copied out because the combination goes away with the record on the next
        // line.
        const long v = comb ? static_cast<long>(air ? comb->aircode : comb->region_id) : LONG_MIN;
        rt_db_free_internal(&intern);
        // Requests were parsed as int, so a value beyond that range can't have been asked for.
        if (comb && v >= INT_MIN && v <= INT_MAX && wanted.contains(v))
            names[v].insert(dp->d_namep);
    }

    struct zu_vls *out = gedp->ged_result;
    if (!unused) {
        // Script mode leaves out headings and newlines and writes only the names. Otherwise a
        // number without regions gets a heading only when all is set.
        auto print = [&](long v) {
            auto it = names.find(v);
            const bool has = it != names.end();
            if (!script && (all || has)) zu_vls_printf(out, "Region[s] with %s %ld:\n", word, v);
            if (!has) return;
            // The set orders names byte by byte, so they are copied and sorted again with
            // natural_compare.
            std::vector<std::string> sorted(it->second.begin(), it->second.end());
            std::sort(sorted.begin(), sorted.end(), [](const std::string &a, const std::string &b) {
                return natural_compare(a.c_str(), b.c_str()) < 0;
            });
            for (const std::string &n : sorted)
                zu_vls_printf(out, script ? " %s" : "   %s\n", n.c_str());
        };
        // This visits each number of each range, so its cost grows with the size of the ranges;
        // the other branch visits only numbers in use.
        if (all) {
            for (const auto &r : wanted.ranges())
                for (long v = r.first; v <= r.second; v++) print(v);
        } else {
            for (const auto &n : names) print(n.first);
        }
        return done(GED_OK);
    }

    // The unused numbers as runs: each wanted range minus the numbers in use.
    std::vector<std::pair<long, long>> runs;
    // next is the lowest number not yet accounted for. For 1-10 with 3, 4 and 8 in use, the runs
    // are 1-2, 5-7 and 9-10; nothing is added between 3 and 4 because next is already 4.
    for (const auto &r : wanted.ranges()) {
        long next = r.first;
        for (auto it = names.lower_bound(r.first); it != names.end() && it->first <= r.second;
             ++it) {
            if (it->first > next) runs.emplace_back(next, it->first - 1);
            next = it->first + 1;
        }
        // Closes the range with its tail, unless its last number is in use.
        if (next <= r.second) runs.emplace_back(next, r.second);
    }
    // Scripts get every number singly instead of as runs, and no text at all when nothing is
    // unused.
    if (script) {
        for (const auto &r : runs)
            for (long v = r.first; v <= r.second; v++) zu_vls_printf(out, "   %ld", v);
    } else if (runs.empty()) {
        zu_vls_printf(out, "No unused %s found\n", words);
    } else {
        zu_vls_printf(out, "Unused %s:\n", words);
        for (const auto &r : runs) {
            if (r.first == r.second)
                zu_vls_printf(out, "   %ld\n", r.first);
            else
                zu_vls_printf(out, "   %ld-%ld\n", r.first, r.second);
        }
    }
    return done(GED_OK);
}
