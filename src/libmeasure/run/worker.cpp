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
// The cell of the ray being shot, when its grid's cells differ at the edges (tl_has_cell).
thread_local grid_cell tl_cell;
thread_local bool tl_has_cell = false;
// The part of its cell the ray being shot stands for in the surface-area sums, and what the ray
// added to the combined estimate and how many surfaces it crossed.
thread_local double tl_area_scale = 1.0;
thread_local double tl_ray_area = 0;
thread_local unsigned tl_ray_crossings = 0;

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

// The area a crossing with normal n, met by a ray along d of a view of pass `own`, stands for,
// weighed against the views of that pass and of one next to it (`other`). A view meets a patch
// of surface with normal n as often as its density r = |cos(n, rays)| / cell says; of the
// patch's area, each view takes the share r^2 / (the sum of r^2 over every view of both
// passes), so each crossing stands for r / (that sum). The shares add up to one, so summed over
// every view's crossings a patch gets its area on average, and no crossing stands for much more
// than its cell unless every view of both passes grazes it: with six views drawn at random
// that is rarer than with the three of one pass. Squared, the shares go to the views that see
// a patch squarely and fade to nothing where a view's rays graze it, at a smooth solid's
// outline: there a crossing adds little, so the outline's cells, whose rays may or may not
// meet the solid, err by little.
double combined_area(const vect_t n, const vect_t d, const view_set &other, const view_set &own) {
    const double len = MAGNITUDE(n);
    if (!(len > 0) || !(own.cell > 0)) return 0;
    double sum = 0;
    for (const view_set *set : {&other, &own}) {
        if (!set->dirs || !(set->cell > 0)) continue;
        for (int i = 0; i < set->count; i++) {
            const double r = fabs(VDOT(n, set->dirs[i])) / (len * set->cell);
            sum += r * r;
        }
    }
    const double r = fabs(VDOT(n, d)) / (len * sqrt(VDOT(d, d)) * own.cell);
    return sum > 0 ? r / sum : 0;
}

// The surface a partition's two crossings stand for, added to the area sums of its region
// and object: the ray stands for one cell of its grid (for a part of it, scaled by
// tl_area_scale, when an edge cell is shot again finer; a negative scale takes a cell's own
// ray back), and a surface crossed at an angle holds the cell's area over the cosine.
void add_surface_area(current_state *s, struct application *ap, struct partition *pp,
                      per_region_data *reg, per_object_data *obj, double len) {
    double gu, gv;
    cell_sides(s, &gu, &gv);
    const double scale = tl_area_scale;
    const double cell = gu * gv * fabs(scale);
    const double sign = scale < 0 ? -1.0 : 1.0;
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
    const double add = sign * silhouette_area(c_in, c_out, fold, len, sqrt(cell), cell);
    if (reg) reg->r_area[s->curr_view] += add;
    if (obj) obj->o_area[s->curr_view] += add;
    const auto *ag = reinterpret_cast<const analysis_grid *>(s->grid);
    if (ag && ag->view_sets_on) {
        const view_set *vs = ag->view_sets;
        const double back = scale * (combined_area(nin, d, vs[0], vs[1]) +
                                     combined_area(nout, d, vs[0], vs[1]));
        const double ahead = scale * (combined_area(nin, d, vs[2], vs[1]) +
                                      combined_area(nout, d, vs[2], vs[1]));
        if (reg) {
            reg->r_area_combined += back;
            reg->r_area_ahead += ahead;
        }
        if (obj) {
            obj->o_area_combined += back;
            obj->o_area_ahead += ahead;
        }
        tl_ray_area += back;
    }
    tl_ray_crossings += 2;
    zu_semaphore_release(s->sem_worker);
}

