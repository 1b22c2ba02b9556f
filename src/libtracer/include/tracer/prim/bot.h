#pragma once
// The BoT ("bag of triangles"): a triangle mesh as a surface, a closed volume or a plate. Its
// record, storage in both database formats, text interface, condensing, picking aids and the
// in-place mesh operations (fusing, face sorting, flipping).

#include <stddef.h>
#include <stdint.h>
#include <tracer/export.h>
#include <tracer/functab.h>
#include <zn/defines.h>
#include <zu/export.h>
#include <zu/list.h>
#include <zu/magic.h>

ZU_EXTERN_C_BEGIN

struct db_i;
struct model;
struct nmgregion;
struct zg_tess_tol;
struct rt_db_internal;
struct rt_parameter_set;
struct zn_tol;
struct zu_bitv;
struct zu_external;
struct zu_vls;

// Modes.
#define RT_BOT_SURFACE 1      // a sheet with no volume
#define RT_BOT_SOLID 2        // a closed volume
#define RT_BOT_PLATE 3        // plate of given thickness per face
#define RT_BOT_PLATE_NOCOS 4  // plate without obliquity effect

// Orientations: the winding of each face seen from outside.
#define RT_BOT_UNORIENTED 1
#define RT_BOT_CCW 2
#define RT_BOT_CW 3

// Flag bits.
#define RT_BOT_HAS_SURFACE_NORMALS 0x1
#define RT_BOT_USE_NORMALS 0x2
#define RT_BOT_USE_FLOATS 0x4
#define RT_BOT_HAS_TEXTURE_UVS 0x8

// A triangle mesh. Each array is null exactly when its count is 0; thickness and face_mode exist
// (one entry per face) only in the plate modes.
struct rt_bot_internal {
    uint32_t magic;             // RT_BOT_INTERNAL_MAGIC
    unsigned char bot_mode;     // RT_BOT_SURFACE .. RT_BOT_PLATE_NOCOS
    unsigned char orientation;  // RT_BOT_UNORIENTED, RT_BOT_CCW or RT_BOT_CW
    unsigned char bot_flags;    // RT_BOT_HAS_SURFACE_NORMALS ...
    size_t num_faces;
    int *faces;  // 3 vertex indices per face, in winding order
    size_t num_vertices;
    fastf_t *vertices;          // x, y, z per vertex, millimetres
    fastf_t *thickness;         // per face, plate modes only
    struct zu_bitv *face_mode;  // bit set: thickness appended to the hit point; plate modes only
    size_t num_normals;
    fastf_t *normals;  // 3 per normal
    size_t num_face_normals;
    int *face_normals;  // 3 normal indices per face
    size_t num_uvs;
    fastf_t *uvs;  // 3 per texture coordinate
    size_t num_face_uvs;
    int *face_uvs;  // 3 texture indices per face
};

// Ends through zu_badmagic unless the pointer is an rt_bot_internal.
#define RT_BOT_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_BOT_INTERNAL_MAGIC, "rt_bot_internal")

// One undirected edge of bot_edge_table, kept in the chain of its lower vertex.
struct bot_edge {
    int other;    // the higher vertex index
    size_t uses;  // face sides running along the edge
    struct bot_edge *next;
};

// Storage -------------------------------------------------------------------------------------

// Reads a v4 BoT record into ip, vertices transformed by mat (identity when null); 0 or -1.
RT_EXPORT int rt_bot_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip);
// Writes v4 records, lengths scaled by local2mm; 0, or -1 (nothing written) for another type
// or a mode other than 1 to 4.
RT_EXPORT int rt_bot_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                             double local2mm, const struct db_i *dbip);
// Reads a v5 body; the result of rt_bot_mat applied in place, or -1 for a defective body.
RT_EXPORT int rt_bot_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip);
// Writes the v5 body, lengths scaled by local2mm; 0, or -1 (nothing written) for another type
// or a mode other than 1 to 4.
RT_EXPORT int rt_bot_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                             double local2mm, const struct db_i *dbip);
// Transforms the vertices (and normals, texture coordinates) of ip into op; 0, or 1 when the two
// records differ in shape. op may be ip.
RT_EXPORT int rt_bot_mat(struct rt_db_internal *op, const mat_t mat,
                         const struct rt_db_internal *ip);
// Transform slot; 0.
RT_EXPORT int rt_bot_xform(struct rt_db_internal *op, const mat_t mat, struct rt_db_internal *ip,
                           int release, struct db_i *dbip);
