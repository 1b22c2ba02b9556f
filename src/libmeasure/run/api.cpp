// The grid analysis run: loads the objects into an instance, lays a grid per view, shoots it in
// parallel and halves the spacing pass after pass until the per-view estimates agree within
// their tolerances or the spacing falls below its lower limit.

#include <measure/analyze.h>

#include <math.h>
#include <stdio.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/db.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/semaphore.h>

#include <vector>

#include "run/run_private.h"

namespace {

constexpr double kSmall = 1e-77;
// The rays along each side of an edge cell of a surface-area grid, shot again finer.
constexpr int kEdgeRays = 6;

// Sets the translation of m to minus the point.
void mat_translate_neg(mat_t m, const point_t p) {
    MAT_IDN(m);
    m[3] = -p[0];
    m[7] = -p[1];
    m[11] = -p[2];
}

// The views of one surface-area pass: the drawn angles and the ray directions (x, y, z each).
struct PassViews {
    std::vector<double> az, el, dirs;
};

// The run-local records that the state points at while the run lasts.
struct RunRecords {
    region_pair pairs;
    analysis_grid grid;
    resource *resources = nullptr;
    // The mean estimates of the pass before, per object; NaN before the first pass.
    std::vector<double> prev_volume, prev_mass, prev_surf_area;
    // The views of the surface-area passes before, at and after the one being shot.
    PassViews before, views, ahead;
    // The surface-area sums of the pass before, weighed against the views of its next pass,
    // per object and per region.
    std::vector<double> object_ahead, region_ahead;
};

void verbose(current_state *s, const char *fmt, double a = 0, double b = 0, double c = 0) {
    if (s->verbose && s->verbose_out) zu_vls_printf(s->verbose_out, fmt, a, b, c);
}

}  // namespace

// Lays the view matrices of a single view from azimuth and elevation; 0, or 1 after a message.
static int analyze_setup_ae(current_state *s) {
    struct rt_i *rtip = s->rtip;
    if (!rtip) {
        zu_log("analyze_setup_ae: ERROR: rtip is null");
        return 1;
    }
    if (rtip->stats.nsolids <= 0) {
        zu_log("ERROR: no primitives active\n");
        return 1;
    }
    if (rtip->stats.nregions <= 0) {
        zu_log("ERROR: no regions active\n");
        return 1;
    }
    if (rtip->rti_model_min[0] >= INFINITY) {
        zu_log("analyze_setup_ae: infinite model bounds? setting a unit minimum\n");
        VSETALL(rtip->rti_model_min, -1);
    }
    if (rtip->rti_model_max[0] <= -INFINITY) {
        zu_log("analyze_setup_ae: infinite model bounds? setting a unit maximum\n");
        VSETALL(rtip->rti_model_max, 1);
    }
    zn_mat_angles(s->view_rotation, 270.0 + s->elevation, 0.0, 270.0 - s->azimuth);
    point_t center;
    VADD2(center, rtip->rti_model_min, rtip->rti_model_max);
    VSCALE(center, center, 0.5);
    mat_t toEye;
    mat_translate_neg(toEye, center);
    if (s->view_size <= 0) {
        s->view_size = DIST_PNT_PNT(rtip->rti_model_min, rtip->rti_model_max);
        if (s->aspect > 1) s->view_size *= s->aspect;
    }
    if (s->view_size < 0 || fabs(s->view_size) < kSmall) s->view_size = 2;
    s->view_rotation[15] = s->view_size * 0.5;
    zn_mat_mul(s->model_to_view, s->view_rotation, toEye);
    mat_t view_to_model;
    zn_mat_inv(view_to_model, s->model_to_view);
    const point_t eye = {0, 0, 1.4142135623730951};
    MAT4X3PNT(s->eye_point, view_to_model, eye);
    return 0;
}

// Lays the run's grid for the single view `view` (its area entry is written).
static void setup_view_grid(current_state *s, int view) {
    rectangular_grid *grid = s->grid;
    s->curr_view = view;
    s->u_axis = 1;
    s->v_axis = 2;
    s->i_axis = 0;
    grid->corner_origin = 1;
    if (s->view_size <= 0) {
        zu_log("viewsize <= 0");
        grid->total_points = 0;
        grid->next_point = 0;
        return;
    }
    mat_t toEye, m;
    mat_translate_neg(toEye, s->eye_point);
    s->view_rotation[15] = s->view_size * 0.5;
    zn_mat_mul(s->model_to_view, s->view_rotation, toEye);
    zn_mat_inv(m, s->model_to_view);

    const size_t width = (size_t)(s->view_size / s->grid_spacing + 0.99);
    const double cell_height = s->grid_spacing / s->grid_ratio;
    const size_t height = (size_t)(s->view_size / (cell_height * s->aspect) + 0.99);
    grid->spacing = s->grid_spacing;
    grid->x_points = width;
    grid->total_points = width * height;
    grid->next_point = 0;
    zu_log("Processing with grid: (%g, %g) mm, (%zu, %zu) pixels\n", s->grid_spacing, cell_height,
           width, height);
    VSET(grid->dx, m[0], m[4], m[8]);
    VSCALE(grid->dx, grid->dx, s->grid_spacing);
    VSET(grid->dy, m[1], m[5], m[9]);
    VSCALE(grid->dy, grid->dy, cell_height);
    VSET(grid->ray_dir, -m[2] / m[15], -m[6] / m[15], -m[10] / m[15]);
    VUNITIZE(grid->ray_dir);
    const point_t corner = {-1, -1 / s->aspect, 0};
    MAT4X3PNT(grid->start_point, m, corner);
}

