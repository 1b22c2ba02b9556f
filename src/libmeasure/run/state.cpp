// The state of a grid analysis run: defaults, setters, callback registration, and the result
// calls that turn the per-view sums of a run into values.

#include <measure/analyze.h>

#include <math.h>
#include <string.h>
#include <zn/mat.h>
#include <zn/quat.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/str.h>

#include "run/run_private.h"

extern "C" {

struct current_state *analyze_current_state_init(void) {
    auto *s = static_cast<current_state *>(zu_calloc(1, sizeof(current_state), "current_state"));
    zu_vls_init(&s->log);
    s->num_views = 3;
    s->volume_tolerance = -1;
    s->mass_tolerance = -1;
    s->surf_area_tolerance = -1;
    s->azimuth = 35;
    s->elevation = 25;
    s->grid_spacing = 50;
    s->grid_spacing_limit = 0.5;
    s->grid_ratio = 1;
    s->aspect = 1;
    s->samples_per_model_axis = 2;
    s->ncpu = zu_avail_cpus();
    s->required_number_hits = 1;
    s->use_air = 1;
    MAT_IDN(s->view_rotation);
    MAT_IDN(s->model_to_view);
    return s;
}

void analyze_free_current_state(struct current_state *state) {
    if (!state) return;
    zu_vls_free(&state->log);
    analyze_densities_destroy(state->densities);
    state->densities = nullptr;
    analyze_free_tables(state);
    zu_free(state, "current_state");
}

void analyze_set_azimuth(struct current_state *s, double v) {
    s->azimuth = v;
    s->use_single_grid = 1;
}
void analyze_set_elevation(struct current_state *s, double v) {
    s->elevation = v;
    s->use_single_grid = 1;
}
void analyze_set_grid_spacing(struct current_state *s, double spacing, double limit) {
    s->grid_spacing = spacing;
    s->grid_spacing_limit = limit;
}
double analyze_get_grid_spacing(struct current_state *s) { return s->grid_spacing; }
void analyze_set_grid_ratio(struct current_state *s, double v) { s->grid_ratio = v; }
void analyze_set_grid_size(struct current_state *s, double width, double height) {
    s->grid_width = (size_t)width;
    s->grid_height = (size_t)height;
    s->use_grid_size = 1;
}
void analyze_set_aspect(struct current_state *s, double v) { s->aspect = v; }
void analyze_set_samples_per_model_axis(struct current_state *s, double v) {
    s->samples_per_model_axis = v;
}
void analyze_set_overlap_tolerance(struct current_state *s, double v) { s->overlap_tolerance = v; }
void analyze_set_volume_tolerance(struct current_state *s, double v) { s->volume_tolerance = v; }
void analyze_set_mass_tolerance(struct current_state *s, double v) { s->mass_tolerance = v; }
void analyze_set_surf_area_tolerance(struct current_state *s, double v) {
    s->surf_area_tolerance = v;
}
void analyze_set_ncpu(struct current_state *s, int v) { s->ncpu = v; }
void analyze_set_required_number_hits(struct current_state *s, size_t v) {
    s->required_number_hits = v;
}
void analyze_set_quiet_missed_report(struct current_state *s) { s->quiet_missed_report = 1; }
void analyze_set_use_air(struct current_state *s, int v) { s->use_air = v; }
void analyze_set_num_views(struct current_state *s, int v) { s->num_views = v; }
void analyze_set_densityfile(struct current_state *s, const char *name) { s->density_file = name; }
void analyze_set_volume_plotfile(struct current_state *s, FILE *fp) { s->volume_plot = fp; }
void analyze_enable_debug(struct current_state *s, struct zu_vls *out) {
    s->debug = 1;
    s->debug_out = out;
}
void analyze_enable_verbose(struct current_state *s, struct zu_vls *out) {
    s->verbose = 1;
    s->verbose_out = out;
}
int analyze_get_num_regions(struct current_state *s) { return s->num_regions; }
void analyze_set_view_information(struct current_state *s, double viewsize,
                                  const point_t eye_pos, const quat_t orientation) {
    s->view_size = viewsize;
    VMOVE(s->eye_point, eye_pos);
    quat_quat2mat(s->view_rotation, orientation);
    s->use_view_information = 1;
    s->use_single_grid = 1;
}

void analyze_register_overlaps_callback(struct current_state *s, overlap_callback_t cb,
                                        void *data) {
    s->overlaps_callback = cb;
    s->overlaps_callback_data = data;
}
void analyze_register_exp_air_callback(struct current_state *s, exp_air_callback_t cb,
                                       void *data) {
    s->exp_air_callback = cb;
    s->exp_air_callback_data = data;
}
void analyze_register_gaps_callback(struct current_state *s, gaps_callback_t cb, void *data) {
    s->gaps_callback = cb;
    s->gaps_callback_data = data;
}
void analyze_register_adj_air_callback(struct current_state *s, adj_air_callback_t cb,
                                       void *data) {
    s->adj_air_callback = cb;
    s->adj_air_callback_data = data;
}
void analyze_register_first_air_callback(struct current_state *s, first_air_callback_t cb,
                                         void *data) {
    s->first_air_callback = cb;
    s->first_air_callback_data = data;
}
void analyze_register_last_air_callback(struct current_state *s, last_air_callback_t cb,
                                        void *data) {
    s->last_air_callback = cb;
    s->last_air_callback_data = data;
}
void analyze_register_unconf_air_callback(struct current_state *s, unconf_air_callback_t cb,
                                          void *data) {
    s->unconf_air_callback = cb;
    s->unconf_air_callback_data = data;
}

}  // extern "C"

