// The walk of one ray through the cells of the space partition: a probe point is stepped along
// the ray, the tree is descended to the box node holding it, and the ray is clipped to that box.
// When rounding lands the probe in the same cell again, or the ray grazes a cell without entering
// it, the probe is pushed forward by a step that grows with the distance.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/cut.h>
#include <tracer/db.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/ptbl.h>

namespace {

// Consecutive pushes after which the rest of the ray is given up.
constexpr int kMaxPushes = 3;
// Direction components of at most this magnitude count as zero.
constexpr double kDirEpsilon = 1e-39;

bool advance_debug() {
    return (rt_debug & RT_DEBUG_ADVANCE) != 0;
}

// True when p has left the box lo..hi in the direction the ray travels on some axis; on an axis
// the ray does not move along, p must lie within the bounds.
bool outside_ahead(const double p[3], const int rstep[3], const double lo[3], const double hi[3]) {
    for (int k = 0; k < 3; k++) {
        if (rstep[k] > 0) {
            if (p[k] > hi[k]) return true;
        } else if (rstep[k] < 0) {
            if (p[k] < lo[k]) return true;
        } else if (p[k] < lo[k] || p[k] > hi[k]) {
            return true;
        }
    }
    return false;
}

void log_vec_stderr(const char *label, const double v[3]) {
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", label, v[0], v[1], v[2]);
}

// The end of the walk: the infinite-solids box once when it lists anything, then nothing.
const union cutter *leave_model(struct rt_shootray_status *ssp) {
    const union cutter *inf = &ssp->ap->a_rt_i->i->rti_inf_box;
    if (inf->bn.box_count != 0 || inf->bn.box_piececount != 0) {
        ssp->curcut = inf;
        return inf;
    }
    ssp->curcut = nullptr;
    return nullptr;
}

}  // namespace

