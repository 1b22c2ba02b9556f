#pragma once
// The prepared model: the ray-tracing instance (rt_i), its private part, the per-thread resource,
// prepared solids and regions, space-partition nodes, the library's debug word and globals, and
// the ray/box and tree-box queries.

#include <stddef.h>
#include <stdint.h>
#include <topomesh/nmg_rt.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/export.h>
#include <tracer/fullpath.h>
#include <tracer/hit_table.h>
#include <tracer/ray.h>
#include <tracer/tree.h>
#include <zg/tol.h>
#include <zn/defines.h>
#include <stdio.h>
#include <zu/avs.h>
#include <zu/bitv.h>
#include <zu/export.h>
#include <zu/hist.h>
#include <zu/list.h>
#include <zu/magic.h>
#include <zu/ptbl.h>

ZU_EXTERN_C_BEGIN

struct rt_functab;
struct rt_piecestate;
struct rt_i_internal;

/// Bits of rt_debug, printed under the names after RT_DEBUG_ (RT_DEBUG_DB is in db.h).
#define RT_DEBUG_OFF 0x00000000u
#define RT_DEBUG_ALLRAYS 0x00000001u
#define RT_DEBUG_ALLHITS 0x00000002u
#define RT_DEBUG_SHOOT 0x00000004u
#define RT_DEBUG_INSTANCE 0x00000008u
#define RT_DEBUG_SOLIDS 0x00000020u
#define RT_DEBUG_REGIONS 0x00000040u
#define RT_DEBUG_ARB8 0x00000080u
#define RT_DEBUG_SPLINE 0x00000100u
#define RT_DEBUG_ANIM 0x00000200u
#define RT_DEBUG_ANIM_FULL 0x00000400u
#define RT_DEBUG_VOL 0x00000800u
#define RT_DEBUG_ROOTS 0x00001000u
#define RT_DEBUG_PARTITION 0x00002000u
#define RT_DEBUG_CUT 0x00004000u
#define RT_DEBUG_BOXING 0x00008000u
#define RT_DEBUG_UNUSED_0 0x00010000u
#define RT_DEBUG_UNUSED_1 0x00020000u
#define RT_DEBUG_FDIFF 0x00040000u
#define RT_DEBUG_PARALLEL 0x00080000u
#define RT_DEBUG_CUTDETAIL 0x00100000u
#define RT_DEBUG_TREEWALK 0x00200000u
#define RT_DEBUG_TESTING 0x00400000u
#define RT_DEBUG_ADVANCE 0x00800000u
#define RT_DEBUG_MATH 0x01000000u
#define RT_DEBUG_EBM 0x02000000u
#define RT_DEBUG_HF 0x04000000u
#define RT_DEBUG_UNUSED_2 0x08000000u
#define RT_DEBUG_UNUSED_3 0x10000000u
#define RT_DEBUG_UNUSED_4 0x20000000u
#define RT_DEBUG_PL_SOLIDS 0x40000000u
#define RT_DEBUG_PL_BOX 0x80000000u

/// Format for zu_printb-style printing of rt_debug: "\020" then bit number (1-based) and name.
#define RT_DEBUG_FORMAT                                                                        \
    "\020\040PL_BOX\037PL_SOLIDS\036UNUSED_4\035UNUSED_3\034UNUSED_2\033HF\032EBM\031MATH"     \
    "\030ADVANCE\027TESTING\026TREEWALK\025CUTDETAIL\024PARALLEL\023FDIFF\022UNUSED_1"        \
    "\021UNUSED_0\020BOXING\017CUT\016PARTITION\015ROOTS\014VOL\013ANIM_FULL\012ANIM\011SPLINE" \
    "\010ARB8\7REGIONS\6SOLIDS\5DB\4INSTANCE\3SHOOT\2ALLHITS\1ALLRAYS"

/// Largest value used for distances along a ray.
#define RT_INFINITY_DIST 1.0e73

/// CPU numbers (and so per-CPU tables) run from 0 to RT_MAX_CPUS - 1.
#define RT_MAX_CPUS 4096

/// Buckets of the solid hash table.
#define RT_DBNHASH 8192
#define RT_DBHASH(sum) ((size_t)(sum) & (RT_DBNHASH - 1))

/// Rows of the per-type solid arrays: one per primitive id 0..46 and the end row.
#define RT_NTYPES 48

/// Space-partition methods of rti_space_partition.
#define RT_PART_NUBSPT 0
#define RT_PART_NUGRID 1

