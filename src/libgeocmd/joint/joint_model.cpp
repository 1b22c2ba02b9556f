// The joint and constraint records, their process-wide lists, joint application through matrix
// animations and the location and value of constraint points.

#include <cmath>
#include <cstring>

#include <tracer/anim.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/grip.h>
#include <zn/mat.h>
#include <zn/quat.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "ged_joint_private.h"

// Shared by every context; joint commands run one at a time on one thread.
struct zu_list joint_head = {ZU_LIST_HEAD_MAGIC, &joint_head, &joint_head};
// Each head links to itself, which is the empty state of a circular list, so the lists can be
// walked or tested for emptiness before any set-up code has run.
struct zu_list hold_head = {ZU_LIST_HEAD_MAGIC, &hold_head, &hold_head};
struct zu_list solve_head = {ZU_LIST_HEAD_MAGIC, &solve_head, &solve_head};
// Bit mask. The functions below test DEBUG_J_LOAD, DEBUG_J_MOVE and DEBUG_J_EVAL in it and write
// their trace text to ged_result; zero keeps them quiet.
uint32_t J_DEBUG = 0;
double joint_file_factor = 1.0;

// Allocates nothing: the name array appears with the first arc_add. `last` is the index of the
// final name, not a count, so -1 means empty and loops up to `last` run zero times.
void arc_init(struct arc *ap, int kind) {
    ap->kind = kind;
    ap->names = nullptr;
    ap->capacity = 0;
    ap->last = -1;
}

// Frees the names as well as the array, so each name must be a separate zu_malloc-style block
// owned by the arc. The arc ends up empty and reusable, but its kind becomes ARC_ARC whatever it
// was before.
void arc_free(struct arc *ap) {
    for (int i = 0; i <= ap->last; i++) zu_free(ap->names[i], "joint");
    if (ap->names) zu_free(ap->names, "joint");
    arc_init(ap, ARC_ARC);
}

// Takes over `name` without copying it; arc_free releases it later, so the caller must not free it
// or pass a literal.
void arc_add(struct arc *ap, char *name) {
    if (!ap->names) {
        ap->capacity = 255;
        ap->names = static_cast<char **>(zu_malloc(sizeof(char *) * ap->capacity, "arc names"));
    } else if (ap->last + 1 >= ap->capacity) {
        // Reached when the next index would fall outside the array. With capacity 255 and last
        // 254, 255 >= 255 holds, the array grows to 511 and the new name lands at index 255.
        ap->capacity += 256;
        ap->names = static_cast<char **>(
            zu_realloc(ap->names, sizeof(char *) * ap->capacity, "arc names"));
    }
    ap->names[++ap->last] = name;
}

// An upper limit below the lower one is the mark that slot_used looks for. Equal limits count as
// used, so a slot that is merely zeroed would pass for a real one.
static void slot_unused(struct joint_slot *sp) {
    VSETALL(sp->direction, 0.0);
    sp->lower = -1.0;
    sp->upper = -2.0;
    sp->current = 0.0;
    sp->accepted = 0.0;
}

struct joint *joint_new(void) {
    auto *jp = static_cast<struct joint *>(zu_malloc(sizeof(struct joint), "joint"));
    memset(jp, 0, sizeof(*jp));
    zu_list_init_magic(&jp->l, JOINT_MAGIC);
    arc_init(&jp->path, ARC_ARC);
    // Needed after the memset, which leaves both limits at 0 and would make all six slots look
    // used.
    for (int i = 0; i < 3; i++) {
        slot_unused(&jp->rots[i]);
        slot_unused(&jp->dirs[i]);
    }
    return jp;
}

// The caller must already have taken the joint off its list, since nothing is unlinked here. The
// animation is left alone because it belongs to the database once attached; joint_unload releases
// it through db_free_anim.
void joint_free(struct joint *jp) {
    ZU_CK_MAGIC(&jp->l, JOINT_MAGIC, "joint");
    if (jp->name) zu_free(jp->name, "joint");
    arc_free(&jp->path);
    jp->l.magic = 0;
    zu_free(jp, "joint");
}

