// mater -d: the material density table kept in the database as the hidden binary object
// _DENSITIES (the bytes of a density text): where density data comes from, clearing, importing,
// exporting, validating, querying and setting entries.
//
// The table stores each density as handed to analyze_densities_set, and the density text reader
// divides the text's values by 1000 (the writer multiplies). Every density the user writes or
// reads here is in the text's unit: set divides by 1000 before storing, get compares and prints
// the stored value times 1000.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <geocmd/view_args.h>
#include <measure/density.h>
#include <tracer/binunif.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/wdb.h>
#include <zu/dir.h>
#include <zu/external.h>
#include <zu/file.h>
#include <zu/malloc.h>
#include <zu/mapped_file.h>
#include <zu/opt.h>
#include <zu/path.h>
#include <zu/vls.h>

#include "../ged_material_private.h"
#include "../ged_private.h"

namespace {

// Clearing, storing, hiding and looking up the table all go by this one name, so databases written
// with another name would appear to have no table.
constexpr const char *kDensities = "_DENSITIES";
constexpr unsigned kSigned8 = 12;  // minor type of signed 8-bit elements
constexpr double kUnit = 1000.0;   // text density = stored density * kUnit
// Measured in the text's unit, because do_get compares after multiplying by kUnit.
constexpr double kDefaultTol = 0.0005;
constexpr size_t kMaxSpecifier = 1024;

int usage(struct ged *gedp, int ret) {
    zu_vls_printf(gedp->ged_result, "%s", _ged_mater_usage);
    return ret;
}

// A null result is an ordinary answer meaning that the database holds no table. Each caller
// decides whether that is an error (export, get), a reason to look elsewhere (source) or a fresh
// start (set).
struct directory *densities_dp(struct ged *gedp) { return db_lookup(gedp->dbip, kDensities, 0); }

// Removes _DENSITIES when it exists; false with the report when a deletion fails.
bool clear_densities(struct ged *gedp) {
    // A missing table counts as success, so import and store_table can call this without checking
    // first.
    struct directory *dp = densities_dp(gedp);
    if (!dp) return true;
    // The stored object goes first and its directory entry second, since both calls need dp. If
    // the first call fails, the second is not made and the name stays in the directory. After
    // success any dp looked up earlier must not be used again.
    if (db_delete(gedp->dbip, dp) != 0 || db_dirdelete(gedp->dbip, dp) != 0) {
        zu_vls_printf(gedp->ged_result, "Error removing density information from database.");
        return false;
    }
    // Reference counts are worked out again because the set of objects in the directory has
    // changed.
    db_update_nref(gedp->dbip);
    return true;
}

int hide_densities(struct ged *gedp) {
    // The words are laid out like a command line: command name, one operand, and a closing null
    // that the count of 2 leaves out. Import and store_table end with this step, so its GED_OK
    // becomes their own result.
    const char *words[] = {"hide", kDensities, nullptr};
    vud_odov(gedp, 2, words);
    return GED_OK;
}

// The bytes of _DENSITIES as text; false with "error reading ..." or "... has no contents".
bool densities_text(struct ged *gedp, struct directory *dp, std::string *text) {
    struct rt_db_internal intern;
    // On failure nothing has been read into intern for this function to release, so only the
    // report is made. Every later exit has to free it.
    if (rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "error reading %s from database", kDensities);
        return false;
    }
    // An object with the right name may still be of another kind. The type is checked before the
    // cast below, which would otherwise read foreign data as a binary object.
    if (intern.idb_major_type != DB5_MAJORTYPE_BINARY_UNIF || !intern.idb_ptr) {
        rt_db_free_internal(&intern);
        zu_vls_printf(gedp->ged_result, "error reading %s from database", kDensities);
        return false;
    }
    auto *bip = static_cast<struct rt_binunif_internal *>(intern.idb_ptr);
    // count is in elements, not bytes, so it is scaled by the element size. For the signed 8-bit
    // type used here an element is one byte, and a count of 120 gives 120 bytes.
    const size_t n = (size_t)bip->count * db5_type_sizeof_h_binu((int)bip->type);
    if (!n || !bip->data) {
        rt_db_free_internal(&intern);
        zu_vls_printf(gedp->ged_result, "%s has no contents", kDensities);
        return false;
    }
    // The stored bytes need not end in a zero, so the length is passed explicitly, and the string
    // then supplies the terminator that analyze_densities_load needs. The copy must be made before
    // intern is freed, because data belongs to it.
    text->assign(static_cast<const char *>(bip->data), n);
    rt_db_free_internal(&intern);
    return true;
}

