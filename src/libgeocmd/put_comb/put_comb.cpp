// put_comb: a combination created or replaced from the list of words that get_comb prints; an
// existing combination is saved first (save_comb) and restored when the new one cannot be
// written (make_tree).

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/tree.h>
#include <tracer/v4.h>
#include <zn/mat.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_combtext_private.h"
#include "../ged_edit_cmds_private.h"
#include "../ged_private.h"

namespace {

// The words of one member-text line, split at blanks, tabs and '/'.
std::vector<std::string> tokens_of(const std::string &line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::strchr(" \t/", line[i])) ++i;
        const size_t b = i;
        while (i < line.size() && !std::strchr(" \t/", line[i])) ++i;
        if (i > b) out.push_back(line.substr(b, i - b));
    }
    return out;
}

bool is_op_word(const std::string &t) { return t == "+" || t == "-" || t == "u"; }

// The check pass over one line: operator, name, then nothing, the next operator or 16 numbers.
bool check_line(struct ged *gedp, const std::vector<std::string> &t) {
    size_t i = 0;
    while (i < t.size()) {
        if (!std::strchr("+-u", t[i][0])) {
            zu_vls_printf(gedp->ged_result, " %c is not a legal operator\n", t[i][0]);
            return false;
        }
        if (++i >= t.size()) {
            zu_vls_printf(gedp->ged_result, " operand name missing\n");
            return false;
        }
        if (++i >= t.size() || is_op_word(t[i])) continue;
        if (t.size() - i < 16) {
            zu_vls_printf(gedp->ged_result, "expecting a matrix\n");
            return false;
        }
        i += 16;
    }
    return true;
}

// The build pass over one line, appending its members.
bool build_line(struct ged *gedp, const std::vector<std::string> &t,
                std::vector<struct rt_tree_array> &members) {
    size_t i = 0;
    while (i < t.size()) {
        const char op_char = t[i++][0];
        if (i >= t.size()) {
            zu_vls_printf(gedp->ged_result, " operand name missing\n");
            return false;
        }
        std::string name = t[i++];
        while (!name.empty() && std::isspace((unsigned char)name.back())) name.pop_back();
        if (!db_lookup(gedp->dbip, name.c_str(), 0))
            zu_log("\tWARNING: ' %s ' does not exist\n", name.c_str());
        mat_t mat;
        bool has_mat = false;
        if (i < t.size() && t[i] != "+" && t[i] != "-" && t[i][0] != 'u') {
            for (int k = 0; k < 16; ++k, ++i) {
                if (i >= t.size()) {
                    zu_log("incomplete matrix for member %s - No changes made\n", name.c_str());
                    return false;
                }
                mat[k] = std::atof(t[i].c_str());
            }
            has_mat = !zn_mat_is_identity(mat);
        }
        int op = OP_UNION;
        if (op_char == '+')
            op = OP_INTERSECT;
        else if (op_char == '-')
            op = OP_SUBTRACT;
        else if (op_char != 'u')
            zu_log("unrecognized relation (assume UNION)\n");
        members.push_back({_ged_member_leaf(name.c_str(), has_mat ? mat : nullptr), op});
    }
    return true;
}

// Builds the tree from the member text into the combination of intern and writes it under
// name (dp the existing entry, or null): true, or false with the reason. intern is consumed.
bool make_tree(struct ged *gedp, struct rt_db_internal *intern, struct directory *dp,
               const char *name, const char *text) {
    std::vector<std::vector<std::string>> lines;
    const std::string all(text);
    for (size_t b = 0; b <= all.size();) {
        size_t e = all.find('\n', b);
        if (e == std::string::npos) e = all.size();
        std::vector<std::string> t = tokens_of(all.substr(b, e - b));
        if (!t.empty()) {
            if (!check_line(gedp, t)) {
                rt_db_free_internal(intern);
                return false;
            }
            lines.push_back(std::move(t));
        }
        b = e + 1;
    }
    std::vector<struct rt_tree_array> members;
    for (const auto &t : lines) {
        if (!build_line(gedp, t, members)) {
            _ged_free_members(members);
            rt_db_free_internal(intern);
            return false;
        }
    }
    auto *comb = static_cast<struct rt_comb_internal *>(intern->idb_ptr);
    comb->tree = members.empty() ? nullptr : db_mkduvo_tree(members.data(), members.size());
    struct db_i *dbip = gedp->dbip;
    if (dp && std::strcmp(dp->d_namep, name) != 0) {
        if (db_delete(dbip, dp) != 0 || db_dirdelete(dbip, dp) != 0) {
            zu_vls_printf(gedp->ged_result, "make_tree: Unable to delete directory entry for %s\n",
                          name);
            rt_db_free_internal(intern);
            return false;
        }
        dp = nullptr;
    }
    if (!dp) {
        unsigned char minor = ID_COMBINATION;
        dp = db_diradd(dbip, name, RT_DIR_PHONY_ADDR, 0, comb->region_flag ? 6 : 2, &minor);
        if (!dp) {
            zu_vls_printf(gedp->ged_result,
                          "make_tree: Cannot add %s to directory, no changes made\n", name);
            rt_db_free_internal(intern);
            return false;
        }
    }
    if (comb->region_flag)
        dp->d_flags |= RT_DIR_REGION;
    else
        dp->d_flags &= ~RT_DIR_REGION;
    if (rt_db_put_internal(dp, dbip, intern, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "make_tree: Unable to write combination to database.\n");
        return false;
    }
    return true;
}

