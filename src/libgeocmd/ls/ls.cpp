// ls (also t): object names of the open database by kind, by attributes, in columns, as a
// plain list or one object per line in the long format.

#include <geocmd/ged.h>
#include <geocmd/util.h>
#include <tracer/binunif.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <zu/avs.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/ptbl.h>
#include <zu/sort.h>
#include <zu/str.h>
#include <zu/units.h>
#include <zu/vls.h>

#include <cstring>
#include <string>
#include <vector>

#include "../ged_checks_private.h"
#include "../ged_inspect_private.h"
#include "../ged_private.h"

namespace {

// The switches of one call, as ints because the option table in ged_ls_core points straight at
// them. The options -p and -s share the field prims, so either one asks for primitives.
struct LsFlags {
    int help = 0, all = 0, combs = 0, regions = 0, prims = 0, quiet = 0, longfmt = 0, human = 0,
        by_size = 0, attrs = 0, or_mode = 0;
};

// Sorting works on an array of directory pointers, so a and b point at pointers and need two steps
// to reach an entry.
int cmp_name(const void *a, const void *b, void *) {
    const auto *da = *static_cast<struct directory *const *>(a);
    const auto *db = *static_cast<struct directory *const *>(b);
    return zu_strcmp(da->d_namep, db->d_namep);
}

// Smallest object first. The two comparisons give -1, 0 or 1 without subtracting the lengths,
// whose difference could wrap or not fit an int. Lengths 10 and 30 give 0 - 1 = -1. Equal lengths
// give 0, and names do not break the tie.
int cmp_len(const void *a, const void *b, void *) {
    const auto *da = *static_cast<struct directory *const *>(a);
    const auto *db = *static_cast<struct directory *const *>(b);
    return (da->d_len > db->d_len) - (da->d_len < db->d_len);
}

// The type word of the long format; a primitive is read for its label.
std::string type_word(struct ged *gedp, struct directory *dp) {
    // A region also carries the comb flag, so the region flag is looked at inside this test.
    if (dp->d_flags & RT_DIR_COMB) return (dp->d_flags & RT_DIR_REGION) ? "region" : "comb";
    if (dp->d_flags & RT_DIR_SOLID) {
        struct rt_db_internal intern;
        // An object that cannot be read still gets a line in the listing, under the general word.
        if (rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0) return "primitive";
        // The label is copied into a string before the internal form is freed.
        std::string label = intern.idb_functab ? intern.idb_functab->ft_label : "primitive";
        rt_db_free_internal(&intern);
        return label;
    }
    if (dp->d_major_type == 10) return "binary(mime)";
    if (dp->d_major_type == DB5_MAJORTYPE_BINARY_UNIF) {
        struct rt_db_internal probe;
        // The type name lookup takes an internal form, so an empty one carrying just the two type
        // numbers is enough and the object is not read.
        RT_DB_INTERNAL_INIT(&probe);
        probe.idb_major_type = dp->d_major_type;
        probe.idb_minor_type = dp->d_minor_type;
        const char *s = rt_binunif_typestr(&probe);
        return s ? s : "";
    }
    if (dp->d_major_type == DB5_MAJORTYPE_ATTRIBUTE_ONLY) return "global";
    return "";
}

// The width the type word of an entry takes, measured as the long format counts it.
size_t type_width(struct ged *gedp, struct directory *dp) {
    // Regions are tested before combs because they carry both flags. The 6 and 4 are the lengths
    // of "region" and "comb" and must follow the words in type_word.
    if (dp->d_flags & RT_DIR_REGION) return 6;
    if (dp->d_flags & RT_DIR_COMB) return 4;
    if (dp->d_flags & RT_DIR_SOLID) {
        const std::string w = type_word(gedp, dp);
        return w == "primitive" ? 9 : w.size();
    }
    return type_word(gedp, dp).size();
}

// Works in two passes: the first finds the widest name and type word, the second prints with
// padding to those widths. With names "a" and "abc" the width is 3, so "a" gets two blanks. A
// primitive is read from the database in both passes, since type_word keeps nothing.
void long_listing(struct ged *gedp, std::vector<struct directory *> &dirs, const LsFlags &f) {
    size_t name_w = 0, type_w = 0;
    for (struct directory *dp : dirs) {
        name_w = std::max(name_w, std::strlen(dp->d_namep));
        type_w = std::max(type_w, type_width(gedp, dp));
    }
    // With no kind asked for, every entry passes the filter below.
    const bool any_kind = f.combs || f.regions || f.prims;
    for (struct directory *dp : dirs) {
        const bool comb = dp->d_flags & RT_DIR_COMB;
        const bool region = dp->d_flags & RT_DIR_REGION;
        const bool prim = dp->d_flags & RT_DIR_SOLID;
        if (!(f.all || !any_kind || (comb && f.combs) || (region && f.regions) ||
              (prim && f.prims)))
            continue;
        const std::string word = type_word(gedp, dp);
        zu_vls_printf(gedp->ged_result, "%s", dp->d_namep);
        for (size_t k = std::strlen(dp->d_namep); k < name_w; k++)
            zu_vls_putc(gedp->ged_result, ' ');
        zu_vls_printf(gedp->ged_result, " %s", word.c_str());
        for (size_t k = word.size(); k < type_w; k++) zu_vls_putc(gedp->ged_result, ' ');
        zu_vls_printf(gedp->ged_result, " %2d %2d ", dp->d_major_type, dp->d_minor_type);
        if (f.human) {
            // Room for four characters and the closing null, which is what limits the scaled size
            // text.
            char buf[5] = {0};
            zu_humanize_number(buf, sizeof(buf), static_cast<int64_t>(dp->d_len), "",
                               ZU_HUMANIZE_AUTOSCALE,
                               ZU_HUMANIZE_DECIMAL | ZU_HUMANIZE_NOSPACE | ZU_HUMANIZE_BYTES);
            zu_vls_printf(gedp->ged_result, " %s\n", buf);
        } else {
            zu_vls_printf(gedp->ged_result, "%ld\n", static_cast<long>(dp->d_len));
        }
    }
}

// The tests run from the outer pointer inwards, so the magic number is read only once both
// pointers are known to be set.
bool result_list_usable(struct ged *gedp) {
    return gedp->ged_result_lines && gedp->ged_result_lines->results_tbl &&
           gedp->ged_result_lines->results_tbl->l.magic == ZU_PTBL_MAGIC;
}

}  // namespace