namespace {

// Frees each array and leaves its pointer null.
template <typename... T>
void free_arrays(T *&...arrays) {
    ((zu_free(arrays, "analysis tables"), arrays = nullptr), ...);
}

}  // namespace

void analyze_free_tables(struct current_state *s) {
    free_arrays(s->m_lenDensity, s->m_len, s->m_shots, s->m_lenTorque, s->m_moi, s->m_poi,
                s->area);
    for (int i = 0; s->objects && i < s->num_objects; i++) {
        per_object_data *o = &s->objects[i];
        free_arrays(o->o_len, o->o_lenDensity, o->o_volume, o->o_mass, o->o_area,
                    o->o_surf_area, o->o_lenTorque, o->o_moi, o->o_poi);
    }
    for (int i = 0; s->regions && i < s->num_regions; i++) {
        per_region_data *r = &s->regions[i];
        free_arrays(r->r_name, r->r_lenDensity, r->r_len, r->r_mass, r->r_volume, r->r_area,
                    r->r_surf_area);
    }
    free_arrays(s->objects, s->regions);
}

namespace {

template <typename T>
T *view_array(int n) {
    return static_cast<T *>(zu_calloc((size_t)n, sizeof(T), "analysis tables"));
}

// Builds the per-view totals and the object and region tables.
void build_tables(current_state *s, char *const *names) {
    const int n = s->num_views;
    s->m_lenDensity = view_array<double>(n);
    s->m_len = view_array<double>(n);
    s->m_shots = view_array<size_t>(n);
    s->m_lenTorque = view_array<vect_t>(n);
    s->m_moi = view_array<vect_t>(n);
    s->m_poi = view_array<vect_t>(n);
    s->objects = view_array<per_object_data>(s->num_objects);
    for (int i = 0; i < s->num_objects; i++) {
        per_object_data *o = &s->objects[i];
        o->o_name = names[i];
        o->o_len = view_array<double>(n);
        o->o_lenDensity = view_array<double>(n);
        o->o_volume = view_array<double>(n);
        o->o_mass = view_array<double>(n);
        o->o_area = view_array<double>(n);
        o->o_surf_area = view_array<double>(n);
        o->o_lenTorque = view_array<vect_t>(n);
        o->o_moi = view_array<vect_t>(n);
        o->o_poi = view_array<vect_t>(n);
    }
    const int nreg = (int)s->rtip->stats.nregions;
    s->regions = view_array<per_region_data>(nreg > 0 ? nreg : 1);
    int k = 0;
    struct region *regp;
    ZU_LIST_FOR(regp, region, &s->rtip->rti_regions) {
        ZU_CK_MAGIC(regp, RT_REGION_MAGIC, "struct region");
        if (k >= nreg) break;
        per_region_data *r = &s->regions[k++];
        const char *rname = regp->reg_name ? regp->reg_name : "";
        r->r_name = static_cast<char *>(zu_malloc(strlen(rname) + 1, "analysis tables"));
        strcpy(r->r_name, rname);
        r->r_lenDensity = view_array<double>(n);
        r->r_len = view_array<double>(n);
        r->r_mass = view_array<double>(n);
        r->r_volume = view_array<double>(n);
        r->r_area = view_array<double>(n);
        r->r_surf_area = view_array<double>(n);
        regp->reg_udata = r;
        // The object is the region path's first element.
        const char *first = rname[0] == '/' ? rname + 1 : rname;
        const char *slash = strchr(first, '/');
        const size_t len = slash ? (size_t)(slash - first) : strlen(first);
        for (int i = 0; i < s->num_objects; i++) {
            if (strlen(names[i]) == len && !strncmp(names[i], first, len)) {
                r->r_object = &s->objects[i];
                break;
            }
        }
        if (!r->r_object && s->debug && s->debug_out)
            zu_vls_printf(s->debug_out, "%s Didn't find object named \"%s\" in %d entries\n",
                          "perform_raytracing", first, s->num_objects);
    }
    s->num_regions = k;
}

// Spread of the per-view values: mean, highest and lowest.
void spread(const double *vals, int n, double *avg, double *hi, double *lo) {
    double sum = 0;
    *hi = -INFINITY;
    *lo = INFINITY;
    for (int v = 0; v < n; v++) {
        sum += vals[v];
        if (vals[v] > *hi) *hi = vals[v];
        if (vals[v] < *lo) *lo = vals[v];
    }
    *avg = sum / n;
}

// True when an estimate moved by more than the tolerance since the pass before (or there was
// none), and remembers it for the next pass.
bool moved_since_last_pass(double &prev, double avg, double tol) {
    const bool moved = isnan(prev) || fabs(avg - prev) > tol;
    prev = avg;
    return moved;
}

// The tolerance checks after a pass; 1 when every requested estimate agrees across the views
// and with the pass before. Agreement between the views alone is not enough: a symmetric object
// gives the same coarse estimate from every axis, so the first one-ray pass would end the run.
int check_tolerances(current_state *s, RunRecords &rec) {
    if (rec.prev_volume.size() != (size_t)s->num_objects) {
        rec.prev_volume.assign((size_t)s->num_objects, NAN);
        rec.prev_mass.assign((size_t)s->num_objects, NAN);
        rec.prev_surf_area.assign((size_t)s->num_objects, NAN);
        rec.object_ahead.assign((size_t)s->num_objects, 0.0);
        rec.region_ahead.assign((size_t)s->num_regions, 0.0);
    }
    int ok = 1;
    const int n = s->num_views;
    double avg, hi, lo;
    if (s->analysis_flags & ANALYZE_MASS) {
        int all = 1;
        for (int i = 0; i < s->num_objects; i++) {
            per_object_data *o = &s->objects[i];
            if (s->verbose && s->verbose_out)
                zu_vls_printf(s->verbose_out, "object %d of %d\n", i, s->num_objects);
            for (int v = 0; v < n; v++) {
                o->o_mass[v] = o->o_lenDensity[v] * analyze_area_per_ray(s, v);
                verbose(s, "Value : %g\n", o->o_mass[v]);
            }
            spread(o->o_mass, n, &avg, &hi, &lo);
            if (s->verbose && s->verbose_out)
                zu_vls_printf(s->verbose_out, "\t%s running avg mass %g gram hi=(%g) low=(%g)\n",
                              o->o_name, avg, hi, lo);
            if (hi - lo > s->mass_tolerance) {
                if (s->verbose && s->verbose_out)
                    zu_vls_printf(s->verbose_out, "\t%s differs too much in mass per view.\n",
                                  o->o_name);
                ok = 0;
                all = 0;
            } else if (moved_since_last_pass(rec.prev_mass[(size_t)i], avg, s->mass_tolerance)) {
                verbose(s, "\tmass differs too much from the previous grid\n");
                ok = 0;
                all = 0;
            }
        }
        if (all) verbose(s, "all objects within tolerance on mass calculation\n");
    }
    if (s->analysis_flags & ANALYZE_VOLUME) {
        // Every object's estimate comes from this pass, also for the objects after one that is
        // out of tolerance: the check stops there, but each pass shoots every object.
        for (int i = 0; i < s->num_objects; i++) {
            per_object_data *o = &s->objects[i];
            for (int v = 0; v < n; v++)
                o->o_volume[v] = o->o_len[v] * analyze_area_per_ray(s, v);
        }
        for (int i = 0; i < s->num_objects; i++) {
            per_object_data *o = &s->objects[i];
            spread(o->o_volume, n, &avg, &hi, &lo);
            if (s->verbose && s->verbose_out)
                zu_vls_printf(s->verbose_out,
                              "\t%s running avg volume %g cu mm hi=(%g) low=(%g)\n", o->o_name,
                              avg, hi, lo);
            if (hi - lo > s->volume_tolerance) {
                if (s->verbose && s->verbose_out)
                    zu_vls_printf(s->verbose_out, "\tvolume tol not met on %s.  Refine grid\n",
                                  o->o_name);
                ok = 0;
                break;
            }
            if (moved_since_last_pass(rec.prev_volume[(size_t)i], avg, s->volume_tolerance)) {
                if (s->verbose && s->verbose_out)
                    zu_vls_printf(s->verbose_out,
                                  "\t%s volume differs too much from the previous grid\n",
                                  o->o_name);
                ok = 0;
                break;
            }
        }
    }
    if (s->analysis_flags & ANALYZE_SURF_AREA) {
        for (int i = 0; i < s->num_objects; i++) {
            per_object_data *o = &s->objects[i];
            for (int v = 0; v < n; v++) {
                o->o_surf_area[v] = o->o_area[v];
                o->o_area[v] *= 0.25;
            }
            // The pass before met the surface too; its crossings, weighed against this pass's
            // views as well, make one estimate with this pass's.
            o->o_surf_area_combined = o->o_area_combined + rec.object_ahead[(size_t)i];
            rec.object_ahead[(size_t)i] = o->o_area_ahead;
            spread(o->o_surf_area, n, &avg, &hi, &lo);
            // The estimate is the views' combined one, and it must agree with each single view's
            // as well: two passes may agree by chance on a coarse grid, where a single view,
            // weighing its crossings by itself, still reads far from the combination.
            avg = o->o_surf_area_combined;
            hi = fmax(hi, avg);
            lo = fmin(lo, avg);
            if (s->verbose && s->verbose_out)
                zu_vls_printf(s->verbose_out,
                              "\t%s running avg surface area %g mm^2 hi=(%g) low=(%g)\n",
                              o->o_name, avg, hi, lo);
            if (hi - lo > s->surf_area_tolerance) {
                if (s->verbose && s->verbose_out)
                    zu_vls_printf(s->verbose_out,
                                  "\tsurface area tol not met on %s.  Refine grid\n", o->o_name);
                ok = 0;
            } else if (moved_since_last_pass(rec.prev_surf_area[(size_t)i], avg,
                                             s->surf_area_tolerance)) {
                if (s->verbose && s->verbose_out)
                    zu_vls_printf(s->verbose_out,
                                  "\t%s surface area differs too much from the previous grid\n",
                                  o->o_name);
                ok = 0;
            }
        }
        for (int i = 0; i < s->num_regions; i++) {
            per_region_data *r = &s->regions[i];
            for (int v = 0; v < n; v++) {
                r->r_surf_area[v] = r->r_area[v];
                r->r_area[v] *= 0.25;
            }
            r->r_surf_area_combined = r->r_area_combined + rec.region_ahead[(size_t)i];
            rec.region_ahead[(size_t)i] = r->r_area_ahead;
        }
    }
    return ok;
}

// Clears the per-view sums of the objects, regions and model before a pass that replaces them.
void clear_view_sums(current_state *s) {
    const size_t n = (size_t)s->num_views;
    auto clear = [n](auto *values) { memset(values, 0, n * sizeof(*values)); };
    clear(s->m_lenDensity);
    clear(s->m_len);
    clear(s->m_shots);
    clear(s->m_lenTorque);
    clear(s->m_moi);
    clear(s->m_poi);
    for (int i = 0; i < s->num_objects; i++) {
        per_object_data *o = &s->objects[i];
        clear(o->o_len);
        clear(o->o_lenDensity);
        clear(o->o_lenTorque);
        clear(o->o_moi);
        clear(o->o_poi);
    }
    for (int i = 0; i < s->num_regions; i++) {
        clear(s->regions[i].r_len);
        clear(s->regions[i].r_lenDensity);
    }
}

// Clears the surface-area sums of the objects and regions before a pass that replaces them.
void clear_area_sums(current_state *s) {
    const size_t n = (size_t)s->num_views;
    for (int i = 0; i < s->num_objects; i++) {
        memset(s->objects[i].o_area, 0, n * sizeof(double));
        s->objects[i].o_area_combined = s->objects[i].o_area_ahead = 0;
    }
    for (int i = 0; i < s->num_regions; i++) {
        memset(s->regions[i].r_area, 0, n * sizeof(double));
        s->regions[i].r_area_combined = s->regions[i].r_area_ahead = 0;
    }
}

// Shoots the grid laid for view `view` and records the plane area its rays stand for: the
// rays in the view's sums lie on this pass's grid (on a view grid that keeps the earlier
// passes' rays as well), each weighted by its cell over a grid cell, so that the area per ray
// is the grid's cell.
void shoot_view(current_state *s, int view) {
    zu_parallel(analyze_worker, (size_t)s->ncpu, s);
    const rectangular_grid *grid = s->grid;
    const double cell = MAGNITUDE(grid->dx) * MAGNITUDE(grid->dy);
    s->area[view] = (double)s->m_shots[view] * cell;
}

// True when two neighbouring rays of a surface-area grid differ enough that an edge or an
// outline lies between them: they cross different numbers of surfaces, or what they stand for
// differs by more than a tenth.
bool rays_differ(double area_a, unsigned crossings_a, double area_b, unsigned crossings_b) {
    if (crossings_a != crossings_b) return true;
    return fabs(area_a - area_b) > 0.1 * fmax(fabs(area_a), fabs(area_b));
}

// Shoots a surface-area view: its grid, and then again, finer, the cells that an edge or an
// outline crosses. Counting the rays that fall on a face errs by whole cells along its edges
// and outline (a 10 mm cube on a 0.625 mm grid read up to 1.8 % off); a cell that differs from
// a neighbour is shot again as a square of rays that each stand for their part of it, so the
// count errs by parts of cells there. A straight edge through a cell always leaves the cell's
// ray on another side than one of its four neighbours, so every cell it crosses is found.
void shoot_area_view(current_state *s, int view) {
    auto *ag = reinterpret_cast<analysis_grid *>(s->grid);
    const size_t total = s->grid->total_points, cols = s->grid->x_points;
    std::vector<double> area(total, 0.0);
    std::vector<unsigned> crossings(total, 0);
    ag->point_area = area.data();
    ag->point_crossings = crossings.data();
    shoot_view(s, view);
    ag->point_area = nullptr;
    ag->point_crossings = nullptr;
    if (!cols || s->stop_requested) return;
    const size_t rows = total / cols;
    std::vector<size_t> edges;
    for (size_t r = 0; r < rows; r++) {
        for (size_t c = 0; c < cols; c++) {
            const size_t i = r * cols + c;
            auto differs = [&](bool inside, size_t j) {
                return inside ? rays_differ(area[i], crossings[i], area[j], crossings[j])
                              : crossings[i] != 0;
            };
            if (differs(c > 0, i - 1) || differs(c + 1 < cols, i + 1) ||
                differs(r > 0, i - cols) || differs(r + 1 < rows, i + cols))
                edges.push_back(i);
        }
    }
    if (edges.empty()) return;
    ag->edge_cells = edges.data();
    ag->edge_count = edges.size();
    ag->edge_next = 0;
    ag->edge_rays = kEdgeRays;
    zu_parallel(analyze_edge_worker, (size_t)s->ncpu, s);
    ag->edge_cells = nullptr;
    ag->edge_count = ag->edge_next = 0;
}

// Draws the views of one surface-area pass from the C library's generator, an azimuth and then
// an elevation for each, and keeps their ray directions.
void draw_views(current_state *s, int n, PassViews &views) {
    views.az.resize((size_t)n);
    views.el.resize((size_t)n);
    views.dirs.resize(3 * (size_t)n);
    for (int i = 0; i < n; i++) {
        views.az[(size_t)i] = s->azimuth = rand() / 2147483647.0 * 360;
        views.el[(size_t)i] = s->elevation = rand() / 2147483647.0 * 360;
        (void)analyze_setup_ae(s);
        // The rays run against the view's z axis, the rotation's third row.
        double *d = &views.dirs[3 * (size_t)i];
        VSET(d, -s->view_rotation[8], -s->view_rotation[9], -s->view_rotation[10]);
        VUNITIZE(d);
    }
}

// A 64-bit finaliser: mixes the bits of x into a number as random as x is.
uint64_t mix_bits(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// Turns a random view's grid about its centre by a random angle and moves it by a random part
// of a cell along each of its axes, all three drawn from the bits of the view's angles: they
// are the C library generator's draws, so a run seeded alike reads alike, and no draw of its
// own moves the later views. A grid left on the view's centre meets a solid centred there at
// the same places from every direction (a sphere's outline falls alike between the rays in
// every view, and its area read high by a few cells), and its columns run along every edge
// that stands upright in the model, whose count of rays then errs by whole columns. Turned and
// moved at random, the grid meets each surface on average as often as its area and slant say,
// and its errors differ from view to view and average out. Turned about its own centre, the
// grid holds the same circle as the square it was laid on.
void turn_view_grid(rectangular_grid *g, double azimuth, double elevation) {
    uint64_t a, e;
    memcpy(&a, &azimuth, sizeof(a));
    memcpy(&e, &elevation, sizeof(e));
    const uint64_t h1 = mix_bits(a ^ mix_bits(e + 0x9e3779b97f4a7c15ULL));
    const uint64_t h2 = mix_bits(h1);
    const double turn = (double)(h1 >> 11) * 0x1.0p-53 * 2 * M_PI;
    const double du = (double)(h2 >> 32) * 0x1.0p-32 - 0.5;
    const double dv = (double)(h2 & 0xffffffffULL) * 0x1.0p-32 - 0.5;
    const double cols = (double)g->x_points;
    const double rows = g->x_points ? (double)(g->total_points / g->x_points) : 0.0;
    point_t centre;
    VJOIN2(centre, g->start_point, 0.5 * (cols - 1), g->dx, 0.5 * (rows - 1), g->dy);
    const double lx = MAGNITUDE(g->dx), ly = MAGNITUDE(g->dy);
    if (!(lx > 0) || !(ly > 0)) return;
    vect_t ex, ey;
    VSCALE(ex, g->dx, 1 / lx);
    VSCALE(ey, g->dy, 1 / ly);
    VCOMB2(g->dx, lx * cos(turn), ex, lx * sin(turn), ey);
    VCOMB2(g->dy, -ly * sin(turn), ex, ly * cos(turn), ey);
    VJOIN2(g->start_point, centre, du - 0.5 * (cols - 1), g->dx, dv - 0.5 * (rows - 1), g->dy);
}

// Shoots one pass in the mode the flags and settings select.
void shoot_pass(current_state *s, RunRecords &rec) {
    rectangular_grid *grid = s->grid;
    reinterpret_cast<analysis_grid *>(grid)->weighted = 0;
    if (s->analysis_flags & ANALYZE_SURF_AREA) {
        // Each crossing is weighed against the views of its own pass and of the passes next to
        // it (combined_area): a surface seen at a slant from one view is seen more squarely from
        // another, and the weighting lets the views that see it squarely stand for it. So the
        // views of a pass are drawn before it is shot, and those of the next one too when the
        // spacing allows another pass; each pass shoots its whole grids.
        auto *ag = reinterpret_cast<analysis_grid *>(grid);
        const int n = s->num_views;
        if (rec.views.az.empty()) draw_views(s, n, rec.views);
        rec.ahead = PassViews();
        if (s->grid_spacing * 0.5 >= s->grid_spacing_limit) draw_views(s, n, rec.ahead);
        const double cell = s->grid_spacing * s->grid_spacing / s->grid_ratio;
        clear_area_sums(s);
        grid->refine = 0;
        const PassViews *sets[3] = {&rec.before, &rec.views, &rec.ahead};
        const double cells[3] = {cell * 4, cell, cell * 0.25};
        for (int k = 0; k < 3; k++) {
            ag->view_sets[k].dirs = reinterpret_cast<const vect_t *>(sets[k]->dirs.data());
            ag->view_sets[k].count = (int)sets[k]->az.size();
            ag->view_sets[k].cell = cells[k];
        }
        ag->view_sets_on = 1;
        for (int i = 0; i < n; i++) {
            if (s->verbose && s->verbose_out) zu_vls_printf(s->verbose_out, "  view %d\n", i);
            s->azimuth = rec.views.az[(size_t)i];
            s->elevation = rec.views.el[(size_t)i];
            (void)analyze_setup_ae(s);
            setup_view_grid(s, i);
            turn_view_grid(grid, s->azimuth, s->elevation);
            s->curr_view = i;
            shoot_area_view(s, i);
        }
        ag->view_sets_on = 0;
        rec.before = std::move(rec.views);
        rec.views = std::move(rec.ahead);
        rec.ahead = PassViews();
    } else if (s->use_single_grid) {
        s->num_views = 1;
        setup_view_grid(s, 0);
        shoot_view(s, 0);
    } else {
        // Each ray stands for the cell around it, the cells tile the model box's faces (see
        // analyze_grid_rays). The cells at the edges change as the grid refines, so every pass
        // shoots its whole grid and its sums replace the earlier passes'.
        auto *ag = reinterpret_cast<analysis_grid *>(grid);
        double first[3], first_cell[3], last_cell[3];
        size_t count[3];
        for (int k = 0; k < 3; k++) {
            count[k] = analyze_grid_rays(s->span[k], s->grid_spacing, &first[k], &first_cell[k],
                                         &last_cell[k]);
            s->steps[k] = (long)count[k] + 1;
        }
        clear_view_sums(s);
        grid->refine = 0;
        ag->weighted = 1;
        ag->spacing = s->grid_spacing;
        zu_log("Processing with grid spacing %g mm %ld x %ld x %ld\n", s->grid_spacing,
               s->steps[0] - 1, s->steps[1] - 1, s->steps[2] - 1);
        for (int i = 0; i < s->num_views; i++) {
            if (s->verbose && s->verbose_out) zu_vls_printf(s->verbose_out, "  view %d\n", i);
            grid->spacing = s->grid_spacing;
            grid->next_point = 0;
            s->curr_view = i;
            s->u_axis = (i + 1) % 3;
            s->v_axis = (i + 2) % 3;
            s->i_axis = i;
            VSETALL(s->u_dir, 0.0);
            s->u_dir[s->u_axis] = 1;
            VSETALL(s->v_dir, 0.0);
            s->v_dir[s->v_axis] = 1;
            VSETALL(grid->ray_dir, 0.0);
            grid->ray_dir[i] = 1;
            VMOVE(grid->start_point, s->rtip->rti_model_min);
            grid->start_point[s->u_axis] += first[s->u_axis];
            grid->start_point[s->v_axis] += first[s->v_axis];
            VSCALE(grid->dx, s->u_dir, s->grid_spacing);
            VSCALE(grid->dy, s->v_dir, s->grid_spacing);
            grid->x_points = count[s->u_axis];
            grid->total_points = count[s->v_axis] * grid->x_points;
            for (int a = 0; a < 2; a++) {
                const int axis = a == 0 ? s->u_axis : s->v_axis;
                ag->count[a] = count[axis];
                ag->first[a] = first[axis];
                ag->first_cell[a] = first_cell[axis];
                ag->last_cell[a] = last_cell[axis];
            }
            shoot_view(s, i);
            if (s->stop_requested) break;
        }
    }
}

// Reports regions hit too rarely or not at all, and releases what only the run used.
// Ends a run's hold on its records, ended or refused: the pair list and its index, the
// densities, the instance (regions point at the tables only while it lives) and the resources.
void release_run(current_state *s, RunRecords &rec) {
    analyze_pair_index_close(&rec.pairs);
    while (!ZU_LIST_IS_EMPTY(&rec.pairs.l)) {
        struct zu_list *lp = rec.pairs.l.forw;
        zu_list_dequeue(lp);
        zu_free(lp, "region_pair");
    }
    analyze_densities_destroy(s->densities);
    s->densities = nullptr;
    struct region *regp;
    ZU_LIST_FOR(regp, region, &s->rtip->rti_regions) regp->reg_udata = nullptr;
    rt_i_destroy(s->rtip);
    for (int i = 0; i < RT_MAX_CPUS; i++) rt_clean_resource_basic(nullptr, &rec.resources[i]);
    zu_free(rec.resources, "analysis resources");
    s->rtip = nullptr;
    s->resources = nullptr;
    s->grid = nullptr;
    s->overlap_pairs = nullptr;
}

int finish_run(current_state *s, RunRecords &rec, int result) {
    zu_log("%s", zu_vls_cstr(&s->log));
    zu_vls_trunc(&s->log, 0);
    if (result == 0) {
        struct region *regp;
        ZU_LIST_FOR(regp, region, &s->rtip->rti_regions) {
            ZU_CK_MAGIC(regp, RT_REGION_MAGIC, "struct region");
            auto *r = static_cast<per_region_data *>(regp->reg_udata);
            if (!r) continue;
            if (r->r_hits >= s->required_number_hits) continue;
            if (r->r_hits > 0) {
                zu_log("%s hit only %zu times (< %zu)\n", regp->reg_name, r->r_hits,
                       s->required_number_hits);
                continue;
            }
            if (s->quiet_missed_report) continue;
            bool in_pair = false;
            if (s->analysis_flags & ANALYZE_OVERLAPS) {
                region_pair *rp;
                ZU_LIST_FOR(rp, region_pair, &rec.pairs.l) {
                    if (rp->r1 == regp || rp->r2 == regp) in_pair = true;
                }
            }
            if (!in_pair) zu_log("%s was not hit\n", regp->reg_name);
        }
    }
    zu_vls_free(&s->log);
    release_run(s, rec);
    return result;
}

}  // namespace

extern "C" int perform_raytracing(struct current_state *s, struct db_i *dbip,
                                  char *const *names, int num_names, int flags) {
    RunRecords rec;
    memset(&rec.pairs, 0, sizeof(rec.pairs));
    ZU_LIST_INIT(&rec.pairs.l);
    memset(&rec.grid, 0, sizeof(rec.grid));
    s->overlap_pairs = &rec.pairs;
    analyze_pair_index_open(&rec.pairs);
    s->grid = &rec.grid.grid;
    s->analysis_flags = flags;

    // A second run on one state starts with fresh tables.
    analyze_free_tables(s);
    s->num_regions = 0;

    s->rtip = rt_i_create(dbip);
    s->rtip->rti_use_air = s->use_air;
    rec.resources = static_cast<resource *>(
        zu_calloc(RT_MAX_CPUS, sizeof(resource), "analysis resources"));
    for (int i = 0; i < RT_MAX_CPUS; i++) rt_init_resource(&rec.resources[i], i, s->rtip);
    s->resources = rec.resources;
    s->num_objects = num_names;

    auto fail = [&]() {
        release_run(s, rec);
        return 1;
    };

    for (int i = 0; i < num_names; i++) {
        if (rt_gettree(s->rtip, names[i]) < 0) {
            zu_log("Loading geometry for [%s] FAILED", names[i]);
            return fail();
        }
    }
    rt_prep_parallel(s->rtip, s->ncpu);

    if (s->use_single_grid && !s->use_view_information && analyze_setup_ae(s)) return fail();
    if (s->use_grid_size && s->use_single_grid) {
        s->grid_spacing = s->grid_spacing_limit = s->view_size / (double)s->grid_width;
        s->grid_ratio = s->aspect * (double)s->grid_height / (double)s->grid_width;
    }

    const double *mn = s->rtip->rti_model_min, *mx = s->rtip->rti_model_max;
    for (int k = 0; k < 3; k++) s->span[k] = mx[k] - mn[k];
    const int narea = s->num_views > 3 ? s->num_views : 3;
    s->area = static_cast<double *>(zu_calloc((size_t)narea, sizeof(double), "analysis tables"));
    s->area[0] = s->span[1] * s->span[2];
    s->area[1] = s->span[0] * s->span[2];
    s->area[2] = s->span[0] * s->span[1];

    if (flags & ANALYZE_BOX) {
        zu_log("Bounding Box: %g %g %g  %g %g %g\n", mn[0], mn[1], mn[2], mx[0], mx[1], mx[2]);
        zu_log("Area: (%g, %g, %g)\n", s->area[0], s->area[1], s->area[2]);
    }
    if (s->verbose && s->verbose_out) zu_vls_printf(s->verbose_out, "ncpu: %d\n", s->ncpu);

    // The initial spacing: estimated from the smallest span when none is given.
    if (fabs(s->grid_spacing) < kSmall) {
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "span", s->span[0], s->span[1], s->span[2]);
        double m = s->span[0] < 1e73 ? s->span[0] : 1e73;
        if (s->span[1] < m) m = s->span[1];
        if (s->span[2] < m) m = s->span[2];
        double sp = s->grid_spacing_limit;
        do {
            sp *= 2;
        } while (sp < m && sp > 0 && isfinite(sp));
        sp *= 0.25;
        s->grid_spacing = sp > s->grid_spacing_limit ? sp : s->grid_spacing_limit;
        zu_log("Trying estimated initial grid spacing: %g mm\n", s->grid_spacing);
    } else {
        zu_log("Trying initial grid spacing: %g mm\n", s->grid_spacing);
    }
    zu_log("Using grid spacing lower limit: %g mm\n", s->grid_spacing_limit);

