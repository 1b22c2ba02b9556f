// A point classified against a shell by one ray from it: the nearest hit behind the point tells
// the state at the point from its exit side, the nearest hit ahead from its entry side, and the
// two must agree.
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_manif.h>
#include <topomesh/nmg_rt.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zv/plot3.h>

#include <atomic>

#include "class/face_index_private.h"
#include "isect/rt_isect_private.h"
#include "plot/plot_util.h"

namespace {

// Number of the next "shell-ray%d.plot3" file; never reset.
std::atomic<int> shell_ray_plot_count{0};

constexpr int kNoClass = NMG_CLASS_Unknown;

bool class_debug() {
    return (nmg_debug & (NMG_DEBUG_CLASSIFY | NMG_DEBUG_RT_ISECT)) != 0;
}

// The class of the point read from one half of a transition code.
int class_of_state(int state) {
    switch (state) {
        case NMG_RAY_STATE_INSIDE:
            return NMG_CLASS_AinB;
        case NMG_RAY_STATE_ON:
            return NMG_CLASS_AonBanti;
        case NMG_RAY_STATE_OUTSIDE:
            return NMG_CLASS_AoutB;
        default:
            return kNoClass;
    }
}

struct ScanResult {
    int cls;
    bool gave_up;
};

// One side of the point: minus looks behind it (nearest = greatest distance), plus ahead.
ScanResult scan_side(const struct zu_list *hits, bool minus, int in_out_only, double tol) {
    const bool dbg = class_debug();
    const struct nmg_hitmiss *cand = nullptr;
    bool mark = false;
    const struct nmg_hitmiss *a_hit;
    ZU_LIST_FOR(a_hit, nmg_hitmiss, hits) {
        NMG_CK_HITMISS(a_hit);
        const double d = a_hit->hit.hit_dist;
        if (!in_out_only && d > -tol && d < tol) return {NMG_CLASS_AonBanti, mark};
        if (minus) {
            if (in_out_only ? d > -tol : d > tol) continue;
        } else {
            if (in_out_only ? d < tol : d < -tol) continue;
        }
        if (a_hit->in_out == ANY_ANY) continue;
        if (cand && fabs(d - cand->hit.hit_dist) < SMALL_FASTF) {
            mark = true;
            continue;
        }
        if (!cand || (minus ? d > cand->hit.hit_dist : d < cand->hit.hit_dist)) {
            cand = a_hit;
            mark = false;
            if (dbg)
                zu_log(minus ? "minus hit = %g (%s)\n" : "plus hit = %g (%s)\n", d,
                       nmg_rt_inout_str(a_hit->in_out));
        }
    }
    if (mark) {
        if (dbg) zu_log("Contemplating Hari Kari\n");
        return {kNoClass, true};
    }
    if (!cand) {
        if (dbg)
            zu_log(minus ? "Nothing in the minus direction\n" : "Nothing in the plus direction\n");
        return {NMG_CLASS_AoutB, false};
    }
    const int state = minus ? (cand->in_out & 0x0f) : ((cand->in_out >> 4) & 0x0f);
    return {class_of_state(state), false};
}

// Writes the hits as one polyline to "shell-ray<n>.plot3".
void plot_hits(const struct zu_list *hits, const struct xray *rp) {
    char name[64];
    snprintf(name, sizeof name, "shell-ray%d.plot3", shell_ray_plot_count++);
    if (ZU_LIST_IS_EMPTY(hits)) {
        zu_log("nmg_pl_hitmiss_list(): empty list, no %s written\n", name);
        return;
    }
    FILE *fp = nmgplot::open_plot_file(name);
    if (!fp) return;  // reported by the opener; classification goes on
    plot3_pl_color(fp, 210, 210, 210);
    const struct nmg_hitmiss *a_hit;
    bool first = true;
    ZU_LIST_FOR(a_hit, nmg_hitmiss, hits) {
        point_t pt;
        VJOIN1(pt, rp->r_pt, a_hit->hit.hit_dist, rp->r_dir);
        if (first)
            plot3_pdv_3move(fp, pt);
        else
            plot3_pdv_3cont(fp, pt);
        first = false;
    }
    fclose(fp);
    zu_log("overlay %s\n", name);
}

// Moves every element of list `from` to the end of list `to`.
void move_all(struct zu_list *to, struct zu_list *from) {
    while (!ZU_LIST_IS_EMPTY(from)) {
        struct zu_list *lp = from->forw;
        ZU_ASSERT(lp != nullptr);
        zu_list_dequeue(lp);
        zu_list_insert(to, lp);
    }
}

}  // namespace