static void hold_point_init(struct hold_point *hp) {
    hp->kind = HOLD_PT_FIXED;
    VSETALL(hp->point, 0.0);
    hp->vertex = 1;
    arc_init(&hp->arc, ARC_ARC);
    db_full_path_init(&hp->path);
    hp->flags = 0;
}

static void hold_point_free(struct hold_point *hp) {
    arc_free(&hp->arc);
    db_free_full_path(&hp->path);
}

struct hold *hold_new(void) {
    auto *hp = static_cast<struct hold *>(zu_malloc(sizeof(struct hold), "hold"));
    memset(hp, 0, sizeof(*hp));
    zu_list_init_magic(&hp->l, HOLD_MAGIC);
    arc_init(&hp->j_set.path, ARC_ARC);
    arc_init(&hp->j_set.exclude, ARC_LIST);
    // A zeroed list head is not an empty circular list; without this the emptiness test in
    // hold_free would not work on a hold that never received joints.
    ZU_LIST_INIT(&hp->joints);
    hold_point_init(&hp->effector);
    hold_point_init(&hp->objective);
    hp->weight = 1.0;
    hp->priority = 50;
    return hp;
}

// Like joint_free, expects the record to be off its list already. The jointH entries belong to the
// hold and are freed with it, while the joints they point to are only released by count.
void hold_free(struct hold *hp) {
    ZU_CK_MAGIC(&hp->l, HOLD_MAGIC, "hold");
    if (hp->name) zu_free(hp->name, "joint");
    arc_free(&hp->j_set.path);
    arc_free(&hp->j_set.exclude);
    if (hp->j_set.start) zu_free(hp->j_set.start, "joint");
    while (!ZU_LIST_IS_EMPTY(&hp->joints)) {
        auto *jh = reinterpret_cast<struct jointH *>(hp->joints.forw);
        ZU_CK_MAGIC(&jh->l, JOINTH_MAGIC, "jointH");
        zu_list_dequeue(&jh->l);
        // Writes into the joint, so the joints a hold refers to must still exist when the hold is
        // freed.
        if (jh->joint) jh->joint->uses--;
        jh->l.magic = 0;
        zu_free(jh, "joint");
    }
    hold_point_free(&hp->effector);
    hold_point_free(&hp->objective);
    hp->l.magic = 0;
    zu_free(hp, "joint");
}

// Exact, case-sensitive match; with duplicate names the one nearest the front of the list wins.
// Unnamed joints never match, and a null name finds nothing.
struct joint *joint_lookup(const char *name) {
    struct joint *jp;
    ZU_LIST_FOR(jp, joint, &joint_head) {
        if (jp->name && name && std::strcmp(jp->name, name) == 0) return jp;
    }
    return nullptr;
}

void hold_print(struct ged *gedp, struct hold *hp) {
    // Dropping the cached flags forces both points to be read again, so the printout reflects the
    // present grips and joints. The hold_eval call further down then reuses the values just
    // fetched.
    hp->effector.flags &= ~HOLD_PT_CACHED;
    hp->objective.flags &= ~HOLD_PT_CACHED;
    char *from = hold_point_to_string(gedp, &hp->effector);
    char *to = hold_point_to_string(gedp, &hp->objective);
    // An absent start joint prints as the empty text.
    zu_vls_printf(gedp->ged_result, "holds:\t%s with %s\n\tfrom:%s\n\tto:%s\n",
                  hp->name ? hp->name : "UNNAMED", hp->j_set.start ? hp->j_set.start : "", from,
                  to);
    zu_free(from, "joint");
    zu_free(to, "joint");
    zu_vls_printf(gedp->ged_result, "\n\twith a weight: %g, pull %g\n", hp->weight,
                  hold_eval(gedp, hp));
}

