// The region-id colour table: color adds an entry (or, with -e, hands the table to an editor),
// edcolor edits it, prcolor prints it and rmap lists the regions of each region id. A v5
// database keeps the table as the regionid_colortable attribute of _GLOBAL, a v4 database as one
// colour record per entry.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <geocmd/display_list.h>
#include <geocmd/editit.h>
#include <tracer/attr.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/mem.h>
#include <tracer/v4.h>
#include <zu/file.h>
#include <zu/getopt.h>
#include <zu/malloc.h>
#include <zu/temp_file.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_material_private.h"
#include "../ged_private.h"

namespace {

constexpr const char *kHeader = "LOW\tHIGH\tRed\tGreen\tBlue\n";
constexpr int kHeaderMax = 128;
constexpr int kLineMax = 1024;

bool is_v5(const struct db_i *dbip) { return db_version(const_cast<struct db_i *>(dbip)) >= 5; }

// Stores the database's table as the regionid_colortable attribute of _GLOBAL.
void store_v5(struct db_i *dbip) {
    struct zu_vls text = ZU_VLS_EMPTY;
    db_mater_to_vls(&text, dbip);
    db5_update_attribute("_GLOBAL", "regionid_colortable", zu_vls_cstr(&text), dbip);
    zu_vls_free(&text);
}

// v4: a placeholder entry pointing at a colour record's address.
struct directory *placeholder(struct db_i *dbip, const char *name, b_off_t addr) {
    return db_diradd(dbip, name, addr, addr == RT_DIR_PHONY_ADDR ? 0 : 1, RT_DIR_NON_GEOM, nullptr);
}

// v4: deletes the record of every entry that has one.
void zap_v4_records(struct ged *gedp) {
    struct db_i *dbip = gedp->dbip;
    for (struct mater *mp = db_mater_head(dbip); mp; mp = mp->next) {
        if (mp->file_addr == 0) continue;
        struct directory *dp = placeholder(dbip, "color_zaprec", mp->file_addr);
        if (dp && db_delete(dbip, dp) == 0)
            mp->file_addr = 0;
        else
            zu_vls_printf(gedp->ged_result, "Database delete error, aborting");
        if (dp) db_dirdelete(dbip, dp);
    }
}

// v4: writes one entry as a colour record, giving it file space first when it has none.
void put_v4_record(struct ged *gedp, struct mater *mp) {
    struct db_i *dbip = gedp->dbip;
    struct directory *dp =
        placeholder(dbip, "color_putrec", mp->file_addr ? (b_off_t)mp->file_addr : RT_DIR_PHONY_ADDR);
    if (!dp) return;
    if (mp->file_addr == 0) {
        if (db_alloc(dbip, dp, 1) != 0) {
            zu_vls_printf(gedp->ged_result, "Database alloc error, aborting");
            db_dirdelete(dbip, dp);
            return;
        }
        mp->file_addr = dp->d_addr;
    }
    union v4_record rec;
    std::memset(&rec, 0, sizeof(rec));
    rec.md.md_id = 'm';
    rec.md.md_low = (int16_t)mp->low;
    rec.md.md_hi = (int16_t)mp->high;
    rec.md.md_r = mp->r;
    rec.md.md_g = mp->g;
    rec.md.md_b = mp->b;
    if (db_put(dbip, dp, &rec, 0, 1) != 0) zu_vls_printf(gedp->ged_result, "Database write error, aborting");
    db_dirdelete(dbip, dp);
}

struct mater *new_entry(long low, long high, int r, int g, int b) {
    auto *mp = static_cast<struct mater *>(zu_calloc(1, sizeof(struct mater), "mater"));
    mp->low = low;
    mp->high = high;
    mp->r = (unsigned char)r;
    mp->g = (unsigned char)g;
    mp->b = (unsigned char)b;
    mp->file_addr = 0;
    return mp;
}

int add_entry(struct ged *gedp, const char *argv[]) {
    struct mater *mp = new_entry(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]),
                                 std::atoi(argv[4]), std::atoi(argv[5]));
    if (is_v5(gedp->dbip)) {
        db_mater_insert(gedp->dbip, mp);
        store_v5(gedp->dbip);
        return GED_OK;
    }
    zap_v4_records(gedp);
    db_mater_insert(gedp->dbip, mp);
    for (struct mater *m = db_mater_head(gedp->dbip); m; m = m->next) put_v4_record(gedp, m);
    return GED_OK;
}

