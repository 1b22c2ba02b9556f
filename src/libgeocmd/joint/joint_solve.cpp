// The joint solver: one constraint at a time by golden-section search over each free degree of
// freedom, the whole system by priority, and the undoing of moves through the solve stack.

#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

#include <tracer/db.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include "ged_joint_private.h"

namespace {

// Lowers the evaluations of the holds on the global hold_head list by changing joint slots one at
// a time. part_solve searches the six slots of each joint listed for one hold, applies the single
// best change and puts its record at the front of solve_head. system_solve chooses the hold to
// work on, recurses for the smaller priority numbers and pops records through reject_move when a
// sum got worse. Slots 0 to 2 are rotations and 3 to 5 translations, so index 4 is dirs[1]. A
// changed slot goes through joint_adjust before hold_eval runs again.
struct joint_slot *dof_slot(struct joint *jp, int index) {
    return index < 3 ? &jp->rots[index] : &jp->dirs[index - 3];
}

// An upper bound below the lower one marks a degree of freedom that the joint lacks; equal bounds
// still count as present.
bool slot_unused(const struct joint_slot *sp) { return sp->upper < sp->lower; }

// Search intervals narrower than this (degrees or millimetres) count as closed.
const double kClosedWidth = 1e-12;

const char *hold_name(const struct hold *hp) { return hp->name ? hp->name : "UNNAMED"; }

// Each entry raises the joint's use count, so removing one must lower it again, as find_joints
// does. position is the index in the effector path where the joint's own path ends, or -1 when the
// hold gives its arc as a list of names.
void add_entry(struct hold *hp, struct joint *jp, int position) {
    auto *jh = static_cast<struct jointH *>(zu_malloc(sizeof(struct jointH), "jointH"));
    zu_list_init_magic(&jh->l, JOINTH_MAGIC);
    jh->joint = jp;
    jh->position = position;
    jh->frozen = 0;
    zu_list_append(&hp->joints, &jh->l);
    jp->uses++;
}

// The joints the solver may move for the constraint.
void find_joints(struct ged *gedp, struct hold *hp) {
    bool debug = (J_DEBUG & DEBUG_J_SOLVE) != 0;
    if (debug) zu_vls_strcat(gedp->ged_result, "part_solve: looking for joints on arc.\n");
    const char *start = hp->j_set.start ? hp->j_set.start : "";
    int start_pos = -1;
    struct joint *jp;
    if (hp->j_set.path.kind == ARC_LIST) {
        ZU_LIST_FOR(jp, joint, &joint_head) {
            for (int i = 0; i <= hp->j_set.path.last; i++) {
                if (jp->name && std::strcmp(jp->name, hp->j_set.path.names[i]) == 0) {
                    add_entry(hp, jp, -1);
                    break;
                }
            }
        }
    } else {
        const struct db_full_path *fp = &hp->effector.path;
        ZU_LIST_FOR(jp, joint, &joint_head) {
            // A negative last means there are no path names, so names[0] must not be read.
            if (jp->path.last < 0) continue;
            // Only the first occurrence of the joint's first name is tried. With effector path
            // a/b/c/d and joint path b/c, first becomes 1 and last 2, and 2 is stored as the
            // position.
            size_t first = 0;
            while (first < fp->fp_len && !(fp->fp_names[first] &&
                                           std::strcmp(fp->fp_names[first]->d_namep,
                                                       jp->path.names[0]) == 0))
                first++;
            if (first >= fp->fp_len) continue;
            size_t last = first + static_cast<size_t>(jp->path.last);
            if (last >= fp->fp_len) continue;
            bool match = true;
            for (int k = 1; k <= jp->path.last && match; k++) {
                const struct directory *dp = fp->fp_names[first + static_cast<size_t>(k)];
                match = dp && std::strcmp(dp->d_namep, jp->path.names[k]) == 0;
            }
            if (!match) continue;
            add_entry(hp, jp, static_cast<int>(last));
            if (debug) zu_vls_printf(gedp->ged_result, "part_solve: found %s\n", jp->name);
            if (std::strcmp(jp->name, start) == 0) start_pos = static_cast<int>(last);
        }
    }
    if (start_pos < 0)
        zu_vls_printf(gedp->ged_result, "part_solve: %s, joint %s not on arc.\n", hold_name(hp),
                      start);
    struct zu_list *l = hp->joints.forw;
    while (l != &hp->joints) {
        auto *jh = reinterpret_cast<struct jointH *>(l);
        // The link is followed before the entry may be freed below.
        l = l->forw;
        // Joints that end above the start joint are dropped: with the start at position 3, entries
        // at 1 and 2 go. If start_pos is still -1, nothing is dropped, since no position is
        // smaller.
        if (jh->position >= start_pos) continue;
        if (debug)
            zu_vls_printf(gedp->ged_result, "part_solve: dequeuing %s from %s", jh->joint->name,
                          hold_name(hp));
        zu_list_dequeue(&jh->l);
        jh->joint->uses--;
        zu_free(jh, "jointH");
    }
}

// Leaves the slot at v, so the caller must put the old value back and call joint_adjust when its
// search is over.
double trial(struct ged *gedp, struct hold *hp, struct joint *jp, struct joint_slot *sp, double v) {
    sp->current = v;
    joint_adjust(gedp, jp);
    return hold_eval(gedp, hp);
}

}  // namespace

