// stat: a table of chosen columns (name, counts, flags, types, size, attributes) for the
// objects matching name patterns, filtered and sorted, into the result or a new file.

#include <fcntl.h>
#include <geocmd/dbi_state.h>
#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/ls.h>
#include <tracer/prim/arb8.h>
#include <tracer/search.h>
#include <unistd.h>
#include <zu/avs.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/ptbl.h>
#include <zu/str.h>
#include <zu/tbl.h>
#include <zu/units.h>
#include <zu/vls.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../ged_checks_private.h"
#include "../ged_inspect_private.h"
#include "../ged_private.h"

namespace {

const char *const kColumns[] = {"name",       "uses",       "refs", "flags",
                                "major_type", "minor_type", "type", "size"};

// Splits at every comma that no backslash precedes.
std::vector<std::string> split_keys(const std::string &list) {
    std::vector<std::string> keys;
    std::string key;
    for (size_t k = 0; k < list.size(); k++) {
        if (list[k] == ',' && (k == 0 || list[k - 1] != '\\')) {
            if (!key.empty()) keys.push_back(key);
            key.clear();
        } else {
            key += list[k];
        }
    }
    if (!key.empty()) keys.push_back(key);
    return keys;
}

// The object's attributes, read once.
struct ObjectInfo {
    struct directory *dp = nullptr;
    bool attrs_read = false;
    bool attrs_ok = false;
    std::map<std::string, std::string> attrs;
    std::string type;
    bool type_made = false;
};

class StatRun {
  public:
    StatRun(struct ged *gedp, bool raw) : gedp_(gedp), raw_(raw) {}

    bool read_attrs(ObjectInfo &o) {
        if (o.attrs_read) return o.attrs_ok;
        o.attrs_read = true;
        struct zu_attribute_value_set avs;
        zu_avs_init_empty(&avs);
        o.attrs_ok = db5_get_attributes(gedp_->dbip, &avs, o.dp) >= 0;
        for (size_t k = 0; o.attrs_ok && k < avs.count; k++)
            o.attrs[avs.avp[k].name] = avs.avp[k].value ? avs.avp[k].value : "";
        zu_avs_free(&avs);
        return o.attrs_ok;
    }

    const std::string &type_cell(ObjectInfo &o) {
        if (o.type_made) return o.type;
        o.type_made = true;
        struct directory *dp = o.dp;
        if (dp->d_major_type == DB5_MAJORTYPE_ATTRIBUTE_ONLY) return o.type = " ";
        if (dp->d_flags & RT_DIR_COMB)
            return o.type = (dp->d_flags & RT_DIR_REGION) ? "region" : "comb";
        struct rt_db_internal intern;
        if (rt_db_get_internal(&intern, dp, gedp_->dbip, nullptr) < 0) return o.type = " ";
        if (intern.idb_major_type != DB5_MAJORTYPE_ZARVIK) {
            o.type = " ";
        } else if (dp->d_minor_type == ID_ARB8) {
            static const struct zn_tol tol = {ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999};
            const int t = rt_arb_std_type(&intern, &tol);
            o.type = (t >= 4 && t <= 8) ? "arb" + std::to_string(t) : "arb?";
        } else {
            o.type = intern.idb_functab ? intern.idb_functab->ft_label : " ";
        }
        rt_db_free_internal(&intern);
        return o.type;
    }

    std::string cell(ObjectInfo &o, const std::string &key) {
        struct directory *dp = o.dp;
        char buf[64];
        if (key == "name") return dp->d_namep;
        if (key == "uses") return snprintf(buf, sizeof(buf), "%ld", (long)dp->d_uses), buf;
        if (key == "refs") return snprintf(buf, sizeof(buf), "%ld", (long)dp->d_nref), buf;
        if (key == "flags") return snprintf(buf, sizeof(buf), "%d", dp->d_flags), buf;
        if (key == "major_type") return snprintf(buf, sizeof(buf), "%d", dp->d_major_type), buf;
        if (key == "minor_type") return snprintf(buf, sizeof(buf), "%d", dp->d_minor_type), buf;
        if (key == "type") return type_cell(o);
        if (key == "size") {
            if (raw_) return snprintf(buf, sizeof(buf), "%zd", (ssize_t)dp->d_len), buf;
            char h[5] = {0};
            zu_humanize_number(h, sizeof(h), static_cast<int64_t>(dp->d_len), "",
                               ZU_HUMANIZE_AUTOSCALE,
                               ZU_HUMANIZE_DECIMAL | ZU_HUMANIZE_NOSPACE | ZU_HUMANIZE_BYTES);
            return h;
        }
        const std::string name = key.rfind("attr:", 0) == 0 ? key.substr(5) : key;
        if (!read_attrs(o)) {
            zu_log("Error: cannot get attributes for object %s\n", dp->d_namep);
            return " ";
        }
        auto it = o.attrs.find(name);
        return it == o.attrs.end() ? " " : it->second;
    }

