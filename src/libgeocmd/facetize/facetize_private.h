#pragma once
// The facetize command plug-in: the state of one run, shared by the front end and every mode,
// and the message functions that every stage uses.

#include <geocmd/ged.h>
#include <stdio.h>
#include <zu/vls.h>

#include "method_opts.h"

struct db_i;
struct zg_tess_tol;
struct _ged_facetize_logging_state;
struct perturb_plan;
union tree;

/// The state of one facetize run; the front end allocates it zeroed and frees it at the end.
struct _ged_facetize_state {
    int verbosity;
    int no_empty;
    int make_nmg;
    int nonovlp_brep;
    int no_fixup;
    int no_perturb;
    int use_plan;
    int tolerate_failures;
    int tolerated_count;
    int tolerated_listed;
    int tolerated_unlisted;
    double perturb_sa_tol;
    double perturb_vol_tol;
    char *wdir;  // 1024 bytes, allocated when a mode is about to run
    struct zu_vls *wfile;
    struct zu_vls *bname;
    struct zu_vls *log_file;
    FILE *lfile;
    struct zu_vls *first_error;
    struct zu_vls *tolerated_details;
    int regions;
    int resume;
    int in_place;
    int nmg_booleval;
    int max_time;
    int max_pnts;
    struct zu_vls *prefix;
    struct zu_vls *suffix;
    const struct zg_tess_tol *tol;
    double nonovlp_threshold;
    struct zu_vls *output_suffix;
    int eval_failed;
    struct ged *ged;
    struct db_i *dbip;
    union tree *bool_tree;
    facetize_method_opts *method_opts;
    struct _ged_facetize_logging_state *log_state;
    struct perturb_plan *plan;
    int summary_printed;  // the tessellation summary of this run was printed
};

/// The facetize command handler.
extern "C" int facetize_command(struct ged *gedp, int argc, const char *argv[]);

/// Writes a message to the run's log file and, at verbosity >= level, through zu_log.
void facetize_log(struct _ged_facetize_state *s, int level, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
/// Sets first_error when it exists and is empty.
void facetize_set_error(struct _ged_facetize_state *s, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));
/// Records one tolerated failure when --tolerate-failures is on.
void facetize_tolerated(struct _ged_facetize_state *s, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));
/// Uniqueness test of zu_vls_incr: nonzero when the name is not in the database.
int name_is_free(struct zu_vls *name, void *dbip);

/// Nonzero when the working copy at path carries the process id of another live process in
/// its "facetize_pid" lock (the lock text is logged then).
int working_copy_locked(const char *path);

/// The conversion modes: 0 success, 1 failure.
int convert_objects(struct _ged_facetize_state *s, int argc, const char **argv);
int brep_nonovlp_mode(struct _ged_facetize_state *s, int argc, const char **argv);
int facetize_regions(struct _ged_facetize_state *s, int argc, const char **argv);