// Returns 1 when exactly one slot was changed and recorded on the solve stack. It returns 0 with
// the joints as they were, either because the hold already evaluates below epsilon or because no
// change helps enough.
int part_solve(struct ged *gedp, struct hold *hp, double delta, double epsilon) {
    bool debug = (J_DEBUG & DEBUG_J_SOLVE) != 0;
    struct zu_vls *out = gedp->ged_result;
    if (debug) zu_vls_printf(out, "part_solve: solving for %s.\n", hold_name(hp));
    // The joint list is built when empty and then kept, so the frozen bits in its entries last
    // from one call to the next.
    if (ZU_LIST_IS_EMPTY(&hp->joints)) find_joints(gedp, hp);
    double w0 = hold_eval(gedp, hp);
    if (std::fabs(w0) < epsilon) {
        if (debug) zu_vls_printf(out, "part_solve: solved, original(%g) < tol(%g)\n", w0, epsilon);
        return 0;
    }
    const double C = 0.381966009998181, R = 0.61803399;
    // Starting from the unmoved evaluation means that a candidate has to beat standing still, not
    // just the other candidates.
    double best = w0, best_value = 0.0;
    struct joint *best_joint = nullptr;
    int best_index = -1;
    struct jointH *jh;
    ZU_LIST_FOR(jh, jointH, &hp->joints) {
        struct joint *jp = jh->joint;
        for (int i = 0; i < 6; i++) {
            struct joint_slot *sp = dof_slot(jp, i);
            if (jh->frozen & (1 << i)) continue;
            if (slot_unused(sp)) {
                // Marking a missing degree of freedom as frozen lets freeze_move recognise a fully
                // frozen joint by all six bits being set.
                jh->frozen |= 1 << i;
                continue;
            }
            double z = sp->current;
            double hi = std::min(sp->upper, z + delta + 1e-6);
            double lo = std::max(sp->lower, z - delta - 1e-6);
            double a, b;
            // The current value serves as one inner point and the other is placed in the wider
            // side. With z = 10, delta = 5 and bounds 0 to 12, hi is 12 and lo about 5, so a is
            // about 8.09 and b is 10.
            if (std::fabs(hi - z) > std::fabs(z - lo)) {
                a = z;
                b = z + C * (hi - z);
            } else {
                a = z - C * (z - lo);
                b = z;
            }
            double fa = trial(gedp, hp, jp, sp, a), fb = trial(gedp, hp, jp, sp, b);
            // The relative test alone never ends a search that closes in on 0: there the
            // points shrink with the interval until they stop at the smallest double.
            while (std::fabs(hi - lo) > (std::fabs(b) + std::fabs(a)) * 1e-6 &&
                   std::fabs(hi - lo) > kClosedWidth) {
                // The lower of the two inner points shows which end to cut off. From lo = 0, a =
                // 0.382, b = 0.618, hi = 1 with fa > fb, the interval becomes 0.382 to 1 with a =
                // 0.618 and b = 0.764. One old point is reused, so each step costs one evaluation.
                // a must take b's value before b is overwritten.
                if (fa > fb) {
                    lo = a;
                    a = b;
                    b = R * b + C * hi;
                    fa = fb;
                    fb = trial(gedp, hp, jp, sp, b);
                } else {
                    hi = b;
                    b = a;
                    a = R * a + C * lo;
                    fb = fa;
                    fa = trial(gedp, hp, jp, sp, a);
                }
            }
            // The slot is restored after its search, so that all slots are compared from the same
            // starting pose and old_value below is the true previous value.
            sp->current = z;
            joint_adjust(gedp, jp);
            double cand = fa < fb ? fa : fb, point = fa < fb ? a : b;
            bool rot = i < 3;
            // A rotation wins on any decrease, a translation only on one above 1e-39; on a tie the
            // earlier slot stays chosen.
            if (rot ? best > cand : best - cand > 1e-39) {
                if (debug) {
                    if (rot)
                        zu_vls_printf(out, "part_solve: NEW min %s(%d, %g) %g <%g\n", jp->name, i,
                                      point, cand, best);
                    else
                        zu_vls_printf(out, "part_solve: NEW min %s(%d, %g) %g <%g delta=%g\n",
                                      jp->name, i, point, cand, best, best - cand);
                }
                best = cand;
                best_value = point;
                best_joint = jp;
                best_index = i;
            } else if (debug) {
                zu_vls_printf(out, "part_solve: OLD min %s(%d, %g)%g >= %g\n", jp->name,
                              rot ? i : i - 3, point, cand, best);
            }
        }
    }
    if (!best_joint) {
        if (debug) zu_vls_strcat(out, "part_solve: No joint configuration found to be better.\n");
        return 0;
    }
    // A gain under one hundredth of epsilon does not count as a move: with epsilon 0.01 the
    // evaluation must fall by at least 0.0001. This keeps callers that repeat until nothing moves
    // from creeping on.
    if (w0 - best < epsilon / 100.0) {
        if (debug) zu_vls_strcat(out, "part_solve: No reasonable improvement found.\n");
        return 0;
    }
    struct joint_slot *sp = dof_slot(best_joint, best_index);
    auto *ssp = static_cast<struct solve_stack *>(zu_malloc(sizeof(struct solve_stack), "solve_stack"));
    zu_list_init_magic(&ssp->l, SOLVE_STACK_MAGIC);
    ssp->joint = best_joint;
    ssp->index = best_index;
    // The old value has to be saved before the slot is overwritten, since reject_move restores
    // from this record alone.
    ssp->old_value = sp->current;
    ssp->new_value = best_value;
    zu_list_append(&solve_head, &ssp->l);
    sp->current = best_value;
    joint_adjust(gedp, best_joint);
    return 1;
}