    // Negative, 0 or positive for one sort key; ok is cleared when the key must be skipped.
    int compare(ObjectInfo &a, ObjectInfo &b, const std::string &key) {
        struct directory *da = a.dp, *db = b.dp;
        auto three = [](auto x, auto y) { return (x > y) - (x < y); };
        if (key == "name") return natural_compare(da->d_namep, db->d_namep);
        if (key == "uses") return three(da->d_uses, db->d_uses);
        if (key == "refs") return three(da->d_nref, db->d_nref);
        if (key == "flags") return three(da->d_flags, db->d_flags);
        if (key == "major_type")
            return three(unsigned(da->d_major_type), unsigned(db->d_major_type));
        if (key == "minor_type")
            return three(unsigned(da->d_minor_type), unsigned(db->d_minor_type));
        if (key == "size") return three(da->d_len, db->d_len);
        if (key == "type") return zu_strcmp(type_cell(a).c_str(), type_cell(b).c_str());
        const std::string name = key.rfind("attr:", 0) == 0 ? key.substr(5) : key;
        if (!read_attrs(a) || !read_attrs(b)) return 0;
        auto ia = a.attrs.find(name), ib = b.attrs.find(name);
        return zu_strcmp(ia == a.attrs.end() ? "" : ia->second.c_str(),
                         ib == b.attrs.end() ? "" : ib->second.c_str());
    }

  private:
    struct ged *gedp_;
    bool raw_;
};

void help_text(struct ged *gedp, const char *cmd, const struct zu_opt_desc *d) {
    zu_vls_trunc(gedp->ged_result, 0);
    char *opts = zu_opt_describe(d, nullptr);
    zu_vls_printf(gedp->ged_result, "Usage: %s [options] pattern\n", cmd);
    zu_vls_printf(gedp->ged_result, "Options:\n%s\n", opts ? opts : "");
    zu_free(opts, "help str");
    zu_vls_printf(gedp->ged_result, "Available column types are:\n");
    for (const char *c : kColumns) zu_vls_printf(gedp->ged_result, "    %s\n", c);
    zu_vls_printf(gedp->ged_result,
                  "\nAttribute keys may also be specified.  If the user attribute matches one of "
                  "the\ncolumn keys above, the user attribute may be accessed by prefixing it with "
                  "the\nstring \"attr:\" (for example, \"attr:name\" would print the value of\n"
                  "\"attr get objname name\", not \"objname\"\n");
}

}  // namespace