// Frees every array of the record and clears it (not the record itself); null is ignored.
RT_EXPORT void rt_bot_internal_free(struct rt_bot_internal *bot);
// Release slot: frees the record of ip.
RT_EXPORT void rt_bot_ifree(struct rt_db_internal *ip);

// Text interface ------------------------------------------------------------------------------

// Appends a summary (every face when verbose >= 100, lengths times mm2local); 0.
RT_EXPORT int rt_bot_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                              double mm2local);
// Writes the whole BoT, or the attribute named attr, as Tcl-style text; 0, or 1 with a message.
RT_EXPORT int rt_bot_get(struct zu_vls *logstr, const struct rt_db_internal *ip, const char *attr);
// Applies name/value pairs in order; 0, or 1 with the first error's message (earlier pairs
// stay applied).
RT_EXPORT int rt_bot_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                            const char **argv);
// Appends the attribute template; 0.
RT_EXPORT int rt_bot_form(struct zu_vls *logstr, const struct rt_functab *ftp);
// The BoT has no parameters; 0.
RT_EXPORT int rt_bot_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);

// Condensing and picking ----------------------------------------------------------------------

// The mesh as a region of m: one face per triangle with three distinct, non-collinear corners
// in range (two, one per side, for a surface mesh), shared vertices and edges; 0, or -1 for a
// plate-mode mesh (condensed and reported, nothing made).
RT_EXPORT int rt_bot_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol);
// The B-rep of the tessellation's planar faces, added to *b (made when null).
RT_EXPORT void rt_bot_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol);

// Removes vertices no face uses; the number removed, or -1 (record unchanged) when a face names
// a vertex out of range.
RT_EXPORT int rt_bot_condense(struct rt_bot_internal *bot);
// Allocates the list of undirected edges (pairs of vertex indices) into *edge_list; the number of
// edges, 0 with nothing allocated when there are no faces. Free with zu_free.
RT_EXPORT size_t rt_bot_get_edge_list(const struct rt_bot_internal *bot, size_t **edge_list);
// 1 when the list holds the edge a-b in either direction, else 0.
RT_EXPORT int rt_bot_edge_in_list(size_t v1, size_t v2, const size_t edge_list[],
                                  size_t edge_count);
// Index of the vertex whose view projection lies nearest pt2, or -1 without vertices.
RT_EXPORT int rt_bot_find_v_nearest_pt2(const struct rt_bot_internal *bot, const point2d_t pt2,
                                        const mat_t mat);
// Writes the vertices of the edge whose projection lies nearest pt2 (nearer end first); 0, or -1
// without faces or edges.
RT_EXPORT int rt_bot_find_e_nearest_pt2(int *vert1, int *vert2, const struct rt_bot_internal *bot,
                                        const point2d_t pt2, const mat_t mat);

// Properties and mesh operations --------------------------------------------------------------

// Named property ("faces", "orientation", "type"/"mode", "vertices", "minEdge", "maxEdge",
// matched as a prefix); -1 for an unknown name.
RT_EXPORT double rt_bot_propget(struct rt_bot_internal *bot, const char *property);
// Builds the per-vertex chains of undirected edges; the number of distinct edges.
RT_EXPORT int bot_edge_table(struct rt_bot_internal *bot, struct bot_edge ***edges);
// Frees a table built by bot_edge_table for num_vertices vertices.
RT_EXPORT void bot_edge_table_free(struct bot_edge **edges, size_t num_vertices);
// Merges vertices equal within tol, keeping the first; the number removed.
RT_EXPORT int rt_bot_vertex_fuse(struct rt_bot_internal *bot, const struct zn_tol *tol);
// 1 when triangle b runs along a's first side in a's direction, else 0.
RT_EXPORT int rt_bot_same_orientation(const int *a, const int *b);
// Removes duplicate faces, keeping the first; the number removed.
RT_EXPORT int rt_bot_face_fuse(struct rt_bot_internal *bot);
// Regroups the faces into connected pieces of at most tris_per_piece faces; 0, or 1 (unchanged).
RT_EXPORT int rt_bot_sort_faces(struct rt_bot_internal *bot, size_t tris_per_piece);
// Reverses the winding of every face; 0.
RT_EXPORT int rt_bot_flip(struct rt_bot_internal *bot);

// Decimation -----------------------------------------------------------------------------------