// The hit handler of the edge cells' rays: they add to the surface-area sums only, and report
// nothing that their cell's own ray has not reported already.
int edge_hit(struct application *ap, struct partition *part_head, struct seg *segs) {
    if (!segs) return 0;
    auto *s = static_cast<current_state *>(ap->a_uptr);
    for (struct partition *pp = part_head->pt_forw; pp != part_head; pp = pp->pt_forw) {
        auto *reg = static_cast<per_region_data *>(pp->pt_regionp->reg_udata);
        add_surface_area(s, ap, pp, reg, reg ? reg->r_object : nullptr,
                         pp->pt_outhit->hit_dist - pp->pt_inhit->hit_dist);
    }
    return 1;
}

// Overlaps met by the edge cells' rays are resolved as the analysis resolves them, silently.
int edge_overlap(struct application *, struct partition *, struct region *reg1,
                 struct region *reg2, struct partition *part_head) {
    if (!part_head) return 0;
    if (reg1->reg_aircode && !reg2->reg_aircode) return 2;
    return 1;
}

// An application shooting for the analysis on the given processor, with its hit and overlap
// handlers: misses count nothing and overlaps are resolved without a log line.
void start_application(struct application &ap, current_state *s, int cpu,
                       decltype(application::a_hit) hit, decltype(application::a_overlap) overlap) {
    memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_APPLICATION_MAGIC;
    ap.a_rt_i = s->rtip;
    ap.a_hit = hit;
    ap.a_miss = analyze_miss;
    ap.a_overlap = overlap;
    ap.a_logoverlap = rt_silent_logoverlap;
    ap.a_resource = &s->resources[cpu];
    ap.a_uptr = s;
}