// Saves a copy of the combination under the first free "ged_tmp.a%d": its name, or empty
// when no copy could be made.
std::string save_comb(struct ged *gedp, struct directory *dp) {
    std::string copy;
    for (int k = 1; k <= 99998 && copy.empty(); ++k) {
        const std::string candidate = "ged_tmp.a" + std::to_string(k);
        if (!db_lookup(gedp->dbip, candidate.c_str(), 0)) copy = candidate;
    }
    bool read_failed = false;
    if (!copy.empty() && _ged_comb_copy(gedp, dp, copy.c_str(), &read_failed)) return copy;
    if (read_failed) zu_vls_printf(gedp->ged_result, "save_comb: Database read error, aborting\n");
    zu_vls_printf(gedp->ged_result, "save_comb: Cannot save copy of %s, no changed made\n",
                  dp->d_namep);
    return std::string();
}

int clamp_rgb(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

}  // namespace

int ged_put_comb_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage =
        "comb_name color shader inherit boolean_expr is_region [ regionID airID materialID los% ]";
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return _ged_edit_usage(gedp, argv[0], usage, GED_HELP);
    if (argc < 7 || argc > 11) return _ged_edit_usage(gedp, argv[0], usage, GED_ERROR);
    const char *name = argv[1];
    if (!*name) {
        zu_vls_printf(gedp->ged_result, "%s: an empty combination name is not valid\n", argv[0]);
        return GED_ERROR;
    }
    // The region values are checked before anything is saved, so that a refusal changes nothing.
    const bool region = zu_str_true(argv[6]) != 0;
    if (region && argc != 11) {
        zu_vls_printf(gedp->ged_result,
                      "region_flag is set, incorrect number of arguments supplied.\n");
        return _ged_edit_usage(gedp, argv[0],
                               "comb_name color shader inherit boolean_expr y regionID airID "
                               "materialID los%",
                               GED_ERROR);
    }
    struct db_i *dbip = gedp->dbip;
    struct directory *dp = db_lookup(dbip, name, 0);
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    std::string copy;
    if (dp) {
        if (!(dp->d_flags & RT_DIR_COMB)) {
            zu_vls_printf(gedp->ged_result,
                          "%s: %s is not a combination, so cannot be edited this way\n", argv[0],
                          name);
            return GED_ERROR;
        }
        if (rt_db_get_internal(&intern, dp, dbip, nullptr) != ID_COMBINATION) {
            zu_vls_printf(gedp->ged_result, "%s: Database read error, aborting\n", argv[0]);
            return GED_ERROR;
        }
        copy = save_comb(gedp, dp);
        auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
        db_free_tree(comb->tree);
        comb->tree = nullptr;
    } else {
        auto *comb = static_cast<struct rt_comb_internal *>(
            zu_malloc(sizeof(struct rt_comb_internal), "rt_comb_internal"));
        rt_comb_internal_init(comb);
        intern.idb_major_type = 1;
        intern.idb_minor_type = ID_COMBINATION;
        intern.idb_functab = &OBJ[ID_COMBINATION];
        intern.idb_ptr = comb;
    }
    auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
    if (region) {
        comb->region_flag = 1;
        comb->region_id = std::atoi(argv[7]);
        comb->aircode = std::atoi(argv[8]);
        comb->DUVOmater = std::atoi(argv[9]);
        comb->los = std::atoi(argv[10]);
    } else {
        comb->region_flag = 0;
    }
    int r, g, b;
    if (std::sscanf(argv[2], "%d%*c%d%*c%d", &r, &g, &b) == 3) {
        comb->rgb[0] = (unsigned char)clamp_rgb(r);
        comb->rgb[1] = (unsigned char)clamp_rgb(g);
        comb->rgb[2] = (unsigned char)clamp_rgb(b);
        comb->rgb_set = 1;
    } else {
        comb->rgb_set = 0;
    }
    zu_vls_strcpy(&comb->shader, argv[3]);
    comb->inherit = zu_str_true(argv[4]) ? 1 : 0;
    const bool made = make_tree(gedp, &intern, dp, name, argv[5]);
    if (!dp) return made ? GED_OK : GED_ERROR;
    if (made) {
        if (!copy.empty()) _ged_run_kept(gedp, {"kill", copy});
        return GED_OK;
    }
    // The saved copy goes back under the name; it keeps its own name when that fails.
    if (!copy.empty()) {
        const bool restored = !(_ged_run_kept(gedp, {"kill", name}) & GED_ERROR) &&
                              !(_ged_run_kept(gedp, {"mv", copy, name}) & GED_ERROR);
        if (restored)
            zu_vls_printf(gedp->ged_result, "%s: \toriginal restored\n", argv[0]);
        else
            zu_vls_printf(gedp->ged_result, "%s: original kept as %s\n", argv[0], copy.c_str());
    }
    return GED_ERROR;
}