// Undoes the newest move, which sits at solve_head.forw, and frees its record; an empty stack is
// left alone. Pointers to that record are dead afterwards.
void reject_move(struct ged *gedp) {
    if (ZU_LIST_IS_EMPTY(&solve_head)) return;
    auto *ssp = reinterpret_cast<struct solve_stack *>(solve_head.forw);
    ZU_CK_MAGIC(&ssp->l, SOLVE_STACK_MAGIC, "solve_stack");
    zu_list_dequeue(&ssp->l);
    if (J_DEBUG & DEBUG_J_SYSTEM)
        zu_vls_printf(gedp->ged_result, "reject_move: rejecting %s(%d, %g)->%g\n", ssp->joint->name,
                      ssp->index, ssp->new_value, ssp->old_value);
    dof_slot(ssp->joint, ssp->index)->current = ssp->old_value;
    joint_adjust(gedp, ssp->joint);
    ssp->l.magic = 0;
    zu_free(ssp, "solve_stack");
}

// Discards the records without restoring any slot, so the moves made so far stay in effect and can
// no longer be undone.
void solve_stack_free(void) {
    while (!ZU_LIST_IS_EMPTY(&solve_head)) {
        auto *ssp = reinterpret_cast<struct solve_stack *>(solve_head.forw);
        zu_list_dequeue(&ssp->l);
        ssp->l.magic = 0;
        zu_free(ssp, "solve_stack");
    }
}

namespace {

const int kPriorities = 101;

// Sums the evaluation of every constraint into the sum of its priority; keeps each in its eval.
void priority_sums(struct ged *gedp, double *sums, bool store) {
    for (int q = 0; q < kPriorities; q++) sums[q] = 0.0;
    struct hold *hp;
    ZU_LIST_FOR(hp, hold, &hold_head) {
        double e = hold_eval(gedp, hp);
        if (store) hp->eval = e;
        // A priority outside 0 to 100 adds to no sum, which also keeps the index inside the array.
        if (hp->priority >= 0 && hp->priority < kPriorities) sums[hp->priority] += e;
    }
}

// Priority ascending, and within a priority the largest evaluation first; stable.
void sort_holds(void) {
    // The pointers are copied out first because relinking the holds overwrites the links that the
    // loop follows.
    std::vector<struct hold *> all;
    struct hold *hp;
    ZU_LIST_FOR(hp, hold, &hold_head) all.push_back(hp);
    std::stable_sort(all.begin(), all.end(), [](const struct hold *a, const struct hold *b) {
        if (a->priority != b->priority) return a->priority < b->priority;
        // The order rests on the stored eval, so priority_sums must have run with store set
        // beforehand.
        return a->eval > b->eval;
    });
    ZU_LIST_INIT(&hold_head);
    for (struct hold *h : all) zu_list_insert(&hold_head, &h->l);
}

// Bars the moved slot from later searches for this hold only; other holds may still move it. Once
// all six bits are set in every entry, flag 1 makes system_solve skip the hold.
void freeze_move(struct hold *hp, const struct solve_stack *move) {
    bool all_frozen = true;
    struct jointH *jh;
    ZU_LIST_FOR(jh, jointH, &hp->joints) {
        if (jh->joint == move->joint) jh->frozen |= 1 << move->index;
        if ((jh->frozen & 0x3f) != 0x3f) all_frozen = false;
    }
    if (all_frozen) hp->flags |= 1;
}

}  // namespace

