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