int do_source(struct ged *gedp) {
    // Places are tried in a fixed order and the first hit wins: the table in the database, then
    // .density beside the database file, then .density in the home directory. When none exists,
    // nothing is printed and the result is still GED_OK.
    if (densities_dp(gedp)) {
        zu_vls_printf(gedp->ged_result, "%s\n", gedp->dbip->dbi_filename ? gedp->dbip->dbi_filename : "");
        return GED_OK;
    }
    if (gedp->dbip->dbi_filename) {
        char *dir = zu_path_dirname(gedp->dbip->dbi_filename);
        // A database at /work/part.g gives /work/.density here. The path is built as a string of
        // its own, so dir can be released straight away.
        const std::string beside = std::string(dir ? dir : ".") + "/.density";
        zu_free(dir, "dirname");
        if (zu_file_exists(beside.c_str(), nullptr)) {
            zu_vls_printf(gedp->ged_result, "%s\n", beside.c_str());
            return GED_OK;
        }
    }
    char home[4096];
    if (zu_dir(home, sizeof(home), ZU_DIR_HOME, nullptr)) {
        const std::string in_home = std::string(home) + "/.density";
        if (zu_file_exists(in_home.c_str(), nullptr))
            zu_vls_printf(gedp->ged_result, "%s\n", in_home.c_str());
    }
    return GED_OK;
}

// Checks a density file as validate does; GED_OK, or GED_ERROR with the report.
int check_file(struct ged *gedp, const char *path) {
    struct analyze_densities *a = nullptr;
    struct zu_vls msgs = ZU_VLS_EMPTY;
    // The table is loaded only for the verdict and is thrown away below. The codes come from
    // _ged_density_file_load; exactly one of the four reports fits a failure, and code 1 prints
    // nothing.
    const int r = _ged_density_file_load(path, &a, &msgs);
    if (r == 0) zu_vls_printf(gedp->ged_result, "Specified density file %s not found", path);
    if (r == -1) zu_vls_printf(gedp->ged_result, "Could not open density file - %s\n", path);
    if (r == -2)
        zu_vls_printf(gedp->ged_result, "no density information found in %s:\n%s", path,
                      zu_vls_cstr(&msgs));
    if (r == -3)
        zu_vls_printf(gedp->ged_result, "errors parsing density file %s:\n%s", path,
                      zu_vls_cstr(&msgs));
    // The reports above quote the text held in msgs, so it can be released only after all of them.
    zu_vls_free(&msgs);
    analyze_densities_destroy(a);
    return r == 1 ? GED_OK : GED_ERROR;
}

int do_import(struct ged *gedp, int argc, const char *argv[]) {
    // A lone "-v" names no file, so the next test answers it with the usage text instead of
    // looking for a file called "-v".
    const bool validate = argc == 4 && !std::strcmp(argv[2], "-v");
    if ((argc != 3 && argc != 4) || (argc == 3 && !std::strcmp(argv[2], "-v")))
        return usage(gedp, GED_OK);
    const char *file = validate ? argv[3] : argv[2];
    if (!zu_file_exists(file, nullptr)) {
        zu_vls_printf(gedp->ged_result, "Specified density file %s not found", file);
        return GED_ERROR;
    }
    // Checking comes before clearing, so a file refused by -v leaves the present table as it was.
    if (validate && check_file(gedp, file) != GED_OK) return GED_ERROR;
    // The old object has to go first because the new one is created under the same name.
    if (!clear_densities(gedp)) return GED_ERROR;
    // The file's bytes go in unchanged, with no conversion by kUnit: the object holds density
    // text, and the division by 1000 happens when that text is loaded. Without -v the text is not
    // parsed here, so errors in it show up when a reader such as do_get loads it.
    if (rt_mk_binunif(wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_DEFAULT), kDensities, file, kSigned8,
                      0) != 0) {
        zu_vls_printf(gedp->ged_result, "Error reading density file %s", file);
        return GED_ERROR;
    }
    return hide_densities(gedp);
}

