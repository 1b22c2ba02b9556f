// Per-ray work of a grid analysis run: the parallel worker of a pass and the hit handler that
// adds each ray's partitions to the length, mass, centroid, inertia and area sums and reports
// air and gaps to the registered callbacks.

#include <measure/analyze.h>

#include <math.h>
#include <string.h>
#include <tracer/functab.h>
#include <zv/plot3.h>
#include <tracer/shoot.h>
#include <tracer/overlap.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/semaphore.h>

#include <vector>

#include "run/run_private.h"

namespace {

// The normal of a hit on its solid, reversed when the partition says so.
void hit_normal(vect_t n, struct hit *h, struct soltab *stp, struct xray *rp, char flip) {
    ZU_CK_MAGIC(h, RT_HIT_MAGIC, "struct hit");
    ZU_CK_MAGIC(&stp->l, RT_SOLTAB_MAGIC, "struct soltab");
    RT_CK_FUNCTAB(stp->st_meth);
    VSETALL(n, 0.0);
    if (!stp->st_meth->ft_norm) return;
    stp->st_meth->ft_norm(h, stp, rp);
    VMOVE(n, h->hit_normal);
    if (flip) VREVERSE(n, n);
}

void debug_line(current_state *s, const char *fmt, const char *a, double b = 0, double c = 0) {
    if (!s->debug || !s->debug_out) return;
    zu_semaphore_acquire(ZU_SEM_GENERAL);
    zu_vls_printf(s->debug_out, fmt, a, b, c);
    zu_semaphore_release(ZU_SEM_GENERAL);
}

// A worker's own length sums per region and per object of the view it shoots: added to the
// shared records once, when the worker ends, instead of under a lock on every hit.
struct WorkerSums {
    std::vector<double> region_len, object_len;
};
thread_local WorkerSums *tl_sums = nullptr;
// The weight of the ray being shot: its cell over a cell of the grid's spacing.
thread_local double tl_weight = 1.0;

void merge_sums(current_state *s, const WorkerSums &w) {
    const int v = s->curr_view;
    for (size_t i = 0; i < w.region_len.size(); i++)
        if (w.region_len[i] != 0) s->regions[i].r_len[v] += w.region_len[i];
    for (size_t i = 0; i < w.object_len.size(); i++)
        if (w.object_len[i] != 0) s->objects[i].o_len[v] += w.object_len[i];
}

// The sides of the cell a ray stands for: the steps of the run's grid, or without one the
// model spans over the cell counts of the two axes across the ray.
void cell_sides(const current_state *s, double *gu, double *gv) {
    if (s->grid) {
        *gu = MAGNITUDE(s->grid->dx);
        *gv = MAGNITUDE(s->grid->dy);
        return;
    }
    const int u = s->u_axis, v = s->v_axis;
    *gu = s->steps[u] ? s->span[u] / (double)s->steps[u] : 0.0;
    *gv = s->steps[v] ? s->span[v] / (double)s->steps[v] : 0.0;
}

// The surface a partition's two crossings stand for in a ray's cell of area `cell` and side
// `side`: the cell over the cosine between ray and normal at each crossing. Just inside a
// smooth silhouette (the surface folds round between the two crossings: their normals, `fold`
// their cosine, face the same side) the cosines go to 0 and a single ray would stand for an
// unbounded area that way. There the surface is taken as curving round the silhouette, its
// radius and the ray's distance from the silhouette read from the chord and the cosines, and
// a ray less than a cell from the silhouette stands for a cell's length of the strip one cell
// wide along the silhouette. Over the grid's placements the rays within a cell of the
// silhouette are as many as the strip's cells, so the strip is counted once on average, and
// the rays farther in stand for the rest.
double silhouette_area(double c_in, double c_out, double fold, double len, double side,
                       double cell) {
    if (c_in > 0 && c_out > 0 && fold > 0.5 && len > 0) {
        const double c = 0.5 * (c_in + c_out);
        const double radius = len / (2 * c), inset = c * len / 4;
        if (inset < side) return 2 * side * sqrt(2 * radius * side);
    }
    return cell / c_in + cell / c_out;
}

// The area a crossing with normal n stands for, weighed against the views of two passes: one
// over the sum, over every view of both, of the cosine between n and the view's rays over the
// view's cell. Summed over every view's crossings, a patch of surface gets its area on average
// (each view meets it as often as its cosine over its cell says), and no crossing stands for
// much more than its cell unless every view of both passes grazes it: with six views drawn at
// random that is rarer than with the three of one pass.
double combined_area(const vect_t n, const view_set &a, const view_set &b) {
    const double len = MAGNITUDE(n);
    if (!(len > 0)) return 0;
    double sum = 0;
    for (const view_set *set : {&a, &b}) {
        if (!set->dirs || !(set->cell > 0)) continue;
        double cos_sum = 0;
        for (int i = 0; i < set->count; i++) cos_sum += fabs(VDOT(n, set->dirs[i]));
        sum += cos_sum / set->cell;
    }
    sum /= len;
    return sum > 0 ? 1 / sum : 0;
}

}  // namespace

