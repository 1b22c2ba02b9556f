#pragma once
// Combinations: the internal record, its v5 body, region data in the standard attributes,
// descriptions and the slots of the combination row of the primitive function table.

#include <stddef.h>
#include <stdint.h>
#include <tracer/export.h>
#include <tracer/tree.h>
#include <zn/defines.h>
#include <zu/vls.h>

struct db_i;
struct model;
struct nmgregion;
struct zg_tess_tol;
struct zn_tol;
struct directory;
struct rt_db_internal;
struct rt_functab;
struct zu_external;
struct zu_attribute_value_set;
struct zu_ptbl;
#ifdef __cplusplus
class ON_Brep;
#else
typedef struct ON_Brep ON_Brep;
#endif

ZU_EXTERN_C_BEGIN

/** A combination's internal record (magic RT_COMB_MAGIC): its boolean tree and region data. */
struct rt_comb_internal {
    uint32_t magic;
    union tree *tree;        // null for an empty combination; owned
    char region_flag;        // nonzero: the combination is a region
    char is_fastgen;         // 0 ordinary, 1 FASTGEN plate mode, 2 FASTGEN volume mode
    int64_t region_id;       // region identifier number
    int64_t aircode;         // non-zero marks a region that models air
    int64_t DUVOmater;       // material code (material_id)
    int64_t los;             // line-of-sight thickness equivalence, 0 to 100
    char rgb_set;            // nonzero: rgb holds the colour
    unsigned char rgb[3];    // red, green, blue
    float temperature;       // kelvins, 0 when unset
    struct zu_vls shader;    // shader text; empty when none
    struct zu_vls material;  // material name; empty when none
    char inherit;            // nonzero: this region data overrides that of combinations below
    struct db_i *src_dbip;   // the database the combination was read from, or null
    char *src_objname;       // the combination's object name, or null; owned
};

/** Sets up an empty combination record in place (magic set, null tree, empty strings). */
RT_EXPORT void rt_comb_internal_init(struct rt_comb_internal *comb);

/* The v5 body ----------------------------------------------------------------------------- */

/** Counts a tree for serialisation into tcsp; returns the stored stack depth value. */
RT_EXPORT size_t db_tree_counter(const union tree *tp, struct db_tree_counter_state *tcsp);
/** Writes the v5 body of a combination into ep and its region data into ip's attributes. */
RT_EXPORT int rt_comb_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                              double local2mm, const struct db_i *dbip);
/** Reads a v5 combination body into ip; 0, or -1 for a body that cannot be read. */
RT_EXPORT int rt_comb_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                              const mat_t mat, const struct db_i *dbip);
/** Applies mat to every database leaf of op's tree; 1 when ip differs from op. */
RT_EXPORT int rt_comb_mat(struct rt_db_internal *op, const mat_t mat,
                          const struct rt_db_internal *ip);

/* Standard attributes and region data ----------------------------------------------------- */

/** One row of the table of standard attributes. */
struct db5_attr_ctype {
    int attr_type;
    int is_binary;
    int attr_subtype;
    const char *name;
    const char *description;
    const char *examples;
    const char *aliases;
    const char *property;
    const char *long_description;
};

// Indices of the standard attributes.
#define ATTR_REGION 0
#define ATTR_REGION_ID 1
#define ATTR_MATERIAL_ID 2
#define ATTR_MATERIAL_NAME 3
#define ATTR_AIR 4
#define ATTR_LOS 5
#define ATTR_COLOR 6
#define ATTR_SHADER 7
#define ATTR_INHERIT 8
#define ATTR_TIMESTAMP 9
#define ATTR_NULL 10

/** The ten standard attributes and a terminating row of empty texts. */
RT_EXPORT extern const struct db5_attr_ctype db5_attr_std[ATTR_NULL + 1];