// Returns 1 when nothing is left to do at the priorities up to pri or the sum worked on fell below
// epsilon, 0 when a move was kept but that sum is still too large, and -1 when a move was undone.
// A caller may repeat while it gets 0.
int system_solve(struct ged *gedp, int pri, double delta, double epsilon) {
    if (pri < 0) return 1;
    if (pri >= kPriorities) pri = kPriorities - 1;
    bool debug = (J_DEBUG & DEBUG_J_SYSTEM) != 0;
    struct zu_vls *out = gedp->ged_result;
    double sums[kPriorities], fresh[kPriorities];
    priority_sums(gedp, sums, true);
    if (debug)
        for (int q = 0; q <= pri; q++)
            if (sums[q] > 0.0)
                zu_vls_printf(out, "system_solve: priority %d has system weight of %g.\n", q,
                              sums[q]);
    // Sorting puts the worst hold of a priority first, so it gets the first chance to move.
    sort_holds();
    struct hold *moved = nullptr;
    int p = pri;
    while (!moved) {
        while (p >= 0 && sums[p] < epsilon) p--;
        if (p < 0) {
            if (debug) zu_vls_strcat(out, "system_solve: returning 1\n");
            return 1;
        }
        struct hold *hp;
        ZU_LIST_FOR(hp, hold, &hold_head) {
            if (hp->priority != p || (hp->flags & 1)) continue;
            if (part_solve(gedp, hp, delta, epsilon)) {
                moved = hp;
                break;
            }
        }
        // No hold of this priority could move, so the next smaller number is tried.
        if (!moved) p--;
    }
    auto *move = reinterpret_cast<struct solve_stack *>(solve_head.forw);
    double now = 0.0;
    struct hold *hp;
    ZU_LIST_FOR(hp, hold, &hold_head) if (hp->priority == p) now += hold_eval(gedp, hp);
    if (debug)
        zu_vls_printf(out, "system_solve: old eval = %g, new eval = %g\n", sums[p], now);
    // Other holds of the same priority may suffer from the move. With a sum of 5 and epsilon 0.1,
    // a new sum of 5.05 is accepted and 5.2 is undone.
    if (now > sums[p] + epsilon) {
        // freeze_move reads the record that reject_move frees, so it has to come first.
        freeze_move(moved, move);
        reject_move(gedp);
        if (debug) zu_vls_strcat(out, "system_solve: returning -1\n");
        return -1;
    }
    // The smaller priority numbers are solved again after the move, until a call reports something
    // other than progress.
    while (system_solve(gedp, p - 1, delta, epsilon) == 0) {
    }
    priority_sums(gedp, fresh, false);
    // The move must leave no sum from 0 to p worse than it was on entry, even after the recursion
    // tried to repair the damage. Otherwise the recursion's moves are popped first, newest to
    // oldest, and this call's own move last.
    for (int q = 0; q <= p; q++) {
        if (fresh[q] <= sums[q] + epsilon) continue;
        while (!ZU_LIST_IS_EMPTY(&solve_head) && solve_head.forw != &move->l) reject_move(gedp);
        if (!ZU_LIST_IS_EMPTY(&solve_head)) {
            freeze_move(moved, move);
            reject_move(gedp);
        }
        if (debug) zu_vls_strcat(out, "system_solve: returning -1\n");
        return -1;
    }
    int r = fresh[p] < epsilon ? 1 : 0;
    if (debug)
        zu_vls_printf(out, "system_solve: new_weights[%d] = %g, returning %d\n", p, fresh[p], r);
    return r;
}