/// Kinds of a space-partition node.
#define CUT_CUTNODE 1
#define CUT_BOXNODE 2
#define CUT_MAXIMUM 2

/// Colour, temperature and shader of a region.
struct mater_info {
    float ma_color[3];     ///< red, green, blue in 0..1
    float ma_temperature;  ///< kelvin
    char ma_color_valid;   ///< non-zero when ma_color holds a colour
    char ma_cinherit;      ///< colour inheritance
    char ma_minherit;      ///< material (shader) inheritance
    char *ma_shader;       ///< owned text or null
};

/// The pieces of one solid that lie in a box node.
struct rt_piecelist {
    uint32_t magic;       ///< RT_PIECELIST_MAGIC
    size_t npieces;       ///< entries in pieces
    long *pieces;         ///< piece indices of the solid
    struct soltab *stp;   ///< the solid
};

/// Per-solid state of shooting a solid piece by piece, one per such solid in a resource.
struct rt_piecestate {
    uint32_t magic;          ///< RT_PIECESTATE_MAGIC; 0 marks an empty entry
    struct soltab *stp;      ///< the solid
    struct zu_bitv *shot;    ///< pieces already shot by the current ray
    struct rt_htbl htab;     ///< hits gathered from the pieces
};

/// A cut node: splits space on one axis.
struct cutnode {
    int cn_type;             ///< CUT_CUTNODE
    int cn_axis;             ///< 0, 1, 2 for X, Y, Z
    fastf_t cn_split;        ///< the split coordinate
    union cutter *cn_below;  ///< coordinates below cn_split
    union cutter *cn_above;  ///< coordinates at or above cn_split
};

/// A box node: a leaf cell and the solids that may occupy it.
struct boxnode {
    int bn_type;                         ///< CUT_BOXNODE
    point_t box_lo;                      ///< the cell's box
    point_t box_hi;
    struct soltab **bn_list;             ///< solids shot whole
    size_t box_count;                    ///< entries used
    size_t box_room;                     ///< entries allocated
    struct rt_piecelist *bn_piecelist;   ///< solids shot by pieces
    size_t box_piececount;               ///< entries used
    size_t box_pieceroom;                ///< entries allocated
};

/// One node of the space partition; cut_type says which variant it is.
union cutter {
    int cut_type;
    union cutter *cut_forw;  ///< link while the node is on the free list
    struct cutnode cn;
    struct boxnode bn;
};

/// Per-thread ray-tracing resources: free lists of the records a ray uses and its statistics.
struct resource {
    uint32_t magic;  ///< RESOURCE_MAGIC
    int re_cpu;      ///< CPU number, 0..4095
    struct zu_list re_seg;          ///< free segments
    struct zu_ptbl re_seg_blocks;   ///< blocks in which segments were allocated
    int64_t re_seglen;              ///< segments allocated
    int64_t re_segget;              ///< segments taken
    int64_t re_segfree;             ///< segments returned
    struct zu_list re_partitions;   ///< free partitions
    int64_t re_partlen;
    int64_t re_partget;
    int64_t re_partfree;
    struct zu_list re_solid_bitv;   ///< free solid bit vectors
    struct zu_list re_region_ptbl;  ///< free region tables
    union tree **re_boolstack;      ///< explicit stack of tree walks
    int64_t re_boolslen;            ///< its capacity
    float *re_randptr;              ///< this CPU's position in zn_rand_halftab
    int64_t re_nshootray;
    int64_t re_nmiss_model;
    int64_t re_shots;
    int64_t re_shot_hit;
    int64_t re_shot_miss;
    int64_t re_prune_solrpp;
    int64_t re_ndup;
    int64_t re_nempty_cells;
    struct rt_piecestate *re_pieces;  ///< one state per solid shot by pieces
    int64_t re_piece_ndup;
    int64_t re_piece_shots;
    int64_t re_piece_shot_hit;
    int64_t re_piece_shot_miss;
    struct zu_ptbl re_pieces_pending;
    union tree *re_tree_hd;         ///< free tree nodes, linked through their left child
    int64_t re_tree_get;
    int64_t re_tree_malloc;
    int64_t re_tree_free;
};

/// The box of one piece of a solid.
struct bound_rpp {
    point_t min;
    point_t max;
};