// Collapses edges in place while every changed face stays within max_chord_error of the input
// surface and within max_normal_error degrees of its input normal, and only edges not longer than
// min_edge_length (a limit of -1 or less, or a length not above 1e-77, is not applied); stops
// before fewer than 5 faces remain. Unused vertices are dropped afterwards. The number of edges
// collapsed, or -1 / -2 (mesh unchanged) when the mesh is unusable or the bookkeeping disagrees.
RT_EXPORT int rt_bot_decimate(struct rt_bot_internal *bot, fastf_t max_chord_error,
                              fastf_t max_normal_error, fastf_t min_edge_length);
// Decimates in place by quadric edge collapses that keep the surface within about feature_size
// of where it was, then reorders the faces for vertex locality; the face and vertex counts shrink
// (the arrays keep their allocation, per-face arrays are not touched). The number of edges
// removed; 0 with "invalid feature_size" logged for a negative feature size.
RT_EXPORT size_t rt_bot_decimate_gct(struct rt_bot_internal *bot, fastf_t feature_size);

// Splitting, patches and merging ---------------------------------------------------------------

struct rt_arb_internal;
struct model;
struct nmgregion;
struct zg_tess_tol;
struct zview;

// One BoT of a result list. The head of a list is an element with a null bot whose link
// carries ZU_LIST_HEAD_MAGIC; free the whole list with rt_bot_list_free.
struct rt_bot_list {
    struct zu_list l;
    struct rt_bot_internal *bot;
};

// Work record for one face of a mesh being regrouped.
struct bot_face_ref {
    struct zu_list l;
    int v[3];  // vertex indices of the face
    int i;     // face index in the source mesh
};

// A new BoT holding the faces of the list `faces` (bot_face_ref records, in list order) of
// `bot`, with only the vertices they use. Normals and texture coordinates are not copied.
RT_EXPORT struct rt_bot_internal *rt_bot_create(const struct rt_bot_internal *bot,
                                                const struct zu_list *faces);
// The edge-connected parts of the mesh as new BoTs; empty for fewer than two faces, for a mesh
// of one part, or (with a message) when a face names a vertex out of range.
RT_EXPORT struct rt_bot_list *rt_bot_split(const struct rt_bot_internal *bot);
// The faces grouped by the axis direction their normals face most (+Z patch first); empty for
// fewer than two faces or (with a message) when a face names a vertex out of range.
RT_EXPORT struct rt_bot_list *rt_bot_patches(const struct rt_bot_internal *bot);
// Frees every element of the list and the head; with fbots set, the BoTs as well.
RT_EXPORT void rt_bot_list_free(struct rt_bot_list *headRblp, int fbots);
// One new unoriented BoT holding the vertices and faces of all `num_bots` inputs in order.
RT_EXPORT struct rt_bot_internal *rt_bot_merge(size_t num_bots,
                                               const struct rt_bot_internal *const *bots);

// Measures --------------------------------------------------------------------------------------

// Enclosed volume (plates: area times thickness); 0 for a surface mesh.
RT_EXPORT void rt_bot_volume(fastf_t *vol, const struct rt_db_internal *ip);
// Sum of the face areas.
RT_EXPORT void rt_bot_surf_area(fastf_t *area, const struct rt_db_internal *ip);
// The point of key "V" (the first vertex, transformed by mat; identity when null): the key
// used, or null for another key, a null point or record, or a mesh without vertices.
RT_EXPORT const char *rt_bot_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                      const struct rt_db_internal *ip, const struct zn_tol *tol);
// Principal-axis frame of the points pts[idx[0..count-1]]: centre (mean), right-handed unit axes
// in order of ascending spread and the eigenvalues of the covariance as extents; 1, or 0 when
// there are no points or the mean is not finite.
RT_EXPORT int bot_principal_box(point_t center, vect_t axes[3], vect_t extents,
                                const point_t *pts, const int *idx, size_t count);
// The box around every vertex along the principal axes, as eight corners; 0, or -1 for an empty
// or non-finite vertex set.
RT_EXPORT int rt_bot_oriented_bbox(struct rt_arb_internal *bbox, struct rt_db_internal *ip,
                                   const fastf_t tol);

// Drawing ---------------------------------------------------------------------------------------

// Wireframe of every face, or only the bounding box when the view's bot_threshold is set and
// not above the face count; 0.
RT_EXPORT int rt_bot_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                          const struct zview *view);
// Filled triangles, counter-clockwise, with corner normals when the mesh uses them; 0.
RT_EXPORT int rt_bot_plot_poly(struct zu_list *vhead, struct rt_db_internal *ip,
                               const struct zg_tess_tol *ttol, const struct zn_tol *tol);
// Adaptive drawing draws nothing for a mesh; 0.
RT_EXPORT int rt_bot_adaptive_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                                   const struct zn_tol *tol, const struct zview *view,
                                   fastf_t s_size);

