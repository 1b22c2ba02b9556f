#pragma once
// The gqa command's run record: the settings of one run, the unit selections it prints in,
// the density table, the object table, the per-region records, the four result lists and the
// grid engine's state. Every run has its own record, so that several contexts can run gqa at
// the same time; only the unit selections and the warning counters belong to the process.

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <geocmd/ged.h>
#include <measure/analyze.h>
#include <tracer/raytrace.h>
#include <zn/defines.h>

#include "../ged_analysis_private.h"

struct analyze_densities;
struct zv_vlblock;

/// gqa's two density steps over the context's database for the trees loaded into rtip (the
/// material codes of its regions may change): 0 when both succeeded, else 1 with the messages
/// in the result.
GED_EXPORT int gqa_density_steps(struct ged *gedp, struct rt_i *rtip, const char *density_file);

namespace gqa {

// Analysis bits of the analyses setting.
constexpr int GQA_VOLUME = 0x001;
constexpr int GQA_WEIGHT = 0x002;
constexpr int GQA_OVERLAPS = 0x004;
constexpr int GQA_ADJ_AIR = 0x008;
constexpr int GQA_GAPS = 0x010;
constexpr int GQA_EXP_AIR = 0x020;
constexpr int GQA_BOX = 0x040;
constexpr int GQA_CENTROIDS = 0x100;
constexpr int GQA_MOMENTS = 0x200;
constexpr int GQA_PLOT_OVERLAPS = 0x400;

/// The engine has one view per model axis.
constexpr int kMaxViews = 3;

/// The settings of one run, at their defaults.
struct settings {
    int analyses = 0x33F;
    int plural_heading = 1;
    double azimuth = 0;
    double elevation = 0;
    const char *densityFile = nullptr;
    double spacing = 50.0;
    double spacing_limit = 0;
    size_t nhits = 1;
    int ncpus = 1;
    double axis_divisions = 2.0;
    double overlap_tol = 0;
    double volume_tol = -1;
    double weight_tol = -1;
    int region_report = 0;
    int name_width = 0;
    int use_air = 1;
    int object_count = 0;
    int nviews = 3;
    int verbose = 0;
    int quiet = 0;
    int debug = 0;
    const char *plotPrefix = nullptr;
    FILE *plot_volume = nullptr;
    FILE *plot_gaps = nullptr;
    FILE *plot_overlaps = nullptr;
    FILE *plot_adjair = nullptr;
    FILE *plot_expair = nullptr;
};

/// One command-line object with its per-view sums.
struct object_data {
    std::string o_name;
    double o_len[kMaxViews] = {0, 0, 0};
    double o_lenDensity[kMaxViews] = {0, 0, 0};
    double o_volume[kMaxViews] = {0, 0, 0};
    double o_weight[kMaxViews] = {0, 0, 0};
    double o_prev_volume[kMaxViews] = {0, 0, 0};
    double o_prev_weight[kMaxViews] = {0, 0, 0};
    vect_t o_lenTorque[kMaxViews] = {};
    vect_t o_moi[kMaxViews] = {};
    vect_t o_poi[kMaxViews] = {};
};

/// One region of the prepared instance, reached from the region's user data.
struct per_region_data {
    std::atomic<size_t> hits{0};
    double r_lenDensity[kMaxViews] = {0, 0, 0};
    double r_len[kMaxViews] = {0, 0, 0};
    double r_weight[kMaxViews] = {0, 0, 0};
    double r_volume[kMaxViews] = {0, 0, 0};
    object_data *owner = nullptr;
    std::atomic<int> density_warned{0};  ///< the missing density was named once this run
};

struct run;

/// The grid engine's state of one run.
struct gqa_state {
    struct ged *ged = nullptr;
    int curr_view = 0;
    int u_axis = 0;
    int v_axis = 0;
    int i_axis = 0;
    int sem_lists = 0;
    int sem_worker = 0;
    int sem_plot = 0;
    int next_row = 0;
    int sem_stats = 0;
    double m_lenDensity[kMaxViews] = {0, 0, 0};
    double m_len[kMaxViews] = {0, 0, 0};
    double m_volume[kMaxViews] = {0, 0, 0};
    double m_weight[kMaxViews] = {0, 0, 0};
    unsigned long m_shots[kMaxViews] = {0, 0, 0};
    int first_pass = 1;
    int have_previous = 0;
    // The pass's grid per axis (analyze_grid_rays): rays, the first ray's place, and the
    // widths of the first and last cells.
    size_t grid_count[3] = {0, 0, 0};
    double grid_first[3] = {0, 0, 0};
    double first_cell[3] = {0, 0, 0};
    double last_cell[3] = {0, 0, 0};
    struct rt_i *raytrace_instance = nullptr;
    long steps[3] = {0, 0, 0};
    double span[3] = {0, 0, 0};
    double area[3] = {0, 0, 0};  ///< plane area the rays of each view stand for (the model box's before a pass)
    vect_t m_lenTorque[kMaxViews] = {};
    vect_t m_moi[kMaxViews] = {};
    vect_t m_poi[kMaxViews] = {};
    struct resource *resources = nullptr;
    run *r = nullptr;  ///< the run the state belongs to
};

/// A result list: its head and the name the report prints.
struct pair_list {
    struct region_pair head;
    const char *name;
    explicit pair_list(const char *n);
    ~pair_list();
    void clear();
    bool empty() const;
};

/// Everything one run holds.
struct run {
    settings s;
    const ged_analysis_unit *units[3] = {ged_length_units, ged_volume_units, ged_mass_units};
    struct analyze_densities *densities = nullptr;
    char *density_source = nullptr;
    pair_list overlapList{"Overlaps"};
    pair_list gapList{"Gaps"};
    pair_list adjAirList{"Adjacent Air"};
    pair_list exposedAirList{"Exposed Air"};
    std::vector<object_data> objects;
    std::unique_ptr<per_region_data[]> regions;
    size_t region_count = 0;
    struct zv_vlblock *vbp = nullptr;
    struct zu_list *ged_gqa_plot = nullptr;
    gqa_state st;
};

/// The cell area of view v (the plane area its rays stand for over the rays shot: the cell of
/// the last pass), 0 for a view without rays.
/// A view that shot no ray is left out of every sum, average and tolerance test.
inline double cell_area(const gqa_state &st, int v) {
    return st.m_shots[v] ? st.area[v] / (double)st.m_shots[v] : 0.0;
}

/// Shoots passes of finer grids until the termination test stops.
void grid_loop(run &r);

/// The closing report.
void report(run &r);

}  // namespace gqa