int do_export(struct ged *gedp, int argc, const char *argv[]) {
    if (argc != 3) return usage(gedp, GED_OK);
    struct directory *dp = densities_dp(gedp);
    // Tested before the output file is touched, so a database without a table does not cause a
    // file to be created.
    if (!dp) {
        zu_vls_printf(gedp->ged_result, "no density information found in database\n");
        return GED_ERROR;
    }
    const char *file = argv[2];
    // This gives the usual case a clear message of its own. The exclusive open below is what
    // actually guarantees that an existing file is not overwritten.
    if (zu_file_exists(file, nullptr)) {
        zu_vls_printf(gedp->ged_result, "specified output density file %s already exists", file);
        return GED_ERROR;
    }
    // Made exclusively, so that a file appearing in the meantime is not overwritten either.
    const int fd = open(file, O_WRONLY | O_CREAT | O_EXCL, 0644);
    FILE *fp = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (!fp) {
        // When fdopen fails it does not take over the descriptor, so it must be closed here. Once
        // it succeeds, fclose closes both.
        if (fd >= 0) close(fd);
        zu_vls_printf(gedp->ged_result, "cannot open file %s for writing", file);
        return GED_ERROR;
    }
    std::string text;
    // Starts as failure and becomes GED_OK only after a complete write. If densities_text fails,
    // it has already made its report.
    int ret = GED_ERROR;
    if (densities_text(gedp, dp, &text)) {
        if (std::fwrite(text.data(), 1, text.size(), fp) != text.size())
            zu_vls_printf(gedp->ged_result, "Error writing contents to file");
        else
            ret = GED_OK;
    }
    // Output is buffered, so a full disk may show only when fclose flushes. The stream is closed
    // whatever happened before, and the test of ret keeps a failed write from being reported
    // twice.
    if (std::fclose(fp) != 0 && ret == GED_OK) {
        zu_vls_printf(gedp->ged_result, "Error writing contents to file");
        ret = GED_ERROR;
    }
    return ret;
}

int do_validate(struct ged *gedp, int argc, const char *argv[]) {
    if (argc != 3) return usage(gedp, GED_OK);
    return check_file(gedp, argv[2]);
}

// ---- get ----

// The numbers and patterns of one kind of filter (--id or --density) and the tests of its last
// value.
struct Filter {
    // These flags are shared by all the numbers in the filter. Each new value resets them, so
    // after "5" and then ">7" both 5 and 7 are used as lower bounds.
    bool lt = false, gt = false, eq = false;
    std::vector<double> numbers;
    std::vector<std::string> patterns;
    // Must be set before parsing starts, because filter_value chooses its number reader by it.
    bool integer = false;  // --id: numbers are longs and unreadable values are patterns
};

// Reads one --id or --density value; 1, or -1 when it is missing or (density) not a number.
int filter_value(struct zu_vls *msgs, size_t argc, const char **argv, void *target) {
    if (argc < 1 || !argv[0]) return -1;
    // Without a target the value is still parsed and checked, but the outcome goes into this
    // throwaway filter, which has the density rules.
    Filter scratch;
    Filter *f = target ? static_cast<Filter *>(target) : &scratch;
    const char *v = argv[0];
    bool lt = false, gt = false, eq = false;
    const char *p = v;
    // An optional < or > comes first and an optional = second. ">=7.8" sets gt and eq and leaves p
    // at "7.8", while "=7.8" sets eq alone.
    if (*p == '>') {
        gt = true;
        ++p;
    } else if (*p == '<') {
        lt = true;
        ++p;
    }
    if (*p == '=') {
        eq = true;
        ++p;
    }
    char *end = nullptr;
    // strtol reports overflow only through errno and never clears it, so an old ERANGE would make
    // a good id look unreadable.
    errno = 0;
    double number = 0;
    bool reads;
    if (f->integer) {
        const long l = std::strtol(p, &end, 10);
        number = (double)l;
        // The number must fill the whole rest of the value: "12" is the id 12, but "12*" stops at
        // the star and so becomes a pattern.
        reads = end != p && *end == '\0' && errno != ERANGE;
    } else {
        number = std::strtod(p, &end);
        // strtod also accepts words such as "inf" and "nan". They are turned away because neither
        // is a usable bound.
        reads = end != p && *end == '\0' && std::isfinite(number);
    }
    f->lt = f->gt = f->eq = false;
    if (!reads) {
        if (!f->integer) {
            if (msgs) zu_vls_printf(msgs, "Invalid density value: %s\n", v);
            return -1;
        }
        // The whole value is kept, including any leading < or >, since the prefix has a meaning
        // only in front of a number. The flags stay cleared, so numbers given earlier no longer
        // match by themselves.
        f->patterns.emplace_back(v);
        return 1;
    }
    f->lt = lt;
    f->gt = gt;
    // A bare number means equality: "7" sets eq, while "<7" leaves it off.
    f->eq = eq || (!lt && !gt);
    f->numbers.push_back(number);
    return 1;
}