/// A prepared solid.
struct soltab {
    struct zu_list l;                    ///< link in its hash bucket; magic RT_SOLTAB_MAGIC
    struct zu_list l2;                   ///< link in its directory entry's uses; RT_SOLTAB2_MAGIC
    const struct rt_functab *st_meth;    ///< the row st_id of OBJ
    struct rt_i *st_rtip;                ///< the owning instance
    long st_uses;                        ///< tree leaves referencing this solid
    int st_id;                           ///< primitive id; 0 until prepared
    point_t st_center;
    fastf_t st_aradius;  ///< 0 unprepared, >0 live, +infinity infinite extent, -1 dead
    fastf_t st_bradius;
    void *st_specific;                   ///< the primitive's prepared data
    const struct directory *st_dp;       ///< its directory entry
    point_t st_min;                      ///< bounding box
    point_t st_max;
    long st_bit;                         ///< index in rti_Solids and solid bit vectors
    struct zu_ptbl st_regions;           ///< regions using the solid
    matp_t st_matp;                      ///< solid to model space, null for the identity
    struct db_full_path st_path;         ///< magic 0 when unused
    long st_npieces;                     ///< pieces the primitive splits into (0 or 1: none)
    long st_piecestate_num;              ///< index into re_pieces
    struct bound_rpp *st_piece_rpps;     ///< piece boxes, freed at the end of preparation
};

/// A prepared region.
struct region {
    struct zu_list l;             ///< link in rti_regions; magic RT_REGION_MAGIC
    const char *reg_name;         ///< full path text, owned, or null
    union tree *reg_treetop;      ///< boolean tree of OP_SOLID leaves
    int reg_bit;                  ///< index in Regions
    int reg_regionid;
    int reg_aircode;
    int reg_gmater;
    int reg_los;
    struct mater_info reg_mater;
    void *reg_mfuncs;             ///< owned by the shading application
    void *reg_udata;              ///< owned by the shading application
    int reg_transmits;            ///< set to 1 by shaders whose surface passes light
    long reg_instnum;             ///< uses of the directory entry before this region
    short reg_all_unions;         ///< 1 when the tree holds only unions
    short reg_is_fastgen;         ///< FASTGEN mode: volume or plate
    struct zu_attribute_value_set attr_values;  ///< attributes copied while loading
};

/// Statistics of an instance.
struct rt_i_stats {
    uint64_t nregions;       ///< regions loaded; the next reg_bit
    uint64_t nsolids;        ///< solids loaded; the next st_bit
    uint64_t nrays;
    uint64_t nmiss_model;
    uint64_t nshots;
    uint64_t nmiss;
    uint64_t nhits;
    uint64_t nmiss_solid;
    uint64_t ndup;
    uint64_t nempty_cells;
    uint64_t rti_cell_maxcount;
    uint64_t rti_node_counts[3];  ///< indexed by node kind
    uint64_t rti_cell_totcount;
    uint64_t rti_cell_maxdepth;
};

/// A ray-tracing instance: one set of trees loaded from a database for ray tracing.
struct rt_i {
    uint32_t magic;                 ///< RTI_MAGIC
    int rti_use_air;                ///< non-zero keeps air regions
    int rti_save_overlaps;          ///< non-zero keeps the regions claiming each overlap
    int rti_no_instancing;          ///< non-zero: every reference gets its own soltab
    int rti_quick_prep;             ///< non-zero limits the partition build's depth
    char *rti_region_fix_file;      ///< region-id rule file, or null
    int rti_space_partition;        ///< RT_PART_NUBSPT or RT_PART_NUGRID
    struct zn_tol rti_tol;
    struct zg_tess_tol rti_ttol;
    void (*rti_region_callback)(struct rt_i *rtip, struct db_tree_state *tsp,
                                struct region *regp);
    point_t rti_model_min;
    point_t rti_model_max;
    point_t rti_plot_min;
    point_t rti_plot_max;
    fastf_t rti_radius;             ///< half the model box's diagonal
    fastf_t rti_radius_allowance;   ///< extra radius of every cline (0: none)
    int rti_light_count;            ///< light sources, set by the shading program; read by shaders
    int rti_prism_trace;            ///< 1 asks for prism (antialiased) tracing; set by shaders
    struct db_i *rti_db;          ///< the traced database (one use held)
    int rti_needprep;               ///< 1 until prepared and after rt_clean
    struct rt_i_stats stats;
    struct zu_list rti_regions;     ///< all regions, in the order added
    struct zu_ptbl rti_resources;   ///< per-CPU resources, indexed by CPU number
    struct rt_i_internal *i;
};