// The editor round trip; argv[0] is the command name, options follow. Messages start with the
// word in front of the first word left after the options: the command name, or color's -e.
int edit_table(struct ged *gedp, int argc, const char *argv[]) {
    std::string editor;
    zu_optind = 1;
    // color's own -e is no option of the round trip: passed over without a diagnostic.
    const int saved_opterr = zu_opterr;
    zu_opterr = 0;
    int c;
    while ((c = zu_getopt(argc, (char *const *)argv, "E:")) != -1)
        if (c == 'E') editor = zu_optarg;
    zu_opterr = saved_opterr;
    const std::string prefix = argv[zu_optind > 0 ? zu_optind - 1 : 0];

    char path[1024] = {0};
    // Made and opened at once, private to the user (never from a name chosen beforehand); it is
    // removed on every path once made, also when the edit fails.
    FILE *fp = zu_temp_file(path, sizeof(path));
    if (!fp) {
        zu_vls_printf(gedp->ged_result, "%s: could not create tmp file", prefix.c_str());
        return GED_ERROR;
    }
    std::fputs(kHeader, fp);
    for (struct mater *mp = db_mater_head(gedp->dbip); mp; mp = mp->next)
        std::fprintf(fp, "%ld\t%ld\t%3d\t%3d\t%3d\n", (long)mp->low, (long)mp->high, mp->r, mp->g,
                     mp->b);
    std::fclose(fp);

    if (!_ged_editit(gedp, editor.empty() ? nullptr : editor.c_str(), path)) {
        zu_vls_printf(gedp->ged_result, "%s: editor returned bad status. Aborted\n", prefix.c_str());
        zu_file_delete(path);
        return GED_ERROR;
    }
    fp = std::fopen(path, "r");
    if (!fp) {
        std::perror(path);
        zu_file_delete(path);
        return GED_ERROR;
    }
    const int ret = _ged_color_apply_edits(gedp, fp, prefix.c_str());
    std::fclose(fp);
    zu_file_delete(path);
    return ret;
}

// The opening checks; GED_OK to go on.
int open_checks(struct ged *gedp, bool writes) {
    if ((writes ? _ged_check_writable(gedp) : _ged_check_database(gedp)) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    return GED_OK;
}

// The opening of edcolor, prcolor and rmap: the checks, then exactly `wanted` words ("Usage: %s"
// otherwise). -1 to go on, else the flags to return.
int open_exact(struct ged *gedp, int argc, const char *argv[], bool writes, int wanted) {
    if (open_checks(gedp, writes) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == wanted) return -1;
    zu_vls_printf(gedp->ged_result, "Usage: %s", argv[0]);
    return GED_ERROR;
}

}  // namespace

int _ged_color_apply_edits(struct ged *gedp, FILE *fp, const char *prefix) {
    char line[kLineMax];
    char header[kHeaderMax];
    if (!zu_fgets(header, sizeof(header), fp) || header[0] != 'L') {
        zu_vls_printf(gedp->ged_result, "%s: Header line damaged, aborting\n", prefix);
        return GED_ERROR;
    }
    struct db_i *dbip = gedp->dbip;
    const bool v5 = is_v5(dbip);
    struct zu_vls text = ZU_VLS_EMPTY;
    std::vector<struct mater *> fresh;
    while (zu_fgets(line, sizeof(line), fp)) {
        int low, high, r, g, b;
        if (std::sscanf(line, "%d%*c%d%*c%d%*c%d%*c%d", &low, &high, &r, &g, &b) != 5) {
            line[std::strcspn(line, "\r\n")] = '\0';
            zu_vls_printf(gedp->ged_result, "%s: Discarding %s\n", prefix, line);
            continue;
        }
        if (v5)
            zu_vls_printf(&text, "{%d %d %d %d %d} ", low, high, r, g, b);
        else
            fresh.push_back(new_entry(low, high, r, g, b));
    }
    if (v5) {
        db_mater_free(dbip);
        db5_update_attribute("_GLOBAL", "regionid_colortable", zu_vls_cstr(&text), dbip);
        db5_import_color_table(dbip, zu_vls_cstr(&text));
    } else {
        zap_v4_records(gedp);
        db_mater_free(dbip);
        for (struct mater *mp : fresh) {
            db_mater_insert(dbip, mp);
            put_v4_record(gedp, mp);
        }
    }
    zu_vls_free(&text);
    dl_color_soltab(ged_dl(gedp), dbip);
    return GED_OK;
}

