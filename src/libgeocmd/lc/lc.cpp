// lc: the regions below one group as a table of their identification numbers, sorted by a
// column, optionally only those whose numbers clash, into the result or a new file.

#include <fcntl.h>
#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/internal.h>
#include <tracer/search.h>
#include <unistd.h>
#include <zu/avs.h>
#include <zu/dir.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../ged_checks_private.h"
#include "../ged_inspect_private.h"
#include "../ged_private.h"

namespace {

// One table row. The codes stay text so that "--" can stand for a missing attribute. Setting
// excluded hides a row without removing it from the vector.
struct RegionRecord {
    bool excluded = false;
    std::string id, mat, los, air, region, parent;
};

// A std::string must not be built from a null pointer, so a missing attribute becomes "--". The
// returned copy outlives the attribute set, which the caller frees.
std::string attr_or_dash(const struct zu_attribute_value_set *avs, const char *name) {
    const char *v = zu_avs_get(avs, name);
    return v ? v : "--";
}

// The field of a sort column: 1 region id, 2 material id, 3 los, 4 air code, 5 region name.
const std::string &field(const RegionRecord &r, int column) {
    switch (column) {
        case 1:
            return r.id;
        case 2:
            return r.mat;
        case 3:
            return r.los;
        case 4:
            return r.air;
        default:
            return r.region;
    }
}

// Compares region id, material, los and air code in turn, as text, so "10" sorts before "9". Equal
// ids end up next to each other, which the -m pass relies on. Equal records return false, as
// std::sort requires.
bool by_codes(const RegionRecord &a, const RegionRecord &b) {
    for (int c = 1; c <= 4; c++) {
        const int d = zu_strcmp(field(a, c).c_str(), field(b, c).c_str());
        if (d) return d < 0;
    }
    return false;
}

// Opens a new file for the table; an existing file or link is left alone.
int create_new(const char *name) {
    // With O_EXCL the test for an existing file and the creation are one step, so nothing can
    // appear between them. Mode 0600 limits access to the owner.
    return open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
}

}  // namespace