extern "C" {

const union cutter *rt_advance_to_next_cell(struct rt_shootray_status *ssp) {
    struct application *ap = ssp->ap;
    const struct rt_i *rtip = ap->a_rt_i;
    const double tol = rtip->rti_tol.dist;
    const struct xray *ray = &ap->a_ray;

    ssp->box_num++;

    if (ssp->curcut == &rtip->i->rti_inf_box) {
        ssp->curcut = nullptr;
        return nullptr;
    }
    // A walk that has already ended stays ended.
    if (ssp->curcut == nullptr) return nullptr;
    if (ssp->curcut->cut_type != CUT_CUTNODE && ssp->curcut->cut_type != CUT_BOXNODE)
        zu_bomb("rt_advance_to_next_cell: unknown high-level cutnode");

    int push_flag = 0;
    double d = ssp->box_start;
    for (;;) {
        // Probe a little beyond the end of the previous cell.
        d += tol;
        double p[3];
        for (int k = 0; k < 3; k++) p[k] = ray->r_pt[k] + d * ray->r_dir[k];

        if (outside_ahead(p, ssp->rstep, ssp->curmin, ssp->curmax)) return leave_model(ssp);

        if (advance_debug())
            zu_log("rt_advance_to_next_cell() dist_corr=%g, pt=(%g, %g, %g)\n", d, p[0], p[1],
                   p[2]);

        // Descend to the box node holding the probe.
        const union cutter *cutp = ssp->curcut;
        while (cutp->cut_type == CUT_CUTNODE) {
            cutp =
                (p[cutp->cn.cn_axis] < cutp->cn.cn_split) ? cutp->cn.cn_below : cutp->cn.cn_above;
            if (!cutp) zu_bomb("rt_advance_to_next_cell: unknown spt node");
        }
        if (cutp->cut_type != CUT_BOXNODE) zu_bomb("rt_advance_to_next_cell: unknown spt node");

        if (advance_debug() && outside_ahead(p, ssp->rstep, cutp->bn.box_lo, cutp->bn.box_hi)) {
            zu_log(
                "rt_advance_to_next_cell(): point not in cell, advancing\n   pt (%.20e, %.20e, "
                "%.20e)\n",
                p[0], p[1], p[2]);
            zu_log("  min (%.20e, %.20e, %.20e)\n", cutp->bn.box_lo[0], cutp->bn.box_lo[1],
                   cutp->bn.box_lo[2]);
            zu_log("  max (%.20e, %.20e, %.20e)\n", cutp->bn.box_hi[0], cutp->bn.box_hi[1],
                   cutp->bn.box_hi[2]);
            zu_log("pt=(%g, %g, %g)\n", p[0], p[1], p[2]);
            rt_pr_cut(cutp, 0);
            d += tol;
            continue;
        }

        if (cutp != ssp->lastcut) {
            if (advance_debug()) {
                if (push_flag)
                    zu_log("%d, %d Escaped %d. dist_corr=%g, box_start=%g, box_end=%g\n", ap->a_x,
                           ap->a_y, 0, d, ssp->box_start, ssp->box_end);
                zu_log("rt_advance_to_next_cell()=%p lastcut=%p\n", (const void *)cutp,
                       (const void *)ssp->lastcut);
            }
            for (int k = 0; k < 3; k++) ssp->newray.r_pt[k] = p[k];
            if (rt_in_rpp(&ssp->newray, ssp->inv_dir, cutp->bn.box_lo, cutp->bn.box_hi)) {
                ssp->lastcut = cutp;
                ssp->dist_corr = d;
                ssp->box_start = d + ssp->newray.r_min;
                ssp->box_end = d + ssp->newray.r_max;
                if (advance_debug())
                    zu_log("rt_advance_to_next_cell() box=(%g, %g)\n", ssp->box_start,
                           ssp->box_end);
                return cutp;
            }
            zu_log(
                "rt_advance_to_next_cell():  MISSED BOX\nrmin, rmax(%.20e, %.20e) box(%.20e, "
                "%.20e)\n",
                ssp->newray.r_min, ssp->newray.r_max, ssp->box_start, ssp->box_end);
            push_flag = 0;
        }

        // Push the probe forward by about the distance travelled, at least 1 mm.
        if (advance_debug()) {
            zu_log("%d, %d box push odist_corr=%.20e n=%.20e model_end=%.20e\n", ap->a_x, ap->a_y,
                   ssp->odist_corr, d, ssp->model_end);
            zu_log("box_start o=%.20e n=%.20e\nbox_end   o=%.20e n=%.20e\n", ssp->obox_start,
                   ssp->box_start, ssp->obox_end, ssp->box_end);
            zu_log("Point=(%g, %g, %g)\n", p[0], p[1], p[2]);
            log_vec_stderr("Dir", ssp->newray.r_dir);
            rt_pr_cut(cutp, 0);
        }
        int exponent = 0;
        const double fraction = frexp(ssp->box_end, &exponent);
        double delta = ldexp(fraction + kDirEpsilon, exponent);
        if (advance_debug()) {
            zu_log("exp=%d, fraction=%.20e\n", exponent, fraction);
            zu_log("ldexp: delta=%g, fract=%g, exp=%d\n", delta, fraction + kDirEpsilon, exponent);
        }
        if (delta < 1.0) delta = 1.0;
        ssp->box_start = ssp->box_end + delta;
        ssp->box_end = ssp->box_start + delta;
        if (advance_debug())
            zu_log("push%d: was=%.20e, now=%.20e\n\n", push_flag, ssp->box_end, ssp->box_start);
        if (push_flag >= kMaxPushes) {
            zu_log(
                "rt_advance_to_next_cell(): INTERNAL ERROR: infinite loop aborted, ray %d, %d "
                "truncated\n",
                ap->a_x, ap->a_y);
            return leave_model(ssp);
        }
        if (ssp->box_start > ssp->model_end) return leave_model(ssp);
        push_flag++;
        d = ssp->box_start + tol;
    }
}

const union cutter *rt_cell_n_on_ray(struct application *ap, int n) {
    const unsigned int debug_ray = rt_debug;
    struct rt_shootray_status ss;
    memset(&ss, 0, sizeof(ss));

    if (ap->a_zero1 || ap->a_zero2) zu_bomb("corrupt application struct");
    if (ap->a_magic == 0)
        ap->a_magic = RT_APPLICATION_MAGIC;
    else
        ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    if (ap->a_ray.magic == 0)
        ap->a_ray.magic = RT_RAY_MAGIC;
    else
        ZU_CK_MAGIC(&ap->a_ray, RT_RAY_MAGIC, "struct xray");
    if (!ap->a_resource) {
        ap->a_resource = &rt_uniresource;
        if (rt_debug) zu_log("rt_cell_n_on_ray:  defaulting a_resource to &rt_uniresource\n");
    }
    struct rt_i *rtip = ap->a_rt_i;
    struct resource *resp = ap->a_resource;
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    ZU_CK_MAGIC(resp, RESOURCE_MAGIC, "struct resource");

    const bool traced =
        (rt_debug & (RT_DEBUG_ALLRAYS | RT_DEBUG_ALLHITS | RT_DEBUG_SHOOT | RT_DEBUG_PARTITION));
    if (traced) {
        zu_log_indent_delta(2);
        zu_log("\n**********cell_n_on_ray cpu=%d  %d, %d lvl=%d (%s), n=%d\n", resp->re_cpu,
               ap->a_x, ap->a_y, ap->a_level, ap->a_purpose ? ap->a_purpose : "?", n);
        zu_log("Pnt (%g, %g, %g) a_onehit=%d\n", ap->a_ray.r_pt[0], ap->a_ray.r_pt[1],
               ap->a_ray.r_pt[2], ap->a_onehit);
        log_vec_stderr("Dir", ap->a_ray.r_dir);
    }
    struct Unindent {
        bool on;
        ~Unindent() {
            if (on) zu_log_indent_delta(-2);
        }
    } unindent{traced};

    if (rtip->rti_needprep) rt_prep_parallel(rtip, 1);

    if (resp->re_partitions.forw == nullptr) {
        zu_log("rt_cell_n_on_ray() resp=%p uninitialized, fixing it\n", (void *)resp);
        rt_init_resource(resp, resp->re_cpu, rtip);
    }
    // rt_uniresource is never registered in rti_resources, so it is not looked up there (as in
    // the shooter); asserting it would stop every query made without a resource of its own.
    if (resp != &rt_uniresource) ZU_ASSERT(ZU_PTBL_GET(&rtip->rti_resources, resp->re_cpu) != NULL);

    if (rt_debug) {
        const double tol = rtip->rti_tol.dist;
        const double s = MAGSQ(ap->a_ray.r_dir);
        if (-tol < s && s < tol) zu_bomb("rt_cell_n_on_ray:  zero length dir vector\n");
        if (!(-tol < s - 1.0 && s - 1.0 < tol)) {
            zu_log("rt_cell_n_on_ray: non-unit dir vect (x%d y%d lvl%d)\n", ap->a_x, ap->a_y,
                   ap->a_level);
            const double len = sqrt(s);
            for (int k = 0; k < 3; k++) ap->a_ray.r_dir[k] /= len;
        }
    }

    for (int k = 0; k < 3; k++) {
        const double c = ap->a_ray.r_dir[k];
        if (c < -kDirEpsilon) {
            ss.inv_dir[k] = 1.0 / c;
            ss.rstep[k] = -1;
        } else if (c > kDirEpsilon) {
            ss.inv_dir[k] = 1.0 / c;
            ss.rstep[k] = 1;
        } else {
            ap->a_ray.r_dir[k] = 0.0;
            ss.inv_dir[k] = INFINITY;
            ss.rstep[k] = 0;
        }
    }

    const union cutter *inf = &rtip->i->rti_inf_box;
    if (!rt_in_rpp(&ap->a_ray, ss.inv_dir, rtip->rti_model_min, rtip->rti_model_max) ||
        ap->a_ray.r_max < 0.0) {
        return (inf->bn.box_count != 0 && n == 0) ? inf : nullptr;
    }

    ss.box_start = ap->a_ray.r_min < BACKING_DIST ? BACKING_DIST : ap->a_ray.r_min;
    ss.box_end = ap->a_ray.r_max;
    ss.model_start = ap->a_ray.r_min;
    ss.model_end = ap->a_ray.r_max;
    ss.dist_corr = 0.0;
    ss.ap = ap;
    const union cutter *root = &rtip->i->rti_cut_head;
    ss.curcut = root;
    if (root->cut_type == CUT_CUTNODE || root->cut_type == CUT_BOXNODE) {
        for (int k = 0; k < 3; k++) {
            ss.curmin[k] = rtip->rti_model_min[k];
            ss.curmax[k] = rtip->rti_model_max[k];
        }
    }
    ss.lastcut = nullptr;
    ss.newray = ap->a_ray;
    ss.odist_corr = ss.obox_start = ss.obox_end = -99.0;
    ss.box_num = 0;

    for (;;) {
        const union cutter *cutp = rt_advance_to_next_cell(&ss);
        if (!cutp) return nullptr;
        if (debug_ray & RT_DEBUG_SHOOT) rt_pr_cut(cutp, 0);
        if (n <= 1) return cutp;
        n--;
        ss.box_start = ss.box_end;
    }
}

}  // extern "C"