namespace {

// The object named `name` (object 0 when none matches), or null on a state without objects.
per_object_data *find_object(current_state *s, const char *name) {
    if (!s || !s->objects || s->num_objects < 1) return nullptr;
    for (int i = 0; i < s->num_objects; i++)
        if (name && s->objects[i].o_name && !strcmp(s->objects[i].o_name, name))
            return &s->objects[i];
    return &s->objects[0];
}

bool have_views(const current_state *s) { return s->m_shots && s->area; }

double area_per_ray(const current_state *s, int v) { return analyze_area_per_ray(s, v); }

double mean(const double *vals, int n) {
    double sum = 0;
    for (int v = 0; v < n; v++) sum += vals[v];
    return sum / n;
}

// The mean of the views whose value is at least 80 % of the largest: grazing views
// underestimate surface area, and this drops them.
double mean_80(const double *vals, int n, double largest) {
    for (int v = 0; v < n; v++)
        if (vals[v] > largest) largest = vals[v];
    const double threshold = 0.8 * largest;
    double sum = 0;
    int kept = 0;
    for (int v = 0; v < n; v++)
        if (vals[v] >= threshold) {
            sum += vals[v];
            kept++;
        }
    return sum / kept;
}

// Region value: stores sums[v] * q[v] into out[v] (when out is given) and reports the mean with
// the spreads above and below it.
void region_spread(const current_state *s, const double *vals, double *value, double *high,
                   double *low) {
    const int n = s->num_views;
    double hi = -INFINITY, lo = INFINITY;
    for (int v = 0; v < n; v++) {
        if (vals[v] > hi) hi = vals[v];
        if (vals[v] < lo) lo = vals[v];
    }
    const double m = mean(vals, n);
    if (value) *value = m;
    if (high) *high = hi - m;
    if (low) *low = m - lo;
}

per_region_data *find_region(current_state *s, int index) {
    if (!s || !s->regions || index < 0 || index >= s->num_regions) return nullptr;
    return &s->regions[index];
}

// Inertia tensor about the centroid c of mass m from the mean moment and product sums.
void inertia_tensor(mat_t out, const vect_t moi, const vect_t poi, double m, const point_t c) {
    memset(out, 0, sizeof(mat_t));
    out[0] = moi[0] - m * (c[1] * c[1] + c[2] * c[2]);
    out[5] = moi[1] - m * (c[0] * c[0] + c[2] * c[2]);
    out[10] = moi[2] - m * (c[0] * c[0] + c[1] * c[1]);
    out[1] = out[4] = poi[0] + m * c[0] * c[1];
    out[2] = out[8] = poi[1] + m * c[0] * c[2];
    out[6] = out[9] = poi[2] + m * c[1] * c[2];
}

void mean_vect(vect_t out, const vect_t *vals, int n) {
    VSETALL(out, 0.0);
    for (int v = 0; v < n; v++) VADD2(out, out, vals[v]);
    VSCALE(out, out, 1.0 / n);
}

}  // namespace