/** Standard name of row idx (0 to 9), or null. */
RT_EXPORT const char *db5_standard_attribute(int idx);
/** 1 when name is one of the ten standard names (case-insensitive, aliases excluded). */
RT_EXPORT int db5_is_standard_attribute(const char *attrname);
/** Row index of the standard name or alias attrname (case-insensitive), or 10. */
RT_EXPORT int db5_standardize_attribute(const char *attrname);
/** Rewrites aliases to standard names and normalises flags; returns the number of conflicts. */
RT_EXPORT size_t db5_standardize_avs(struct zu_attribute_value_set *avs);
/** Sets the record's region data (and dp's region flag) from the attributes. */
RT_EXPORT void db5_sync_attr_to_comb(struct rt_comb_internal *comb,
                                     const struct zu_attribute_value_set *avs,
                                     struct directory *dp);
/** Writes the record's region data into the attributes. */
RT_EXPORT void db5_sync_comb_to_attr(struct zu_attribute_value_set *avs,
                                     const struct rt_comb_internal *comb);

/* Descriptions ---------------------------------------------------------------------------- */

/** Appends the description of a combination: its region data, then its tree (member list when verbose). */
RT_EXPORT void db_comb_describe(struct zu_vls *str, const struct rt_comb_internal *comb,
                                int verbose, double mm2local);
/** The describe slot of the combination row; 0. */
RT_EXPORT int rt_comb_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                               double mm2local);
/** Colour of a combination, from the record or the region-id colour table: 1 with rgb set, or 0. */
RT_EXPORT int rt_comb_get_color(const struct db_i *dbip, unsigned char rgb[3],
                                const struct rt_comb_internal *comb);
/** Renames every member old_name of the combination dp to new_name: 0, 1, or 2 (write failed). */
RT_EXPORT int db_comb_mvall(struct directory *dp, struct db_i *dbip, const char *old_name,
                            const char *new_name, struct zu_ptbl *stack);

/* Slots of the combination row ------------------------------------------------------------ */

/** Appends the whole record or the value of one key; 0, or 1 for a refused key. */
RT_EXPORT int rt_comb_get(struct zu_vls *logstr, const struct rt_db_internal *intern,
                          const char *item);
/** Applies key/value pairs to the record; 0, or 1 with a message in logstr. */
RT_EXPORT int rt_comb_adjust(struct zu_vls *logstr, struct rt_db_internal *intern, int argc,
                             const char **argv);
/** Appends the Tcl form description of a combination; 0. */
RT_EXPORT int rt_comb_form(struct zu_vls *logstr, const struct rt_functab *ftp);
/** Makes ip an empty combination. */
RT_EXPORT void rt_comb_make(const struct rt_functab *ftp, struct rt_db_internal *intern,
                            double diameter);
/** Releases the combination record of ip and sets idb_ptr to null. */
RT_EXPORT void rt_comb_ifree(struct rt_db_internal *ip);
/** Estimates the volume of the combination's tree by ray tracing it in the database it was
 *  read from: 0 with the estimate written, or -1 with nothing written (and a message logged)
 *  when that cannot be done. */
RT_EXPORT int rt_comb_volume(fastf_t *vol, const struct rt_db_internal *ip);
/** The same for the surface area. */
RT_EXPORT int rt_comb_surf_area(fastf_t *area, const struct rt_db_internal *ip);
/** Tessellates the whole combination (walked by name in the database it was read from) into
 *  one region of m, stored through r; 0, or -1 after a message when nothing results. */
RT_EXPORT int rt_comb_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                           const struct zg_tess_tol *ttol, const struct zn_tol *tol);
/** Evaluates the combination's tree (members read from dbip, under their matrices) into one B-rep
 *  in *b with the B-rep boolean; 0, -1 when a member is missing or cannot be converted or an
 *  operator is not supported, -2 for an empty result. *b is null afterwards for an empty tree or
 *  a failure. The tolerance is not used: the leaves are converted at a fixed one. */
RT_EXPORT int rt_comb_brep(ON_Brep **b, const struct rt_db_internal *ip, const struct zn_tol *tol,
                           const struct db_i *dbip);

ZU_EXTERN_C_END

// Ends through zu_badmagic unless the record is a valid combination record.
#define RT_CK_COMB(_p) ZU_CK_MAGIC(_p, RT_COMB_MAGIC, "rt_comb_internal")