// Ray tracing -----------------------------------------------------------------------------------

struct application;
struct curvature;
struct hit;
struct rt_i;
struct seg;
struct soltab;
struct uv_coords;
struct xray;

// One prepared triangle: first vertex, the two edges from it, the unit normal by the
// counter-clockwise rule, the length of the edges' cross product, its three corner normals in
// the order A, B, C (or null) and the face it came from.
struct bot_triangle {
    point_t A;
    vect_t AB;  // B - A
    vect_t AC;  // C - A
    vect_t face_norm;
    fastf_t face_norm_scalar;  // |AB x AC|
    fastf_t *norms;            // 9 values, or null
    uint64_t face_id;
    uint64_t reserved;  // pads the record to two cache lines
};

// One node of the flattened hierarchy. An interior node (n_primitives 0) is followed by its first
// child and points to its second; a leaf names a range of the ordered triangles.
struct bvh_flat_node {
    fastf_t bounds[6];  // min x, y, z, max x, y, z
    uint64_t n_primitives;
    union {
        uint64_t first_prim_offset;
        const struct bvh_flat_node *other_child;
    } data;
};

// The hierarchy of a prepared BoT and its triangles in leaf order.
struct spatial_partition_s {
    struct bvh_flat_node *nodes;  // depth first, root first, each on its own cache line
    void *nodes_block;            // the allocation holding nodes
    size_t n_nodes;
    struct bot_triangle *tris;    // leaf order, aligned to a cache line
    void *tris_block;             // the allocation holding tris
    size_t n_tris;
    fastf_t *normals;             // 9 per triangle, or null
    fastf_t reach;                // radius about the solid's centre holding every triangle, or 0
};

// Prepared data of one BoT solid, held in st_specific.
struct bot_specific {
    unsigned char bot_mode;
    unsigned char bot_orientation;
    unsigned char bot_flags;
    // The partition's reach rounded upwards, and its shot data (the nodes_block), beside the
    // mode in the record's first 16 bytes: a ray that passes the solid by is told so from one
    // line, and a walk asks for the partition, the data's header and its root at once.
    float bot_reach;
    const void *bot_shot_data;
    size_t bot_ntri;               // valid triangles prepared
    fastf_t *bot_thickness;        // per face of the record, or null
    struct zu_bitv *bot_facemode;  // per face of the record, or null
    struct spatial_partition_s *tie;
};

// Checks the faces, builds the hierarchy and sets the solid's box, centre and radii; 0, or -1 when
// the solid is to be dropped.
RT_EXPORT int rt_bot_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
// Appends the ray's segments through the solid; the number of hits used, 0 for a miss.
RT_EXPORT int rt_bot_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                          struct seg *seghead);
// Sets the hit point and, where the mesh carries corner normals, the interpolated normal.
RT_EXPORT void rt_bot_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
// A flat surface: both curvatures 0.
RT_EXPORT void rt_bot_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);
// The mesh has no texture mapping of its own: the coordinates stay as they are.
RT_EXPORT void rt_bot_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                         struct uv_coords *uvp);
// Prints nothing.
RT_EXPORT void rt_bot_print(const struct soltab *stp);
// Releases the prepared data and the calling thread's hit storage.
RT_EXPORT void rt_bot_free(struct soltab *stp);
// Box of the vertices the faces use; 0, or -1 on bad input.
RT_EXPORT int rt_bot_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                          const struct zn_tol *tol);
// Average of the vertices after unused ones are removed from the record.
RT_EXPORT void rt_bot_centroid(point_t *cent, const struct rt_db_internal *ip);
// Pairs sorted hits of an unoriented solid into segments (hits is reordered and shortened); the
// number of hits paired.
RT_EXPORT size_t rt_bot_unoriented_segs(struct hit *hits, size_t nhits, struct soltab *stp,
                                        struct xray *rp, struct application *ap,
                                        struct seg *seghead, struct bot_specific *bot);

// Orientation checks, winding sync and normal smoothing ----------------------------------------

struct partition;