int name_value(struct zu_vls *, size_t argc, const char **argv, void *target) {
    // Returning 1 tells the option parser that one word was used up. Repeated --name options pile
    // up, and do_get accepts a material that matches any one of them.
    if (argc < 1 || !argv[0]) return -1;
    if (target) static_cast<std::vector<std::string> *>(target)->emplace_back(argv[0]);
    return 1;
}

bool matches(const std::string &pattern, const std::string &text) {
    // The matcher returns 0 for a match, hence the comparison.
    return zu_path_match(pattern.c_str(), text.c_str(), 0) == 0;
}

int do_get(struct ged *gedp, int argc, const char *argv[]) {
    if (argc == 2) return usage(gedp, GED_ERROR);
    Filter ids, dens;
    // Has to come before zu_opt_parse, which calls filter_value on this object.
    ids.integer = true;
    std::vector<std::string> names;
    double tol = kDefaultTol;
    char tol_help[128];
    std::snprintf(tol_help, sizeof(tol_help),
                  "Search for density matches with the specified matching tolerance (unspecified "
                  "default is %g)",
                  kDefaultTol);
    const struct zu_opt_desc desc[] = {
        {"", "id", "<[[>|<][=]id]|[id pattern]>", filter_value, &ids,
         "Search using a material id number key or range"},
        {"", "density", "<[>|<][=]value>", filter_value, &dens,
         "Search using a density value (above/below with prefix modifiers, else matches within "
         "tolerance)"},
        {"", "name", "<name pattern>", name_value, &names, "Search using a material name"},
        {"", "tol", "<tolerance>", zu_opt_fastf_t, &tol, tol_help},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    // A separate array is used because the parser rearranges the pointers, and the caller's argv
    // should stay as it is.
    std::vector<const char *> args(argv + 2, argv + argc);
    struct zu_vls msgs = ZU_VLS_EMPTY;
    // The result is the number of words that belong to no option. They are found at the front of
    // args and become the search keys.
    const int nkeys = zu_opt_parse(&msgs, args.size(), args.data(), desc);
    if (nkeys < 0) {
        zu_vls_printf(gedp->ged_result, "%s\n", zu_vls_cstr(&msgs));
        zu_vls_free(&msgs);
        return GED_ERROR;
    }
    zu_vls_free(&msgs);
    const std::vector<std::string> keys(args.begin(), args.begin() + nkeys);

    struct directory *dp = densities_dp(gedp);
    if (!dp) {
        zu_vls_printf(gedp->ged_result,
                      "no density information found in database.  To insert density "
                      "information, use the mater -d set and/or mater -d import commands.\n");
        return GED_ERROR;
    }
    std::string text;
    if (!densities_text(gedp, dp, &text)) return GED_ERROR;
    struct analyze_densities *a = nullptr;
    analyze_densities_create(&a);
    struct zu_vls lmsgs = ZU_VLS_EMPTY;
    int ecnt = 0;
    // Loading divides the text's values by 1000, and ecnt counts the entries that could not be
    // read. One bad entry is enough to refuse the whole query, so no partial answer is printed.
    const long n = analyze_densities_load(a, text.c_str(), &lmsgs, &ecnt);
    if (n <= 0 || ecnt) {
        if (n <= 0)
            zu_vls_printf(gedp->ged_result,
                          "no density information found when reading database:\n%s\nTo insert "
                          "density information, use the mater -d set and/or mater -d import "
                          "commands.\n",
                          zu_vls_cstr(&lmsgs));
        else
            zu_vls_printf(gedp->ged_result, "errors found when reading database:\n%s\n",
                          zu_vls_cstr(&lmsgs));
        zu_vls_free(&lmsgs);
        analyze_densities_destroy(a);
        return GED_ERROR;
    }
    zu_vls_free(&lmsgs);

    // A filter takes part only if it was given. Without this distinction an absent --id would
    // reject every material, since id_pass would stay false.
    const bool id_applied = (!ids.numbers.empty() && (ids.lt || ids.gt || ids.eq)) ||
                            !ids.patterns.empty();
    const bool dens_applied = !dens.numbers.empty() && (dens.lt || dens.gt || dens.eq);
    // The walk starts from -1 and ends at a negative id, so id 0 is a valid material and not the
    // end mark.
    for (long id = analyze_densities_next(a, -1); id >= 0; id = analyze_densities_next(a, id)) {
        // The name is the caller's to free, so it is copied into a string first. A null name is
        // treated as empty text.
        char *cname = analyze_densities_name(a, id);
        const std::string name = cname ? cname : "";
        zu_free(cname, "density name");
        // Back to the text's unit: a stored 0.00785 is compared and printed as 7.85, the same
        // figure the user passed to set.
        const double density = analyze_densities_density(a, id) * kUnit;
        char idtext[32];
        std::snprintf(idtext, sizeof(idtext), "%ld", id);

        // Names narrow the result before any other test: a material matching none of the patterns
        // is dropped even if its id or density fits.
        if (!names.empty()) {
            bool any = false;
            for (const std::string &p : names) any = any || matches(p, name);
            if (!any) continue;
        }
        bool id_pass = false;
        for (double v : ids.numbers)
            id_pass = id_pass || (ids.lt && id < (long)v) || (ids.gt && id > (long)v) ||
                      (ids.eq && id == (long)v);
        for (const std::string &p : ids.patterns) id_pass = id_pass || matches(p, idtext);
        bool dens_pass = false;
        // Equality allows a difference strictly smaller than tol on either side. With the default
        // 0.0005, a value of 7.8504 finds 7.85 but 7.851 does not. The < and > tests use no
        // tolerance.
        for (double v : dens.numbers)
            dens_pass = dens_pass || (dens.lt && density < v) || (dens.gt && density > v) ||
                        (dens.eq && v - density > -tol && v - density < tol);
        bool key_pass = false;
        // A key is tried against both the id in decimal and the name, so "7" finds material 7 and
        // "St*" finds names starting with St.
        for (const std::string &k : keys) key_pass = key_pass || matches(k, idtext) || matches(k, name);

        // The id and density filters must both pass when both are given. Keys decide only when no
        // filter or name was given; with a filter present they neither add nor remove materials.
        // If only --tol is given, nothing is printed.
        if ((id_applied && !id_pass) || (dens_applied && !dens_pass)) continue;
        if (id_applied || dens_applied || key_pass || !names.empty())
            zu_vls_printf(gedp->ged_result, "%ld\t%g\t%s\n", id, density, name.c_str());
    }
    analyze_densities_destroy(a);
    return GED_OK;
}

// ---- set ----

// Reads one specifier into the table; false with the reports.
bool set_one(struct ged *gedp, struct analyze_densities *a, const char *spec) {
    // Built once and kept, as compiling a regular expression is costly. "7, 7.85, Steel" splits
    // into "7", "7.85" and "Steel", with commas and white space both serving as separators. The
    // last group stops at a line break, so a name cannot spread over two lines of the text.
    static const std::regex pattern(
        "([0-9]+)[\\s, ]+([-+]?[0-9]*[\\.]?[0-9eE+-]*)[\\s, ]+(.*)", std::regex::ECMAScript);
    std::cmatch m;
    // Returns false so that a failing check can report and leave in one statement. Errors in a
    // single field print their own line first and this general one after it.
    auto bad = [&]() {
        zu_vls_printf(gedp->ged_result, "Error parsing density specifier: %s\n", spec);
        return false;
    };
    // The matcher recurses once per character: longer texts are refused before it runs.
    if (std::strlen(spec) > kMaxSpecifier || !std::regex_search(spec, m, pattern)) return bad();
    const std::string id_text = m[1].str(), dens_text = m[2].str(), name = m[3].str();
    char *end = nullptr;
    errno = 0;
    const long id = std::strtol(id_text.c_str(), &end, 10);
    // The pattern lets only digits through, so there is no sign to deal with. What remains to be
    // caught is an id too large for a long.
    if (*end || errno == ERANGE) {
        zu_vls_printf(gedp->ged_result, "Error parsing material id: %s\n", id_text.c_str());
        return bad();
    }
    end = nullptr;
    const double density = std::strtod(dens_text.c_str(), &end);
    // A negative density is refused by the table as well.
    if (dens_text.empty() || *end || !std::isfinite(density) || density < 0) {
        zu_vls_printf(gedp->ged_result, "Error parsing density: %s\n", dens_text.c_str());
        return bad();
    }
    // A name of white space alone would be written as a line that no reader accepts.
    if (name.find_first_not_of(" \t\v\f") == std::string::npos) return bad();
    // 7.85 goes in as 0.00785, the same scale that loading a density text produces.
    if (analyze_densities_set(a, id, name.c_str(), density / kUnit, nullptr) != 0) return bad();
    return true;
}

// Writes the table's text as the (hidden) _DENSITIES object, replacing the old one.
int store_table(struct ged *gedp, struct analyze_densities *a) {
    char *buf = nullptr;
    // The text is produced before the old object is removed, so a table that cannot be written
    // leaves the database untouched.
    const long len = analyze_densities_write(&buf, a);
    if (len <= 0) {
        zu_free(buf, "density text");
        zu_vls_printf(gedp->ged_result, "Error generating density buffer\n");
        return GED_ERROR;
    }
    if (!clear_densities(gedp)) {
        zu_free(buf, "density text");
        return GED_ERROR;
    }
    // Allocated with zu_malloc because intern takes over both this struct and its data, and
    // rt_db_free_internal releases them.
    auto *bip = static_cast<struct rt_binunif_internal *>(
        zu_malloc(sizeof(struct rt_binunif_internal), "rt_binunif_internal"));
    bip->magic = RT_BINUNIF_INTERNAL_MAGIC;
    bip->type = kSigned8;
    bip->count = (uint64_t)len;
    bip->data = zu_malloc((size_t)len, "density text copy");
    // The object gets a buffer of its own, which lets buf be freed at once and keeps ownership
    // simple on the error paths below.
    std::memcpy(bip->data, buf, (size_t)len);
    zu_free(buf, "density text");

    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    intern.idb_major_type = DB5_MAJORTYPE_BINARY_UNIF;
    intern.idb_type = (int)kSigned8;
    intern.idb_functab = &OBJ[ID_BINUNIF];
    intern.idb_ptr = bip;
    // Storing takes two steps: body receives the bare contents, then whole wraps them with the
    // object header and name. Each has to be freed by this function.
    struct zu_external body = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    const auto export5 = OBJ[ID_BINUNIF].ft_export5;
    const int er = export5 ? export5(&body, &intern, 1.0, gedp->dbip) : -1;
    // Released before er is looked at, so success and failure share one cleanup. Neither bip nor
    // its data may be used after this.
    rt_db_free_internal(&intern);
    if (er != 0) {
        zu_free_external(&body);
        zu_vls_printf(gedp->ged_result, "Error while attempting to export %s\n", kDensities);
        return GED_ERROR;
    }
    struct zu_external whole = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    // The header flag marks the object as application data, which is how it is set apart from
    // ordinary geometry. No attributes are attached.
    db5_export_object3(&whole, DB5HDR_HFLAGS_DLI_APPLICATION_DATA_OBJECT, kDensities, 0, nullptr,
                       &body, DB5_MAJORTYPE_BINARY_UNIF, (int)kSigned8, DB5_ZZZ_UNCOMPRESSED,
                       DB5_ZZZ_UNCOMPRESSED);
    zu_free_external(&body);
    // The entry is made with a placeholder address because db_put_external5 needs a directory
    // entry to write through.
    struct directory *dp = db_diradd5(gedp->dbip, kDensities, RT_DIR_PHONY_ADDR,
                                      DB5_MAJORTYPE_BINARY_UNIF, (unsigned char)kSigned8, 0, 0,
                                      nullptr);
    if (!dp) {
        zu_free_external(&whole);
        zu_vls_printf(gedp->ged_result,
                      "Error while attempting to add new name (%s) to the database", kDensities);
        return GED_ERROR;
    }
    if (db_put_external5(&whole, dp, gedp->dbip) != 0) {
        zu_free_external(&whole);
        // Takes the new name out again, so that the directory does not list an object that was
        // never written.
        db_dirdelete(gedp->dbip, dp);
        zu_vls_printf(gedp->ged_result,
                      "Error while adding new binary object (%s) to the database", kDensities);
        return GED_ERROR;
    }
    zu_free_external(&whole);
    return hide_densities(gedp);
}

int do_set(struct ged *gedp, int argc, const char *argv[]) {
    if (argc == 2) return usage(gedp, GED_ERROR);
    struct analyze_densities *a = nullptr;
    if (densities_dp(gedp)) {
        // With a table present, set adds to it, so a table that cannot be read stops the command
        // instead of being replaced by the new entries alone.
        if (_ged_read_densities(&a, nullptr, gedp, nullptr, 0) != GED_OK || !a) return GED_ERROR;
    } else {
        analyze_densities_create(&a);
    }
    // All specifiers go into the table in memory, and the database is written only after the last
    // one is accepted. One bad specifier therefore discards the whole command.
    for (int k = 2; k < argc; ++k) {
        if (!set_one(gedp, a, argv[k])) {
            analyze_densities_destroy(a);
            return GED_ERROR;
        }
    }
    const int ret = store_table(gedp, a);
    analyze_densities_destroy(a);
    return ret;
}

}  // namespace