// Empties the hold and joint lists. A null gedp is allowed: the records are still freed, but no
// animations are released and nothing is reported.
void joint_unload(struct ged *gedp) {
    const bool debug = gedp && (J_DEBUG & DEBUG_J_LOAD);
    // Frees the animations the joints point to through `anim`. Those pointers are stale from here
    // on, which is harmless only because the joints themselves go in this same call.
    if (gedp && gedp->dbip) db_free_anim(gedp->dbip);
    int holds = 0, joints = 0;
    // Holds go before joints because hold_free lowers the use count inside each joint it refers
    // to. The debug print also needs the joints, since a point of kind HOLD_PT_JOINT is looked up
    // by name.
    while (!ZU_LIST_IS_EMPTY(&hold_head)) {
        auto *hp = reinterpret_cast<struct hold *>(hold_head.forw);
        if (debug) {
            const char *name = hp->name ? hp->name : "UNNAMED";
            zu_vls_printf(gedp->ged_result, "joint: unloading '%s' constraint\n", name);
            zu_vls_printf(gedp->ged_result, "===begin %s===\n", name);
            hold_print(gedp, hp);
            zu_vls_printf(gedp->ged_result, "===end %s===\n", name);
        }
        zu_list_dequeue(&hp->l);
        hold_free(hp);
        holds++;
    }
    while (!ZU_LIST_IS_EMPTY(&joint_head)) {
        auto *jp = reinterpret_cast<struct joint *>(joint_head.forw);
        if (debug) zu_vls_printf(gedp->ged_result, "joint: unloading '%s' joint\n", jp->name);
        zu_list_dequeue(&jp->l);
        joint_free(jp);
        joints++;
    }
    if (debug)
        zu_vls_printf(gedp->ged_result, "joint: unloaded %d joints, %d constraints.\n", joints,
                      holds);
}

static bool slot_used(const struct joint_slot *sp) { return !(sp->upper < sp->lower); }

// The animation of a joint, created and attached on first use; null when none of the joint's
// names is in the database or the database refuses it.
static struct animate *joint_animation(struct ged *gedp, struct joint *jp) {
    // One animation per joint: later moves overwrite the matrix of the one already attached
    // instead of adding another.
    if (jp->anim) return jp->anim;
    auto *anp = static_cast<struct animate *>(zu_malloc(sizeof(struct animate), "joint anim"));
    memset(anp, 0, sizeof(*anp));
    anp->magic = RT_ANIMATE_MAGIC;
    db_full_path_init(&anp->an_path);
    struct directory *last = nullptr;
    for (int i = 0; i <= jp->path.last; i++) {
        struct directory *dp = db_lookup(gedp->dbip, jp->path.names[i], 1);
        // Names unknown to the database are skipped, so the path is built from those that resolve,
        // in order.
        if (!dp) continue;
        db_add_node_to_full_path(&anp->an_path, dp);
        last = dp;
    }
    anp->an_kind = ANIM_MATRIX;
    anp->an_matrix_op = ANM_RMUL;
    MAT_IDN(anp->an_matrix);
    // Once db_add_anim succeeds the database owns the animation; on failure it is still ours and
    // must be freed here, path first.
    if (!last || db_add_anim(gedp->dbip, anp, 0) != 0) {
        db_free_full_path(&anp->an_path);
        zu_free(anp, "joint");
        return nullptr;
    }
    if (J_DEBUG & DEBUG_J_MOVE) {
        char *text = db_path_to_string(&anp->an_path);
        zu_vls_printf(gedp->ged_result, "joint move: %s added animate %s to %s(%p)\n", jp->name,
                      text, last->d_namep, static_cast<void *>(last));
        zu_free(text, "joint");
    }
    jp->anim = anp;
    return anp;
}

// o = a · o.
static void mat_premul(mat_t o, const mat_t a) {
    // `o` is both an operand and the result, so the product is built in a temporary to keep its
    // entries from being overwritten while still being read.
    mat_t t;
    zn_mat_mul(t, a, o);
    MAT_COPY(o, t);
}

