// The gqa grid engine: passes of parallel rays along the three model axes, the worker that
// hands out grid rows, the hit and overlap callbacks that add up lengths, weights, midpoints
// and inertia and record the findings, and the termination test after each pass.

#include <array>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <vector>

#include <measure/density.h>
#include <tracer/application.h>
#include <tracer/shoot.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/parallel.h>
#include <zu/semaphore.h>
#include <zu/vls.h>
#include <zv/plot3.h>
#include <zv/vlist.h>

#include "gqa_private.h"

namespace gqa {
namespace {

// The warning counters of the process: they are never reset, so a long session is not
// flooded by the same warnings run after run.
std::mutex warn_mutex;  // guards the three counters below
int bad_los_count = 0;
int weight_tracking_errors = 0;
int volume_tracking_errors = 0;

// A worker's own share of the per-region, per-object and whole-model sums of one view; it
// joins the shared sums once, when the worker ends, so that workers never wait on each other
// per partition.
struct worker_sums {
    std::vector<double> r_lenDensity, r_len;  // by region number
    std::vector<size_t> r_hits;
    std::vector<double> o_lenDensity, o_len;  // by object number
    std::vector<std::array<double, 3>> o_lenTorque, o_moi, o_poi;
    vect_t m_lenTorque = {0, 0, 0}, m_moi = {0, 0, 0}, m_poi = {0, 0, 0};
    // The sizes must be those of the run's own tables, since hit() indexes these vectors without a
    // bounds check. They start at zero, and each worker builds a new set for each view.
    worker_sums(size_t regions, size_t objects)
        : r_lenDensity(regions), r_len(regions), r_hits(regions), o_lenDensity(objects), o_len(objects),
          o_lenTorque(objects), o_moi(objects), o_poi(objects) {}
};

// A worker's application record with its two sums and its share of the others.
struct worker_app {
    // Has to stay the first member: the callbacks receive a pointer to the application record, and
    // hit() casts it back to the worker_app around it.
    struct application a;
    // The whole model's sums of density times length and of length alone. They meet the other
    // workers' sums in m_lenDensity and m_len.
    double worker_len_density;
    double worker_len;
    double weight;  ///< the ray's cell over a cell of the grid's spacing
    /// The ray's cell along the grid's x and y axes: its widths and how far its centre lies past
    /// the ray (the edge cells reach to the box's faces and are not centred on their rays).
    double cell_width[3], cell_offset[3];
    worker_sums *sums;
};

void add3(double *to, const double *v) {
    to[0] += v[0];
    to[1] += v[1];
    to[2] += v[2];
}

void worker_print(gqa_state *st, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Holding sem_worker keeps a message in one piece. The same semaphore guards the row counter and
// the overlay, so a caller must not hold it already, and much debug output slows the handing out
// of rows.
void worker_print(gqa_state *st, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    zu_semaphore_acquire(st->sem_worker);
    zu_vls_vprintf(st->ged->ged_result, fmt, ap);
    zu_semaphore_release(st->sem_worker);
    va_end(ap);
}

void plot_line(gqa_state *st, FILE *fp, int r, int g, int b, const point_t a, const point_t c) {
    // A null file means that the plot was not asked for or did not open, so callers need no test
    // of their own. Colour and line are written under one hold, as another worker's colour could
    // otherwise come between them.
    if (!fp) return;
    zu_semaphore_acquire(st->sem_plot);
    plot3_pl_color(fp, r, g, b);
    plot3_pdv_3line(fp, a, c);
    zu_semaphore_release(st->sem_plot);
}

// The overlap, gap and both air lists share one semaphore. It is held for the whole of
// add_unique_pair, so that two workers cannot change the links of a list at the same time.
void add_pair(gqa_state *st, pair_list &list, struct region *r1, struct region *r2, double depth,
              const point_t pt) {
    zu_semaphore_acquire(st->sem_lists);
    add_unique_pair(&list.head, r1, r2, depth, pt);
    zu_semaphore_release(st->sem_lists);
}

void record_exposed_air(gqa_state *st, struct partition *pp, const point_t location,
                        const point_t pt, const point_t opt) {
    run &r = *st->r;
    // Exposed air concerns a single region, so the second of the pair is null. The distance stored
    // is the length of the segment from pt to opt, while location tells where on the ray the
    // exposure was met.
    add_pair(st, r.exposedAirList, pp->pt_regionp, nullptr, DIST_PNT_PNT(pt, opt), location);
    plot_line(st, r.s.plot_expair, 255, 128, 255, pt, opt);
}

// Counts one partition of a region without an owning object; true when it is to be named.
void tracking_error(int &counter, const char *region) {
    // The first 20 calls name the region, the 21st says that the rest is dropped, and the counter
    // then rests at 21, so it cannot overflow however long the process lives.
    std::lock_guard<std::mutex> lock(warn_mutex);
    if (counter < 20)
        zu_log("INTERNAL ERROR: %s does not have parent tracking\n", region);
    else if (counter == 20)
        zu_log("INTERNAL ERROR: too many tracking errors, suppressing further reporting\n");
    if (counter <= 20) counter++;
}

int hit(struct application *ap, struct partition *part_head, struct seg *segs) {
    if (!segs) return 0;
    auto *wa = reinterpret_cast<worker_app *>(ap);
    auto *st = static_cast<gqa_state *>(ap->a_uptr);
    run &r = *st->r;
    const settings &s = r.s;
    const int an = s.analyses;
    const int view = st->curr_view;
    const int axis = st->i_axis;
    const double *dir = ap->a_ray.r_dir;

    // What is kept of the last partition that was not skipped, for the tests that compare
    // neighbours. air_first holds while the ray has met nothing but air; the first solid ends it
    // for the rest of the ray.
    double last_out_dist = -1;
    int last_air = 0;
    int air_first = 1;
    point_t last_out_point;
    VMOVE(last_out_point, ap->a_ray.r_pt);  // the first exposed-air record is at the origin
    point_t last_pt = {0, 0, 0}, last_opt = {0, 0, 0};
    struct partition *last_part = nullptr;

    for (struct partition *pp = part_head->pt_forw; pp != part_head; pp = pp->pt_forw) {
        struct region *regp = pp->pt_regionp;
        auto *prd = static_cast<per_region_data *>(regp->reg_udata);
        const double in = pp->pt_inhit->hit_dist;
        const double out = pp->pt_outhit->hit_dist;
        const double dist = out - in;
        point_t pt, opt, true_opt;
        VJOIN1(pt, ap->a_ray.r_pt, in, dir);
        VJOIN1(opt, ap->a_ray.r_pt, out, dir);
        // The exposed air test below may shorten opt, so the full exit point is kept for the
        // volume plot.
        VMOVE(true_opt, opt);

        if (s.debug) worker_print(st, "%s %g->%g\n", regp->reg_name, in, out);

        if (an & GQA_EXP_AIR) {
            // The next partition can begin before this one ends. With an entry at 2, an exit at 8
            // and the next entry at 5, 3 < 6 moves opt back to 5, where the next one begins. dist
            // keeps its full 6 for the sums.
            if (pp->pt_forw != part_head && pp->pt_forw->pt_inhit->hit_dist - in < dist) {
                zu_log("DEBUG: next partition's entry is prior to current partition's exit\n");
                VJOIN1(opt, ap->a_ray.r_pt, pp->pt_forw->pt_inhit->hit_dist, dir);
            }
            // Air is recorded here only while no solid has come before it, and it is located at
            // the exit before it or, for the first partition, at the ray's origin. Air behind a
            // solid counts as exposed only when it ends the ray, which is tested after the loop.
            if (regp->reg_aircode && air_first)
                record_exposed_air(st, pp, last_out_point, pt, opt);
            else
                air_first = 0;
        }

        if ((an & GQA_GAPS) && pp != part_head->pt_forw) {
            // With the last exit at 10, this entry at 12.5 and a tolerance of 1, the gap is 2.5
            // and is recorded, and the plotted line runs from 12.5 back to 10. Touching partitions
            // give a gap of 0, which a tolerance of 0 does not record.
            const double gap = in - last_out_dist;
            if (gap > s.overlap_tol) {
                add_pair(st, r.gapList, regp, pp->pt_back->pt_regionp, gap, pt);
                point_t back;
                VJOIN1(back, pt, -gap, dir);
                plot_line(st, s.plot_gaps, 128, 192, 255, pt, back);
            }
        }

        bool skip = false;
        if (an & GQA_WEIGHT) {
            if (s.debug) worker_print(st, "Hit %s doing weight\n", regp->reg_name);
            // A negative material code cannot be looked up, so the rest of the ray is given up.
            // What its earlier partitions added stays in the worker's sums.
            if (regp->reg_gmater < 0) {
                worker_print(st,
                             "density index %d on region %s is outside of range\nSet DUVOmater "
                             "on region or add entry to density table\n",
                             regp->reg_gmater, regp->reg_name);
                return 1;
            }
            const double density = analyze_densities_density(r.densities, regp->reg_gmater);
            const int los = regp->reg_los;
            if (los < 1) {
                // worker_print takes sem_worker while warn_mutex is held. Nothing in the engine
                // takes the two in the opposite order, and it has to stay so or two workers could
                // block each other. Ten bad values are named, the eleventh announces the silence
                // and the counter rests at 11. A LOS of 0 still passes through and weighs nothing.
                std::lock_guard<std::mutex> lock(warn_mutex);
                if (bad_los_count < 10)
                    worker_print(st, "bad LOS (%d) on %s\n", los, regp->reg_name);
                else if (bad_los_count == 10)
                    worker_print(st, "Additional bad LOS warnings will be suppressed.\n");
                if (bad_los_count <= 10) bad_los_count++;
            }
            // exchange(1) returns 0 to a single worker only, so a region's warning appears once in
            // a run without a lock. The partition keeps its place in the volume sums and the
            // neighbour tests.
            if (density < 0) {
                // No density for the material: the region is not weighed.
                if (prd && prd->density_warned.exchange(1) == 0)
                    worker_print(st, "WARNING: no density for material %d of region %s, not weighed\n",
                                 regp->reg_gmater, regp->reg_name);
            } else if (!prd || !prd->owner) {
                // Without an owner there is no object to charge, so the volume branch is passed
                // over as well and the region is logged once for this partition, not twice.
                tracking_error(weight_tracking_errors, regp->reg_name);
                skip = true;
            } else {
                // Density times length, reduced by los as a percentage and scaled by the ray's
                // cell: density 2, length 10, los 50 and weight 1.5 give 2 x 10 x 0.5 x 1.5 = 15.
                // The area of a grid cell comes in only after the pass.
                const double val = density * dist * (los * 0.01) * wa->weight;
                wa->worker_len_density += val;
                worker_sums &ws = *wa->sums;
                // Subtracting the start of each table gives the index of the record. This holds
                // because neither table moves between allocate_tables and the end of the run.
                const size_t ri = (size_t)(prd - r.regions.get());
                const size_t oi = (size_t)(prd->owner - r.objects.data());
                ws.r_lenDensity[ri] += val;
                ws.o_lenDensity[oi] += val;
                if (an & GQA_CENTROIDS) {
                    // The segment stands for a box: its cell across the ray, its length along
                    // it, centred at the segment's middle moved to the cell's centre.
                    point_t mid, torque;
                    VJOIN1(mid, pt, dist * 0.5, dir);
                    VADD2(mid, mid, wa->cell_offset);
                    // Position times val: the sum of these over the sum of val is the centre of
                    // mass, and the cell's area, which is missing from both, cancels out.
                    VSCALE(torque, mid, val);
                    add3(ws.o_lenTorque[oi].data(), torque);
                    add3(ws.m_lenTorque, torque);
                    if (an & GQA_MOMENTS) {
                        // The ray stands for a box cell: its own inertia plus the shift to mid.
                        const double m = val * s.spacing * s.spacing;
                        // los shortens the box along the ray in the same proportion as it lowers
                        // the mass: a length of 10 at los 50 counts as 5.
                        const double b = dist * los * 0.01;
                        double ext2[3];
                        for (int k = 0; k < 3; k++)
                            ext2[k] = k == axis ? b * b : wa->cell_width[k] * wa->cell_width[k];
                        const double x = mid[X], y = mid[Y], z = mid[Z];
                        // A box's inertia about its own centre plus mass times the squared
                        // distance of mid from the axis through the model's origin. With m = 12,
                        // widths of 1, 2 and 3 and mid at (0, 1, 2), the x term is 1 x (4 + 9) +
                        // 12 x (1 + 4) = 73.
                        const vect_t moi = {m / 12 * (ext2[Y] + ext2[Z]) + m * (y * y + z * z),
                                            m / 12 * (ext2[Z] + ext2[X]) + m * (x * x + z * z),
                                            m / 12 * (ext2[X] + ext2[Y]) + m * (x * x + y * y)};
                        // Products of inertia in the order xy, xz, yz, stored with the minus sign
                        // already applied.
                        const vect_t poi = {-m * x * y, -m * x * z, -m * y * z};
                        add3(ws.o_moi[oi].data(), moi);
                        add3(ws.o_poi[oi].data(), poi);
                        add3(ws.m_moi, moi);
                        add3(ws.m_poi, poi);
                    }
                }
            }
        }

        if (!skip && (an & GQA_VOLUME)) {
            const double wdist = dist * wa->weight;
            wa->worker_len += wdist;
            if (!prd || !prd->owner) {
                tracking_error(volume_tracking_errors, regp->reg_name);
                skip = true;
            } else {
                object_data *obj = prd->owner;
                worker_sums &ws = *wa->sums;
                const size_t oi = (size_t)(obj - r.objects.data());
                ws.r_len[(size_t)(prd - r.regions.get())] += wdist;
                ws.o_len[oi] += wdist;
                // The object's length so far, as this worker sees it.
                if (s.debug)
                    worker_print(st, "\t\tvol hit %s oDist:%g objVol:%g %s\n", regp->reg_name,
                                 dist, obj->o_len[view] + ws.o_len[oi], obj->o_name.c_str());
                if (s.plot_volume) {
                    // a_user holds the row number, so neighbouring rows of the volume plot get
                    // different colours.
                    if (ap->a_user & 1)
                        plot_line(st, s.plot_volume, 128, 192, 255, pt, true_opt);
                    else
                        plot_line(st, s.plot_volume, 128, 255, 192, pt, true_opt);
                }
            }
        }
        // A region without an owner ends its turn here: it is not counted as a hit, and last_air
        // and the values beside it keep what they had.
        if (skip) continue;

        // Both sides must be air of different codes: 1 next to 2 is recorded, 1 next to 1 is not,
        // and a 0 on either side means a solid. The plotted line covers the first quarter of the
        // new segment.
        if ((an & GQA_ADJ_AIR) && last_air && regp->reg_aircode &&
            regp->reg_aircode != last_air) {
            add_pair(st, r.adjAirList, pp->pt_back->pt_regionp, regp, 0.0, pt);
            point_t end;
            VJOIN1(end, pt, dist * 0.25, dir);
            plot_line(st, s.plot_adjair, 128, 255, 192, pt, end);
        }

        // Partitions are counted, not rays: a ray that passes through a region twice adds 2.
        if (prd) wa->sums->r_hits[(size_t)(prd - r.regions.get())]++;

        last_air = regp->reg_aircode;
        last_out_dist = out;
        VJOIN1(last_out_point, ap->a_ray.r_pt, out, dir);
        VMOVE(last_pt, pt);
        VMOVE(last_opt, opt);
        last_part = pp;
    }

    // Air at the end of a ray is exposed as well.
    if ((an & GQA_EXP_AIR) && last_air && last_part)
        record_exposed_air(st, last_part, last_out_point, last_pt, last_opt);
    return 1;
}

int miss(struct application *) { return 0; }

// The answer names the region that keeps the shared partition, 1 for reg1 and 2 for reg2. Two
// solids, or two air regions, are judged by the depth of the overlap, and reg1 keeps the partition
// whether or not the overlap is recorded.
int overlap(struct application *ap, struct partition *pp, struct region *reg1,
            struct region *reg2, struct partition *part_head) {
    if (!part_head) return 0;
    auto *st = static_cast<gqa_state *>(ap->a_uptr);
    run &r = *st->r;
    const settings &s = r.s;
    // Air against a solid: the solid keeps the partition.
    if (reg1->reg_aircode && !reg2->reg_aircode) return 2;
    if (!reg1->reg_aircode && reg2->reg_aircode) return 1;

    const double depth = pp->pt_outhit->hit_dist - pp->pt_inhit->hit_dist;
    // An overlap exactly as deep as the tolerance is still recorded, so a tolerance of 0 lets even
    // the thinnest one through.
    if (depth < s.overlap_tol) return 1;
    point_t ihit, ohit;
    VJOIN1(ihit, ap->a_ray.r_pt, pp->pt_inhit->hit_dist, ap->a_ray.r_dir);
    VJOIN1(ohit, ap->a_ray.r_pt, pp->pt_outhit->hit_dist, ap->a_ray.r_dir);

    plot_line(st, s.plot_overlaps, 255, 255, 0, ihit, ohit);
    if ((s.analyses & GQA_PLOT_OVERLAPS) && r.ged_gqa_plot) {
        // The overlay's list and its store of free elements are shared by the workers. Move and
        // draw go in under one hold, since another worker's points between them would join the
        // wrong ends.
        zu_semaphore_acquire(st->sem_worker);
        zv_vlist_append(r.vbp->free_vlist_hd, r.ged_gqa_plot, ihit, ZV_VLIST_LINE_MOVE);
        zv_vlist_append(r.vbp->free_vlist_hd, r.ged_gqa_plot, ohit, ZV_VLIST_LINE_DRAW);
        zu_semaphore_release(st->sem_worker);
    }
    if (s.analyses & GQA_OVERLAPS) {
        add_pair(st, r.overlapList, reg1, reg2, depth, ihit);
        plot_line(st, s.plot_overlaps, 255, 255, 0, ihit, ohit);
    } else {
        // An overlap met during some other analysis is only printed. It does not enter the list
        // and so does not stop the refinement.
        worker_print(st, "overlap %s %s\n", reg1->reg_name, reg2->reg_name);
    }
    return 1;
}

// Does nothing, because overlap() already records or prints what it finds.
void logoverlap(struct application *, const struct partition *, const struct zu_ptbl *,
                const struct partition *) {}

// grid_loop starts ncpus of these for each view. A worker takes one row at a time until none is
// left, so quick rows are balanced against slow ones, and it touches the shared sums only once, at
// its end.
void worker(int cpu, void *ptr) {
    auto *st = static_cast<gqa_state *>(ptr);
    run &r = *st->r;
    const settings &s = r.s;
    worker_sums sums(r.region_count, r.objects.size());
    worker_app wa;
    // Zeroes both sums and the fields of the application record that are not set below. It has to
    // come before the assignments, which it would otherwise undo.
    std::memset(&wa, 0, sizeof(wa));
    wa.sums = &sums;
    struct application *ap = &wa.a;
    ap->a_magic = RT_APPLICATION_MAGIC;
    ap->a_rt_i = st->raytrace_instance;
    ap->a_hit = hit;
    ap->a_miss = miss;
    ap->a_overlap = overlap;
    ap->a_logoverlap = logoverlap;
    // The record is chosen by cpu number, so that no two workers of a pass share one.
    ap->a_resource = &st->resources[cpu];
    ap->a_uptr = st;

    const double *mn = st->raytrace_instance->rti_model_min;
    const int u_axis = st->u_axis, v_axis = st->v_axis, i_axis = st->i_axis;
    unsigned long shots = 0;
    bool took_row = false;
    for (;;) {
        int v;
        // The hold covers only the reading and advancing of the counter, not the shooting. Rows
        // are numbered from 1: with 5 rays along the v axis steps is 6, and rows 1 to 5 are handed
        // out.
        zu_semaphore_acquire(st->sem_worker);
        if (st->next_row < st->steps[v_axis]) {
            v = st->next_row++;
        } else {
            v = -1;
        }
        zu_semaphore_release(st->sem_worker);
        if (v < 0) break;
        took_row = true;
        // Row and column v are ray v - 1 of their axis.
        const auto cell = [&](int axis, long i) {
            return analyze_grid_cell((size_t)i, st->grid_count[axis], s.spacing,
                                     st->first_cell[axis], st->last_cell[axis]);
        };
        const auto offset = [&](int axis, long i) {
            return analyze_grid_cell_offset((size_t)i, st->grid_count[axis], s.spacing,
                                            st->grid_first[axis], st->first_cell[axis],
                                            st->last_cell[axis]);
        };
        // Measured from the low face of the box; the box's minimum is added when the ray's origin
        // is set.
        const double v_coord = st->grid_first[v_axis] + (v - 1) * s.spacing;
        const double v_cell = cell(v_axis, v - 1);
        VSETALL(wa.cell_offset, 0.0);
        // The width for the ray's own axis is only a filler, as hit() puts the segment's length in
        // its place. The offset along that axis stays 0.
        VSETALL(wa.cell_width, s.spacing);
        wa.cell_width[v_axis] = v_cell;
        wa.cell_offset[v_axis] = offset(v_axis, v - 1);
        if (s.debug) worker_print(st, "  v = %d v_coord=%g\n", v, v_coord);
        for (long u = 1; u < st->steps[u_axis]; u++) {
            wa.cell_width[u_axis] = cell(u_axis, u - 1);
            wa.cell_offset[u_axis] = offset(u_axis, u - 1);
            // With a spacing of 2, an edge cell 3 wide in a row 2 high weighs 3 x 2 / 4 = 1.5,
            // while a full inner cell weighs 1.
            wa.weight = wa.cell_width[u_axis] * v_cell / (s.spacing * s.spacing);
            ap->a_ray.r_pt[u_axis] = mn[u_axis] + st->grid_first[u_axis] + (u - 1) * s.spacing;
            ap->a_ray.r_pt[v_axis] = mn[v_axis] + v_coord;
            // The ray starts on the low face of the model box and runs in the positive direction,
            // so hit distances are depths measured from that face.
            ap->a_ray.r_pt[i_axis] = mn[i_axis];
            VSETALL(ap->a_ray.r_dir, 0);
            ap->a_ray.r_dir[i_axis] = 1.0;
            // Passes the row number to hit(), which picks the colour of the volume plot by whether
            // it is odd or even.
            ap->a_user = v;
            if (s.debug)
                worker_print(st, "%5g %5g %5g -> %g %g %g\n", ap->a_ray.r_pt[X],
                             ap->a_ray.r_pt[Y], ap->a_ray.r_pt[Z], ap->a_ray.r_dir[X],
                             ap->a_ray.r_dir[Y], ap->a_ray.r_dir[Z]);
            (void)rt_shootray(ap);
            shots++;
        }
    }
    if (!took_row && s.debug) worker_print(st, "didn't shoot any rays\n");

    const int view = st->curr_view;
    // The local sums of one view go into that view's entries. grid_loop reads them only after
    // zu_parallel has returned, when the workers have been through here.
    zu_semaphore_acquire(st->sem_stats);
    st->m_shots[view] += shots;
    st->m_lenDensity[view] += wa.worker_len_density;
    st->m_len[view] += wa.worker_len;
    for (size_t i = 0; i < r.region_count; i++) {
        r.regions[i].r_lenDensity[view] += sums.r_lenDensity[i];
        r.regions[i].r_len[view] += sums.r_len[i];
        // Relaxed order is enough, since the counter only adds up and no other data is published
        // through it; grid_loop's checks read it when no worker runs.
        if (sums.r_hits[i]) r.regions[i].hits.fetch_add(sums.r_hits[i], std::memory_order_relaxed);
    }
    for (size_t i = 0; i < r.objects.size(); i++) {
        object_data &o = r.objects[i];
        o.o_lenDensity[view] += sums.o_lenDensity[i];
        o.o_len[view] += sums.o_len[i];
        add3(o.o_lenTorque[view], sums.o_lenTorque[i].data());
        add3(o.o_moi[view], sums.o_moi[i].data());
        add3(o.o_poi[view], sums.o_poi[i].data());
    }
    add3(st->m_lenTorque[view], sums.m_lenTorque);
    add3(st->m_moi[view], sums.m_moi);
    add3(st->m_poi[view], sums.m_poi);
    zu_semaphore_release(st->sem_stats);
}

// Largest change, spread and sum over the views that shot rays, for one quantity.
struct view_spread {
    // lo and hi mean something only once views is above 0, as the first view with rays sets both.
    double sum = 0, lo = 0, hi = 0, change = 0;
    int views = 0;
};

// Weight (weight true) or volume of every object; false when a tolerance is not met.
bool objects_settled(run &r, bool weight) {
    gqa_state &st = r.st;
    settings &s = r.s;
    struct zu_vls *res = st.ged->ged_result;
    const ged_analysis_unit *u = weight ? r.units[2] : r.units[1];
    const double tol = weight ? s.weight_tol : s.volume_tol;
    bool can_terminate = true;
    // The loop goes on after an object has failed, because each object still needs this pass's
    // values stored as the previous ones for the next comparison.
    for (size_t i = 0; i < r.objects.size(); i++) {
        object_data &o = r.objects[i];
        if (weight && s.verbose) zu_vls_printf(res, "object %zu\n", i);
        view_spread vs;
        for (int v = 0; v < s.nviews; v++) {
            // A view without rays has no estimate; counted as 0 it would pull the low value down
            // and keep the object from settling.
            if (!st.m_shots[v]) continue;
            double w;
            double *prev;
            if (weight) {
                w = o.o_lenDensity[v] * cell_area(st, v);
                o.o_weight[v] = w;
                prev = &o.o_prev_weight[v];
            } else {
                w = o.o_len[v] * cell_area(st, v);
                o.o_volume[v] = w;
                prev = &o.o_prev_volume[v];
            }
            // Each view is compared with its own value from the pass before, and the largest
            // difference counts. The first pass has nothing to compare with and leaves change at
            // 0.
            if (st.have_previous && std::fabs(w - *prev) > vs.change) vs.change = std::fabs(w - *prev);
            *prev = w;
            if (vs.views == 0 || w < vs.lo) vs.lo = w;
            if (vs.views == 0 || w > vs.hi) vs.hi = w;
            vs.sum += w;
            vs.views++;
        }
        const char *name = o.o_name.c_str();
        if (s.verbose) {
            // The estimate of each pass goes to the log as well, as the pass ends: a long run
            // shows how it converges while it runs.
            const double avg = vs.views ? vs.sum / vs.views : 0.0;
            const char *fmt = weight ? "\t%s running avg weight %g %s hi=(%g) low=(%g)\n"
                                     : "\t%s running avg volume %g %s hi=(%g) low=(%g)\n";
            zu_vls_printf(res, fmt, name, avg / u->factor, u->name, vs.hi / u->factor,
                          vs.lo / u->factor);
            zu_log(fmt, name, avg / u->factor, u->name, vs.hi / u->factor, vs.lo / u->factor);
        }
        // Views of 98, 100 and 103 spread over 5, so a tolerance of 4 is not met even if no view
        // has moved since the last pass. With a single view the spread is 0 and only the change
        // decides.
        if (vs.hi - vs.lo > tol) {
            can_terminate = false;
            if (s.verbose)
                zu_vls_printf(res, weight ? "\t%s differs too much in weight per view.\n"
                                          : "\tvolume tol not met on %s.  Refine grid\n",
                              name);
        }
        // The first pass cannot settle anything, so a tolerance ends a run after two passes at the
        // earliest.
        if (!st.have_previous || vs.change > tol) {
            can_terminate = false;
            if (s.verbose) {
                if (st.have_previous)
                    zu_vls_printf(res,
                                  weight ? "\t%s differs too much in weight from previous grid "
                                           "(%g %s).\n"
                                         : "\t%s differs too much in volume from previous grid "
                                           "(%g %s).\n",
                                  name, vs.change / u->factor, u->name);
                else
                    zu_vls_printf(res, weight ? "\t%s needs another weight grid refinement.\n"
                                              : "\t%s needs another volume grid refinement.\n",
                                  name);
            }
        }
    }
    if (weight && can_terminate && s.verbose)
        zu_vls_printf(res, "all objects within tolerance on weight calculation\n");
    return can_terminate;
}

// 1 to go on with a finer grid, 0 to stop.
int terminate_check(run &r) {
    gqa_state &st = r.st;
    settings &s = r.s;
    struct zu_vls *res = st.ged->ged_result;
    const int an = s.analyses;
    if (s.debug) zu_vls_printf(res, "terminate_check\n");
    for (FILE *fp : {s.plot_volume, s.plot_gaps, s.plot_overlaps, s.plot_adjair, s.plot_expair})
        if (fp) fflush(fp);

    bool can_terminate = true;
    if (an & GQA_WEIGHT) can_terminate = objects_settled(r, true) && can_terminate;
    // The call stands in front of && so that it runs even when the weights have already failed: it
    // also stores the volumes that the next pass is compared with.
    if (an & GQA_VOLUME) can_terminate = objects_settled(r, false) && can_terminate;
    // Set only after both checks, since each of them must still see the first pass as the first.
    st.have_previous = 1;

    // grid_loop has already halved the spacing, so this asks whether the next pass would fall
    // below the limit: after a pass at 1 with a limit of 1, 0.5 ends the run. Coming before the
    // lists and the tolerances, it ends the run whatever they would say.
    if (s.spacing < s.spacing_limit) {
        zu_vls_printf(res, "NOTE: Stopped, grid spacing refined to %g (below lower limit %g).\n",
                      s.spacing, s.spacing_limit);
        return 0;
    }
    if (an & GQA_OVERLAPS) {
        // One finding is enough to stop; a finer grid is shot only while the list is still empty.
        if (!r.overlapList.empty()) return 0;
        // Doubled, because the spacing was halved after the pass and the message speaks of the
        // grid just shot.
        zu_vls_printf(res, "overlaps list at %gmm is empty\n", s.spacing * 2.0);
    }
    if ((an & GQA_GAPS) && !r.gapList.empty()) return 0;
    if ((an & GQA_ADJ_AIR) && !r.adjAirList.empty()) return 0;
    if ((an & GQA_EXP_AIR) && !r.exposedAirList.empty()) return 0;

    if (an & (GQA_VOLUME | GQA_WEIGHT)) {
        // The requested ones among these lists are empty at this point, or the function would have
        // returned. A met tolerance must not cut their search short, so only a finding or the
        // spacing limit ends such a run.
        if (an & (GQA_OVERLAPS | GQA_GAPS | GQA_ADJ_AIR | GQA_EXP_AIR)) {
            if (s.verbose)
                zu_vls_printf(res, "Volume/Weight tolerance met.  Cannot terminate calculation "
                                   "due to error computations\n");
        } else {
            bool all_hit = true;
            // With nhits at 0 the hits do not matter. Otherwise each region needs at least nhits
            // of them, added up over the views and passes so far; i follows the list because
            // allocate_tables filled the array in that order.
            if (s.nhits) {
                size_t i = 0;
                struct region *regp;
                ZU_LIST_FOR(regp, region, &st.raytrace_instance->rti_regions) {
                    const size_t hits = r.regions[i++].hits.load();
                    if (hits >= s.nhits) continue;
                    all_hit = false;
                    // Verbose only adds messages: all_hit is already false, and quiet silences
                    // just those for regions that were not hit at all.
                    if (!s.verbose) continue;
                    if (hits == 0) {
                        if (!s.quiet) zu_vls_printf(res, "%s was not hit\n", regp->reg_name);
                    } else {
                        zu_vls_printf(res, "%s hit only %zu times (< %zu)\n", regp->reg_name,
                                      hits, s.nhits);
                    }
                }
            }
            if (all_hit && can_terminate) {
                if (s.verbose)
                    zu_vls_printf(res, "%s: Volume/Weight tolerance met. Terminate\n",
                                  "src/libgeocmd/gqa/gqa_engine");
                return 0;
            }
        }
    }

    // Also reached when there is nothing to check, as with the bounding box alone; such a run
    // refines down to the limit.
    return 1;
}

// Clears the per-view sums of the objects, regions and model before a pass replaces them.
void clear_view_sums(run &r) {
    gqa_state &st = r.st;
    // The parameter is a reference, so sizeof sees the whole array. Taken by value, the array
    // would decay to a pointer and only as many bytes as a pointer has would be cleared.
    auto clear = [](auto &values) { std::memset(values, 0, sizeof(values)); };
    clear(st.m_lenDensity);
    clear(st.m_len);
    clear(st.m_shots);
    clear(st.m_lenTorque);
    clear(st.m_moi);
    clear(st.m_poi);
    // The previous weights and volumes are left alone, because objects_settled needs them after
    // the pass. The regions' hits are kept as well and grow over the whole run.
    for (object_data &o : r.objects) {
        clear(o.o_len);
        clear(o.o_lenDensity);
        clear(o.o_lenTorque);
        clear(o.o_moi);
        clear(o.o_poi);
    }
    for (size_t i = 0; i < r.region_count; i++) {
        clear(r.regions[i].r_len);
        clear(r.regions[i].r_lenDensity);
    }
}

}  // namespace

void grid_loop(run &r) {
    gqa_state &st = r.st;
    settings &s = r.s;
    struct zu_vls *res = st.ged->ged_result;
    const ged_analysis_unit *len = r.units[0];
    // The check comes last, so at least one pass is shot even when the starting spacing already
    // lies below the limit.
    do {
        // Each ray stands for the cell around it and the cells tile the model box's faces (see
        // analyze_grid_rays). The cells at the edges change as the grid refines, so every pass
        // shoots its whole grid and its sums replace the earlier passes'.
        for (int k = 0; k < 3; k++) {
            st.grid_count[k] = analyze_grid_rays(st.span[k], s.spacing, &st.grid_first[k],
                                                 &st.first_cell[k], &st.last_cell[k]);
            // One more than the number of rays, because the workers number rows and columns from 1
            // and stop before steps.
            st.steps[k] = (long)st.grid_count[k] + 1;
        }
        clear_view_sums(r);
        zu_log("Processing with grid spacing %g %s %ld x %ld x %ld\n", s.spacing / len->factor,
               len->name, st.steps[0] - 1, st.steps[1] - 1, st.steps[2] - 1);
        for (int i = 0; i < s.nviews; i++) {
            if (s.verbose) zu_vls_printf(res, "  view %d\n", i);
            // View 0 looks along x with y and z across it, view 1 along y with z and x, and view 2
            // along z with x and y. The view number is thus also the index of the ray's axis.
            st.i_axis = i;
            st.u_axis = (i + 1) % 3;
            st.v_axis = (i + 2) % 3;
            st.curr_view = i;
            // Reset before each start; a counter left at the end of the last view would leave the
            // workers without rows.
            st.next_row = 1;
            zu_parallel(worker, (size_t)s.ncpus, &st);
            // The sums weigh each ray by its cell over a grid cell: per ray, a grid cell.
            st.area[i] = (double)st.m_shots[i] * s.spacing * s.spacing;
            // A view without rays has an area of 0, so there is nothing to convert or print for
            // it.
            if (!st.m_shots[i]) continue;
            // The area was stored while the spacing was still that of this pass, so the check
            // after the halving works with the grid that was really shot.
            const double cell = cell_area(st, i);
            if (s.analyses & GQA_VOLUME) {
                for (object_data &o : r.objects) {
                    // Length becomes volume through the area of a grid cell: lengths that add up
                    // to 40 with a cell of 4 give 160. The wider or narrower edge cells are
                    // already accounted for in the lengths.
                    o.o_volume[i] = o.o_len[i] * cell;
                    if (s.verbose)
                        zu_vls_printf(res, "\t%s volume %g %s\n", o.o_name.c_str(),
                                      o.o_volume[i] / r.units[1]->factor, r.units[1]->name);
                }
            }
            if ((s.analyses & GQA_WEIGHT) && s.verbose) {
                for (object_data &o : r.objects)
                    zu_vls_printf(res, "\t%s %g %s\n", o.o_name.c_str(),
                                  o.o_lenDensity[i] * cell / r.units[2]->factor,
                                  r.units[2]->name);
            }
        }
        st.first_pass = 0;
        // Halved before the check, so terminate_check judges the spacing of the next pass, and
        // after the loop the settings hold half the spacing last shot.
        s.spacing *= 0.5;
    } while (terminate_check(r));
}

}  // namespace gqa
