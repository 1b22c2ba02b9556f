#pragma once
// Inside the ray-query engine: the private part of the engine state, the output record of a shot,
// the differencing state, and the calls the engine's sources share.

#include <measure/vedu.h>

#include <stdarg.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/raytrace.h>
#include <zu/avs.h>
#include <zu/cmd.h>
#include <zu/list.h>
#include <zv/vlist.h>

/// One overlap found while weaving the current shot; a ring through forw and backw.
struct vedu_overlap {
    struct application *ap;
    struct partition *pp;
    struct region *reg1;
    struct region *reg2;
    fastf_t in_dist;
    fastf_t out_dist;
    point_t in_point;
    point_t out_point;
    struct vedu_overlap *forw;
    struct vedu_overlap *backw;
};

/// The values of one reported segment.
struct vedu_seg {
    int kind;
    point_t in;
    fastf_t d_in;
    point_t out;
    fastf_t d_out;
    fastf_t los;
    fastf_t scaled_los;
    struct zu_vls path_name;
    struct zu_vls reg_name;
    int reg_id;
    fastf_t obliq_in;
    fastf_t obliq_out;
    vect_t nm_in;
    fastf_t nm_d_in;
    fastf_t nm_h_in;
    fastf_t nm_v_in;
    vect_t nm_out;
    fastf_t nm_d_out;
    fastf_t nm_h_out;
    fastf_t nm_v_out;
    struct zu_vls ov_reg1_name;
    int ov_reg1_id;
    struct zu_vls ov_reg2_name;
    int ov_reg2_id;
    struct zu_vls ov_sol_in;
    struct zu_vls ov_sol_out;
    fastf_t ov_los;
    point_t ov_in;
    fastf_t ov_d_in;
    point_t ov_out;
    fastf_t ov_d_out;
    int surf_num_in;
    int surf_num_out;
    int claimant_count;
    struct zu_vls claimant_list;
    struct zu_vls claimant_listn;
    struct zu_vls attributes;
    point_t gap_in;
    fastf_t gap_los;
};

/// The current ray and the results of the last shot.
struct vedu_output_record {
    point_t orig;
    fastf_t h;
    fastf_t v;
    fastf_t d_orig;
    vect_t dir;
    fastf_t a;
    fastf_t e;
    struct vedu_overlap ovlp_list;
    struct vedu_seg *seg;
};

struct vedu_diff_state;

/// One loaded ray of a difference file with its old (loaded) and new (shot) segments.
struct vedu_diff_ray {
    point_t orig;
    vect_t dir;
    std::vector<vedu_seg *> old_segs;
    std::vector<vedu_seg *> new_segs;
    struct vedu_diff_state *ds;
};

/// The differencing state of one engine.
struct vedu_diff_state {
    struct zu_vls filename;
    struct vedu_diff_ray *cur_ray;
    std::vector<vedu_diff_ray *> rays;
    bool partitions, partition_reg_ids, partition_reg_names, partition_path_names,
        partition_obliq, overlaps, overlap_reg_names, overlap_reg_ids, overlap_obliq;
    fastf_t dist_tol, obliq_tol, los_tol, scaled_los_tol;
    struct vedu_state *ns;
    bool run_done;
    const struct zu_opt_desc *opts;
    const struct zu_cmdtab *subcmds;
};

/// A format list: (fragment text, value key) pairs in definition order.
typedef std::vector<std::pair<std::string, std::string>> vedu_fmt_list;

/// The private part of an engine.
struct vedu_state_impl {
    struct zu_vls *out;
    int out_accumulate;
    struct zu_vls *msg;
    struct zu_vls *err;
    int err_accumulate;
    struct zu_list vlfree;
    struct zv_vlblock *segs;
    int plot_overlaps;
    int ret;
    vedu_hook_t h_all, h_out, h_msg, h_err, h_segs, h_objs, h_frmts, h_view;
    fastf_t base2local;
    fastf_t local2base;
    int backout;
    int overlap_claims;
    int use_air;
    std::set<std::string> attrs;
    std::vector<std::string> active_paths;
    struct vedu_output_record *vals;
    struct vedu_diff_state *diff_state;
    bool all_changed, segs_changed, objs_changed, frmts_changed, view_changed;
    struct application *ap;
    struct db_i *dbip;
    struct rt_i *rtip;
    struct resource *res;
    struct rt_i *rtip_air;
    struct resource *res_air;
    int need_reprep;
    struct zu_attribute_value_set *val_types;
    struct zu_attribute_value_set *val_docs;
    vedu_fmt_list fmt_ray, fmt_head, fmt_part, fmt_foot, fmt_miss, fmt_ovlp, fmt_gap;
    void *u_data;
};