    if (flags & ANALYZE_MASS) analyze_load_densities(s, dbip);

    // At least samples_per_model_axis cells along every axis.
    {
        const double n = s->samples_per_model_axis;
        double sp = s->grid_spacing;
        for (int k = 0; k < 3; k++)
            if (s->span[k] < sp * n) sp = s->span[k] / n;
        if (fabs(sp - s->grid_spacing) >= kSmall) {
            zu_log("Initial grid spacing %g mm does not allow %g samples per axis.\n",
                   s->grid_spacing, n - 1);
            zu_log("Adjusted initial grid spacing to %g mm to get %g samples per model axis.\n",
                   sp, n);
            s->grid_spacing = sp;
        }
    }

    if (flags & ANALYZE_VOLUME) {
        if (s->volume_tolerance < 0) {
            s->volume_tolerance = s->span[0] * s->span[1] * s->span[2] * 0.001;
            zu_log("Using estimated volume tolerance %g cu mm\n", s->volume_tolerance);
        } else {
            zu_log("Using volume tolerance %g cu mm\n", s->volume_tolerance);
        }
    }
    if (flags & ANALYZE_SURF_AREA) {
        if (s->surf_area_tolerance < 0) {
            double a = s->span[0] * s->span[1];
            if (s->span[1] * s->span[2] < a) a = s->span[1] * s->span[2];
            if (s->span[0] * s->span[2] < a) a = s->span[0] * s->span[2];
            s->surf_area_tolerance = a * 0.01;
            zu_log("Using estimated surface area tolerance %g mm^2\n", s->surf_area_tolerance);
        } else {
            zu_log("Using surface area tolerance %g mm^2\n", s->surf_area_tolerance);
        }
    }
    if (flags & ANALYZE_MASS) {
        if (s->mass_tolerance < 0) {
            double maxden = 0;
            for (long id = analyze_densities_next(s->densities, -1); id >= 0;
                 id = analyze_densities_next(s->densities, id)) {
                const double d = analyze_densities_density(s->densities, id);
                if (d > maxden) maxden = d;
            }
            s->mass_tolerance = maxden * s->span[0] * s->span[1] * s->span[2] * 0.1;
            zu_log("Setting mass tolerance to %g gram\n", s->mass_tolerance);
        } else {
            zu_log("mass tolerance   %g gram\n", s->mass_tolerance);
        }
    }