extern "C" {

void analyze_worker(int cpu, void *ptr) {
    auto *s = static_cast<current_state *>(ptr);
    if (s->stop_requested) return;
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_APPLICATION_MAGIC;
    ap.a_rt_i = s->rtip;
    ap.a_hit = analyze_hit;
    ap.a_miss = analyze_miss;
    ap.a_overlap = analyze_overlap;
    ap.a_logoverlap = rt_silent_logoverlap;
    ap.a_resource = &s->resources[cpu];
    ap.a_uptr = s;
    // The worker's own sums: density-weighted length and length.
    ap.a_color[0] = 0;
    ap.a_color[1] = 0;

    WorkerSums sums;
    sums.region_len.assign(s->regions ? (size_t)s->num_regions : 0, 0.0);
    sums.object_len.assign(s->objects ? (size_t)s->num_objects : 0, 0.0);
    tl_sums = &sums;

    size_t shots = 0;
    for (;;) {
        zu_semaphore_acquire(s->sem_worker);
        if (rectangular_grid_generator(&ap.a_ray, s->grid)) {
            zu_semaphore_release(s->sem_worker);
            break;
        }
        const size_t xp = s->grid->x_points ? s->grid->x_points : 1;
        ap.a_user = (int)(s->grid->next_point / xp);
        tl_weight = analyze_grid_weight(reinterpret_cast<const analysis_grid *>(s->grid),
                                        s->grid->next_point - 1);
        zu_semaphore_release(s->sem_worker);
        (void)rt_shootray(&ap);
        if (s->stop_requested) break;
        shots++;
    }
    tl_sums = nullptr;
    tl_weight = 1.0;

    zu_semaphore_acquire(s->sem_stats);
    merge_sums(s, sums);
    s->m_shots[s->curr_view] += shots;
    s->m_lenDensity[s->curr_view] += ap.a_color[0];
    s->m_len[s->curr_view] += ap.a_color[1];
    zu_semaphore_release(s->sem_stats);
}

int analyze_miss(struct application *ap) {
    ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    return 0;
}

int analyze_hit(struct application *ap, struct partition *part_head, struct seg *segs) {
    if (!segs) return 0;
    if (part_head->pt_forw == part_head) return 1;
    auto *s = static_cast<current_state *>(ap->a_uptr);
    const int flags = s->analysis_flags;
    // Mass, centroid and inertia sums go to the view being shot (the shooting axis of a
    // triple-grid view); the axis itself shapes the cells.
    const int k = s->curr_view;
    const int axis = s->i_axis;

    double last_out_dist = -1;
    int first = 1;
    int last_air = 0;
    // Before the first partition the previous exit point is the ray's start.
    point_t last_out_point;
    VMOVE(last_out_point, ap->a_ray.r_pt);

    for (struct partition *pp = part_head->pt_forw; pp != part_head; pp = pp->pt_forw) {
        struct region *regp = pp->pt_regionp;
        auto *reg = static_cast<per_region_data *>(regp->reg_udata);
        per_object_data *obj = reg ? reg->r_object : nullptr;

        // A material without an entry in the table lacks a density, as a negative id does.
        double density;
        bool lacks_density;
        if (s->default_density) {
            density = 2.74;
            lacks_density = true;
        } else {
            density = analyze_densities_density(s->densities, regp->reg_gmater);
            lacks_density = regp->reg_gmater < 0 || density < 0;
        }

        const double in = pp->pt_inhit->hit_dist;
        const double out = pp->pt_outhit->hit_dist;
        point_t pt, opt;
        VJOIN1(pt, ap->a_ray.r_pt, in, ap->a_ray.r_dir);
        VJOIN1(opt, ap->a_ray.r_pt, out, ap->a_ray.r_dir);
        debug_line(s, "%s %g->%g\n", regp->reg_name, in, out);

        if (flags & ANALYZE_EXP_AIR) {
            if (regp->reg_aircode) {
                if (first || in - last_out_dist > s->overlap_tolerance)
                    s->exp_air_callback(pp, last_out_point, pt, opt, s->exp_air_callback_data);
                else
                    first = 0;
            } else {
                first = 0;
            }
        }

        if ((flags & ANALYZE_GAP) && pp != part_head->pt_forw &&
            in - last_out_dist > s->overlap_tolerance)
            s->gaps_callback(&ap->a_ray, pp, pt, s->gaps_callback_data);

        const double len = out - in;

        if (flags & ANALYZE_MASS) {
            debug_line(s, "Hit %s doing mass\n", regp->reg_name);
            if (lacks_density && !s->default_density) {
                zu_semaphore_acquire(ZU_SEM_GENERAL);
                zu_vls_printf(&s->log,
                              "Density index %d on region %s is not in density table.\nSet "
                              "DUVOmater on region or add entry to density table\n",
                              regp->reg_gmater, regp->reg_name);
                zu_semaphore_release(ZU_SEM_GENERAL);
                return 1;
            }
            const int los = regp->reg_los;
            if (los < 1) {
                zu_semaphore_acquire(ZU_SEM_GENERAL);
                zu_vls_printf(&s->log, "bad LOS (%d) on %s\n", los, regp->reg_name);
                zu_semaphore_release(ZU_SEM_GENERAL);
            }
            const double m = density * len * los * 0.01 * tl_weight;
            ap->a_color[0] += m;

            zu_semaphore_acquire(s->sem_stats);
            if (reg) reg->r_lenDensity[k] += m;
            if (obj) obj->o_lenDensity[k] += m;
            if (flags & ANALYZE_CENTROID) {
                point_t c;
                VJOIN1(c, pt, len * 0.5, ap->a_ray.r_dir);
                vect_t torque;
                VSCALE(torque, c, m);
                if (obj) VADD2(obj->o_lenTorque[k], obj->o_lenTorque[k], torque);
                VADD2(s->m_lenTorque[k], s->m_lenTorque[k], torque);

                if (flags & ANALYZE_MOMENTS) {
                    // The segment is a box: the grid's cell across the ray, L along it.
                    double gu, gv;
                    cell_sides(s, &gu, &gv);
                    const double L = len * los * 0.01;
                    double ext[3];
                    for (int a = 0; a < 3; a++)
                        ext[a] = a == axis ? L * L : a == s->v_axis ? gv * gv : gu * gu;
                    const double w = m * gu * gv;
                    const vect_t moi = {
                        w * (c[1] * c[1] + c[2] * c[2]) + w / 12 * (ext[1] + ext[2]),
                        w * (c[0] * c[0] + c[2] * c[2]) + w / 12 * (ext[0] + ext[2]),
                        w * (c[0] * c[0] + c[1] * c[1]) + w / 12 * (ext[0] + ext[1])};
                    const vect_t poi = {-w * c[0] * c[1], -w * c[0] * c[2], -w * c[1] * c[2]};
                    if (obj) {
                        VADD2(obj->o_moi[k], obj->o_moi[k], moi);
                        VADD2(obj->o_poi[k], obj->o_poi[k], poi);
                    }
                    VADD2(s->m_moi[k], s->m_moi[k], moi);
                    VADD2(s->m_poi[k], s->m_poi[k], poi);
                }
            }
            zu_semaphore_release(s->sem_stats);
        }

        if (flags & ANALYZE_SURF_AREA) {
            // The ray stands for one cell of its grid; a surface crossed at an angle holds the
            // cell's area over the cosine.
            double gu, gv;
            cell_sides(s, &gu, &gv);
            const double cell = gu * gv;
            const double *d = ap->a_ray.r_dir;
            zu_semaphore_acquire(s->sem_worker);
            vect_t nin, nout;
            ZU_CK_MAGIC(pp->pt_inseg, RT_SEG_MAGIC, "struct seg");
            ZU_CK_MAGIC(pp->pt_outseg, RT_SEG_MAGIC, "struct seg");
            hit_normal(nin, pp->pt_inhit, pp->pt_inseg->seg_stp, &ap->a_ray, pp->pt_inflip);
            hit_normal(nout, pp->pt_outhit, pp->pt_outseg->seg_stp, &ap->a_ray, pp->pt_outflip);
            const double dd = VDOT(d, d);
            const double c_in = (-VDOT(nin, d)) / (VDOT(nin, nin) * dd);
            const double c_out = VDOT(nout, d) / (VDOT(nout, nout) * dd);
            const double fold = VDOT(nin, nout) / sqrt(VDOT(nin, nin) * VDOT(nout, nout));
            const double add = silhouette_area(c_in, c_out, fold, len, sqrt(cell), cell);
            if (reg) reg->r_area[s->curr_view] += add;
            if (obj) obj->o_area[s->curr_view] += add;
            const auto *ag = reinterpret_cast<const analysis_grid *>(s->grid);
            if (ag && ag->view_sets_on) {
                const view_set *vs = ag->view_sets;
                const double back = combined_area(nin, vs[0], vs[1]) +
                                    combined_area(nout, vs[0], vs[1]);
                const double ahead = combined_area(nin, vs[1], vs[2]) +
                                     combined_area(nout, vs[1], vs[2]);
                if (reg) {
                    reg->r_area_combined += back;
                    reg->r_area_ahead += ahead;
                }
                if (obj) {
                    obj->o_area_combined += back;
                    obj->o_area_ahead += ahead;
                }
            }
            zu_semaphore_release(s->sem_worker);
        }

        if (flags & ANALYZE_VOLUME) {
            const double wlen = len * tl_weight;
            ap->a_color[1] += wlen;
            // The debug trace prints the running totals, so it keeps the shared sums.
            if (tl_sums && !(s->debug && s->debug_out) &&
                tl_sums->region_len.size() == (size_t)s->num_regions &&
                tl_sums->object_len.size() == (size_t)s->num_objects) {
                if (reg) tl_sums->region_len[(size_t)(reg - s->regions)] += wlen;
                if (obj) tl_sums->object_len[(size_t)(obj - s->objects)] += wlen;
            } else {
                zu_semaphore_acquire(s->sem_worker);
                if (reg) reg->r_len[s->curr_view] += wlen;
                if (obj) obj->o_len[s->curr_view] += wlen;
                zu_semaphore_release(s->sem_worker);
            }
            if (s->debug && s->debug_out) {
                zu_semaphore_acquire(ZU_SEM_GENERAL);
                zu_vls_printf(s->debug_out, "\t\tvol hit %s oDist:%g objVol:%g %s\n",
                              regp->reg_name, len, obj ? obj->o_len[s->curr_view] : 0.0,
                              obj ? obj->o_name : "");
                zu_semaphore_release(ZU_SEM_GENERAL);
            }
            if (s->volume_plot) {
                zu_semaphore_acquire(s->sem_plot);
                if (ap->a_user & 1)
                    plot3_pl_color(s->volume_plot, 128, 255, 192);
                else
                    plot3_pl_color(s->volume_plot, 128, 192, 255);
                plot3_pdv_3line(s->volume_plot, pt, opt);
                zu_semaphore_release(s->sem_plot);
            }
        }

        if ((flags & ANALYZE_ADJ_AIR) && last_air && regp->reg_aircode &&
            regp->reg_aircode != last_air)
            s->adj_air_callback(&ap->a_ray, pp, pt, s->adj_air_callback_data);

        if (regp->reg_aircode) {
            if (pp == part_head->pt_forw) {
                if (flags & ANALYZE_FIRST_AIR)
                    s->first_air_callback(&ap->a_ray, pp, s->first_air_callback_data);
            } else if (flags & ANALYZE_UNCONF_AIR) {
                s->unconf_air_callback(&ap->a_ray, pp, pp->pt_back,
                                       s->unconf_air_callback_data);
            }
            if (pp->pt_forw == part_head) {
                if (flags & ANALYZE_LAST_AIR)
                    s->last_air_callback(&ap->a_ray, pp, s->last_air_callback_data);
            } else if (flags & ANALYZE_UNCONF_AIR) {
                s->unconf_air_callback(&ap->a_ray, pp->pt_forw, pp,
                                       s->unconf_air_callback_data);
            }
        }

        if (reg) __atomic_fetch_add(&reg->r_hits, 1, __ATOMIC_RELAXED);
        last_air = regp->reg_aircode;
        last_out_dist = out;
        VMOVE(last_out_point, opt);
    }

    if ((flags & ANALYZE_EXP_AIR) && last_air) {
        struct partition *pp = part_head->pt_back;
        point_t pt, opt;
        VJOIN1(pt, ap->a_ray.r_pt, pp->pt_inhit->hit_dist, ap->a_ray.r_dir);
        VJOIN1(opt, ap->a_ray.r_pt, pp->pt_outhit->hit_dist, ap->a_ray.r_dir);
        s->exp_air_callback(pp, last_out_point, pt, opt, s->exp_air_callback_data);
    }
    return 1;
}

}  // extern "C"