int ged_lc_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char usage[] =
        "[-d|-m|-s] [-r] [-z] [-0|-1|-2|-3|-4|-5] [-f {fileName}] {groupName}";
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s\n", usage);
        return GED_HELP;
    }

    bool dups = false, strict = false, mixed = false, no_subtract = false, reverse = false;
    int sort_column = 1, sorts = 0, files = 0, unknown = 0;
    bool file_missing = false;
    std::string file_name;
    {
        GedOptScan scan;
        int c;
        while ((c = zu_getopt(argc, (char *const *)argv, "dmsrz012345f:")) != -1) {
            switch (c) {
                case 'd':
                    dups = true;
                    break;
                case 's':
                    strict = true;
                    break;
                case 'm':
                    mixed = true;
                    break;
                case 'r':
                    no_subtract = true;
                    break;
                case 'z':
                    reverse = true;
                    break;
                case 'f':
                    files++;
                    file_name = zu_optarg ? zu_optarg : "";
                    break;
                // An -f without its value arrives as '?' with zu_optopt holding 'f'. It still
                // counts in files, so the checks below can tell it from an unknown option.
                case '?':
                    if (zu_optopt == 'f') {
                        files++;
                        file_missing = true;
                    } else {
                        unknown++;
                    }
                    break;
                default:
                    // Digit 0 means no column sort. Every digit counts, so giving the same one
                    // twice is an error too.
                    if (c >= '0' && c <= '5') {
                        sort_column = c - '0';
                        sorts++;
                    }
                    break;
            }
        }
    }
    const int left = argc - zu_optind;
    // Most errors are collected instead of returned at once, so one run can report several of
    // them.
    bool error = false;
    struct zu_vls *out = gedp->ged_result;
    if (files >= 2) {
        zu_vls_printf(out, "Error: '-f' used more than once.\n");
        error = true;
    }
    if (sorts >= 2) {
        zu_vls_printf(out, "Error: Sort column defined more than once.\n");
        error = true;
    }
    // Unknown options count like stray words. "-f out g" makes 1 + 0 + 1 = 2 and passes, "-f out a
    // b" makes 3 and stops here, and "-x g" is caught two branches down as a second group name.
    if (left + unknown + files >= 3) {
        zu_vls_printf(out, "Error: More than one group name and/or file name was specified.\n");
        error = true;
    } else if (left == 0) {
        zu_vls_printf(out, file_missing ? "Error: Group name and file name not specified\n"
                                        : "Error: Group name not specified.\n");
        error = true;
    } else if (left + unknown >= 2) {
        zu_vls_printf(out, "Error: More than one group name was specified.\n");
        error = true;
    } else if (file_missing) {
        zu_vls_printf(out, "Error: File name not specified.\n");
        return GED_ERROR;
    }

    FILE *fp = nullptr;
    const bool to_file = files > 0 && !file_name.empty();
    if (to_file) {
        char *abs = zu_file_realpath(file_name.c_str(), nullptr);
        const std::string abs_name = abs;
        zu_free(abs, "zu_file_realpath");
        if (file_name[0] == '-') {
            zu_vls_printf(out, "Error: File name can not start with '-'.\n");
            error = true;
        } else {
            const int fd = create_new(file_name.c_str());
            // A link in the last position is refused just like an existing file, and both get the
            // same message.
            if (fd < 0 && (errno == EEXIST || errno == ELOOP)) {
                zu_vls_printf(out, "Error: Output file %s already exists.\n", abs_name.c_str());
                // fdopen runs only on a valid descriptor. If it fails, the descriptor has no
                // stream to close it, so it is closed here, after errno has been printed.
                error = true;
            } else if (fd < 0 || !(fp = fdopen(fd, "w"))) {
                zu_vls_printf(out, "Error: %d\n", errno);
                if (fd >= 0) close(fd);
                error = true;
            }
        }
        zu_vls_printf(out, "Output filename: %s\n", abs_name.c_str());
    }
    // Returns from here on go through this function so that an open output file gets closed;
    // without a file it just passes the status on.
    auto finish = [&](int ret) {
        if (fp) fclose(fp);
        return ret;
    };
    if (error) return finish(GED_ERROR);

    const char *group = argv[zu_optind];
    db_update_nref(gedp->dbip);
    // The group name is put in quotes, with quotes and backslashes escaped, so that it stays one
    // word of the search expression: a"b becomes "a\"b".
    std::string quoted = "\"";
    for (const char *c = group; *c; c++) {
        if (*c == '"' || *c == '\\') quoted += '\\';
        quoted += *c;
    }
    quoted += '"';
    const std::string find = "-name " + quoted;
    // Without a result table the search only yields a count; zero or less means there is no such
    // group.
    if (db_search(nullptr, 0, find.c_str(), 0, nullptr, gedp->dbip, nullptr, nullptr, nullptr) <=
        0) {
        zu_vls_printf(out, "Error: Group '%s' does not exist.\n", group);
        return finish(GED_ERROR);
    }
    struct db_full_path start;
    db_full_path_init(&start);
    const std::string start_text = std::string("/") + group;
    std::vector<RegionRecord> records;
    if (db_string_to_path(&start, gedp->dbip, start_text.c_str()) == 0 && start.fp_len > 0) {
        struct directory *top = DB_FULL_PATH_CUR_DIR(&start);
        struct zu_ptbl tbl;
        zu_ptbl_init(&tbl, 8, "lc regions");
        // With -r the extra condition drops regions that are subtracted.
        db_search(&tbl, 0, no_subtract ? "-type region ! -bool -" : "-type region", 1, &top,
                  gedp->dbip, nullptr, nullptr, nullptr);
        // Results are taken from last to first. With -0 and none of -d, -s and -m, this is the
        // order in which the table is printed.
        for (int64_t k = tbl.count - 1; k >= 0; k--) {
            const auto *fp_k = static_cast<const struct db_full_path *>(ZU_PTBL_GET(&tbl, k));
            if (!fp_k->fp_len) continue;
            struct directory *dp = DB_FULL_PATH_CUR_DIR(fp_k);
            RegionRecord r;
            struct zu_attribute_value_set avs;
            zu_avs_init_empty(&avs);
            db5_get_attributes(gedp->dbip, &avs, dp);
            r.id = attr_or_dash(&avs, "region_id");
            r.mat = attr_or_dash(&avs, "material_id");
            r.los = attr_or_dash(&avs, "los");
            r.air = attr_or_dash(&avs, "aircode");
            zu_avs_free(&avs);
            r.region = dp->d_namep;
            // The parent is the path element just before the region: sub for /g/sub/r. A path with
            // the region alone has none.
            r.parent = fp_k->fp_len > 1 ? fp_k->fp_names[fp_k->fp_len - 2]->d_namep : "--";
            records.push_back(std::move(r));
        }
        db_search_free(&tbl);
    }
    db_free_full_path(&start);
    if (records.empty()) return finish(GED_ERROR);

    // The starting widths are the lengths of the headings, so a heading always fits its column.
    // Rows excluded later still count towards the widths.
    size_t w_id = 2, w_mat = 3, w_los = 3, w_air = 3, w_region = 6;
    for (const RegionRecord &r : records) {
        w_id = std::max(w_id, r.id.size());
        w_mat = std::max(w_mat, r.mat.size());
        w_los = std::max(w_los, r.los.size());
        w_air = std::max(w_air, r.air.size());
        w_region = std::max(w_region, r.region.size());
    }

    // With an output file the table is gathered in memory and written in one go, while status
    // messages still go to the command result. Without a file both share the result.
    struct zu_vls table = ZU_VLS_EMPTY;
    struct zu_vls *tout = fp ? &table : out;
    auto command_line = [&]() {
        zu_vls_printf(tout, "Command args: '");
        for (int k = 0; k < argc; k++) zu_vls_printf(tout, k ? " %s" : "%s", argv[k]);
        zu_vls_printf(tout, "'\n");
    };

    // Lists ids whose records disagree, and takes precedence over -d and -s. Sorting puts equal
    // ids in one run, while each "--" forms a run of its own. With ids 5, 5, 7 and materials 1, 2,
    // 1, both 5s are listed and 7 is dropped.
    if (mixed) {
        std::sort(records.begin(), records.end(), by_codes);
        for (size_t start_run = 0; start_run < records.size();) {
            size_t end = start_run + 1;
            if (records[start_run].id != "--")
                while (end < records.size() && records[end].id == records[start_run].id) end++;
            // A run of one never enters the loop and stays "same", so it is excluded.
            bool same = true;
            for (size_t k = start_run + 1; k < end; k++)
                same = same && records[k].mat == records[start_run].mat &&
                       records[k].los == records[start_run].los &&
                       records[k].air == records[start_run].air;
            for (size_t k = start_run; k < end; k++) records[k].excluded = same;
            start_run = end;
        }
    } else if (dups || strict) {
        std::sort(records.begin(), records.end(), by_codes);
        // All rows start hidden, and every clashing pair uncovers both of its members. Each pair
        // is compared, since an air code clash can join rows that are far apart in the sorted
        // order.
        for (RegionRecord &r : records) r.excluded = true;
        for (size_t i = 0; i < records.size(); i++)
            for (size_t j = i + 1; j < records.size(); j++) {
                const RegionRecord &a = records[i], &b = records[j];
                bool listed;
                // Two different ids sharing a real air code are a clash under both -d and -s.
                const bool air_clash = a.id != b.id && a.air == b.air && a.air != "--";
                // With -d an equal id is enough. With -s the parent or one of the codes must
                // differ as well: id 5 twice with the same codes is listed under parents g1 and
                // g2, but not when both have parent g1.
                if (dups)
                    listed = (a.id == b.id && a.id != "--") ||
                             (a.id == "--" && b.id == "--" && a.air == b.air) || air_clash;
                else
                    listed = (a.id == b.id && (a.parent != b.parent || a.mat != b.mat ||
                                               a.los != b.los || a.air != b.air)) ||
                             air_clash;
                if (listed) records[i].excluded = records[j].excluded = false;
            }
        bool any = false;
        for (const RegionRecord &r : records) any = any || !r.excluded;
        // With nothing to list, the message goes to the result and, if there is one, to the file;
        // the command then ends with GED_ERROR.
        if (!any) {
            if (fp) {
                command_line();
                zu_vls_printf(tout, "No duplicate region_id\n");
                fputs(zu_vls_cstr(&table), fp);
                zu_vls_free(&table);
            }
            zu_vls_printf(out, "No duplicate region_id\n");
            zu_vls_printf(out, "Done.");
            return finish(GED_ERROR);
        }
    }
    if (sort_column != 0) {
        // Columns 1 to 4 compare as numbers, so 9 comes before 10 and "--", read as 0, sorts with
        // the zeros. The stable sort keeps the earlier order among equal keys.
        std::stable_sort(records.begin(), records.end(),
                         [sort_column](const RegionRecord &a, const RegionRecord &b) {
                             if (sort_column == 5)
                                 return zu_strcmp(a.region.c_str(), b.region.c_str()) < 0;
                             return std::atoi(field(a, sort_column).c_str()) <
                                    std::atoi(field(b, sort_column).c_str());
                         });
    }

    if (fp) command_line();
    size_t listed = 0;
    // The printed length counts visible rows only.
    for (const RegionRecord &r : records) listed += r.excluded ? 0 : 1;
    zu_vls_printf(tout, "List length: %zu\n", listed);
    // Each "%-*s" takes an int width and then its text, left-aligned, which is why the widths are
    // cast. The last column needs no padding.
    const char *fmt = "%-*s %-*s %-*s %-*s %-*s %s\n";
    const int wi = static_cast<int>(w_id + 1), wm = static_cast<int>(w_mat + 1);
    const int wl = static_cast<int>(w_los), wa = static_cast<int>(w_air);
    const int wr = static_cast<int>(w_region);
    zu_vls_printf(tout, fmt, wi, "ID", wm, "MAT", wl, "LOS", wa, "AIR", wr, "REGION", "PARENT");
    for (size_t n = 0; n < records.size(); n++) {
        // Reversal only changes the reading index, so rows with equal keys are reversed too: with
        // three records, n = 0 reads index 2.
        const RegionRecord &r = records[reverse ? records.size() - 1 - n : n];
        if (r.excluded) continue;
        zu_vls_printf(tout, fmt, wi, r.id.c_str(), wm, r.mat.c_str(), wl, r.los.c_str(), wa,
                      r.air.c_str(), wr, r.region.c_str(), r.parent.c_str());
    }
    zu_vls_printf(out, "Done.");
    if (fp) {
        fputs(zu_vls_cstr(&table), fp);
        zu_vls_free(&table);
    }
    return finish(GED_OK);
}
