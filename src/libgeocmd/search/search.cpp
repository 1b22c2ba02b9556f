// search: the database's search language from path roots, printing full paths or names in
// natural order.

#include <geocmd/dbi_state.h>
#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/ls.h>
#include <tracer/search.h>
#include <zu/argv.h>
#include <zu/getopt.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/path.h>
#include <zu/ptbl.h>
#include <zu/sort.h>
#include <zu/vls.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../ged_checks_private.h"
#include "../ged_inspect_private.h"
#include "../ged_private.h"

namespace {

// Kept in the same flags word as the DB_SEARCH_ bits; masking with kLanguageFlags strips it before
// db_search sees the flags.
constexpr int kPrintTotal = 16;  // this command's own flag: print the number of results
constexpr int kLanguageFlags =
    DB_SEARCH_NO_TREES | DB_SEARCH_INCLUDE_HIDDEN | DB_SEARCH_UNIQUE_OBJECTS | DB_SEARCH_SILENT;

// One root set: what is searched from one path argument and how its results print.
struct SearchSet {
    // FullPaths searches from one root at a time and prints paths, Local prints the names of the
    // unique objects found, and Flat passes no roots and adds DB_SEARCH_NO_TREES.
    enum Type { FullPaths = 0, Local = 1, Flat = 2 };
    // Leading part of the path argument, printed before each result of a FullPaths set. For "/a/b"
    // the search starts at b and the prefix is "/a"; for "/b" the parent is one character long and
    // the prefix stays empty.
    std::string prefix;
    std::vector<struct directory *> paths;
    int type = Local;
};

// The -exec binding: the search language calls this with the context and the callback's
// data, and it runs the callback registered for the search command.
int exec_adapter(int argc, const char **argv, void *client1, void *client2) {
    auto *gedp = static_cast<struct ged *>(client1);
    ged_clbk_func f = nullptr;
    void *unused = nullptr;
    // The data stored with the callback is not needed here, since client2 already carries what
    // ged_search_core fetched. With no callback the result is 0.
    if (ged_clbk_get(&f, &unused, gedp, "search", 0) != 0 || !f) return 0;
    return f(argc, argv, gedp, client2);
}

void collect_dirs(struct zu_ptbl *tbl, std::vector<struct directory *> &out) {
    for (int64_t k = 0; k < tbl->count; k++)
        out.push_back(static_cast<struct directory *>(ZU_PTBL_GET(tbl, k)));
}

// Writes the names of a table of unique objects, one per line, in natural order.
size_t print_names(struct zu_vls *out, struct zu_ptbl *tbl) {
    std::vector<struct directory *> dirs;
    collect_dirs(tbl, dirs);
    std::sort(dirs.begin(), dirs.end(), [](const struct directory *a, const struct directory *b) {
        return natural_compare(a->d_namep, b->d_namep) < 0;
    });
    for (const struct directory *dp : dirs) zu_vls_printf(out, "%s\n", dp->d_namep);
    return dirs.size();
}

// Writes the full paths of a search result, each formatted once into one shared buffer, in
// natural order.
size_t print_paths(struct zu_vls *out, struct zu_ptbl *tbl, const struct db_i *dbip, int fp_flags,
                   const std::string &prefix) {
    const size_t n = static_cast<size_t>(tbl->count);
    // Sizes the buffer ahead of the formatting to save regrowth. With no extras, a path of "hull"
    // and "bolt" counts 4 + 1 and 4 + 1 for names and separators plus 1 for the terminator, 11 in
    // all.
    size_t estimate = 0;
    for (size_t k = 0; k < n; k++) {
        const auto *fp = static_cast<const struct db_full_path *>(ZU_PTBL_GET(tbl, k));
        for (size_t j = 0; j < fp->fp_len; j++) {
            estimate += std::strlen(fp->fp_names[j] ? fp->fp_names[j]->d_namep : "") + 1;
            if (fp_flags & DB_FP_SHOW_BOOL) estimate += 2;
            if (fp->fp_cinst && fp->fp_cinst[j]) estimate += 16;
            if (fp_flags & DB_FP_SHOW_TYPE) estimate += 32;
        }
        estimate += 1;
    }
    struct zu_vls buf = ZU_VLS_EMPTY;
    zu_vls_extend(&buf, estimate);
    // Offsets rather than pointers are stored, because the buffer may move while it grows; base is
    // taken only after the last path is in.
    std::vector<size_t> offsets;
    offsets.reserve(n);
    for (size_t k = 0; k < n; k++) {
        offsets.push_back(zu_vls_strlen(&buf));
        db_fullpath_to_vls(&buf, static_cast<const struct db_full_path *>(ZU_PTBL_GET(tbl, k)),
                           dbip, fp_flags);
        // The terminator is stored as a character, so each path is a C string of its own: if the
        // first formats as "/a", the second starts at offset 3.
        zu_vls_putc(&buf, '\0');
    }
    const char *base = zu_vls_addr(&buf);
    std::sort(offsets.begin(), offsets.end(),
              [base](size_t a, size_t b) { return natural_compare(base + a, base + b) < 0; });
    for (size_t off : offsets) {
        if (!prefix.empty())
            zu_vls_printf(out, "%s%s\n", prefix.c_str(), base + off);
        else
            zu_vls_printf(out, "%s\n", base + off);
    }
    zu_vls_free(&buf);
    return n;
}

// The entries of db_ls as a vector.
std::vector<struct directory *> listed(const struct db_i *dbip, int flags) {
    struct directory **dpv = nullptr;
    const size_t n = db_ls(dbip, flags, nullptr, &dpv);
    // db_ls hands over the array but not the entries it points to, so the array alone is freed
    // once it is copied.
    std::vector<struct directory *> v(dpv, dpv + n);
    zu_free(dpv, "directory pointer array");
    return v;
}

// The expression text: every word quoted, quotes and backslashes escaped.
std::string quote_expression(int argc, char **argv) {
    std::string expr;
    for (int k = 0; k < argc; k++) {
        if (k) expr += ' ';
        // Quoting keeps a word with spaces or brackets as one token when the search language
        // splits the text again: the word a"b becomes "a\"b".
        expr += '"';
        for (const char *c = argv[k]; *c; c++) {
            if (*c == '"' || *c == '\\') expr += '\\';
            expr += *c;
        }
        expr += '"';
    }
    return expr;
}

}  // namespace

