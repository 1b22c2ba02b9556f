#pragma once
// The filters of the OBJ plug-in, and what the reader's mesh construction shares with its run.

#include <conv/gcv.h>
#include <objread/obj_parser.h>
#include <stdint.h>

#include <deque>
#include <vector>

struct rt_wdb;
struct zu_vls;
struct zn_tol;
struct model;
struct nmgregion;
struct zu_ptbl;

extern const gcv_filter gcv_conv_obj_read;
extern const gcv_filter gcv_conv_obj_write;

/// The reader's options.
struct obj_read_options {
    int32_t continue_on_bomb;  ///< fall back to the native BoT on an NMG failure
    int32_t fuse_vertices;     ///< fuse vertices that are near enough
    char grouping_type;        ///< 'g' group, 'm' material, 'n' none, 'o' object, 't' texture
    char mode_type;            ///< 'b' native BoT, 'n' NMG, 'v' BoT via NMG
    int32_t nmg_output_mode;   ///< 1 BoT from NMG, 2 NMG
    double plate_thickness;
    int32_t plate_thickness_set;
    int32_t bot_ignore_normals;
    int32_t open_bot_output_mode;  ///< BoT mode of open surfaces: 1, 3 or 4
    int32_t plot_open;             ///< plot the open edges
    int32_t bot_orientation;       ///< 1 unoriented, 2 ccw, 3 cw
};

/// One read run's state: the run's options and what the contents' accessors returned.
struct ga_t {
    const gcv_opts *gcv_options;
    uint32_t nmg_debug_start;
    const obj_polygonal_attributes_t *polyattributes_list;
    obj_parser_t parser;
    obj_contents_t contents;
    size_t numPolyAttr;
    size_t numGroups;
    const char *const *str_arr_obj_groups;
    size_t numObjects;
    const char *const *str_arr_obj_objects;
    size_t numMaterials;
    const char *const *str_arr_obj_materials;
    size_t numTexmaps;
    const char *const *str_arr_obj_texmaps;
    size_t numVerts;
    const obj_vertex_t *vert_list;
    size_t numNorms;
    const obj_normal_t *norm_list;
    size_t numTexCoords;
    const obj_texture_coord_t *texture_coord_list;
    size_t numNorFaces;
    const size_t *attindex_arr_nv_faces;
    size_t numFaces;
    const size_t *attindex_arr_v_faces;
    size_t numTexFaces;
    const size_t *attindex_arr_tv_faces;
    size_t numTexNorFaces;
    const size_t *attindex_arr_tnv_faces;
};

/// One grouping of faces of one kind.
struct gfi_t {
    const size_t **index_arr_faces;  ///< per face, its references in the contents
    size_t *num_vertices_arr;        ///< per face, its number of references
    size_t *obj_file_face_idx_arr;   ///< per face, its attribute index
    struct zu_vls *raw_grouping_name;
    struct zu_vls *primitive_name;
    size_t num_faces;
    size_t max_faces;
    uint16_t *face_status;    ///< per face: 0 not tested, else the face test's result + 1
    uint16_t closure_status;  ///< 0 not tested, 1 closed, 2 open
    size_t tot_vertices;
    int32_t face_type;      ///< 1 v, 2 tv, 3 nv, 4 tnv
    int32_t grouping_type;  ///< 0 none, 1 group, 2 object, 3 material
    size_t grouping_index;
    size_t *vertex_fuse_map;
    uint16_t *vertex_fuse_flag;
    size_t vertex_fuse_offset;
    size_t num_vertex_fuse;
    /// The references of faces whose coincident corners were merged (index_arr_faces points
    /// into them); null until a face needs it.
    std::deque<std::vector<size_t>> *merged_faces;
};

// Face kinds and grouping types.
#define FACE_V 1
#define FACE_TV 2
#define FACE_NV 3
#define FACE_TNV 4
#define GRP_NONE 0
#define GRP_GROUP 1
#define GRP_OBJECT 2
#define GRP_MATERIAL 3

