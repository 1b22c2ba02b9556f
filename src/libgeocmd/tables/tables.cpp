// solids, regions and idents: Summary Table files of the regions below objects, with their
// members and numbered primitives (solids and regions) or sorted by region id (idents).

#include <geocmd/ged.h>
#include <pwd.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <unistd.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/units.h>
#include <zu/vls.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "../ged_checks_private.h"
#include "../ged_inspect_private.h"
#include "../ged_private.h"

namespace {

enum Kind { Solids = 1, Regions = 2, Idents = 3 };

struct RegionRec {
    int seq, id, air, mat, los;
    std::string path;
    std::vector<std::pair<std::string, std::string>> members;  // line, description
};

// A primitive use: its name cut to 16 characters and its placement, compared byte for byte.
struct PrimitiveUse {
    char name[17];
    mat_t mat;
};

class TableRun {
  public:
    TableRun(struct ged *gedp, Kind kind) : gedp_(gedp), kind_(kind) {}

    // The number of a primitive use; assigned says whether it is new.
    int number(const char *name, const mat_t mat, bool &assigned) {
        PrimitiveUse use;
        std::memset(&use, 0, sizeof(use));
        std::strncpy(use.name, name, 16);
        MAT_COPY(use.mat, mat);
        for (size_t k = 0; k < uses_.size(); k++)
            if (!std::memcmp(uses_[k].name, use.name, sizeof(use.name)) &&
                !std::memcmp(uses_[k].mat, use.mat, sizeof(mat_t))) {
                assigned = false;
                return static_cast<int>(k + 1);
            }
        uses_.push_back(use);
        assigned = true;
        return static_cast<int>(uses_.size());
    }

    void walk(struct directory *dp, const mat_t acc) {
        if (!(dp->d_flags & RT_DIR_COMB)) return;
        struct rt_db_internal intern;
        if (rt_db_get_internal(&intern, dp, gedp_->dbip, nullptr) < 0) {
            zu_vls_printf(gedp_->ged_result, "Database read error, aborting\n");
            return;
        }
        auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
        {
            GedMemberList list;
            if (list.flatten(comb, false) < 0)
                zu_vls_printf(gedp_->ged_result, "Cannot flatten tree for editing\n");
            else if (comb->region_flag)
                region(dp, comb, list, acc);
            else
                group(dp, list, acc);
        }
        rt_db_free_internal(&intern);
    }

    std::vector<RegionRec> records;

    size_t primitives() const { return uses_.size(); }

  private:
    void region(struct directory *dp, const struct rt_comb_internal *comb,
                const GedMemberList &list, const mat_t acc) {
        RegionRec r;
        r.seq = static_cast<int>(records.size()) + 1;
        r.id = static_cast<int>(comb->region_id);
        r.air = static_cast<int>(comb->aircode);
        r.mat = static_cast<int>(comb->DUVOmater);
        r.los = static_cast<int>(comb->los);
        for (const struct directory *p : path_) r.path += std::string("/") + p->d_namep;
        r.path += std::string("/") + dp->d_namep + ":\n";
        if (kind_ != Idents)
            for (const struct rt_tree_array &m : list.members())
                r.members.push_back(member(dp, m, acc));
        records.push_back(std::move(r));
    }