extern "C" {

double analyze_volume(struct current_state *s, const char *name) {
    per_object_data *o = find_object(s, name);
    return o ? mean(o->o_volume, s->num_views) : 0;
}

double analyze_mass(struct current_state *s, const char *name) {
    per_object_data *o = find_object(s, name);
    return o ? mean(o->o_mass, s->num_views) : 0;
}

double analyze_surf_area(struct current_state *s, const char *name) {
    per_object_data *o = find_object(s, name);
    if (!o) return 0;
    if (s->num_views <= 0) return NAN;
    return mean_80(o->o_surf_area, s->num_views, 0.0);
}

void analyze_centroid(struct current_state *s, const char *name, point_t value) {
    per_object_data *o = find_object(s, name);
    if (!o || !have_views(s)) return;
    const int n = s->num_views;
    const double m = mean(o->o_mass, n);
    if (fabs(m) < 1e-77) return;
    point_t sum = {0, 0, 0};
    for (int v = 0; v < n; v++) VJOIN1(sum, sum, area_per_ray(s, v), o->o_lenTorque[v]);
    VSCALE(value, sum, 1.0 / n / m);
}

void analyze_moments(struct current_state *s, const char *name, mat_t value) {
    per_object_data *o = find_object(s, name);
    if (!o || !have_views(s)) return;
    const int n = s->num_views;
    point_t c = {0, 0, 0};
    analyze_centroid(s, name, c);
    vect_t moi, poi;
    mean_vect(moi, o->o_moi, n);
    mean_vect(poi, o->o_poi, n);
    inertia_tensor(value, moi, poi, mean(o->o_mass, n), c);
}

void analyze_volume_region(struct current_state *s, int index, char **name, double *volume,
                           double *high, double *low) {
    per_region_data *r = find_region(s, index);
    if (!r || !have_views(s)) return;
    for (int v = 0; v < s->num_views; v++) r->r_volume[v] = r->r_len[v] * area_per_ray(s, v);
    if (name) *name = r->r_name;
    region_spread(s, r->r_volume, volume, high, low);
}

void analyze_mass_region(struct current_state *s, int index, char **name, double *mass,
                         double *high, double *low) {
    per_region_data *r = find_region(s, index);
    if (!r || !have_views(s)) return;
    for (int v = 0; v < s->num_views; v++) r->r_mass[v] = r->r_lenDensity[v] * area_per_ray(s, v);
    if (name) *name = r->r_name;
    region_spread(s, r->r_mass, mass, high, low);
}

void analyze_surf_area_region(struct current_state *s, int index, char **name,
                              double *surf_area, double *high, double *low) {
    per_region_data *r = find_region(s, index);
    if (!r) return;
    if (name) *name = r->r_name;
    const int n = s->num_views;
    const double m = mean_80(r->r_surf_area, n, -INFINITY);
    double hi = -INFINITY, lo = INFINITY;
    for (int v = 0; v < n; v++) {
        if (r->r_surf_area[v] > hi) hi = r->r_surf_area[v];
        if (r->r_surf_area[v] < lo) lo = r->r_surf_area[v];
    }
    if (surf_area) *surf_area = m;
    if (high) *high = hi - m;
    if (low) *low = m - lo;
}

double analyze_total_volume(struct current_state *s) {
    if (!s || !have_views(s)) return 0;
    double sum = 0;
    for (int v = 0; v < s->num_views; v++) sum += s->m_len[v] * area_per_ray(s, v);
    return sum / s->num_views;
}

double analyze_total_mass(struct current_state *s) {
    if (!s || !have_views(s)) return 0;
    double sum = 0;
    for (int v = 0; v < s->num_views; v++) sum += s->m_lenDensity[v] * area_per_ray(s, v);
    return sum / s->num_views;
}

double analyze_total_surf_area(struct current_state *s) {
    if (!s || !s->objects) return 0;
    double sum = 0;
    for (int i = 0; i < s->num_objects; i++) sum += analyze_surf_area(s, s->objects[i].o_name);
    return sum;
}

void analyze_total_centroid(struct current_state *s, point_t value) {
    if (!s || !have_views(s)) return;
    const int n = s->num_views;
    const double m = analyze_total_mass(s);
    point_t sum = {0, 0, 0};
    for (int v = 0; v < n; v++) VJOIN1(sum, sum, area_per_ray(s, v), s->m_lenTorque[v]);
    VSCALE(value, sum, 1.0 / n / m);
}

void analyze_moments_total(struct current_state *s, mat_t value) {
    if (!s || !have_views(s)) return;
    const int n = s->num_views;
    const double m = analyze_total_mass(s);
    point_t c = {0, 0, 0};
    if (fabs(m) >= 1e-77) analyze_total_centroid(s, c);
    vect_t moi, poi;
    mean_vect(moi, s->m_moi, n);
    mean_vect(poi, s->m_poi, n);
    inertia_tensor(value, moi, poi, m, c);
}

}  // extern "C"