/// The private part of an rt_i; only this library reads it.
struct rt_i_internal {
    union cutter rti_inf_box;            ///< box node of the solids of infinite extent
    union cutter rti_cut_head;           ///< root of the space partition
    union cutter *rti_cutter_free;       ///< free partition nodes
    struct zu_ptbl rti_busy_cutter_nodes;
    struct zu_ptbl rti_cuts_waiting;
    int rti_cutlen;                      ///< cutoff solid count per cell
    int rti_cutdepth;                    ///< maximum tree depth
    struct soltab **rti_sol_by_type[RT_NTYPES];
    int rti_nsol_by_type[RT_NTYPES];
    int rti_maxsol_by_type;
    struct soltab **rti_Solids;          ///< indexed by st_bit
    struct zu_list rti_solidheads[RT_DBNHASH];  ///< the solid hash table
    struct zu_hist rti_hist_cell_solids;
    struct zu_hist rti_hist_piece_count;
    struct zu_hist rti_hist_cell_depth;
    size_t rti_air_discards;
    size_t rti_nsolids_with_pieces;
    char *rti_treetop;                   ///< top object of a submodel instance, or null
    size_t rti_reuses;
    size_t rti_uses;
    struct resource **rti_submodel_resources;  ///< RT_MAX_CPUS entries, made on first use
    struct region **Regions;             ///< indexed by reg_bit
    struct zu_ptbl rti_deleted_regions;
};

/// The resource used when an application passes none (CPU 0), set up when the library loads.
RT_EXPORT extern struct resource rt_uniresource;

/// Address of bucket `index` of the instance's solid hash table (no range check).
RT_EXPORT struct zu_list *rt_solidhead_ptr(struct rt_i *rtip, size_t index);

/// 1 when the ray's line meets the box lo..hi, writing the entry and exit distances into r_min
/// and r_max; 0 (ray untouched) otherwise. invdir holds 1/r_dir per axis.
RT_EXPORT int rt_in_rpp(struct xray *rp, const fastf_t *invdir, const fastf_t *lo,
                        const fastf_t *hi);

/// Box of a boolean tree of prepared solids into lo..hi; 0, or -1 on a dead solid or bad node.
RT_EXPORT int rt_bound_tree(const union tree *tp, vect_t lo, vect_t hi);

/// Sets the default distance tolerance into `tol` (a new record when null) and returns it.
RT_EXPORT struct zn_tol *rt_tol_default(struct zn_tol *tol);

/// Transforms `ip` by `mat` into `op` through the xform slot of ip's row; -1 without one.
RT_EXPORT int rt_matrix_transform(struct rt_db_internal *op, const mat_t mat,
                                  struct rt_db_internal *ip, int release, struct db_i *dbip);


/* ---- Object bounding boxes, region-id rules and diagnostic printers ---- */

/// Box of the region of `rtip` named `name` (full path or last component) into min..max; 1 when
/// found and bounded, else 0.
RT_EXPORT int rt_rpp_region(struct rt_i *rtip, const char *name, fastf_t *min_rpp,
                            fastf_t *max_rpp);

/// Box of the object `dp` of `dbip` placed by `mat` (null: identity), without preparing it;
/// 0, or -1 when it cannot be read or bounded.
RT_EXPORT int rt_bound_instance(point_t *bmin, point_t *bmax, const struct directory *dp,
                                struct db_i *dbip, const struct zg_tess_tol *ttol,
                                const struct zn_tol *tol, const mat_t mat);

/// Box of the object `dp` (combination or primitive) through a temporary instance into
/// rpp_min..rpp_max; 0, or -1 when it cannot be loaded, read or bounded.
RT_EXPORT int rt_bound_internal(struct db_i *dbip, struct directory *dp, point_t rpp_min,
                                point_t rpp_max);

/// Box of the objects argv[0..argc-1] through a temporary prepared instance (air regions kept
/// when use_air is set); messages are appended to msgs when given. 0, or 1 on failure.
RT_EXPORT int rt_obj_bounds(struct zu_vls *msgs, struct db_i *dbip, int argc, const char *argv[],
                            int use_air, point_t rpp_min, point_t rpp_max);

/// Rewrites the region ids of rtip's regions from its rule file (rti_region_fix_file, else the
/// database file name with its last extension replaced by ".regexp"); a missing default file is
/// no error, every faulty rule is reported and skipped.
RT_EXPORT void rt_regionfix(struct rt_i *rtip);