    std::pair<std::string, std::string> member(struct directory *region,
                                               const struct rt_tree_array &m, const mat_t acc) {
        char letter = _ged_op_letter(m.op);
        if (letter == '?') zu_log("unrecognized operation in region %s\n", region->d_namep);
        const char *name = m.node->tr_l.tl_name;
        struct directory *mdp = db_lookup(gedp_->dbip, name, 0);
        struct zu_vls line = ZU_VLS_EMPTY, desc = ZU_VLS_EMPTY;
        mat_t mat;
        if (m.node->tr_l.tl_mat)
            zn_mat_mul(mat, acc, m.node->tr_l.tl_mat);
        else
            MAT_COPY(mat, acc);
        bool assigned = false;
        if (!mdp) {
            const int n = number(name, acc, assigned);
            zu_vls_printf(&line, "   %c [%d] %s\n", letter, n, name);
        } else if (mdp->d_flags & RT_DIR_COMB) {
            zu_vls_printf(&line, "   RG %c %s\n", letter, name);
        } else if (mdp->d_flags & RT_DIR_SOLID) {
            struct rt_db_internal in;
            const bool read = rt_db_get_internal(&in, mdp, gedp_->dbip, mat) >= 0;
            if (!read) zu_log("Could not import %s\n", name);
            const int n = number(name, mat, assigned);
            zu_vls_printf(&line, "   %c [%d] ", letter, n);
            if (kind_ == Solids && assigned && read) {
                zu_vls_printf(&line, "%s:  ", name);
                const struct rt_functab *ft = in.idb_functab;
                if (!ft || !ft->ft_describe ||
                    ft->ft_describe(&desc, &in, 1, gedp_->dbip->dbi_base2local) < 0)
                    zu_vls_printf(gedp_->ged_result, "%s describe error\n", name);
            } else {
                zu_vls_printf(&line, "%s\n", name);
            }
            if (read) rt_db_free_internal(&in);
        } else {
            zu_vls_printf(&line, "   ?? %c %s\n", letter, name);
        }
        std::pair<std::string, std::string> out(zu_vls_cstr(&line), zu_vls_cstr(&desc));
        zu_vls_free(&line);
        zu_vls_free(&desc);
        return out;
    }

    void group(struct directory *dp, const GedMemberList &list, const mat_t acc) {
        path_.push_back(dp);
        for (const struct rt_tree_array &m : list.members()) {
            if (kind_ == Idents && (m.op == OP_INTERSECT || m.op == OP_SUBTRACT)) continue;
            if (m.op != OP_UNION && m.op != OP_INTERSECT && m.op != OP_SUBTRACT)
                zu_log("unrecognized operation in combination %s\n", dp->d_namep);
            struct directory *mdp = db_lookup(gedp_->dbip, m.node->tr_l.tl_name, 1);
            if (!mdp) {
                zu_vls_printf(gedp_->ged_result, "\tskipping this object\n");
                continue;
            }
            // A member already on the path would make the walk endless.
            if (std::find(path_.begin(), path_.end(), mdp) != path_.end()) continue;
            mat_t next;
            if (m.node->tr_l.tl_mat)
                zn_mat_mul(next, acc, m.node->tr_l.tl_mat);
            else
                MAT_COPY(next, acc);
            walk(mdp, next);
        }
        path_.pop_back();
    }

    struct ged *gedp_;
    Kind kind_;
    std::vector<const struct directory *> path_;
    std::vector<PrimitiveUse> uses_;
};

// The full-name field of the user's account entry; empty when there is none.
std::string user_name() {
    const struct passwd *pw = getpwuid(getuid());
    if (!pw || !pw->pw_gecos) return "";
    const std::string gecos = pw->pw_gecos;
    return gecos.substr(0, gecos.find(','));
}

void header(struct zu_vls *t, struct ged *gedp, int argc, const char *argv[], const char *when) {
    zu_vls_printf(t, "1 -8    Summary Table {%s}  (written: %s)\n", argv[0], when);
    zu_vls_printf(t, "2 -7         file name    : %s\n",
                  gedp->dbip->dbi_filename ? gedp->dbip->dbi_filename : "");
    zu_vls_printf(t, "3 -6         \n");
    zu_vls_printf(t, "4 -5         \n");
    zu_vls_printf(t, "5 -4         user         : %s\n", user_name().c_str());
    zu_vls_printf(t, "6 -3         target title : %s\n",
                  gedp->dbip->dbi_title ? gedp->dbip->dbi_title : "");
    const char *units = zu_units_string(gedp->dbip->dbi_local2base);
    zu_vls_printf(t, "7 -2         target units : %s\n", units ? units : "");
    zu_vls_printf(t, "8 -1         objects      :");
    for (int k = 2; k < argc; k++) {
        if (k % 8 == 0) zu_vls_printf(t, "\n%27s", "");
        zu_vls_printf(t, " %s", argv[k]);
    }
    zu_vls_printf(t, "\n\n");
}

void write_record(struct zu_vls *t, const RegionRec &r, Kind kind) {
    zu_vls_printf(t, " %-4d %4d %4d %4d %4d  ", r.seq, r.id, r.air, r.mat, r.los);
    zu_vls_printf(t, "%s", r.path.c_str());
    if (kind == Idents) return;
    for (const auto &m : r.members) {
        zu_vls_printf(t, "%s", m.first.c_str());
        if (kind == Solids) zu_vls_printf(t, "%s", m.second.c_str());
    }
}

}  // namespace