// Builds the matrix from identity on each call, so `current` is an absolute setting and repeated
// calls do not accumulate. Points are carried to the origin, rotated, shifted and carried back.
// With location (10,0,0) and 90 degrees about z, (11,0,0) becomes (1,0,0), then (0,1,0), then
// (10,1,0).
void joint_adjust(struct ged *gedp, struct joint *jp) {
    if (!gedp || !gedp->dbip) return;
    struct animate *anp = joint_animation(gedp, jp);
    mat_t m, t;
    MAT_IDN(m);
    MAT_DELTAS(m, -jp->location[0], -jp->location[1], -jp->location[2]);
    // Stops at the first unused slot, so slots must be filled from index 0 without gaps. Each
    // rotation is premultiplied and therefore acts after the earlier ones.
    for (int i = 0; i < 3 && slot_used(&jp->rots[i]); i++) {
        const struct joint_slot *sp = &jp->rots[i];
        // Half the angle, in radians, from degrees: 90 gives pi/4. The quaternion has unit length
        // only if `direction` does.
        double half = sp->current * M_PI / 360.0;
        // quat_quat2mat gives the matrix that turns the frame, the transpose of the one that
        // turns points; the conjugate turns points right-handed about the axis.
        quat_t q;
        VSCALE(q, sp->direction, -sin(half));
        q[3] = cos(half);
        quat_quat2mat(t, q);
        mat_premul(m, t);
        if (J_DEBUG & DEBUG_J_MOVE)
            zu_vls_printf(gedp->ged_result, "joint move: rotating %g around (%g %g %g)\n",
                          sp->current, V3ARGS(sp->direction));
    }
    // Shifts come after all rotations, so their directions are not turned by this joint's own
    // rotations. For a unit direction, `current` is the distance in the database's base units;
    // only the trace text converts it to local ones.
    for (int i = 0; i < 3 && slot_used(&jp->dirs[i]); i++) {
        const struct joint_slot *sp = &jp->dirs[i];
        vect_t d;
        VSCALE(d, sp->direction, sp->current);
        MAT_IDN(t);
        MAT_DELTAS_VEC(t, d);
        mat_premul(m, t);
        if (J_DEBUG & DEBUG_J_MOVE)
            zu_vls_printf(gedp->ged_result, "joint move: moving %g along (%g %g %g)\n",
                          sp->current * gedp->dbip->dbi_base2local, V3ARGS(d));
    }
    MAT_IDN(t);
    MAT_DELTAS_VEC(t, jp->location);
    mat_premul(m, t);
    // Without an animation the matrix is still computed, but it reaches nothing except the debug
    // print.
    if (anp) MAT_COPY(anp->an_matrix, m);
    if (J_DEBUG & DEBUG_J_MOVE) zn_mat_print_vls("joint move: ANIM_MAT", m, gedp->ged_result);
}