int ged_ls_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    // Names from an earlier command must not mix with those added below. The long format adds
    // none, so after it the list stays empty.
    ged_results_clear(gedp->ged_result_lines);

    LsFlags f;
    struct zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &f.help, "Print help and exit"},
        {"a", "all", "", nullptr, &f.all, "Do not ignore static objects."},
        {"c", "combs", "", nullptr, &f.combs, "List combinations"},
        {"r", "regions", "", nullptr, &f.regions, "List regions"},
        {"p", "primitives", "", nullptr, &f.prims, "List primitives"},
        {"s", "", "", nullptr, &f.prims, ""},
        {"q", "quiet", "", nullptr, &f.quiet,
         "Suppress informational output messages during database lookup process"},
        {"l", "", "", nullptr, &f.longfmt, "Use long reporting format"},
        {"H", "human-readable", "", nullptr, &f.human,
         "When printing using long format, use human readable sizes for object size"},
        {"S", "sort", "", nullptr, &f.by_size, "Sort using object size"},
        {"A", "attributes", "", nullptr, &f.attrs,
         "List objects having all of the specified attribute name/value pairs"},
        {"o", "or", "", nullptr, &f.or_mode,
         "In attribute mode, match if one or more attribute patterns match"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};

    struct zu_vls msgs = ZU_VLS_EMPTY;
    // The parser gets its own array without the command word. Afterwards the words that are not
    // options stand at its front, and left counts them. The null at the end is not counted in the
    // size passed on.
    std::vector<const char *> args(argv + 1, argv + argc);
    args.push_back(nullptr);
    const int left = zu_opt_parse(&msgs, args.size() - 1, args.data(), d);
    if (left < 0) {
        zu_vls_printf(gedp->ged_result, "%s\n", zu_vls_cstr(&msgs));
        zu_vls_free(&msgs);
        return GED_ERROR;
    }
    zu_vls_free(&msgs);
    if (f.help) {
        char *opts = zu_opt_describe(d, nullptr);
        zu_vls_printf(gedp->ged_result, "Usage:\n");
        zu_vls_printf(gedp->ged_result,
                      "ls [-achlpqrs] [object_pattern_1] [object_pattern_2]...\n");
        zu_vls_printf(gedp->ged_result,
                      "ls -A [-o] [-achlpqrs] [Key1{value1}] [Key2{value2}]...\n");
        zu_vls_printf(gedp->ged_result, "\n");
        zu_vls_printf(gedp->ged_result, "Options:\n%s", opts ? opts : "");
        zu_free(opts, "help str");
        return GED_OK;
    }

    // One kind only, in this order of precedence.
    int mask = -9;
    // With -r and -c together the mask is the region flag alone, so other combs are left out. With
    // no kind given the mask stays -9, every bit but the one of value 8, and an entry passes on
    // any other flag it has.
    if (f.regions)
        mask = RT_DIR_REGION;
    else if (f.prims)
        mask = RT_DIR_SOLID;
    else if (f.combs)
        mask = RT_DIR_COMB;
    else if (f.all)
        mask = -1;

    std::vector<struct directory *> dirs;
    if (f.attrs) {
        // Names and values come in pairs, so -A needs at least one pair: "color red" leaves 2
        // words and is accepted, while "color" alone leaves 1 and is refused. The message goes to
        // the log, not to the result string.
        if (left < 2 || left % 2) {
            zu_log("Error: ls -A option expects even number of 'name value' pairs\n\n");
            return GED_ERROR;
        }
        struct zu_attribute_value_set avs;
        zu_avs_init_empty(&avs);
        for (int k = 0; k + 1 < left; k += 2) {
            if (f.or_mode)
                zu_avs_add_nonunique(&avs, args[k], args[k + 1]);
            else
                zu_avs_add(&avs, args[k], args[k + 1]);
        }
        // The set is needed until the lookup returns. In or mode it may hold one name several
        // times with different values, and the last argument 2 asks for a match on any pair
        // instead of all.
        struct zu_ptbl *tbl = db_lookup_by_attr(gedp->dbip, mask, &avs, f.or_mode ? 2 : 1);
        zu_avs_free(&avs);
        if (tbl) {
            // Just the table is released here. The entries it pointed to belong to the database
            // and stay usable in dirs.
            for (size_t k = 0; k < static_cast<size_t>(tbl->count); k++)
                dirs.push_back(static_cast<struct directory *>(ZU_PTBL_GET(tbl, k)));
            zu_ptbl_free(tbl);
            zu_free(tbl, "wdb_ls_cmd pointer table");
        }
    } else if (left > 0) {
        // A name that is not found, or is of another kind, is skipped and the command still
        // succeeds. A name given twice is listed twice. Hidden objects are not held back here as
        // they are in the full walk.
        for (int k = 0; k < left; k++) {
            struct directory *dp = db_lookup(gedp->dbip, args[k], f.quiet ? 0 : 1);
            if (dp && (dp->d_flags & mask)) dirs.push_back(dp);
        }
    } else {
        // Walks every chain of the name hash table, so entries arrive in no useful order and need
        // the sorting further down.
        for (int i = 0; i < RT_DBNHASH; i++)
            for (struct directory *dp = db_dirptr(gedp->dbip, i); dp; dp = dp->d_next) {
                if (!(dp->d_flags & mask)) continue;
                if ((dp->d_flags & RT_DIR_HIDDEN) && !f.all) continue;
                dirs.push_back(dp);
            }
    }

    // Without a kind, -a or -l the names go out in columns. This path leaves before the sort below
    // and passes the size switch on instead. The whole column text becomes one entry of the result
    // list.
    if (!f.longfmt && !f.all && !f.combs && !f.regions && !f.prims) {
        if (dirs.empty()) return GED_OK;
        _ged_vls_col_pr4v(gedp->ged_result, dirs.data(), dirs.size(), 0, f.by_size);
        _ged_results_add(gedp->ged_result_lines, zu_vls_cstr(gedp->ged_result));
        return GED_OK;
    }
    zu_sort(dirs.data(), dirs.size(), sizeof(struct directory *), f.by_size ? cmp_len : cmp_name,
            nullptr);
    if (f.longfmt) {
        long_listing(gedp, dirs, f);
        return GED_OK;
    }
    // Tested once before the loop, since the list does not change its state between names.
    const bool lines = result_list_usable(gedp);
    for (struct directory *dp : dirs) {
        const bool comb = dp->d_flags & RT_DIR_COMB;
        // The mask has already narrowed dirs to one kind, so of several kind switches the one
        // highest in precedence decides what is left to print.
        const bool pass = f.all || (!comb && f.prims) || (comb && f.combs) ||
                          ((dp->d_flags & RT_DIR_REGION) && f.regions);
        if (!pass) continue;
        zu_vls_printf(gedp->ged_result, "%s ", dp->d_namep);
        if (lines) _ged_results_add(gedp->ged_result_lines, dp->d_namep);
    }
    return GED_OK;
}