// Channel printers.
void nout(struct vedu_state *ns, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void nmsg(struct vedu_state *ns, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void nerr(struct vedu_state *ns, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void ndbg(struct vedu_state *ns, uint32_t flag, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));

/// The instance for the current use_air setting, made on first need, or null.
struct rt_i *vedu_get_rtip(struct vedu_state *ns);
/// The resource that goes with vedu_get_rtip's instance.
struct resource *vedu_get_resource(struct vedu_state *ns);
/// Loads and prepares the trees of the active objects; 0 or -1.
int vedu_raytrace_prep(struct vedu_state *ns);

/// The command table and the help table's usage text of a command (null when none).
extern const struct zu_cmdtab vedu_cmds[];
const char *vedu_cmd_usage(const char *name);

// Commands of the table, each (engine, argc, argv).
int vedu_cmd_shoot(void *ns, int argc, const char **argv);
int vedu_cmd_fmt(void *ns, int argc, const char **argv);
int vedu_cmd_print(void *ns, int argc, const char **argv);
int vedu_cmd_debug(void *ns, int argc, const char **argv);
int vedu_cmd_plotfile(void *ns, int argc, const char **argv);
int vedu_cmd_diff(void *ns, int argc, const char **argv);

/// The value-key table as one text of (key, type, description) triples.
extern const char *vedu_value_keys;
/// The format list of a letter of "rhpfmog", or null.
vedu_fmt_list *vedu_fmt_of(struct vedu_state_impl *i, char letter);
/// Concatenated fragments (line feeds written as backslash-n) and the keys, each after a space.
void vedu_fmt_texts(const vedu_fmt_list &l, std::string *fmt, std::string *keys);

/// Appends one formatted value of `key` to `target`.
void vedu_print_key(struct vedu_state *ns, struct zu_vls *target, const char *fmt,
                    const char *key, const struct vedu_output_record *r, fastf_t scale);

// Segment records.
struct vedu_seg *vedu_seg_new(void);
void vedu_seg_copy(struct vedu_seg *dst, const struct vedu_seg *src);
void vedu_seg_free(struct vedu_seg *seg);
/// vedu_seg_free, then the record itself.
void vedu_seg_destroy(struct vedu_seg *seg);

/// Overlap ring helpers.
void vedu_ovlp_clear(struct vedu_output_record *r);

// Callbacks of the engine's application.
int vedu_if_hit(struct application *ap, struct partition *part_head, struct seg *segs);
int vedu_if_miss(struct application *ap);
int vedu_if_overlap(struct application *ap, struct partition *pp, struct region *reg1,
                    struct region *reg2, struct partition *part_head);

// View geometry shared by the commands and diff run.
void vedu_dir_from_ae(struct vedu_output_record *r);
void vedu_ae_from_dir(struct vedu_output_record *r);
void vedu_hv_from_orig(struct vedu_output_record *r);
void vedu_unitize(vect_t v);

// The differencing state.
struct vedu_diff_state *vedu_diff_create(struct vedu_state *ns);
void vedu_diff_destroy(struct vedu_diff_state *ds);
void vedu_diff_clear(struct vedu_diff_state *ds);
int vedu_diff_report(struct vedu_diff_state *ds);
/// The bin of a distance with a tolerance (bin key, sub-bin key).
std::pair<int64_t, int64_t> vedu_diff_bin(fastf_t dist, fastf_t tol);

/// The three components of a vector as printf arguments.
#define VEDU_V3(v) (v)[0], (v)[1], (v)[2]