/// Runs fn(data) under the calling worker's recovery point; false when a fatal error inside
/// jumped back (the NMG scratch of the abandoned work is released).
bool recovering(void (*fn)(void *), void *data);
/// Releases a model that a caught failure may have left in any state (nothing when its record is
/// no longer valid).
void release_model(struct model *m);

/// True when the triangle (nine coordinates) certainly has the plane that its one-face NMG model
/// computes, so that the model would give it the fan (0, 1, 2); false when only the model can
/// tell.
bool triangle_surely_has_plane(const double *pts);

/// Checks every triangle of the region's shells: each vertex in the table, at most three per
/// loop; a violation ends the process.
void check_triangles(const struct nmgregion *r, const struct zu_ptbl *vertices);

/// Collects the faces of one kind that belong to a grouping into a new record (*gfi must be
/// null; stays null when none belongs).
void collect_grouping_faces_indexes(const struct ga_t *ga, struct gfi_t **gfi, int face_type,
                                    int grouping_type, size_t grouping_index);
/// The faces of one kind sorted into their groupings: those of grouping g are
/// faces[start[g]] .. faces[start[g + 1] - 1], ascending.
struct GroupingFaces {
    std::vector<size_t> start;
    std::vector<size_t> faces;
};
/// Sorts the faces of one kind into the groupings of the type.
GroupingFaces bucket_grouping_faces(const struct ga_t *ga, int face_type, int grouping_type, size_t groupings);
/// As collect_grouping_faces_indexes, from the faces sorted into their groupings.
void collect_grouping_faces(const struct ga_t *ga, struct gfi_t **gfi, int face_type, int grouping_type,
                            size_t grouping_index, const GroupingFaces &faces);
/// Releases a grouping record with its arrays and strings.
void free_gfi(struct gfi_t **gfi);

/// The corner's vertex (unscaled), its w, and its texture coordinate and normal with their
/// indices where the face kind has them.
void retrieve_coord_index(const struct ga_t *ga, const struct gfi_t *gfi, size_t face_idx,
                          size_t vert_idx, double vertex[3], double *w, double texture[3],
                          double normal[3], size_t *vofi, size_t *tofi, size_t *nofi);
/// Maps every vertex of the grouping to the first of the vertices equal to it.
void fuse_vertex(const struct ga_t *ga, struct gfi_t *gfi, const struct zn_tol *tol, int exact,
                 double scale);
/// Tests one face: 0 usable, 1 fewer than 3 vertices, 2 a repeated vertex, 3 vertices too close.
int test_face(const struct ga_t *ga, struct gfi_t *gfi, size_t face_idx, const struct zn_tol *tol,
              int quick, int force, double scale);
/// The number of open edges of the grouping's usable faces.
size_t test_closure(const struct ga_t *ga, struct gfi_t *gfi, int plot, const struct zn_tol *tol,
                    double scale);
/// Triangulates the usable faces and writes them as one BoT.
void output_to_bot(const struct ga_t *ga, struct gfi_t *gfi, struct rt_wdb *wdbp,
                   const struct zn_tol *tol, int ignore_normals, int bot_mode, int orientation,
                   double scale, double thickness);
/// Builds, repairs and closes an NMG shell of the grouping and writes it as an NMG (mode 2) or
/// as a BoT made from it; 1 when a fatal error inside was caught, 0 otherwise.
int output_to_nmg(const struct ga_t *ga, struct gfi_t *gfi, struct rt_wdb *wdbp,
                  const struct zn_tol *tol, int nmg_output_mode, double scale);
/// The native BoT conversion of one grouping.
void convert_to_bot(const struct ga_t *ga, struct gfi_t *gfi, struct rt_wdb *wdbp,
                    const struct zn_tol *tol, const struct obj_read_options *opts);
/// The NMG conversion of one grouping; 1 asks the reader to stop its walk.
int convert_via_nmg(const struct ga_t *ga, struct gfi_t *gfi, struct rt_wdb *wdbp,
                    const struct zn_tol *tol, const struct obj_read_options *opts);
