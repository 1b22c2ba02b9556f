#pragma once
// The listing, search, path, tree, name-test and report commands, and what they share: the
// operator letters of combination members and the flattened member list of a combination.

#include <geocmd/ged.h>
#include <tracer/comb.h>
#include <tracer/tree.h>
#include <zu/getopt.h>
#include <zu/vls.h>

#include <functional>
#include <string>
#include <vector>

#include "ged_checks_private.h"
#include "ged_private.h"

int ged_ls_core(struct ged *gedp, int argc, const char *argv[]);
int ged_lt_core(struct ged *gedp, int argc, const char *argv[]);
int ged_search_core(struct ged *gedp, int argc, const char *argv[]);
int ged_pathlist_core(struct ged *gedp, int argc, const char *argv[]);
int ged_pathsum_core(struct ged *gedp, int argc, const char *argv[]);
int ged_showmats_core(struct ged *gedp, int argc, const char *argv[]);
int ged_tree_core(struct ged *gedp, int argc, const char *argv[]);
int ged_tops_core(struct ged *gedp, int argc, const char *argv[]);
int ged_list_core(struct ged *gedp, int argc, const char *argv[]);
int ged_cat_core(struct ged *gedp, int argc, const char *argv[]);
int ged_exists_core(struct ged *gedp, int argc, const char *argv[]);
int ged_expand_core(struct ged *gedp, int argc, const char *argv[]);
int ged_glob_core(struct ged *gedp, int argc, const char *argv[]);
int ged_match_core(struct ged *gedp, int argc, const char *argv[]);
int ged_get_type_core(struct ged *gedp, int argc, const char *argv[]);
int ged_lc_core(struct ged *gedp, int argc, const char *argv[]);
int ged_stat_core(struct ged *gedp, int argc, const char *argv[]);
int ged_summary_core(struct ged *gedp, int argc, const char *argv[]);
int ged_tables_core(struct ged *gedp, int argc, const char *argv[]);
int ged_which_core(struct ged *gedp, int argc, const char *argv[]);
int ged_whatid_core(struct ged *gedp, int argc, const char *argv[]);
int ged_which_shader_core(struct ged *gedp, int argc, const char *argv[]);

/// The opening of a command that takes arguments: an open database, the result emptied, a
/// command name ("Command name not provided on (file:line)." with the caller's place), and
/// "Usage: NAME USAGE" with GED_HELP when only the name is given. -1 when the command goes on,
/// else the flags it returns.
inline int _ged_begin_with_usage(struct ged *gedp, int argc, const char *argv[], const char *usage,
                                 const char *file, int line) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) {
        zu_vls_printf(gedp->ged_result, "Command name not provided on (%s:%d).",
                      _ged_src_path(file), line);
        return GED_ERROR;
    }
    if (argc > 1) return -1;
    zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
    return GED_HELP;
}
#define GED_BEGIN_WITH_USAGE(gedp, argc, argv, usage) \
    _ged_begin_with_usage((gedp), (argc), (argv), (usage), __FILE__, __LINE__)

/// Whether the first len characters of a word hold a "*", "?" or "[" that no backslash escapes.
bool _ged_has_wildcard(const char *word, size_t len);
/// The first len characters of a word with each backslash dropped and the next character kept.
std::string _ged_unescape(const char *word, size_t len);

/// The letter of a member's boolean operator: 'u', '+', '-', or '?' for anything else.
inline char _ged_op_letter(int op) {
    switch (op) {
        case OP_UNION:
            return 'u';
        case OP_INTERSECT:
            return '+';
        case OP_SUBTRACT:
            return '-';
        default:
            return '?';
    }
}

/// The members of a combination's tree as (leaf, operator) records, in tree order.
///
/// The tree is brought into the union-of-terms form in memory first. With `consume` the
/// interior nodes are freed as the tree is flattened and the combination's tree pointer is
/// cleared, so the leaves belong to the list and are freed with it; without it the tree stays
/// whole and the list only points into it.
class GedMemberList {
  public:
    /// 0, or -1 when the tree cannot be brought into the listing form.
    int flatten(struct rt_comb_internal *comb, bool consume);
    ~GedMemberList();
    const std::vector<struct rt_tree_array> &members() const { return members_; }

  private:
    std::vector<struct rt_tree_array> members_;
    bool owned_ = false;
};

/// Scans options with zu_getopt from the first argument on, without messages on standard
/// error; restores the message setting when it goes.
///
/// zu_getopt keeps a pointer into the words it scanned last, also after a scan that stopped
/// early or ended exactly at the end of a word. Before the command's words go away, the scanner
/// is run once over words of its own, which leaves it pointing at nothing of the command's.
class GedOptScan {
  public:
    GedOptScan() : saved_(zu_opterr) {
        zu_optind = 1;
        zu_opterr = 0;
    }
    ~GedOptScan() {
        static char empty[] = "", dash[] = "-";
        static char *const words[] = {empty, dash, nullptr};
        const int index = zu_optind;
        zu_optind = 1;
        zu_getopt(2, words, "");
        zu_optind = index;
        zu_opterr = saved_;
    }
    GedOptScan(const GedOptScan &) = delete;
    GedOptScan &operator=(const GedOptScan &) = delete;

  private:
    int saved_;
};

/// Visits every object below dp depth first, each combination after its members and each
/// primitive or binary object as it is met, as the basic tree walk does; a member that already
/// lies on the current path is passed over, so a combination that contains itself ends there.
void _ged_guarded_treewalk(struct db_i *dbip, struct directory *dp,
                           const std::function<void(struct directory *)> &comb_func,
                           const std::function<void(struct directory *)> &leaf_func);
