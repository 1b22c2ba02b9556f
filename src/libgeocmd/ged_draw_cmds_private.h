#pragma once
// The drawing commands: draw and ev with their tree walks, redraw, erase, zap, blast, clear,
// who and the solid report, E, eac, how, illum, labelvert, label and the drawing-mode
// commands; the walk record they share.

#include <time.h>

#include <geocmd/ged.h>
#include <tracer/fullpath.h>
#include <geocmd/display_list.h>
#include <geocmd/draw.h>
#include <zu/ptbl.h>

struct application;
struct db_tree_state;
struct display_list;
struct edgeuse;
struct rt_db_internal;
struct rt_i;
struct rt_wdb;
struct zn_tol;
struct zu_list;
struct zv_vlblock;
struct zview;

/// The walk record of one drawer call (and of one E run), handed to every walk callback.
struct _ged_client_data {
    struct ged *gedp;
    struct zview *v;
    struct display_list *gdlp;  ///< the entry of the path being drawn
    int fastpath_count;         ///< regions drawn through the polygon fast path
    struct zv_vlblock *draw_edge_uses_vbp;  ///< edge uses collected with -u
    // Draw settings
    int dmode;                     ///< internal draw mode
    fastf_t transparency;          ///< 0 clear .. 1 opaque
    int wireframe_color_override;  ///< 1: draw in wireframe_color
    unsigned char wireframe_color[3];
    int draw_solid_lines_only;  ///< -s
    int draw_no_surfaces;       ///< -S
    int autoview;               ///< fit the view before plotting
    int bot_threshold;          ///< -L
    // Evaluated-mode flags
    int draw_nmg_only;              ///< -d
    int fast_path;                  ///< -f
    int draw_normals;               ///< -n
    int do_not_draw_nmg_solids;     ///< -q
    int nmg_use_tnurbs;             ///< -t
    int draw_edge_uses;             ///< -u
    int shade_per_vertex_normals;   ///< -v
    int draw_wireframes;            ///< -w
    int nmg_triangulate;            ///< cleared by -T
    int ncpu;                       ///< -P
    // The evaluated wireframe (E)
    struct rt_wdb *wdbp;
    struct application *ap;
    struct rt_i *rtip;
    struct zu_ptbl leaf_list;
    time_t start_time;
    time_t end_time;
    long nvectors;
    int do_polysolids;  ///< -s of E: leaves prepared as meshes
    int num_halfs;
};

/// Makes a scene object of the entry of dgcdp from the chain vhead (taken over).
void draw_add_scene_obj(struct zu_list *vhead, const struct db_full_path *pathp,
                        const struct db_tree_state *tsp, const unsigned char *color,
                        struct _ged_client_data *dgcdp);
/// Plots the wireframes of one entry; 0 or minus the number of failures.
int draw_plot_entry(struct display_list *gdlp, struct ged *gedp, int skip_dashed);
/// Sets the most stored bytes of primitives whose internal forms a wireframe draw keeps from its
/// walk for its plot after it; the budget it replaces.
GED_EXPORT size_t _ged_draw_kept_form_budget(size_t bytes);
/// Reads "r/g/b": the first number at the start, the others after the next runs of non-digits;
/// a value that is negative or at least 255 becomes 255.
void ged_read_rgb3(const char *text, unsigned char rgb[3]);

/// Content hash of the path names drawn in a display list; 0 for a null head.
extern "C" GED_EXPORT unsigned long long ged_dl_hash(struct zu_list *hdlp);
/// Draws the edge uses around an edge use as pseudo-objects named "_EU_".
extern "C" GED_EXPORT void nmg_plot_eu(struct ged *gedp, struct edgeuse *es_eu,
                                       const struct zn_tol *tol, struct zu_list *vlfree);

int ged_draw_core(struct ged *gedp, int argc, const char *argv[]);
int ged_ev_core(struct ged *gedp, int argc, const char *argv[]);
int ged_redraw_core(struct ged *gedp, int argc, const char *argv[]);
int ged_erase_core(struct ged *gedp, int argc, const char *argv[]);
int ged_zap_core(struct ged *gedp, int argc, const char *argv[]);
int ged_blast_core(struct ged *gedp, int argc, const char *argv[]);
int ged_clear_core(struct ged *gedp, int argc, const char *argv[]);
int ged_who_core(struct ged *gedp, int argc, const char *argv[]);
int ged_solid_report_core(struct ged *gedp, int argc, const char *argv[]);
int ged_E_core(struct ged *gedp, int argc, const char *argv[]);
int ged_eac_core(struct ged *gedp, int argc, const char *argv[]);
int ged_how_core(struct ged *gedp, int argc, const char *argv[]);
int ged_illum_core(struct ged *gedp, int argc, const char *argv[]);
int ged_labelvert_core(struct ged *gedp, int argc, const char *argv[]);
int ged_label_core(struct ged *gedp, int argc, const char *argv[]);
int ged_set_transparency_core(struct ged *gedp, int argc, const char *argv[]);
int ged_set_uplotOutputMode_core(struct ged *gedp, int argc, const char *argv[]);
int ged_shaded_mode_core(struct ged *gedp, int argc, const char *argv[]);

/// The command library's record of a display-list scene object, made on first use.
extern "C" ged_zv_data *_ged_dl_zv_data(struct zv_scene_obj *s);
/// The record of a display-list scene object holding a copy of pathp: a new object's record is
/// made in one block with the copy's arrays, which then go with the record (the path is not to
/// be freed or grown on its own); an object that has a record gets the copy in place of its path.
extern "C" ged_zv_data *_ged_dl_zv_data_for_path(struct zv_scene_obj *s,
                                                 const struct db_full_path *pathp);
/// Moves the internal form kept with d (its path's last object as the walk that made the object
/// read it) into ip, which it initialises; 0, with ip untouched, when none is kept.
extern "C" int _ged_dl_take_kept_form(ged_zv_data *d, struct rt_db_internal *ip);
/// Frees the internal form kept with d, if any.
extern "C" void _ged_dl_release_kept_form(ged_zv_data *d);
/// Returns an object's vector lists to the pool and the object to the view set's free objects.
extern "C" void _ged_dl_release_obj(struct ged *gedp, struct zv_scene_obj *s);
/// Frees an entry (already unlinked) with its path text.
extern "C" void _ged_dl_free_entry(struct display_list *gdlp);
// Releases every entry of the display list with its objects, telling the host nothing: the
// context is going away.
extern "C" void _ged_dl_free_all(struct ged *gedp);
/// Hash of the path names of every drawn object (with each path's element count and capacity
/// before its names when with_sizes is set); 0 when no hash can be made.
extern "C" unsigned long long _ged_dl_paths_hash(struct zu_list *hdlp, int with_sizes);