/// Logs a prepared solid; an id outside 1..47 is fatal.
RT_EXPORT void rt_pr_soltab(const struct soltab *stp);
/// Logs a prepared region: numbers, material and tree.
RT_EXPORT void rt_pr_region(const struct region *rp);
/// Logs the partition list behind phead between two "------" lines, the first carrying title.
RT_EXPORT void rt_pr_partitions(const struct rt_i *rtip, const struct partition *phead,
                                const char *title);
/// Appends one partition: its solids, distances, hits, segments and region.
RT_EXPORT void rt_pr_partition_vls(struct zu_vls *v, const struct rt_i *rtip,
                                   const struct partition *pp);
/// Logs one partition.
RT_EXPORT void rt_pr_partition(const struct rt_i *rtip, const struct partition *pp);
/// Appends one hit after the label str.
RT_EXPORT void rt_pr_hit_vls(struct zu_vls *v, const char *str, const struct hit *hitp);
/// Logs one hit after the label str.
RT_EXPORT void rt_pr_hit(const char *str, const struct hit *hitp);
/// Appends count hits of an array after the label str.
RT_EXPORT void rt_pr_hitarray_vls(struct zu_vls *v, const char *str, const struct hit *hitp,
                                  int count);
/// Appends one segment.
RT_EXPORT void rt_pr_seg_vls(struct zu_vls *v, const struct seg *segp);
/// Logs one segment.
RT_EXPORT void rt_pr_seg(const struct seg *segp);
/// Logs a tree in infix form with, per leaf, its name (pr_name 1), its bit (2) or whether partp
/// holds a segment of it (0); lvl is 0 for the outermost call.
RT_EXPORT void rt_pr_tree_val(const union tree *tp, const struct partition *partp, int pr_name,
                              int lvl);
/// Direction angles of vec to the axes, its rotation and its fallback (elevation) angle, in
/// degrees.
RT_EXPORT void rt_find_fallback_angle(double angles[5], const vect_t vec);
/// Appends the five angles of rt_find_fallback_angle after the label str.
RT_EXPORT void rt_pr_fallback_angle(struct zu_vls *v, const char *str, const double angles[5]);
/// Logs a distance tolerance.
RT_EXPORT void rt_pr_tol(const struct zn_tol *tol);


/* ---- Instance lifecycle and preparation ---- */

/// Label of an empty region slot and of an empty solid slot.
#define REGION_NULL ((struct region *)0)
#define SOLTAB_NULL ((struct soltab *)0)

/* re_nmgfree, the calling thread's spare NMG hit records, comes from <topomesh/nmg_rt.h>. */

/// Initialises caller storage as a fresh instance over the open database dbip.
RT_EXPORT void rt_i_init(struct rt_i *rtip, struct db_i *dbip);
/// A new fresh instance over dbip (release with rt_i_destroy).
RT_EXPORT struct rt_i *rt_i_create(struct db_i *dbip);
/// The same as rt_i_create.
RT_EXPORT struct rt_i *rt_new_rti(struct db_i *dbip);
/// Ends an instance made by rt_i_init: cleans it and drops its database; the storage stays.
RT_EXPORT void rt_i_clear(struct rt_i *rtip);
/// rt_i_clear, then frees the instance.
RT_EXPORT void rt_i_destroy(struct rt_i *rtip);
/// The same as rt_i_destroy.
RT_EXPORT void rt_free_rti(struct rt_i *rtip);
/// Returns a loaded or prepared instance to the fresh state over the same database.
RT_EXPORT void rt_clean(struct rt_i *rtip);
/// rt_prep_parallel(rtip, 1).
RT_EXPORT void rt_prep(struct rt_i *rtip);
/// Prepares a loaded instance for shooting: region and solid tables, model box, region-id fixes
/// and the space partition. ncpu is only reported.
RT_EXPORT void rt_prep_parallel(struct rt_i *rtip, int ncpu);

/// Sets up (or re-registers) resp for CPU cpu_num of rtip (which may be null).
RT_EXPORT void rt_init_resource(struct resource *resp, int cpu_num, struct rt_i *rtip);
/// Releases everything resp holds; rtip may be null.
RT_EXPORT void rt_clean_resource_basic(struct rt_i *rtip, struct resource *resp);
/// The same as rt_clean_resource_basic.
RT_EXPORT void rt_clean_resource_complete(struct rt_i *rtip, struct resource *resp);
/// rt_clean_resource_basic, then rt_init_resource for the same CPU.
RT_EXPORT void rt_clean_resource(struct rt_i *rtip, struct resource *resp);
/// A cleared bit vector of at least nbits bits, from resp's free list when one fits.
RT_EXPORT struct zu_bitv *rt_get_solidbitv(size_t nbits, struct resource *resp);
/// Empties the resource's table of piece states.
RT_EXPORT void rt_res_pieces_init(struct resource *resp, struct rt_i *rtip);
/// Releases the resource's piece states; rtip may be null.
RT_EXPORT void rt_res_pieces_clean(struct resource *resp, struct rt_i *rtip);