// Adds a partition's mass (density-weighted length) to the ray's and the sums of its region and
// object and, as the flags ask, its torque about the origin and its moments and products of
// inertia; false, with the reason logged, for a region whose material lacks a density. The sums
// go to the view being shot (the shooting axis of a triple-grid view); the axis itself shapes
// the cells.
bool add_mass(current_state *s, struct application *ap, struct partition *pp, per_region_data *reg,
              per_object_data *obj, double density, bool lacks_density, double len, const point_t pt) {
    const int flags = s->analysis_flags;
    const int k = s->curr_view;
    const int axis = s->i_axis;
    struct region *regp = pp->pt_regionp;
    debug_line(s, "Hit %s doing mass\n", regp->reg_name);
    if (lacks_density && !s->default_density) {
        zu_semaphore_acquire(ZU_SEM_GENERAL);
        zu_vls_printf(&s->log,
                      "Density index %d on region %s is not in density table.\nSet "
                      "DUVOmater on region or add entry to density table\n",
                      regp->reg_gmater, regp->reg_name);
        zu_semaphore_release(ZU_SEM_GENERAL);
        return false;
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
        // The segment stands for a box: its cell across the ray, its length along it,
        // centred at the segment's middle moved to the cell's centre.
        double gu, gv;
        cell_sides(s, &gu, &gv);
        point_t c;
        VJOIN1(c, pt, len * 0.5, ap->a_ray.r_dir);
        double cu = gu, cv = gv;
        if (tl_has_cell && gu > 0 && gv > 0) {
            VJOIN2(c, c, tl_cell.offset[0] / gu, s->grid->dx, tl_cell.offset[1] / gv,
                   s->grid->dy);
            cu = tl_cell.width[0];
            cv = tl_cell.width[1];
        }
        vect_t torque;
        VSCALE(torque, c, m);
        if (obj) VADD2(obj->o_lenTorque[k], obj->o_lenTorque[k], torque);
        VADD2(s->m_lenTorque[k], s->m_lenTorque[k], torque);

        if (flags & ANALYZE_MOMENTS) {
            const double L = len * los * 0.01;
            double ext[3];
            for (int a = 0; a < 3; a++)
                ext[a] = a == axis ? L * L : a == s->v_axis ? cv * cv : cu * cu;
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
    return true;
}

// Adds a partition's length to the ray's and the volume sums of its region and object, and
// draws it on the volume plot.
void add_volume(current_state *s, struct application *ap, struct partition *pp, per_region_data *reg,
                per_object_data *obj, double len, const point_t pt, const point_t opt) {
    struct region *regp = pp->pt_regionp;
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

// Reports an air partition to the first-, last- and unconfined-air callbacks the flags ask for.
void report_air(current_state *s, struct application *ap, struct partition *part_head,
                struct partition *pp) {
    const int flags = s->analysis_flags;
    struct region *regp = pp->pt_regionp;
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
}

}  // namespace

extern "C" {

void analyze_worker(int cpu, void *ptr) {
    auto *s = static_cast<current_state *>(ptr);
    if (s->stop_requested) return;
    struct application ap;
    start_application(ap, s, cpu, analyze_hit, analyze_overlap);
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
        auto *ag = reinterpret_cast<analysis_grid *>(s->grid);
        const size_t point = s->grid->next_point - 1;
        tl_has_cell = analyze_grid_cell_of(ag, point, &tl_cell);
        tl_weight = tl_has_cell ? tl_cell.width[0] * tl_cell.width[1] / (ag->spacing * ag->spacing)
                                : 1.0;
        zu_semaphore_release(s->sem_worker);
        tl_ray_area = 0;
        tl_ray_crossings = 0;
        (void)rt_shootray(&ap);
        if (ag->point_area) {
            ag->point_area[point] = tl_ray_area;
            ag->point_crossings[point] = tl_ray_crossings;
        }
        if (s->stop_requested) break;
        shots++;
    }
    tl_sums = nullptr;
    tl_weight = 1.0;
    tl_has_cell = false;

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

        if ((flags & ANALYZE_MASS) &&
            !add_mass(s, ap, pp, reg, obj, density, lacks_density, len, pt))
            return 1;

        if (flags & ANALYZE_SURF_AREA) add_surface_area(s, ap, pp, reg, obj, len);

        if (flags & ANALYZE_VOLUME) add_volume(s, ap, pp, reg, obj, len, pt, opt);

        if ((flags & ANALYZE_ADJ_AIR) && last_air && regp->reg_aircode &&
            regp->reg_aircode != last_air)
            s->adj_air_callback(&ap->a_ray, pp, pt, s->adj_air_callback_data);

        report_air(s, ap, part_head, pp);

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

void analyze_edge_worker(int cpu, void *ptr) {
    auto *s = static_cast<current_state *>(ptr);
    auto *ag = reinterpret_cast<analysis_grid *>(s->grid);
    const rectangular_grid *g = s->grid;
    struct application ap;
    start_application(ap, s, cpu, edge_hit, edge_overlap);
    const int k = ag->edge_rays;
    const size_t xp = g->x_points ? g->x_points : 1;
    for (;;) {
        if (s->stop_requested) break;
        zu_semaphore_acquire(s->sem_worker);
        const size_t at = ag->edge_next < ag->edge_count ? ag->edge_next++ : ag->edge_count;
        zu_semaphore_release(s->sem_worker);
        if (at >= ag->edge_count) break;
        const size_t point = ag->edge_cells[at];
        const double col = (double)(point % xp), row = (double)(point / xp);
        VMOVE(ap.a_ray.r_dir, g->ray_dir);
        // The cell's own ray is taken back, and k x k rays at the centres of the cell's parts
        // stand for it instead.
        tl_area_scale = -1;
        VJOIN2(ap.a_ray.r_pt, g->start_point, col, g->dx, row, g->dy);
        (void)rt_shootray(&ap);
        tl_area_scale = 1.0 / (k * k);
        for (int j = 0; j < k; j++) {
            for (int i = 0; i < k; i++) {
                const double u = col + (i + 0.5) / k - 0.5, v = row + (j + 0.5) / k - 0.5;
                VJOIN2(ap.a_ray.r_pt, g->start_point, u, g->dx, v, g->dy);
                (void)rt_shootray(&ap);
            }
        }
    }
    tl_area_scale = 1.0;
}