extern "C" int nmg_class_ray_vs_shell(struct xray *rp, const struct shell *s, const int in_out_only,
                                      struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);
    const bool dbg = class_debug();
    if (dbg)
        zu_log("nmg_class_ray_vs_shell(pt(%g %g %g), dir(%g %g %g))\n", V3ARGS(rp->r_pt),
               V3ARGS(rp->r_dir));

    nmgrt::init_spares();
    nmgrt::release_parked();
    struct model *m = nmg_find_model(&s->l.magic);
    NMG_CK_MODEL(m);
    char *local_manifolds = nullptr;
    char *manifolds = m->manifolds;
    if (!manifolds) manifolds = local_manifolds = nmg_manifolds(m);
    if (dbg) {
        zu_log("Manifoldness for shell FU's\n");
        const struct faceuse *fu;
        ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
            if (fu->orientation != OT_SAME) continue;
            zu_log("fu %p: %d\n", (void *)fu, manifolds[fu->index]);
        }
    }

    // The ray in flight.
    struct ray_data rd = {};
    rd.magic = NMG_RAY_DATA_MAGIC;
    rd.model = m;
    rd.manifolds = manifolds;
    for (int k = 0; k < 3; k++) {
        if (fabs(rp->r_dir[k]) > SQRT_SMALL_FASTF) {
            rd.invdir[k] = 1.0 / rp->r_dir[k];
        } else {
            rp->r_dir[k] = 0.0;
            rd.invdir[k] = INFINITY;
        }
    }
    rd.ray = rp;
    rd.tol = tol;
    // Within a classification pass the rays share one table, which each leaves empty again.
    const size_t slots = (size_t)m->maxindex + 1;
    struct nmg_hitmiss **pass_table = nmgclass::pass_hit_table(slots);
    rd.hitmiss = pass_table ? pass_table
                            : static_cast<struct nmg_hitmiss **>(zu_calloc(
                                  slots, sizeof(struct nmg_hitmiss *), "nmg geom hit list"));
    rd.classifying = 1;
    ZU_LIST_INIT(&rd.hit_list);
    ZU_LIST_INIT(&rd.miss_list);

    nmg_isect_ray_shell(&rd, s, vlfree);
    if (pass_table && !nmgrt::clear_ray_slots(&rd))
        memset(pass_table, 0, slots * sizeof *pass_table);
    move_all(&re_nmgfree, &rd.miss_list);

    if (dbg) {
        zu_log("%s[%d]: shell Hits:\n", __FILE__, __LINE__);
        const struct nmg_hitmiss *a_hit;
        ZU_LIST_FOR(a_hit, nmg_hitmiss, &rd.hit_list) {
            zu_log(a_hit->hit.hit_dist > -SMALL_FASTF ? "Positive dist hit\n"
                                                      : "Negative dist hit\n");
            nmg_rt_print_hitmiss(a_hit);
        }
        if (nmg_debug & NMG_DEBUG_PLOTEM) plot_hits(&rd.hit_list, rp);
    }

    if (dbg) zu_log("minus guessing\n");
    const ScanResult minus = scan_side(&rd.hit_list, true, in_out_only, tol->dist);
    if (dbg) zu_log("plus guessing\n");
    const ScanResult plus = scan_side(&rd.hit_list, false, in_out_only, tol->dist);

    if (minus.cls != plus.cls) {
        zu_log("minus_class = (%s)\n", nmg_class_name(minus.cls));
        zu_log("plus_class = (%s)\n", nmg_class_name(plus.cls));
    }
    int result;
    if (minus.gave_up || plus.gave_up) {
        if (nmg_debug) zu_log("hari_kari = %d, %d\n", (int)minus.gave_up, (int)plus.gave_up);
        result = NMG_CLASS_Unknown;
    } else if (minus.cls == kNoClass || plus.cls == kNoClass || minus.cls != plus.cls) {
        result = NMG_CLASS_Unknown;
    } else {
        result = minus.cls;
    }

    // Every record of this ray, the undetermined face hits included, is spare now; spares are
    // released here rather than kept.
    move_all(&re_nmgfree, &rd.hit_list);
    nmgrt::release_parked();
    nmg_rt_free_spares();
    if (!pass_table) zu_free(rd.hitmiss, "free nmg geom hit list");
    if (local_manifolds) zu_free(local_manifolds, "free local manifolds table");

    if (dbg) zu_log("nmg_class_ray_vs_shell() returns %s(%d)\n", nmg_class_name(result), result);
    return result;
}
