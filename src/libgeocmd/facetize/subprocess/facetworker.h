#pragma once
// The facetization worker: run by the command host in a process of its own, it opens a
// database file, converts the named objects into BoTs and writes them back into that file.

#include <zn/defines.h>

#include <string>

#include "tess_opts.h"

struct db_i;
struct directory;
struct ged;
struct rt_bot_internal;
struct rt_db_internal;
struct rt_pnts_internal;
struct zu_vls;

/// The record that the host reads through ged_process_info: a magic number and the address of
/// a record holding the address of the entry function.
struct ged_process_entry {
    int (*const *main_func)(int argc, const char **argv);
};
struct ged_process_manifest {
    unsigned long long magic;  // 0x1fa720
    const struct ged_process_entry *entry;
};
#define GED_PROCESS_MAGIC 0x1fa720ull

extern "C" {
/// The worker's manifest, looked up by the host after loading the library.
const struct ged_process_manifest *ged_process_info(void);
/// The worker's entry: argv[0] the worker's name, then options, the file and object names.
int facetworker_main(int argc, const char **argv);
}

/// Flags and values of the worker's command line.
struct worker_args {
    int help = 0;
    int list = 0;
    int overwrite = 0;
    int max_time = 0;
    int max_pnts = 0;
    struct zu_vls *cache_dir = nullptr;  // owned by the caller
};

/// Parses argc words (options, then the file and object names) against the worker's option
/// table into args and the store of t; a word "--" ends the options. The words that are no
/// options are moved, in order, to the front of argv; their count, or -1 with the reason in msgs.
int worker_parse_options(struct worker_args *args, struct tess_opts *t, int argc, const char **argv,
                         struct zu_vls *msgs);

/// Writes one result BoT under name, replacing an object of that name; 0 or 1.
int write_tess_bot(struct db_i *dbip, struct rt_bot_internal *bot, const char *name,
                   const char *method);
/// True when the mesh is a closed manifold.
bool bot_is_manifold(const struct rt_bot_internal *bot);
/// Replaces a B-rep object by a BoT made through its CSG conversion; 0 or 1.
int brep_csg_fallback(struct ged *gedp, struct directory *dp);

/// The NMG method: 0 with the mesh (null for an empty one) in *out, or 1.
int nmg_tessellate(struct rt_bot_internal **out, struct rt_db_internal *ip, struct tess_opts *s);
/// Samples points with normals of the object and fills the computed values of the shared
/// sampling settings; null on failure.
struct rt_pnts_internal *obj_pnts_sample(const char *name, struct db_i *dbip, struct tess_opts *s);
/// False when the sampled points' box differs from the object's box by more than the object
/// box's volume (a sample more than twice as large is not of the object).
bool sample_box_plausible(double obj_volume, double pnts_volume);
/// The feature size that sampling aims at: half the feature_size setting, or else feature_scale
/// times the smallest of the object box's sides and the average thickness.
double sample_target_feature_size(const sample_opts &o, const double lo[3], const double hi[3]);
/// The continuation method grown from the seed point: 0 with the mesh in *out, or 1.
int cm_tessellate(struct rt_bot_internal **out, struct db_i *dbip, const char *name,
                  struct tess_opts *s, const fastf_t *seed);
/// Screened Poisson reconstruction from the points: 0 with the mesh in *out, or 1.
int spsr_tessellate(struct rt_bot_internal **out, struct db_i *dbip, struct rt_pnts_internal *pnts,
                    struct tess_opts *s);
/// A decimated copy of bot (bot then freed), or bot itself when nothing was decimated.
struct rt_bot_internal *bot_decimate_copy(struct rt_bot_internal *bot, fastf_t feature_size);
/// Frees the point list and the record.
void pnts_free(struct rt_pnts_internal *pnts);
/// Frees a BoT's arrays and record.
void bot_free(struct rt_bot_internal *bot);
