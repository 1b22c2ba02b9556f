#pragma once
// Shared inside the grid analysis run: table release, option checks and density loading.

#include <measure/analyze.h>

/// Finds the pair of two regions (in either order) in a run's pair list through the run's
/// index, or null when the list has no index or no such pair. Called under sem_worker.
struct region_pair *analyze_indexed_pair(struct region_pair *list, const struct region *r1,
                                         const struct region *r2);

/// Starts and ends the index of a run's pair list; pairs made by add_unique_pair during the
/// run are entered with analyze_index_pair.
void analyze_pair_index_open(struct region_pair *list);
void analyze_pair_index_close(struct region_pair *list);
void analyze_index_pair(struct region_pair *list, struct region_pair *pair);

/// Frees the per-view arrays and the object and region tables of a state (they may be absent).
void analyze_free_tables(struct current_state *state);

/// Checks the requested analyses against the options and callbacks; 0, or 1 after logging what
/// is wrong and "Couldn't set up the options correctly!\n".
int analyze_check_options(struct current_state *state);

/// Loads the run's density table from the density file or the database's "_DENSITIES" object;
/// falls back to the default density when no table can be used.
void analyze_load_densities(struct current_state *state, struct db_i *dbip);

/// The plane area each ray of view v stands for (the cell area of the run's last pass); 0 for
/// a view that shot nothing.
inline double analyze_area_per_ray(const struct current_state *s, int v) {
    return s->m_shots[v] ? s->area[v] / (double)s->m_shots[v] : 0.0;
}

/// The ray directions of the views of one surface-area pass and the cell of their grids.
struct view_set {
    const vect_t *dirs;
    int count;
    double cell;
};

/// The grid of a run: the generator's record, and for the axis grids the cell widths that
/// weigh each ray (analyze_grid_rays): columns are axis 0, rows axis 1.
struct analysis_grid {
    struct rectangular_grid grid;  ///< first, so that the state's grid pointer leads here
    int weighted;                  ///< the rays' cells differ at the grid's edges
    double spacing;
    size_t count[2];
    double first[2], first_cell[2], last_cell[2];
    /// The ray directions of the views of a surface-area pass and of the passes before and
    /// after it, each with the cell of its grid (no directions for a pass that is not shot).
    struct view_set view_sets[3];  ///< before, this pass, after
    int view_sets_on;
    /// Per point of a surface-area view's grid, while it is shot: the surface the ray stood
    /// for (weighed against the views, as the combined estimate takes it) and its crossings.
    double *point_area;
    unsigned *point_crossings;
    /// The cells of the view's grid that an edge or outline crosses, shot again finer by
    /// analyze_edge_worker: their point indices, how many there are, the next one to take and
    /// the rays along each side of a cell.
    const size_t *edge_cells;
    size_t edge_count, edge_next;
    int edge_rays;
};

/// The parallel body that shoots the edge cells of a surface-area view again, each as a square
/// of edge_rays x edge_rays rays that each stand for their part of the cell, and takes back
/// what the cell's own ray added.
void analyze_edge_worker(int cpu, void *state);

/// The cell a ray of the grid stands for: its widths along the columns and the rows, and how far
/// its centre lies past the ray along them (0 where the cells are centred on their rays).
struct grid_cell {
    double width[2];
    double offset[2];
};

/// The cell of the grid's point `n`; false for a grid whose cells are all one spacing wide and
/// centred on their rays.
inline bool analyze_grid_cell_of(const struct analysis_grid *g, size_t n, struct grid_cell *c) {
    if (!g->weighted || !g->count[0]) return false;
    const size_t at[2] = {n % g->count[0], n / g->count[0]};
    for (int a = 0; a < 2; a++) {
        c->width[a] = analyze_grid_cell(at[a], g->count[a], g->spacing, g->first_cell[a],
                                        g->last_cell[a]);
        c->offset[a] = analyze_grid_cell_offset(at[a], g->count[a], g->spacing, g->first[a],
                                                g->first_cell[a], g->last_cell[a]);
    }
    return true;
}

/// The cell area of the grid's point `n` over the square of its spacing.
inline double analyze_grid_weight(const struct analysis_grid *g, size_t n) {
    struct grid_cell c;
    if (!analyze_grid_cell_of(g, n, &c)) return 1.0;
    return c.width[0] * c.width[1] / (g->spacing * g->spacing);
}
