#pragma once
// Shared inside the grid analysis run: table release, option checks and density loading.

#include <measure/analyze.h>

/// Frees the per-view arrays and the object and region tables of a state (they may be absent).
void analyze_free_tables(struct current_state *state);

/// Checks the requested analyses against the options and callbacks; 0, or 1 after logging what
/// is wrong and "Couldn't set up the options correctly!\n".
int analyze_check_options(struct current_state *state);

/// Loads the run's density table from the density file or the database's "_DENSITIES" object;
/// falls back to the default density when no table can be used.
void analyze_load_densities(struct current_state *state, struct db_i *dbip);