// Returns 1 with a table in *out that the caller must destroy, 0 when the file does not exist, -1
// when it cannot be opened, -2 when it yields no entries and -3 when some entries are bad. *out is
// null for every code but 1, and msgs collects the reader's complaints.
int _ged_density_file_load(const char *path, struct analyze_densities **out, struct zu_vls *msgs) {
    *out = nullptr;
    if (!zu_file_exists(path, nullptr)) return 0;
    struct zu_mapped_file *mf = zu_open_mapped_file(path, nullptr);
    if (!mf) return -1;
    // A mapped image has no terminating zero.
    const std::string text(static_cast<const char *>(mf->buf), mf->buflen);
    // The text has been copied by now, so the mapping is not needed while parsing.
    zu_close_mapped_file(mf);
    struct analyze_densities *a = nullptr;
    analyze_densities_create(&a);
    int ecnt = 0;
    const long n = analyze_densities_load(a, text.c_str(), msgs, &ecnt);
    if (n <= 0 || ecnt) {
        analyze_densities_destroy(a);
        // Having no entries takes precedence over having errors: a file with nothing but bad lines
        // gives -2, one with ten good lines and one bad gives -3.
        return n <= 0 ? -2 : -3;
    }
    *out = a;
    return 1;
}

// argv[0] is the command name and argv[1] the subcommand, so the handlers find their first operand
// in argv[2] and count it as the third word. "mater -d export x" arrives here with argc 3.
int _ged_mater_density(struct ged *gedp, int argc, const char *argv[]) {
    if (argc < 2) return usage(gedp, GED_HELP);
    const std::string sub = argv[1];
    if (sub == "source") return do_source(gedp);
    if (sub == "clear") return clear_densities(gedp) ? GED_OK : GED_ERROR;
    if (sub == "import") return do_import(gedp, argc, argv);
    if (sub == "export") return do_export(gedp, argc, argv);
    if (sub == "audit") return _ged_mater_audit(gedp, argc, argv);
    if (sub == "validate") return do_validate(gedp, argc, argv);
    if (sub == "get") return do_get(gedp, argc, argv);
    if (sub == "set") return do_set(gedp, argc, argv);
    if (sub == "map") return _ged_mater_map(gedp, argc, argv);
    zu_vls_printf(gedp->ged_result, "Unknown -d subcommand: %s\n%s", argv[1], _ged_mater_usage);
    return GED_ERROR;
}
