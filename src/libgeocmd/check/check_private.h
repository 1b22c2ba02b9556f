#pragma once
// The check command: its options record, the front end that fills it (and the analysis
// state), and the ten subcommand runs.

#include <cstddef>

#include <geocmd/ged.h>

#include "../ged_analysis_private.h"

struct current_state;
struct db_i;
struct zu_vls;

/// The options of one check call.
struct check_options {
    int hits = 0;
    int ncpu = 0;
    int print_per_region_stats = 0;
    int use_air = 0;
    int num_views = 0;
    int overlay = 0;
    int report_overlaps = 1;
    int plot_files = 0;
    int verbose = 0;
    struct zu_vls *verbose_str = nullptr;
    int debug = 0;
    struct zu_vls *debug_str = nullptr;
    const char *densityfile = nullptr;
    double azimuth = 0;
    double elevation = 0;
    int getfromview = 0;
    double grid_spacing = 0;
    double grid_spacing_limit = 0;
    double samples_per_axis = 0;
    double overlap_tolerance = 0;
    double volume_tolerance = 0;
    double mass_tolerance = 0;
    double sa_tolerance = 0;
    int grid_width = 0;
    int grid_height = 0;
    const ged_analysis_unit *units[3] = {ged_length_units, ged_volume_units, ged_mass_units};
};

/// The subcommand names in the order of the usage text.
GED_EXPORT extern const char *const check_subcommands[10];

/// Reads the options of words argv[1..argc-1] (argv[0] is the subcommand) into opts and state;
/// the index of the first object word, or -1 after an option error (message and usage
/// written, result 2 due).
GED_EXPORT int check_parse_options(struct ged *gedp, struct current_state *state, check_options *opts,
                        int argc, const char *argv[]);

/// Appends the check usage text to the result.
void check_usage(struct ged *gedp);

/// Runs subcommand sub (one of check_subcommands) over the names; 0 after its report, 1 when
/// the analysis failed.
int check_run(const char *sub, struct ged *gedp, struct current_state *state, struct db_i *dbip,
              char **names, int count, check_options *opts);

/// The overlaps subcommand.
int check_overlaps(struct ged *gedp, struct current_state *state, struct db_i *dbip,
                   char **names, int count, check_options *opts);