// Runs in stages: options, path arguments into root sets, a trial parse of the expression, then
// the searches, whose output goes to gedp->ged_result. Under -Q a path or expression error returns
// GED_OK without text.
int ged_search_core(struct ged *gedp, int argc, const char *argv_in[]) {
    static const char usage[] = "[-a] [-v[v..]] [-Q] [-h] [path] [expressions...]\n";
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);

    ged_clbk_func clbk = nullptr;
    void *clbk_data = nullptr;
    if (ged_clbk_get(&clbk, &clbk_data, gedp, argv_in[0], 0) == 1) {
        zu_log("search cmd callback retrieval error\n");
        return GED_ERROR;
    }
    db_search_exec_t cb = clbk ? exec_adapter : nullptr;

    // Leading option words: two characters long or starting "-v"; "-name" and the like are
    // the expression's.
    int optwords = 0;
    // For -a -vv -name x the scan stops at -name and optwords is 2, so the option parser sees only
    // the first two words.
    for (int k = 1; k < argc && argv_in[k][0] == '-'; k++) {
        if (std::strlen(argv_in[k]) == 2 || argv_in[k][1] == 'v')
            optwords = k;
        else
            break;
    }
    int flags = 0, fp_flags = DB_FP_SHOW_INSTANCE;
    bool all = false, quiet = false, help = false;
    int first = 1;
    if (optwords) {
        GedOptScan scan;
        int c;
        auto *const *argv = const_cast<char *const *>(argv_in);
        while (zu_optind <= optwords && (c = zu_getopt(optwords + 1, argv, "?aQhv::")) != -1) {
            if (c == '?' && zu_optopt != '?') {
                // The word holding the unknown letter is the one just scanned.
                int word = zu_optind > optwords ? optwords : zu_optind;
                // zu_optind moves on only when a word is used up, so it may name this word or the
                // next; the first option word containing the letter is taken instead.
                for (int k = 1; k <= optwords; k++)
                    if (std::strchr(argv_in[k] + 1, zu_optopt)) {
                        word = k;
                        break;
                    }
                zu_vls_printf(gedp->ged_result, "Error: option %s is unknown.\nUsage: %s",
                              argv_in[word], usage);
                return GED_ERROR;
            }
            switch (c) {
                case 'a':
                    all = true;
                    flags |= DB_SEARCH_INCLUDE_HIDDEN;
                    break;
                case 'Q':
                    quiet = true;
                    flags |= DB_SEARCH_SILENT;
                    break;
                case 'h':
                case '?':
                    help = true;
                    break;
                case 'v':
                    // The letters after the first v arrive as the option's value: -vv gives "v"
                    // and adds the booleans, -vvv gives "vv" and adds the types too.
                    if (zu_optarg && zu_optarg[0] == 'v') {
                        flags |= kPrintTotal;
                        fp_flags |= DB_FP_SHOW_BOOL;
                        if (zu_optarg[1]) fp_flags |= DB_FP_SHOW_TYPE;
                    } else {
                        // A value that is not more v letters goes back to the argument list.
                        if (zu_optarg && zu_optind > 1 && argv_in[zu_optind - 1] == zu_optarg)
                            zu_optind--;
                        // Each separate -v climbs one step, so -v -v -v ends with the same flags
                        // as -vvv.
                        if (!(flags & kPrintTotal))
                            flags |= kPrintTotal;
                        else if (!(fp_flags & DB_FP_SHOW_BOOL))
                            fp_flags |= DB_FP_SHOW_BOOL;
                        else
                            fp_flags |= DB_FP_SHOW_TYPE;
                    }
                    break;
                default:
                    break;
            }
        }
        first = zu_optind;
    }
    if (help || first >= argc) {
        zu_vls_trunc(gedp->ged_result, 0);
        if (!quiet) zu_vls_printf(gedp->ged_result, "Usage: %s", usage);
        return GED_OK;
    }

    const int nargs = argc - first;
    char **args = zu_argv_dup(nargs, argv_in + first);
    // LS_SEL_TOP picks objects by their reference counts, so these are brought up to date before
    // the first listing.
    db_update_nref(gedp->dbip);
    zu_vls_trunc(gedp->ged_result, 0);
    const int top_sel = LS_SEL_TOP | (all ? LS_SEL_HIDDEN : 0);
    const int every_sel = all ? LS_SEL_HIDDEN : 0;
    const int lang = flags & kLanguageFlags;

    std::vector<SearchSet> sets;
    int k = 0;
    std::string path_error;
    // Paths come before the expression, which starts at a word beginning with -, ( or !. An empty
    // word ends the paths as well, since strchr also finds the string's terminator.
    for (; k < nargs && !std::strchr("-(!", args[k][0]); k++) {
        const char *arg = args[k];
        SearchSet set;
        if (!std::strcmp(arg, "/") || !std::strcmp(arg, ".")) {
            set.type = arg[0] == '/' ? SearchSet::FullPaths : SearchSet::Local;
            set.paths = listed(gedp->dbip, top_sel);
        } else if (!std::strcmp(arg, "|")) {
            set.type = SearchSet::Flat;
        } else {
            const bool flat_set = arg[0] == '|';
            const char *text = flat_set ? arg + 1 : arg;
            // A leading bar widens the roots: "|/" starts from every listed object, while "/"
            // starts from the top ones.
            const int roots_sel = flat_set ? every_sel : top_sel;
            if (!std::strcmp(text, "/") || !std::strcmp(text, ".")) {
                set.type = text[0] == '/' ? SearchSet::FullPaths : SearchSet::Local;
                set.paths = listed(gedp->dbip, roots_sel);
            } else {
                set.type = text[0] == '/' ? SearchSet::FullPaths : SearchSet::Local;
                const char *norm = zu_path_normalize(text);
                const std::string normalized = norm ? norm : "";
                if (normalized.empty() || normalized == "/") {
                    set.paths = listed(gedp->dbip, roots_sel);
                } else {
                    char *base = zu_path_basename(normalized.c_str(), nullptr);
                    char *dir = zu_path_dirname(normalized.c_str());
                    const std::string name = base ? base : "";
                    if (dir && std::strlen(dir) > 1) set.prefix = dir;
                    zu_free(base, "basename");
                    zu_free(dir, "dirname");
                    struct directory *dp =
                        name.empty() ? nullptr : db_lookup(gedp->dbip, name.c_str(), 0);
                    if (!dp) {
                        path_error = name + " not found in database!";
                        // Leaving the loop here keeps k on the offending word, which the error
                        // message quotes from args.
                        break;
                    }
                    if (flat_set) {
                        struct zu_ptbl tbl;
                        zu_ptbl_init(&tbl, 8, "flat set roots");
                        // Replaces the named object as root by each distinct object in its tree,
                        // so every one of them is searched from in its own right.
                        db_search(&tbl, DB_SEARCH_UNIQUE_OBJECTS, "-name *", 1, &dp, gedp->dbip, cb,
                                  gedp, clbk_data);
                        collect_dirs(&tbl, set.paths);
                        zu_ptbl_free(&tbl);
                    } else {
                        set.paths.push_back(dp);
                    }
                }
            }
        }
        sets.push_back(std::move(set));
    }

    int ret = GED_OK;
    if (!path_error.empty()) {
        if (!quiet)
            zu_vls_printf(gedp->ged_result, "Search path error:\n input: '%s' normalized: '%s' \n",
                          args[k], path_error.c_str());
        zu_argv_free(nargs, args);
        return quiet ? GED_OK : GED_ERROR;
    }
    // An expression with no path before it searches the top objects and prints names, Local being
    // the default type.
    if (sets.empty()) {
        SearchSet set;
        set.paths = listed(gedp->dbip, top_sel);
        sets.push_back(std::move(set));
    }

    const std::string expr = quote_expression(nargs - k, args + k);
    zu_argv_free(nargs, args);
    // A trial run with no table, roots or database, so that a malformed expression is turned down
    // before any search or output.
    if (db_search(nullptr, lang, expr.c_str(), 0, nullptr, nullptr, cb, gedp, clbk_data) == -1) {
        zu_vls_trunc(gedp->ged_result, 0);
        return quiet ? GED_OK : GED_ERROR;
    }

    size_t total = 0;
    bool failed = false;
    // Records a failure without stopping, so the remaining roots are still searched and printed;
    // the error shows only in the return value at the end. Null roots mean a count of 0.
    auto run = [&](struct zu_ptbl *tbl, int extra, std::vector<struct directory *> *roots) {
        const int n =
            db_search(tbl, lang | extra, expr.c_str(), roots ? static_cast<int>(roots->size()) : 0,
                      roots ? roots->data() : nullptr, gedp->dbip, cb, gedp, clbk_data);
        if (n < 0) failed = true;
        return n;
    };
    bool all_local = true;
    for (const SearchSet &s : sets) all_local = all_local && s.type == SearchSet::Local;
    // Purely local sets are pooled into one search, so an object reached from two path arguments
    // is printed and counted once.
    if (all_local) {
        std::vector<struct directory *> roots;
        uint64_t count = 0;
        for (const SearchSet &s : sets) count += s.paths.size();
        // The root count is passed to db_search as an int, whose largest value is 2147483647, one
        // below this limit.
        if (count >= (uint64_t(1) << 31)) {
            zu_log("search: too many local paths to evaluate in one search\n");
        } else {
            for (const SearchSet &s : sets)
                roots.insert(roots.end(), s.paths.begin(), s.paths.end());
            struct zu_ptbl tbl;
            zu_ptbl_init(&tbl, 8, "search results");
            if (!roots.empty()) run(&tbl, DB_SEARCH_UNIQUE_OBJECTS, &roots);
            total += print_names(gedp->ged_result, &tbl);
            zu_ptbl_free(&tbl);
        }
    } else {
        for (SearchSet &s : sets) {
            if (s.type == SearchSet::Flat) {
                struct zu_ptbl tbl;
                zu_ptbl_init(&tbl, 8, "search results");
                run(&tbl, DB_SEARCH_NO_TREES | DB_SEARCH_UNIQUE_OBJECTS, nullptr);
                total += print_names(gedp->ged_result, &tbl);
                zu_ptbl_free(&tbl);
                continue;
            }
            for (struct directory *dp : s.paths) {
                // One root per search: results are sorted within a root, and an object found under
                // two roots appears, and is counted, for both.
                std::vector<struct directory *> one{dp};
                struct zu_ptbl tbl;
                zu_ptbl_init(&tbl, 8, "search results");
                if (s.type == SearchSet::Local) {
                    run(&tbl, DB_SEARCH_UNIQUE_OBJECTS, &one);
                    total += print_names(gedp->ged_result, &tbl);
                    zu_ptbl_free(&tbl);
                } else {
                    run(&tbl, 0, &one);
                    total += print_paths(gedp->ged_result, &tbl, gedp->dbip, fp_flags, s.prefix);
                    // These results are full paths allocated by the search, so the table needs
                    // db_search_free; the tables of unique objects hold pointers to directory
                    // entries and only need zu_ptbl_free.
                    db_search_free(&tbl);
                }
            }
        }
    }
    if (flags & kPrintTotal)
        zu_vls_printf(gedp->ged_result, "[%d] items found in search\n", static_cast<int>(total));
    if (failed) ret = GED_ERROR;
    return ret;
}