// Returns 1 when the point was located and 0 when it was not. Only the untransformed point is
// cached in `hp->point`; the path matrix is worked out anew on each call, so a change along the
// path shows without clearing the flag.
int hold_point_location(struct ged *gedp, point_t loc, struct hold_point *hp) {
    if (!gedp || !gedp->dbip) return 1;
    VSETALL(loc, 0.0);
    mat_t mat;
    switch (hp->kind) {
    case HOLD_PT_FIXED:
        VMOVE(loc, hp->point);
        return 1;
    case HOLD_PT_GRIP: {
        // A point whose full path holds nothing has no place in the tree.
        if (hp->path.fp_len == 0) return 0;
        if (!(hp->flags & HOLD_PT_CACHED)) {
            struct rt_db_internal intern;
            struct directory *dp = hp->path.fp_names[hp->path.fp_len - 1];
            if (!dp || rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0) return 0;
            if (intern.idb_minor_type != ID_GRIP || !intern.idb_ptr) {
                rt_db_free_internal(&intern);
                return 0;
            }
            auto *gip = static_cast<struct rt_grip_internal *>(intern.idb_ptr);
            // Copied out before the internal form is freed, since `gip` points into it.
            VMOVE(hp->point, gip->V);
            hp->flags |= HOLD_PT_CACHED;
            rt_db_free_internal(&intern);
        }
        MAT_IDN(mat);
        // The guard keeps the depth from going negative: a single-entry path would give -1, so it
        // keeps the identity matrix and the grip's own coordinates. A path of three entries passes
        // 1.
        if (hp->path.fp_len >= 2)
            db_path_to_mat(gedp->dbip, &hp->path, mat, static_cast<int>(hp->path.fp_len) - 2);
        MAT4X3PNT(loc, mat, hp->point);
        return 1;
    }
    case HOLD_PT_JOINT: {
        if (!(hp->flags & HOLD_PT_CACHED)) {
            const char *name = hp->arc.last >= 0 ? hp->arc.names[hp->arc.last] : "";
            struct joint *jp = joint_lookup(name);
            if (!jp) {
                zu_vls_printf(gedp->ged_result,
                              "hold_point_location: Lost joint! %s not found!\n", name);
                return 0;
            }
            VMOVE(hp->point, jp->location);
            hp->flags |= HOLD_PT_CACHED;
        }
        MAT_IDN(mat);
        if (hp->path.fp_len >= 3)
            db_path_to_mat(gedp->dbip, &hp->path, mat, static_cast<int>(hp->path.fp_len) - 3);
        MAT4X3VEC(loc, mat, hp->point);
        if (mat[15] != 0.0) VSCALE(loc, loc, 1.0 / mat[15]);
        return 1;
    }
    default:
        return 1;
    }
}

// Weight times the distance between the two points: weight 2 and points 5 apart give 10. A point
// that cannot be located yields 0.0, the same number as a constraint that is met exactly, and only
// the debug text tells the two apart.
double hold_eval(struct ged *gedp, struct hold *hp) {
    point_t e, o;
    const char *name = hp->name ? hp->name : "UNNAMED";
    if (!hold_point_location(gedp, e, &hp->effector)) {
        if (J_DEBUG & DEBUG_J_EVAL)
            zu_vls_printf(gedp->ged_result,
                          "hold_eval: unable to find location of effector for %s.\n", name);
        return 0.0;
    }
    if (!hold_point_location(gedp, o, &hp->objective)) {
        if (J_DEBUG & DEBUG_J_EVAL)
            zu_vls_printf(gedp->ged_result,
                          "hold_eval: unable to find location of objective for %s.\n", name);
        return 0.0;
    }
    double value = hp->weight * DIST_PNT_PNT(e, o);
    if (J_DEBUG & DEBUG_J_EVAL)
        zu_vls_printf(gedp->ged_result, "hold_eval: PT->PT of %s is %g\n", name, value);
    return value;
}

// The caller owns the returned text and must zu_free it. Text that does not fit in 1024 bytes,
// terminator included, is cut short by snprintf. Grip and joint points print their computed
// location, which also fills the cache; other kinds print the stored point.
char *hold_point_to_string(struct ged *gedp, struct hold_point *hp) {
    const size_t size = 1024;
    char *text = static_cast<char *>(zu_malloc(size, "hold_point_to_string"));
    if (hp->kind == HOLD_PT_GRIP || hp->kind == HOLD_PT_JOINT) {
        point_t loc;
        (void)hold_point_location(gedp, loc, hp);
        // An empty path has no text: the location stands alone.
        char *path = db_path_to_string(&hp->path);
        snprintf(text, size, "%s (%g %g %g)", path ? path : "", V3ARGS(loc));
        if (path) zu_free(path, "joint");
    } else {
        snprintf(text, size, "(%g %g %g)", V3ARGS(hp->point));
    }
    return text;
}