    if (analyze_check_options(s)) return fail();

    s->sem_worker = zu_semaphore_register("analyze_sem_worker");
    s->sem_stats = zu_semaphore_register("analyze_sem_stats");
    s->sem_plot = zu_semaphore_register("analyze_sem_plot");

    // Nothing can be shot without objects, views or regions: the run ends here.
    if (s->num_objects < 1) {
        zu_log("WARNING: No objects remaining.\n");
        return finish_run(s, rec, 1);
    }
    if (s->num_views <= 0) {
        zu_log("WARNING: No views specified.\n");
        return finish_run(s, rec, 1);
    }
    if (s->rtip->stats.nregions == 0) {
        zu_log("WARNING: No regions remaining.\n");
        return finish_run(s, rec, 1);
    }
    build_tables(s, names);

    for (;;) {
        for (int k = 0; k < 3; k++) s->steps[k] = (long)(s->span[k] / s->grid_spacing);
        shoot_pass(s, rec);
        rec.grid.grid.refine = 1;
        s->grid_spacing *= 0.5;
        const int ok = check_tolerances(s, rec);
        if (s->grid_spacing < s->grid_spacing_limit) {
            zu_log("NOTE: Stopped, grid spacing refined to %g (below lower limit %g).\n",
                   s->grid_spacing, s->grid_spacing_limit);
            if (s->verbose && s->verbose_out) zu_vls_printf(s->verbose_out, "Computation Done\n");
            break;
        }
        if ((flags & (ANALYZE_VOLUME | ANALYZE_SURF_AREA | ANALYZE_MASS)) && ok) {
            if (s->verbose && s->verbose_out) {
                zu_vls_printf(s->verbose_out, "%s: Volume/mass tolerance met. Terminate\n",
                              "perform_raytracing");
                zu_vls_printf(s->verbose_out, "Computation Done\n");
            }
            break;
        }
        for (int v = 0; v < s->num_views; v++) {
            for (int i = 0; i < s->num_objects; i++) {
                VSCALE(s->objects[i].o_moi[v], s->objects[i].o_moi[v], 0.25);
                VSCALE(s->objects[i].o_poi[v], s->objects[i].o_poi[v], 0.25);
            }
            VSCALE(s->m_moi[v], s->m_moi[v], 0.25);
            VSCALE(s->m_poi[v], s->m_poi[v], 0.25);
        }
    }
    return finish_run(s, rec, 0);
}