// 1 when the faces of an oriented solid point inward, 0 when they point outward or the test does
// not apply (null record, not a solid, unoriented, no usable box), -1 when no face decided.
RT_EXPORT int rt_bot_inside_out(const struct rt_bot_internal *bot);
// Rewinds faces in place so that every edge-connected part takes the winding of its
// highest-numbered face; 0.
RT_EXPORT int rt_bot_sync(struct rt_bot_internal *bot);
// Gives every face corner the unit sum of the normals of the faces at its vertex that lie within
// tol_angle radians of the face's own; an unoriented solid learns its outward side from the ray
// tracer over the object `name` of dbip. 0, -2 for an angle outside 0..pi, -3 for an unoriented
// BoT that is not a solid, -1 when the object cannot be loaded (record left as it was).
RT_EXPORT int rt_bot_smooth(struct rt_bot_internal *bot, const char *name, struct db_i *dbip,
                            fastf_t tol_angle);
// Hit callback of the smoothing rays: stores the outward normal of face a_user into the normal
// array a_uptr; 1.
RT_EXPORT int rt_bot_smooth_hit(struct application *ap, struct partition *PartHeadp,
                                struct seg *segs);
// Miss callback of the smoothing rays; 0.
RT_EXPORT int rt_bot_smooth_miss(struct application *ap);

// Plate-mode meshes to volumes, repair ------------------------------------------------------------

// Turns a plate-mode BoT into a closed solid: the union of a sphere at every vertex, a tube along
// every edge and a prism for every face, sized by the face thicknesses (with round_edges 0 the
// open boundary stays square). A plate of uniform thickness is first simplified while that keeps
// the area within max_area_change and removes more than min_face_reduction of the faces. quiet
// silences the progress and report lines. 0 with *out a new solid BoT (null when nothing has a
// thickness), 1 for a null argument or a BoT not in plate mode, -1 when a union fails.
RT_EXPORT int rt_bot_plate_to_vol(struct rt_bot_internal **out, struct rt_bot_internal *bot,
                                  int round_edges, int quiet, fastf_t max_area_change,
                                  fastf_t min_face_reduction);

// Settings and results of rt_bot_repair.
struct rt_bot_repair_settings {
    fastf_t max_hole_area;     // largest hole to fill, mm^2 (0: the percentage decides)
    fastf_t max_hole_percent;  // largest hole as a percentage of the surface area
    int lint;                  // non-zero: check the repaired mesh by ray tracing
    int not_manifold;          // out: 1 when the hole-filled mesh is still not a manifold
    int lint_result;           // out: rt_bot_repair_lint of the repaired mesh
    fastf_t volume;            // out: volume of the hole-filled mesh
};

// Makes a closed, consistently oriented solid of a mesh, merging coincident vertices and then
// filling holes within the settings' limits; the input is not changed. 0 with *out a new solid
// BoT, 1 when nothing needs or admits repair (*out null), -1 for a null argument or a failed
// repair (*out null).
RT_EXPORT int rt_bot_repair(struct rt_bot_internal **out, struct rt_bot_internal *bot,
                            struct rt_bot_repair_settings *settings);

// Shoots back into every face but the last from just outside it; 0 when every ray hit, 1 when one
// missed ("rt_bot_repair lint: unexpected miss" is logged), -1 for a null or faceless BoT or when
// the test database cannot be set up.
RT_EXPORT int rt_bot_repair_lint(struct rt_bot_internal *bot);

// Copies, face removal and ray-traced checks ---------------------------------------------------

struct zu_ptbl;

// A deep copy of bot, or null for null.
RT_EXPORT struct rt_bot_internal *rt_bot_dup(const struct rt_bot_internal *bot);
// A new BoT without the faces whose indices the table holds (entries are indices, not pointers)
// and without unused vertices, thickness, face modes, normals or texture data; it has no faces
// at all when 2 or fewer remain. Null for a null or empty table, or when a face names a vertex
// out of range.
RT_EXPORT struct rt_bot_internal *rt_bot_remove_faces(struct zu_ptbl *rm_face_indices,
                                                      const struct rt_bot_internal *bot);
// Shoots into every face of a solid BoT already loaded and prepared in rtip and reports the
// faces whose ray misses or meets a slab thinner than tol near the face; 1 when one was found,
// else 0. The reported indices are appended to ofaces in ascending order; with ofaces null the
// check stops at the first. ignored is not read.
RT_EXPORT int rt_bot_thin_check(struct zu_ptbl *ofaces, struct rt_bot_internal *bot,
                                struct rt_i *rtip, int ignored, fastf_t tol);
// As rt_bot_thin_check, reporting the faces at both ends of a sliver (2^-23 to 0.0005 mm long)
// met right behind the face, which boolean evaluation tends to lose.
RT_EXPORT int rt_bot_csg_miss_check(struct zu_ptbl *ofaces, struct rt_bot_internal *bot,
                                    struct rt_i *rtip, int ignored);

ZU_EXTERN_C_END
