#pragma once
// Articulation joints: the process-wide joint and constraint lists, the records they hold,
// joint application, constraint points and the joint-file reader and writer.

#include <cstdint>
#include <cstdio>

#include <geocmd/export.h>
#include <geocmd/ged.h>
#include <tracer/fullpath.h>
#include <zn/defines.h>
#include <zu/list.h>

struct animate;

// J_DEBUG bits.
#define DEBUG_J_MESH 0x00000001
#define DEBUG_J_LOAD 0x00000002
#define DEBUG_J_MOVE 0x00000004
#define DEBUG_J_SOLVE 0x00000008
#define DEBUG_J_EVAL 0x00000010
#define DEBUG_J_SYSTEM 0x00000020
#define DEBUG_J_PARSE 0x00000040
#define DEBUG_J_LEX 0x00000080
#define V3ARGS(a) (a)[0], (a)[1], (a)[2]
#define JOINT_DEBUG_FORMAT "\020\010LEX\7PARSE\6SYSTEM\5EVAL\4SOLVE\3MOVE\2LOAD\1MESH"

// Kinds of a name path.
#define ARC_ARC 0
#define ARC_PATH 1
#define ARC_LIST 4

/// A name path: the way a joint file names a place in the tree.
struct arc {
    struct zu_list l;
    int kind;     // ARC_ARC, ARC_PATH or ARC_LIST
    char **names; // owned names in order
    int capacity; // room in names
    int last;     // index of the last name, -1 when empty
};

/// One degree of freedom: degrees for a rotation, millimetres for a translation.
struct joint_slot {
    vect_t direction;
    double lower, upper, current, accepted;
};

#define JOINT_MAGIC 0x4a4f4900
#define HOLD_MAGIC 0x684f4c63
#define JOINTH_MAGIC 0x44330048
#define SOLVE_STACK_MAGIC 0x536f6c53

struct joint {
    struct zu_list l;
    int uses;
    char *name;
    struct arc path;
    point_t location;
    struct joint_slot rots[3];
    struct joint_slot dirs[3];
    struct animate *anim;
};

// Kinds of a constraint point.
#define HOLD_PT_FIXED (-1)
#define HOLD_PT_SPHERE 10
#define HOLD_PT_GRIP 22
#define HOLD_PT_JOINT 23
#define HOLD_PT_CACHED 0x1

struct hold_point {
    int kind;
    point_t point;
    int vertex;
    struct arc arc;
    struct db_full_path path;
    int flags;
};

struct joint_set {
    struct arc path;
    struct arc exclude;
    char *start;
};

struct hold {
    struct zu_list l;
    char *name;
    struct joint_set j_set;
    struct zu_list joints;
    struct hold_point effector;
    struct hold_point objective;
    double weight;
    int priority;
    int flags;
    double eval;
};

struct jointH {
    struct zu_list l;
    struct joint *joint;
    int position;
    int frozen;
};

struct solve_stack {
    struct zu_list l;
    struct joint *joint;
    int index;
    double old_value;
    double new_value;
};

/// Process-wide joint state, shared by every context and unguarded.
GED_EXPORT extern struct zu_list joint_head;
GED_EXPORT extern struct zu_list hold_head;
GED_EXPORT extern struct zu_list solve_head;
GED_EXPORT extern uint32_t J_DEBUG;
GED_EXPORT extern double joint_file_factor;

// Name paths.
GED_EXPORT void arc_init(struct arc *ap, int kind);
GED_EXPORT void arc_free(struct arc *ap);
GED_EXPORT void arc_add(struct arc *ap, char *name);  // takes the name

// Records.
GED_EXPORT struct joint *joint_new(void);
GED_EXPORT void joint_free(struct joint *jp);
GED_EXPORT struct hold *hold_new(void);
GED_EXPORT void hold_free(struct hold *hp);
GED_EXPORT struct joint *joint_lookup(const char *name);
/// Releases every animation of the open database, then every constraint and joint; with the
/// LOAD bit each release is reported.
GED_EXPORT void joint_unload(struct ged *gedp);
/// Appends the constraint as "joint holds" lists it, with fresh point locations.
GED_EXPORT void hold_print(struct ged *gedp, struct hold *hp);

GED_EXPORT void joint_adjust(struct ged *gedp, struct joint *jp);
GED_EXPORT int hold_point_location(struct ged *gedp, point_t loc, struct hold_point *hp);
GED_EXPORT double hold_eval(struct ged *gedp, struct hold *hp);
GED_EXPORT char *hold_point_to_string(struct ged *gedp, struct hold_point *hp);

/// Reads one joint file into the lists; 0, or 1 when it cannot be opened. no_apply leaves the
/// new joints' animations alone. joint_load_begin resets the file factor for one load.
GED_EXPORT void joint_load_begin(struct ged *gedp);
GED_EXPORT int joint_load_file(struct ged *gedp, const char *file_name, int no_apply);
/// Writes the joints; 0, or -1 when a write fails.
GED_EXPORT int joint_save_file(struct ged *gedp, FILE *fp);

/// Moves the one degree of freedom that most lowers the constraint; 1 when it moved one.
GED_EXPORT int part_solve(struct ged *gedp, struct hold *hp, double delta, double epsilon);
/// Undoes the newest move of the solve stack.
GED_EXPORT void reject_move(struct ged *gedp);
/// Drops every move of the solve stack; the joints keep their values.
GED_EXPORT void solve_stack_free(void);
/// Solves the constraints of priority 0 to pri, the most important first: 1 converged or
/// nothing to do, 0 improved, -1 a move was rejected.
GED_EXPORT int system_solve(struct ged *gedp, int pri, double delta, double epsilon);

int ged_joint_core(struct ged *gedp, int argc, const char *argv[]);
int ged_joint2_core(struct ged *gedp, int argc, const char *argv[]);