int ged_tables_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char usage[] = "file object(s)";
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc < 3) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
        return argc == 1 ? GED_HELP : GED_ERROR;
    }
    Kind kind;
    if (!std::strcmp(argv[0], "solids"))
        kind = Solids;
    else if (!std::strcmp(argv[0], "regions"))
        kind = Regions;
    else if (!std::strcmp(argv[0], "idents"))
        kind = Idents;
    else {
        zu_vls_printf(gedp->ged_result, "%s:  input error\n", argv[0]);
        return GED_ERROR;
    }
    const char *file = argv[1];
    FILE *fp = fopen(file, "w+");
    if (!fp) {
        zu_vls_printf(
            gedp->ged_result,
            "%s:  Can't open file [%s]\n\tMake sure the directory and file are writable.\n",
            argv[0], file);
        return GED_ERROR;
    }
    fclose(fp);

    const time_t now = time(nullptr);
    char when[64] = {0};
    ctime_r(&now, when);
    when[std::strcspn(when, "\n")] = '\0';
    struct zu_vls table = ZU_VLS_EMPTY;
    header(&table, gedp, argc, argv, when);

    TableRun run(gedp, kind);
    for (int k = 2; k < argc; k++) {
        struct directory *dp = db_lookup(gedp->dbip, argv[k], 1);
        if (!dp) {
            zu_vls_printf(gedp->ged_result, "%s:  skip this object\n", argv[k]);
            continue;
        }
        run.walk(dp, zn_mat_identity);
    }
    for (const RegionRec &r : run.records) write_record(&table, r, kind);
    zu_vls_printf(gedp->ged_result, "Summary written to: %s\n", file);
    if (kind == Idents) {
        for (int k = 0; k < 5; k++) zu_vls_printf(&table, "* 9999999\n");
        header(&table, gedp, argc, argv, when);
        std::vector<const RegionRec *> sorted;
        for (const RegionRec &r : run.records) sorted.push_back(&r);
        std::sort(sorted.begin(), sorted.end(), [](const RegionRec *a, const RegionRec *b) {
            return a->id != b->id ? a->id < b->id : a->seq < b->seq;
        });
        for (const RegionRec *r : sorted) write_record(&table, *r, kind);
        for (int k = 0; k < 5; k++) zu_vls_printf(&table, "* 9999999\n");
        zu_vls_printf(gedp->ged_result, "Processed %zu Regions\n", run.records.size());
    } else {
        zu_vls_printf(&table, "\n\nNumber Primitives = %zu  Number Regions = %zu\n",
                      run.primitives(), run.records.size());
        zu_vls_printf(gedp->ged_result, "Processed %zu Primitives and %zu Regions\n",
                      run.primitives(), run.records.size());
    }
    fp = fopen(file, "w+");
    if (!fp) {
        zu_vls_printf(gedp->ged_result,
                      "%s:  Can't open file [%s]\n\tMake sure the directory and file are still "
                      "writable.\n",
                      argv[0], file);
        zu_vls_free(&table);
        return GED_ERROR;
    }
    fputs(zu_vls_cstr(&table), fp);
    fclose(fp);
    zu_vls_free(&table);
    return GED_OK;
}