int ged_color_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "[-e] [low high r g b]";
    if (open_checks(gedp, true) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
        return GED_HELP;
    }
    if (argc == 2 && !std::strcmp(argv[1], "-e")) return edit_table(gedp, argc, argv);
    if (argc == 6) return add_entry(gedp, argv);
    zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
    return GED_ERROR;
}

int ged_edcolor_core(struct ged *gedp, int argc, const char *argv[]) {
    if (int r = open_exact(gedp, argc, argv, true, 3); r >= 0) return r;
    return edit_table(gedp, argc, argv);
}

int ged_prcolor_core(struct ged *gedp, int argc, const char *argv[]) {
    if (int r = open_exact(gedp, argc, argv, true, 1); r >= 0) return r;
    const struct mater *mp = db_mater_head(gedp->dbip);
    if (!mp) {
        zu_vls_printf(gedp->ged_result, "none");
        return GED_OK;
    }
    for (; mp; mp = mp->next) {
        char range[64];
        const int n = std::snprintf(range, sizeof(range), "%5ld..%ld", (long)mp->low, (long)mp->high);
        zu_vls_strcat(gedp->ged_result, range);
        if (n <= 64) {
            const int pad = 16 - n % 16;
            zu_vls_printf(gedp->ged_result, "%*s", pad, "");
        } else {
            zu_vls_strcat(gedp->ged_result, "\n");
        }
        zu_vls_printf(gedp->ged_result, "%3d, %3d, %3d\n", mp->r, mp->g, mp->b);
    }
    return GED_OK;
}

int ged_rmap_core(struct ged *gedp, int argc, const char *argv[]) {
    if (int r = open_exact(gedp, argc, argv, false, 1); r >= 0) return r;
    if (!is_v5(gedp->dbip)) {
        zu_vls_printf(gedp->ged_result,
                      "%s is not available prior to version 5 of the .g file format\n", argv[0]);
        return GED_ERROR;
    }
    // Groups of region names by id, in creation order.
    struct Group {
        long id;
        std::vector<std::string> names;
    };
    std::vector<Group> groups;
    for (int h = RT_DBNHASH - 1; h >= 0; --h) {
        for (struct directory *dp = gedp->dbip->i->dbi_hash[h]; dp; dp = dp->d_next) {
            if (!(dp->d_flags & RT_DIR_REGION) || (dp->d_flags & RT_DIR_HIDDEN)) continue;
            struct rt_db_internal intern;
            RT_DB_INTERNAL_INIT(&intern);
            if (rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0 ||
                intern.idb_minor_type != ID_COMBINATION) {
                if (intern.idb_ptr) rt_db_free_internal(&intern);
                zu_vls_trunc(gedp->ged_result, 0);
                zu_vls_printf(gedp->ged_result, "%s: Database read error, aborting", argv[0]);
                return GED_ERROR;
            }
            auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
            const long id = (long)comb->region_id, air = (long)comb->aircode;
            rt_db_free_internal(&intern);
            Group *into = nullptr;
            for (Group &g : groups)
                if (g.id == id || (air != 0 && g.id == -air)) {
                    into = &g;
                    break;
                }
            if (!into) {
                groups.push_back({id > 0 ? id : -air, {}});
                into = &groups.back();
            }
            into->names.emplace_back(dp->d_namep);
        }
    }
    for (const Group &g : groups) {
        zu_vls_printf(gedp->ged_result, "%ld {", g.id);
        for (const std::string &n : g.names) zu_vls_printf(gedp->ged_result, " %s", n.c_str());
        zu_vls_printf(gedp->ged_result, " } ");
    }
    return GED_OK;
}
