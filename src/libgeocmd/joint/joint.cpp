// The joint command: loading, listing, moving, solving, accepting, rejecting, saving and
// unloading joints and constraints, and drawing the grip mesh.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include <geocmd/display_list.h>
#include <geocmd/plugin.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/grip.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <zn/vmath.h>
#include <zu/getopt.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>
#include <zv/vlist.h>

#include "ged_checks_private.h"
#include "ged_inspect_private.h"
#include "ged_joint_private.h"
#include "ged_private.h"
#include "ged_rt_private.h"

namespace {

// Runs one subcommand per call: ged_joint_core finds it by name in kJointSubs, checks the argument
// count against the table and calls its handler with the subcommand name as argv[0]. The handlers
// share two lists, joint_head and hold_head, which loading fills. A joint's slot has a current and
// an accepted value; moving by hand changes the current one, and accept and reject copy one to the
// other. Solving repeats small steps until they converge, stall or reach a limit. After such
// changes joint_mesh walks the drawn objects and draws lines between grips that belong to the same
// joint.
const char kPrefix[] = "joint ";

// The argument counts include the subcommand name itself: save has 2 and 2, so it takes exactly
// one file name, and its handler can read argv[1] without a check of its own.
struct JointSub {
    const char *name;
    const char *params;
    const char *description;
    int min_args;
    int max_args;  // -1: no upper bound
    int (*run)(struct ged *gedp, int argc, const char *argv[]);
};

// Declared ahead of the definition because the help handlers read the table while the table needs
// the handlers' addresses. A new subcommand needs a handler and a row there; the count follows
// from the array size.
extern const JointSub kJointSubs[];
extern const size_t kJointSubCount;

// The match is exact, so abbreviations are not accepted; null leaves it to the caller to report
// the name.
const JointSub *find_sub(const char *name) {
    for (size_t i = 0; i < kJointSubCount; i++)
        if (std::strcmp(kJointSubs[i].name, name) == 0) return &kJointSubs[i];
    return nullptr;
}

void sub_usage(struct ged *gedp, const JointSub *sp) {
    zu_vls_printf(gedp->ged_result, "Usage: %s%s %s\n\t(%s)\n", kPrefix, sp->name, sp->params,
                  sp->description);
}

void no_such_sub(struct ged *gedp, const char *name) {
    zu_vls_printf(gedp->ged_result, "%s%s : no such command, type '%s?' for help\n", kPrefix, name,
                  kPrefix);
}

void list_subs(struct ged *gedp) {
    zu_vls_strcat(gedp->ged_result, "The following commands are available:\n");
    for (size_t i = 0; i < kJointSubCount; i++)
        zu_vls_printf(gedp->ged_result, "%s%s %s\n\t (%s)\n", kPrefix, kJointSubs[i].name,
                      kJointSubs[i].params, kJointSubs[i].description);
}

// The usage lines of the named subcommands; 1 when a name is unknown.
int usage_of(struct ged *gedp, int argc, const char *argv[]) {
    // argv[0] is the help word itself, so names start at 1. An unknown name does not stop the
    // loop: the other names still get their usage lines, and the error is returned at the end.
    int ret = GED_OK;
    for (int i = 1; i < argc; i++) {
        if (const JointSub *sp = find_sub(argv[i])) {
            sub_usage(gedp, sp);
        } else {
            no_such_sub(gedp, argv[i]);
            ret = GED_ERROR;
        }
    }
    return ret;
}

// With names it acts like joint_help; without, it prints just the names in columns, where
// joint_help adds parameters and descriptions.
int joint_question(struct ged *gedp, int argc, const char *argv[]) {
    if (argc > 1) return usage_of(gedp, argc, argv);
    zu_vls_printf(gedp->ged_result, "The following %s subcommands are available:\n", kPrefix);
    for (size_t i = 0; i < kJointSubCount; i++) vls_col_item(gedp->ged_result, kJointSubs[i].name);
    vls_col_eol(gedp->ged_result);
    zu_vls_strcat(gedp->ged_result, "\n");
    return GED_OK;
}

int joint_help(struct ged *gedp, int argc, const char *argv[]) {
    if (argc > 1) return usage_of(gedp, argc, argv);
    list_subs(gedp);
    return GED_OK;
}

// ---- The grip mesh ----

struct MeshGrip {
    point_t centre;
    struct directory *dp;
};

// There is one group per distinct joint. mesh_leaf compares the joint pointers, so the null
// pointer gathers the grips without a joint in a single group too.
struct MeshGroup {
    struct joint *joint;  // null: grips without a joint
    std::list<MeshGrip> grips;
};

// Passed through the tree walk as client data: mesh_leaf fills the groups, and joint_mesh draws
// them once the walk is over.
struct MeshWalk {
    struct ged *gedp;
    std::list<MeshGroup> groups;
};

// The joint whose whole path runs along the grip's path with the most names; the first of the
// joint list on a tie.
struct joint *grip_joint(const struct db_full_path *pathp) {
    struct joint *best = nullptr, *jp;
    ZU_LIST_FOR(jp, joint, &joint_head) {
        // last is an index, so the number of names is last + 1, and 0 for an empty path. An empty
        // path, or one longer than the grip's, cannot match.
        const size_t n = static_cast<size_t>(jp->path.last + 1);
        if (n == 0 || n > pathp->fp_len) continue;
        // Only a strictly longer path may replace the best so far, which is what leaves the first
        // joint in place on a tie.
        if (best && jp->path.last <= best->path.last) continue;
        // Tries the joint path at each offset of the grip path. For joint path a/b in grip path
        // top/a/b/g, n is 2 and fp_len is 4, so offsets 0 to 2 are possible, and offset 1 matches
        // both names.
        for (size_t start = 0; start + n <= pathp->fp_len; start++) {
            size_t k = 0;
            while (k < n && pathp->fp_names[start + k] &&
                   std::strcmp(pathp->fp_names[start + k]->d_namep, jp->path.names[k]) == 0)
                k++;
            if (k == n) {
                best = jp;
                break;
            }
        }
    }
    return best;
}

// Hands the region's tree on unchanged, as the result of the walk is what mesh_leaf collects and
// not the tree.
union tree *mesh_region_end(struct db_tree_state *, const struct db_full_path *,
                            union tree *curtree, void *) {
    return curtree;
}

// Files a grip under its joint in the MeshWalk state and returns an empty node for it; a leaf that
// is not a grip yields null and adds nothing.
union tree *mesh_leaf(struct db_tree_state *, const struct db_full_path *pathp,
                      struct rt_db_internal *ip, void *client_data) {
    if (!ip || ip->idb_minor_type != ID_GRIP || !ip->idb_ptr) return nullptr;
    auto *mw = static_cast<MeshWalk *>(client_data);
    struct zu_vls *out = mw->gedp->ged_result;
    const bool debug = (J_DEBUG & DEBUG_J_MESH) != 0;
    if (debug) {
        char *text = db_path_to_string(pathp);
        zu_vls_printf(out, "joint mesh: PATH = '%s'\n", text);
        zu_free(text, "joint");
    }
    struct joint *jp = grip_joint(pathp);
    if (debug) zu_vls_printf(out, "joint mesh: returning joint '%s'\n", jp ? jp->name : "NULL");
    MeshGroup *group = nullptr;
    for (MeshGroup &g : mw->groups)
        if (g.joint == jp) group = &g;
    if (!group) {
        mw->groups.push_front(MeshGroup{jp, {}});
        group = &mw->groups.front();
    }
    MeshGrip grip;
    VMOVE(grip.centre, static_cast<struct rt_grip_internal *>(ip->idb_ptr)->V);
    grip.dp = DB_FULL_PATH_CUR_DIR(pathp);
    group->grips.push_front(grip);
    // The node is returned to the walk and outlives this call, so it comes from the heap. Zeroed
    // memory with the magic number and OP_NOP makes it a valid node that carries no solid.
    auto *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = OP_NOP;
    return tp;
}

// The argument list is ignored, so other handlers can call this with null for argv. Without a
// database there is nothing to draw, which does not count as an error.
int joint_mesh(struct ged *gedp, int, const char *[]) {
    if (!gedp->dbip) return GED_OK;
    std::vector<std::string> paths = _ged_rt_drawn_paths(gedp);
    dl_set_iflag(ged_dl(gedp), 1);
    MeshWalk mw{gedp, {}};
    // With nothing drawn the walk is left out and the groups stay empty; the block below is still
    // built and handed to the display, then without lines.
    if (!paths.empty()) {
        std::vector<const char *> names;
        // names points into the strings of paths, so paths must not change until the walk is done.
        for (const std::string &p : paths) names.push_back(p.c_str());
        struct db_tree_state init;
        db_init_db_tree_state(&init, gedp->dbip);
        (void)db_walk_tree(gedp->dbip, static_cast<int>(names.size()), names.data(), 1, &init,
                           nullptr, mesh_region_end, mesh_leaf, &mw);
        db_free_db_tree_state(&init);
    }
    struct zu_list vlfree;
    ZU_LIST_INIT(&vlfree);
    struct zv_vlblock *vbp = zv_vlblock_init(&vlfree, 32);
    struct zu_list *chain = zv_vlblock_find(vbp, 0, 255, 255);
    for (const MeshGroup &g : mw.groups) {
        // The inner loop starts behind the outer one, so each pair of grips is joined once: 4
        // grips give 3 + 2 + 1 = 6 lines, and a single grip gives none.
        for (auto from = g.grips.begin(); from != g.grips.end(); ++from) {
            for (auto to = std::next(from); to != g.grips.end(); ++to) {
                zv_vlist_append(&vlfree, chain, from->centre, ZV_VLIST_LINE_MOVE);
                zv_vlist_append(&vlfree, chain, to->centre, ZV_VLIST_LINE_DRAW);
            }
        }
        if (J_DEBUG & DEBUG_J_MESH)
            zu_vls_printf(gedp->ged_result, "joint mesh: %s has %d grips.\n",
                          g.joint ? g.joint->name : "UNGROUPED", static_cast<int>(g.grips.size()));
    }
    // With ged_new_draw set, the block becomes an object of the current view, and without a view
    // it is not shown; otherwise it becomes solids under the name _ANIM_.
    if (gedp->ged_new_draw) {
        if (gedp->ged_current_view) zv_vlblock_obj(vbp, gedp->ged_current_view, "joint");
    } else {
        _ged_cvt_vlblock_to_solids(gedp, vbp, "_ANIM_", 0);
    }
    // The block takes its line storage from vlfree, so it is released before that list is cleaned
    // up, and both only after the display calls have read the lines.
    zv_vlblock_free(vbp);
    zv_vlist_cleanup(&vlfree);
    return GED_OK;
}

// The mesh is rebuilt before the refresh, so that the refresh shows the grips in their new places.
void redraw(struct ged *gedp) {
    joint_mesh(gedp, 1, nullptr);
    ged_refresh_cb(gedp);
}

// ---- Accepting and rejecting moves ----

// Reads the -m option; false when -m was given (no mesh afterwards). zu_optind ends at the
// first name.
bool read_mesh_option(struct ged *gedp, int argc, const char *argv[], const char *usage) {
    bool mesh = true;
    int c;
    // An unknown option adds the usage text and the scan goes on, so the command still runs.
    while ((c = zu_getopt(argc, const_cast<char *const *>(argv), "m")) != -1) {
        if (c == 'm')
            mesh = false;
        else
            zu_vls_strcat(gedp->ged_result, usage);
    }
    return mesh;
}

// An empty name list selects everything, which is how a bare accept or reject covers all joints. A
// null name can match only in that way.
bool named(const char *name, int argc, const char *argv[]) {
    if (argc == 0) return true;
    for (int i = 0; i < argc; i++)
        if (name && std::strcmp(name, argv[i]) == 0) return true;
    return false;
}

// Copies accepted values into current ones (reject) or the other way round (accept).
int accept_or_reject(struct ged *gedp, int argc, const char *argv[], bool accept) {
    GedOptScan scan;
    bool mesh = read_mesh_option(gedp, argc, argv, "Usage: joint accept [-m] [joint_names]\n");
    const int count = argc - zu_optind;
    const char **names = argv + zu_optind;
    struct joint *jp;
    ZU_LIST_FOR(jp, joint, &joint_head) {
        if (!named(jp->name, count, names)) continue;
        for (int i = 0; i < 3; i++) {
            if (accept) {
                jp->rots[i].accepted = jp->rots[i].current;
                jp->dirs[i].accepted = jp->dirs[i].current;
            } else {
                jp->rots[i].current = jp->rots[i].accepted;
                jp->dirs[i].current = jp->dirs[i].accepted;
            }
        }
        // Only reject changes the current values, so only reject has to adjust the joint; accept
        // just records them.
        if (!accept) joint_adjust(gedp, jp);
    }
    if (mesh) joint_mesh(gedp, 1, nullptr);
    return GED_OK;
}

int joint_accept(struct ged *gedp, int argc, const char *argv[]) {
    return accept_or_reject(gedp, argc, argv, true);
}

int joint_reject(struct ged *gedp, int argc, const char *argv[]) {
    return accept_or_reject(gedp, argc, argv, false);
}

// ---- Debugging, listing, loading, saving, unloading ----

int joint_debug(struct ged *gedp, int argc, const char *argv[]) {
    // Without a value the known flags are listed by printing a word with all bits set; the present
    // setting follows in both cases.
    if (argc < 2) {
        zu_vls_printb(gedp->ged_result, "possible flags", 0xffffffffUL, JOINT_DEBUG_FORMAT);
        zu_vls_strcat(gedp->ged_result, "\n");
    } else {
        unsigned int value;
        // The value is read as hex, so 10 sets bit 4. Text that is not hex leaves the setting as
        // it was.
        if (std::sscanf(argv[1], "%x", &value) == 1) J_DEBUG = value;
    }
    zu_vls_printb(gedp->ged_result, "J_DEBUG", J_DEBUG, JOINT_DEBUG_FORMAT);
    zu_vls_strcat(gedp->ged_result, "\n");
    return GED_OK;
}

int joint_holds(struct ged *gedp, int argc, const char *argv[]) {
    struct hold *hp;
    ZU_LIST_FOR(hp, hold, &hold_head) {
        // argv[0] is the subcommand name, hence the shift by one before names are compared.
        if (argc > 1 && !named(hp->name, argc - 1, argv + 1)) continue;
        hold_print(gedp, hp);
    }
    return GED_OK;
}

int joint_list(struct ged *gedp, int, const char *[]) {
    struct joint *jp;
    ZU_LIST_FOR(jp, joint, &joint_head) vls_col_item(gedp->ged_result, jp->name);
    vls_col_eol(gedp->ged_result);
    return GED_OK;
}

int joint_unload_cmd(struct ged *gedp, int, const char *[]) {
    if (!gedp->dbip) {
        zu_vls_strcat(gedp->ged_result, "A database is not open!\n");
        return GED_ERROR;
    }
    joint_unload(gedp);
    return GED_OK;
}

int joint_load(struct ged *gedp, int argc, const char *argv[]) {
    if (!gedp->dbip) {
        zu_vls_strcat(gedp->ged_result, "A database is not open!\n");
        return GED_ERROR;
    }
    GedOptScan scan;
    // -u keeps what is already loaded, -a loads joints without adjusting them, and -m leaves out
    // the mesh afterwards.
    bool keep = false, no_apply = false, mesh = true;
    int c;
    while ((c = zu_getopt(argc, const_cast<char *const *>(argv), "uam")) != -1) {
        if (c == 'u')
            keep = true;
        else if (c == 'a')
            no_apply = true;
        else if (c == 'm')
            mesh = false;
        else
            zu_vls_strcat(gedp->ged_result, "Usage: joint load [-uam] file_name [files]\n");
    }
    const int first = zu_optind;
    if (!keep) joint_unload(gedp);
    // Must come before the first file, because it sets the unit factor by which the reader scales
    // lengths.
    joint_load_begin(gedp);
    // A file that cannot be opened leaves its message in the result, and the remaining files are
    // still read.
    for (int i = first; i < argc; i++) (void)joint_load_file(gedp, argv[i], no_apply ? 1 : 0);
    if (mesh) joint_mesh(gedp, 1, nullptr);
    return GED_OK;
}

int joint_save(struct ged *gedp, int, const char *argv[]) {
    if (!gedp->dbip) {
        zu_vls_strcat(gedp->ged_result, "A database is not open!\n");
        return GED_ERROR;
    }
    FILE *fp = std::fopen(argv[1], "wb");
    if (!fp) {
        zu_vls_printf(gedp->ged_result, "joint save: unable to open '%s' for writing.\n", argv[1]);
        return GED_ERROR;
    }
    // joint_save_file reports errors up to its own flush, but closing can still fail, so both
    // results count. In the test below fclose stands first, so the file is closed whatever wrote
    // says.
    const int wrote = joint_save_file(gedp, fp);
    // A short write must not pass for a saved file.
    if (std::fclose(fp) != 0 || wrote != 0) {
        zu_vls_printf(gedp->ged_result, "joint save: unable to write '%s'.\n", argv[1]);
        return GED_ERROR;
    }
    return GED_OK;
}

// ---- Moving a joint by hand ----

int joint_move(struct ged *gedp, int argc, const char *argv[]) {
    if (!gedp->dbip) return GED_OK;
    struct zu_vls *out = gedp->ged_result;
    struct joint *jp = joint_lookup(argv[1]);
    if (!jp) {
        zu_vls_printf(out, "joint move: %s not found\n", argv[1]);
        return GED_ERROR;
    }
    const bool debug = (J_DEBUG & DEBUG_J_MOVE) != 0;
    // Values are dealt out in order, first to the rotations in use, then to the translations. A
    // slot is in use unless its upper limit is below its lower one, and the first unused slot ends
    // its kind. With one rotation and two translations, the values 30 - 5 set rots[0] to 30, leave
    // dirs[0] alone and set dirs[1] to 5 local units.
    int arg = 2;
    for (int i = 0; i < 3 && arg < argc && !(jp->rots[i].upper < jp->rots[i].lower); i++, arg++) {
        struct joint_slot *sp = &jp->rots[i];
        // A lone minus sign keeps the slot's value; the loop header still advances both slot and
        // argument.
        if (std::strcmp(argv[arg], "-") == 0) continue;
        const double value = atof(argv[arg]);
        if (debug) {
            zu_vls_printf(out, "joint move: %s rotate (%g %g %g) %g degrees.\n", jp->name,
                          V3ARGS(sp->direction), value);
            zu_vls_printf(out, "joint move: %s lower=%g, upper=%g\n", jp->name, sp->lower,
                          sp->upper);
        }
        // A NaN fails both comparisons and is therefore reported too. A value out of range leaves
        // its own slot alone, while the other values still take effect.
        if (sp->lower <= value && value <= sp->upper)
            sp->current = value;
        else
            zu_vls_printf(out, "joint move: %s, rotation %d, %s out of range.\n", jp->name, i,
                          argv[arg]);
    }
    for (int i = 0; i < 3 && arg < argc && !(jp->dirs[i].upper < jp->dirs[i].lower); i++, arg++) {
        struct joint_slot *sp = &jp->dirs[i];
        if (std::strcmp(argv[arg], "-") == 0) continue;
        // Translations are typed in local units but stored in base units, so they are converted
        // before the limits are compared: with inches as the local unit, 2 becomes 50.8 mm.
        // Rotations are in degrees and need no conversion.
        const double value = atof(argv[arg]) * gedp->dbip->dbi_local2base;
        if (sp->lower <= value && value <= sp->upper)
            sp->current = value;
        else
            zu_vls_printf(out, "joint move: %s, vector %d, %s out of range.\n", jp->name, i,
                          argv[arg]);
    }
    // Called once after both loops, so the joint is adjusted from its complete set of new values.
    joint_adjust(gedp, jp);
    redraw(gedp);
    return GED_OK;
}

// ---- Solving ----

struct SolveOptions {
    // The limit applies to each named constraint on its own, or to each of the two phases when the
    // whole system is solved.
    int loops = 1000;
    double epsilon = 0.1;
    // The search width. solve_system halves it whenever a step returns -1 and ends the phase once
    // it is below epsilon: from 16, seven halvings give 0.125 and the eighth gives 0.0625, which
    // is below the default of 0.1.
    double delta = 16.0;
    bool mesh = true;
};

// Clears the mark on both ends of each constraint, so that a new solve does not start from points
// cached before it; joint_solve calls this ahead of either kind of solve.
void clear_cached_points(void) {
    struct hold *hp;
    ZU_LIST_FOR(hp, hold, &hold_head) {
        hp->effector.flags &= ~HOLD_PT_CACHED;
        hp->objective.flags &= ~HOLD_PT_CACHED;
    }
}

// Solves each named constraint on its own; always 1.
int solve_named(struct ged *gedp, const SolveOptions &o, int count, const char *names[]) {
    for (int i = 0; i < count; i++) {
        bool found = false;
        struct hold *hp;
        ZU_LIST_FOR(hp, hold, &hold_head) {
            if (!hp->name || std::strcmp(hp->name, names[i]) != 0) continue;
            // There is no break after a match, so constraints that share a name are solved one
            // after another.
            found = true;
            int moves = 0;
            // A zero from part_solve ends the search. The limit is tested first, so with -l 0 no
            // move is made and 0 loops are reported.
            while (moves < o.loops && part_solve(gedp, hp, o.delta, o.epsilon)) {
                moves++;
                if (o.mesh) redraw(gedp);
                solve_stack_free();
            }
            zu_vls_printf(gedp->ged_result, "joint solve: finished %d loops of %s.\n", moves,
                          names[i]);
        }
        if (!found)
            zu_vls_printf(gedp->ged_result, "joint solve: constraint %s not found.\n", names[i]);
    }
    return GED_ERROR;
}

// One system-solve iteration over priorities 0 to pri, from fresh flags and evaluations.
int system_step(struct ged *gedp, int pri, double delta, double epsilon) {
    struct hold *hp;
    ZU_LIST_FOR(hp, hold, &hold_head) {
        // Bit 0 and the frozen marks may be left from the step before, and the evaluations are out
        // of date once joints have moved, so all three are renewed before system_solve runs.
        hp->flags &= ~1;
        hp->eval = hold_eval(gedp, hp);
        struct jointH *jh;
        ZU_LIST_FOR(jh, jointH, &hp->joints) jh->frozen = 0;
    }
    return system_solve(gedp, pri, delta, epsilon);
}

// Solves the whole system: the most important priority first, then all of them.
void solve_system(struct ged *gedp, SolveOptions o) {
    struct zu_vls *out = gedp->ged_result;
    solve_stack_free();
    if (o.loops < 1) {
        zu_vls_printf(out, "joint solve: system has not converged after %d iterations.\n", 1);
        return;
    }
    // The highest priority passed to each phase: first the constraints of priority 0 alone, then 0
    // to 100, the whole range the file reader lets through.
    const int phases[2] = {0, 100};
    int r = 0;
    for (int phase = 0; phase < 2; phase++) {
        int count = 0;
        for (; count < o.loops; count++) {
            r = system_step(gedp, phases[phase], o.delta, o.epsilon);
            if (r == 1) {
                if (phase == 1)
                    zu_vls_printf(out,
                                  "joint solve: system has converged to a result (after %d "
                                  "iterations).\n",
                                  count + 1);
                break;
            }
            if (r == -1) {
                // o is a copy, so the caller's options keep their width, but a width reduced in
                // the first phase carries over into the second.
                o.delta /= 2.0;
                if (J_DEBUG & DEBUG_J_SYSTEM)
                    zu_vls_printf(out, "joint solve: splitting delta (%g)\n", o.delta);
                // A width below the tolerance ends this phase. In the first phase that is silent
                // and the second still runs; in the second it is the final result.
                if (o.delta < o.epsilon) {
                    if (phase == 1) zu_vls_strcat(out, "joint solve: system will not converge.\n");
                    break;
                }
            }
            // Reached when the step returned 0, or -1 with delta still wide enough. Either way it
            // counts as an iteration, and the next one starts with an empty stack.
            solve_stack_free();
            if (o.mesh) redraw(gedp);
        }
        // Leaving the inner loop by break keeps count below the limit, which tells the two endings
        // apart: after convergence or a width that became too small, the next phase follows.
        if (count < o.loops) continue;
        // The limit was reached: the whole solve ends here.
        if (r == 0)
            zu_vls_printf(out, "joint solve: system has not converged after %d iterations.\n",
                          o.loops + 1);
        else if (r == 1)
            zu_vls_printf(out,
                          "joint solve: system has converged to a result (after %d iterations).\n",
                          o.loops + 1);
        else
            zu_vls_strcat(out, "joint solve: system will not converge.\n");
        break;
    }
}

int joint_solve(struct ged *gedp, int argc, const char *argv[]) {
    SolveOptions o;
    int first;
    {
        GedOptScan scan;
        int c;
        while ((c = zu_getopt(argc, const_cast<char *const *>(argv), "l:e:d:m")) != -1) {
            if (c == 'l')
                o.loops = atoi(zu_optarg);
            else if (c == 'e')
                o.epsilon = atof(zu_optarg);
            else if (c == 'd')
                o.delta = atof(zu_optarg);
            else if (c == 'm')
                o.mesh = !o.mesh;
            else
                zu_vls_strcat(gedp->ged_result,
                              "Usage: joint solve [-l loops] [-e epsilon] [-d delta] [-m] "
                              "[constraint_names]\n");
        }
        // zu_optind is a global, so its value is copied while the scan of this block is still the
        // current one.
        first = zu_optind;
    }
    // A tolerance or search width that is not a positive number would never end the search.
    if (!(std::isfinite(o.epsilon) && o.epsilon > 0.0 && std::isfinite(o.delta) && o.delta > 0.0)) {
        zu_vls_strcat(gedp->ged_result,
                      "joint solve: epsilon and delta must be positive numbers.\n");
        return GED_ERROR;
    }
    clear_cached_points();
    if (first < argc) return solve_named(gedp, o, argc - first, argv + first);
    solve_system(gedp, o);
    // A phase that ends by break passes over the release inside the loop, so the stack may still
    // hold entries here.
    solve_stack_free();
    if (o.mesh) redraw(gedp);
    return GED_OK;
}

// The row order is also the order in which help and the question mark list the subcommands.
const JointSub kJointSubs[] = {
    {"?", "[commands]", "summary of available joint commands", 0, -1, joint_question},
    {"accept", "[joints]", "accept a series of moves", 1, -1, joint_accept},
    {"debug", "[hex code]", "Show/set debugging bit vector for joints", 1, 2, joint_debug},
    {"help", "[commands]", "give usage message for given joint commands", 0, -1, joint_help},
    {"holds", "[names]", "list constraints", 1, -1, joint_holds},
    {"list", "[names]", "list joints.", 1, -1, joint_list},
    {"load", "file_name", "load a joint/constraint file", 2, -1, joint_load},
    {"mesh", "", "Build the grip mesh", 0, 1, joint_mesh},
    {"move", "joint_name p1 [p2...p6]", "Manual adjust a joint", 3, 8, joint_move},
    {"reject", "[joint_names]", "reject joint motions", 1, -1, joint_reject},
    {"save", "file_name", "Save joints and constraints to disk", 2, 2, joint_save},
    {"solve", "constraint", "Solve a or all constraints", 1, -1, joint_solve},
    {"unload", "", "Unload any joint/constraints that have been loaded", 1, 1, joint_unload_cmd},
};
const size_t kJointSubCount = sizeof(kJointSubs) / sizeof(kJointSubs[0]);

}  // namespace

// Checks the database, the argument count, the subcommand name and that subcommand's own count, in
// this order; the handler runs only when they all pass. A bare joint prints the list of
// subcommands but still counts as an error.
int ged_joint_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) {
        zu_vls_strcat(gedp->ged_result, "Usage: joint {command} [command_options]\n\n");
        list_subs(gedp);
        return GED_ERROR;
    }
    const JointSub *sp = find_sub(argv[1]);
    if (!sp) {
        no_such_sub(gedp, argv[1]);
        return GED_ERROR;
    }
    // Leaves out the word joint itself: for joint move j 30, argc is 4 and n is 3, the least that
    // move accepts.
    const int n = argc - 1;
    if (n < sp->min_args || (sp->max_args >= 0 && n > sp->max_args)) {
        sub_usage(gedp, sp);
        return GED_ERROR;
    }
    const int ret = sp->run(gedp, n, argv + 1);
    // A handler may return only these two values; another one is reported with the subcommand's
    // name and turned into an error.
    if (ret == GED_OK || ret == GED_ERROR) return ret;
    zu_vls_printf(gedp->ged_result, "joint_cmd: Invalid return from %s\n", sp->name);
    return GED_ERROR;
}