/// Drops one use of a solid and frees it with the last.
RT_EXPORT void rt_free_soltab(struct soltab *stp);
/// Rewrites chains of subtractions ((A - B) - C) as A - (B u C), in place.
RT_EXPORT void rt_optim_tree(union tree *tp, struct resource *resp);

/// Calls fn(region, data) for each region in loading order until fn returns non-zero.
RT_EXPORT void rt_iterate_regions(struct rt_i *rtip, int (*fn)(struct region *, void *),
                                  void *data);
/// Unlinks a region and frees it with its tree; 0.
RT_EXPORT int rt_del_regtree(struct rt_i *rtip, struct region *regp, struct resource *resp);
/// Adds a region to the instance's table of deleted regions.
RT_EXPORT void rt_mark_region_deleted(struct rt_i *rtip, struct region *regp);
/// Number of regions marked deleted (0 for a null instance).
RT_EXPORT size_t rt_deleted_regions_cnt(const struct rt_i *rtip);
/// The deleted region at index, or null when out of range.
RT_EXPORT struct region *rt_deleted_region_get(const struct rt_i *rtip, size_t index);
/// Adds a solid prepared after rt_prep_parallel to the solid table and the space partition.
RT_EXPORT void rt_dynamic_add_solid(struct rt_i *rtip, struct soltab *stp);
/// Checks the magic of every directory entry, solid, region and region tree; fatal when bad.
RT_EXPORT void rt_ck(struct rt_i *rtip);
/// Writes the plot space and the box of every live finite solid as a plot3 stream.
RT_EXPORT void rt_plot_all_bboxes(FILE *fp, struct rt_i *rtip);
/// Writes the plot space and the wireframe of every live finite solid as a plot3 stream.
RT_EXPORT void rt_plot_all_solids(FILE *fp, struct rt_i *rtip);

/* ---- Tree loading ---- */

/// Loads the trees of the named objects into rtip, copying the named attributes (null-terminated
/// list, or null) onto each region; 0, -1 when not loadable, or the walk's negative result.
RT_EXPORT int rt_gettrees_and_attrs(struct rt_i *rtip, const char **attrs, int argc,
                                    const char **argv, int ncpus);
/// rt_gettrees_and_attrs without attributes; 0 (also when some names were not found) or -1.
RT_EXPORT int rt_gettrees(struct rt_i *rtip, int argc, const char **argv, int ncpus);
/// Loads one object on one CPU; 0 or -1.
RT_EXPORT int rt_gettree(struct rt_i *rtip, const char *node);
/// The first solid of rtip, in hash order, made from the object `name`, or null.
RT_EXPORT struct soltab *rt_find_solid(const struct rt_i *rtip, const char *name);
/// Removes empty (OP_NOP) subtrees in place; -1 when the whole tree is empty, else 0.
RT_EXPORT int rt_tree_elim_nops(union tree *tp);

/// Opens the database file read-only and returns a fresh instance over it, copying the title
/// into title_buf (when given, at most size bytes with the terminator); null on failure.
RT_EXPORT struct rt_i *rt_dirbuild(const char *filename, char *title_buf, int size);
/// rt_dirbuild over database bytes held in memory.
RT_EXPORT struct rt_i *rt_dirbuild_inmem(const void *data, b_off_t data_size, char *title_buf,
                                         int size);

/// Model-to-shader matrix of a prepared region: maps the region's box (computed when the given
/// box is degenerate) onto the unit cube; 0, or -1 when the region's path cannot be used.
RT_EXPORT int rt_shader_mat(mat_t model_to_shader, struct rt_i *rtip,
                            const struct region *rp, point_t p_min, point_t p_max);

/// Colours a region from the region-id colour table of dbip, then the process-wide table.
RT_EXPORT void db_mater_color_region(struct db_i *dbip, struct region *regp);
/// Colours a region from the process-wide region-id colour table.
RT_EXPORT void rt_region_color_map(struct region *regp);

ZU_EXTERN_C_END