int ged_stat_core(struct ged *gedp, int argc, const char *argv[]) {
    if (!gedp || argc < 1 || !argv) return GED_ERROR;
    // The table reads the open database; without one there is nothing to describe.
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);

    int help = 0, raw = 0;
    long verbosity = 0;
    struct zu_vls filter = ZU_VLS_EMPTY, columns = ZU_VLS_EMPTY, sorting = ZU_VLS_EMPTY,
                  outfile = ZU_VLS_EMPTY;
    struct zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &help, "Print help and exit"},
        {"?", "", "", nullptr, &help, ""},
        {"v", "verbosity", "", zu_opt_incr_long, &verbosity,
         "Increase output verbosity (multiple specifications of -v increase verbosity more)"},
        {"r", "raw", "", nullptr, &raw, "Print raw values instead of human friendly values"},
        {"F", "filter", "\"string\"", zu_opt_vls, &filter,
         "Filter objects being reported (uses search style filter specifications)"},
        {"C", "columns", "\"type1[,type2]...\"", zu_opt_vls, &columns,
         "Comma separated list of data columns to print"},
        {"S", "sort-order", "\"type1[,type2]...\"", zu_opt_vls, &sorting,
         "Comma separated list of cols to sort by (priority is left to right).  To reverse "
         "sorting order for an individual column, prefix the specifier with a '!' character."},
        {"o", "output-file", "filename", zu_opt_vls, &outfile, "Write output to file"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    auto cleanup = [&](int ret) {
        zu_vls_free(&filter);
        zu_vls_free(&columns);
        zu_vls_free(&sorting);
        zu_vls_free(&outfile);
        return ret;
    };
    std::vector<const char *> args(argv + 1, argv + argc);
    args.push_back(nullptr);
    struct zu_vls msgs = ZU_VLS_EMPTY;
    const int left = zu_opt_parse(&msgs, args.size() - 1, args.data(), d);
    if (left < 0) {
        zu_vls_printf(gedp->ged_result, "%s", zu_vls_cstr(&msgs));
        zu_vls_free(&msgs);
        return cleanup(GED_ERROR);
    }
    zu_vls_free(&msgs);
    if (help) {
        help_text(gedp, argv[0], d);
        return cleanup(GED_HELP);
    }
    if (left == 0) {
        help_text(gedp, argv[0], d);
        return cleanup(GED_ERROR);
    }

    FILE *fp = nullptr;
    if (zu_vls_strlen(&outfile)) {
        const char *name = zu_vls_cstr(&outfile);
        const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        if (fd < 0 && (errno == EEXIST || errno == ELOOP)) {
            zu_vls_printf(gedp->ged_result, "%s already exists, not overwriting", name);
            return cleanup(GED_ERROR);
        }
        if (fd < 0 || !(fp = fdopen(fd, "wb"))) {
            if (fd >= 0) close(fd);
            zu_vls_printf(gedp->ged_result, "failed to open %s", name);
            return cleanup(GED_ERROR);
        }
    }

    db_update_nref(gedp->dbip);
    const std::vector<std::string> cols = split_keys(
        zu_vls_strlen(&columns) ? zu_vls_cstr(&columns) : "name,uses,refs,flags,type,size");
    const std::vector<std::string> sort_keys =
        split_keys(zu_vls_strlen(&sorting) ? zu_vls_cstr(&sorting) : "name");
    struct zu_tbl *table = zu_tbl_create();
    zu_tbl_style(table, ZU_TBL_STYLE_SIMPLE);
    static const std::map<std::string, std::string> headers = {{"name", "Object Name"},
                                                               {"uses", "uses"},
                                                               {"refs", "References"},
                                                               {"flags", "Flags"},
                                                               {"major_type", "major_type"},
                                                               {"minor_type", "minor_type"},
                                                               {"type", "Type"},
                                                               {"size", "Size"}};
    for (const std::string &c : cols) {
        auto it = headers.find(c);
        zu_tbl_write(table, it != headers.end() ? it->second.c_str() : c.c_str());
    }
    zu_tbl_style(table, ZU_TBL_NEW_ROW);
    zu_tbl_style(table, ZU_TBL_SEPARATOR);

    auto emit = [&]() {
        struct zu_vls text = ZU_VLS_EMPTY;
        zu_tbl_vls(&text, table);
        if (fp)
            fprintf(fp, "%s\n", zu_vls_cstr(&text));
        else
            zu_vls_printf(gedp->ged_result, "%s\n", zu_vls_cstr(&text));
        zu_vls_free(&text);
        zu_tbl_destroy(table);
        if (fp) fclose(fp);
    };

    std::set<struct directory *> filtered;
    const bool filtering = zu_vls_strlen(&filter) > 0;
    if (filtering) {
        struct zu_ptbl found;
        zu_ptbl_init(&found, 8, "stat filter");
        db_search(&found, DB_SEARCH_UNIQUE_OBJECTS, zu_vls_cstr(&filter), 0, nullptr, gedp->dbip,
                  nullptr, nullptr, nullptr);
        for (int64_t k = 0; k < found.count; k++)
            filtered.insert(static_cast<struct directory *>(ZU_PTBL_GET(&found, k)));
        zu_ptbl_free(&found);
        if (filtered.empty()) {
            if (fp) {
                // The file stays empty; the header goes into the result.
                fclose(fp);
                fp = nullptr;
            }
            emit();
            return cleanup(GED_OK);
        }
    }

    std::vector<struct directory *> chosen;
    std::set<struct directory *> seen;
    for (int k = 0; k < left; k++) {
        struct directory **dpv = nullptr;
        const size_t n = db_ls(gedp->dbip, LS_SEL_HIDDEN, args[k], &dpv);
        if (n == 0)
            zu_log("WARNING:  path specifier %s does not match any geometry - skipping", args[k]);
        for (size_t j = 0; j < n; j++) {
            if (filtering && !filtered.count(dpv[j])) continue;
            if (seen.insert(dpv[j]).second) chosen.push_back(dpv[j]);
        }
        zu_free(dpv, "directory pointer array");
    }

    StatRun run(gedp, raw != 0);
    std::vector<ObjectInfo> objects;
    objects.reserve(chosen.size());
    for (struct directory *dp : chosen) {
        ObjectInfo o;
        o.dp = dp;
        objects.push_back(std::move(o));
    }
    std::vector<ObjectInfo *> order;
    for (ObjectInfo &o : objects) order.push_back(&o);
    std::stable_sort(order.begin(), order.end(), [&](ObjectInfo *a, ObjectInfo *b) {
        for (const std::string &k : sort_keys) {
            const bool reverse = k[0] == '!';
            const std::string key = reverse ? k.substr(1) : k;
            const int c = run.compare(*a, *b, key);
            if (c) return reverse ? c > 0 : c < 0;
        }
        return false;
    });
    for (ObjectInfo *o : order) {
        for (const std::string &c : cols) zu_tbl_write(table, run.cell(*o, c).c_str());
        zu_tbl_style(table, ZU_TBL_NEW_ROW);
    }
    emit();
    return cleanup(GED_OK);
}
