#pragma once
// The VRML plug-in: its filters, the scene parser and converter of the reader, and the region
// walks and shapes of the writer.

#include <stdint.h>
#include <stdio.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include <conv/gcv.h>
#include <zn/defines.h>

extern const gcv_filter gcv_conv_vrml_read;
extern const gcv_filter gcv_conv_vrml_write;

/// Node type numbers.
enum vrml_node_type : uint32_t {
    VRML_APPEARANCE = 1,
    VRML_BOX,
    VRML_CONE,
    VRML_COORDINATE,
    VRML_CYLINDER,
    VRML_GROUP,
    VRML_INDEXED_FACE_SET,
    VRML_INDEXED_LINE_SET,
    VRML_MATERIAL,
    VRML_SHAPE,
    VRML_SPHERE,
    VRML_TRANSFORM,
    VRML_PROTO
};

/// One parsed node; the parser's node store owns it, its parent lists it among its children.
struct vrml_node {
    uint32_t type = 0;
    uint32_t mesh = 0;
    std::vector<vrml_node *> children;
    std::string type_name;
    float color[3] = {0, 0, 0};
    // A geometry node that no Material reaches keeps the Material default.
    float diffuse_color[3] = {0.8f, 0.8f, 0.8f};
    float scale[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 0};
    float translation[3] = {0, 0, 0};
    float center[3] = {0, 0, 0};                   ///< Transform: the centre of rotation and scale
    float scale_orientation[4] = {0, 0, 1, 0};     ///< Transform: the frame of the scale
    float size[3] = {0, 0, 0};
    float radius = 0;
    float bottom_radius = 0;
    float height = 0;
    mat_t matrix = {0};
    // IndexedFaceSet: the standard's "ccw", "solid" and "convex" (all TRUE unless the file says
    // otherwise).
    bool ccw = true;
    bool solid = true;
    bool convex = true;
    std::vector<int32_t> coord_index;  ///< with the -1 that ends each face
    std::vector<float> points;
    std::vector<double> params;
};

/// One run's parser state: the prepared text with its cursor, the DEF and PROTO tables, the
/// top-level nodes, and the store of every node made in the run.
struct vrml_parser {
    std::string text;
    size_t pos = 0;
    std::vector<std::pair<std::string, vrml_node *>> defs;
    std::vector<std::pair<std::string, vrml_node *>> protos;
    std::vector<vrml_node *> top;
    std::deque<vrml_node> store;
    int depth = 0;           ///< nodes being parsed, one inside the other
    size_t copy_nodes = 0;   ///< nodes made by USE and prototype copies so far
    size_t copy_values = 0;  ///< indices and point numbers made by those copies so far
};

/// Nodes nested deeper than this are parsed as nothing.
constexpr int kVrmlMaxDepth = 1000;
/// Copies stop (further copies yield nothing) once they would make more nodes than this.
constexpr size_t kVrmlMaxCopyNodes = 1000000;
/// ... or more coordinate indices and point numbers than this.
constexpr size_t kVrmlMaxCopyValues = 20000000;
/// Longest token; the rest of a longer run is skipped.
constexpr size_t kVrmlMaxToken = 511;

/// 2 for a "#VRML V2.0" file, 1 for "#VRML V1.0", else 0.
int vrml_file_version(const char *path);
/// 1 when the file is VRML 2.0.
int vrml_can_read(const char *path);
/// Prepares the file bytes for the tokenizer.
std::string vrml_prepare_text(const std::string &bytes);
/// The next token, or an empty word at the end of the text.
std::string vrml_next_token(vrml_parser &p);
/// Resolves DEF, USE, PROTO, prototype instances and node types; null when the word yields nothing.
vrml_node *vrml_parse_statement(vrml_parser &p, const std::string &word);
/// Parses a node of the type name; null when it yields nothing.
vrml_node *vrml_parse_node(vrml_parser &p, const std::string &type_name);
/// The rotation matrix of an axis and angle (x, y, z, angle), the axis made unit; the identity
/// for an axis of no length.
void vrml_rotation_matrix(const float rotation[4], mat_t m);
/// Reads a 3-component field value.
void vrml_read_vec3(vrml_parser &p, float out[3]);
/// Parses the prepared text into the top-level list.
void vrml_parse_text(vrml_parser &p, const std::string &bytes);
/// Reads and parses the file; 1 when parsed, 0 after logging why not.
int vrml_read_scene(vrml_parser &p, const char *path);
/// Appends every node below, depth first, each before its own children.
void vrml_node_flatten(const std::vector<vrml_node *> &nodes, std::vector<vrml_node *> &out);
/// Builds the parameters of every node of the list.
void vrml_node_params(const std::vector<vrml_node *> &nodes);
/// Builds the vertex list of a mesh node from its coordinate indices: three per triangle, each
/// face (ended by -1 or the list's end) cut into its own triangles, turned where "ccw" is FALSE.
void vrml_face_vertices(vrml_node *node);
/// Turns a Cone's or Cylinder's vectors from z towards y.
void vrml_rotate_params(vrml_node *node);
/// The reader's filter function.
int vrml_read(gcv_context *context, const gcv_opts *opts, const void *options_data,
              const char *path);

// ---- Writer ----

struct db_full_path;
struct db_tree_state;
struct model;
struct nmgregion;
struct resource;
struct rt_bot_internal;
struct rt_comb_internal;
struct rt_db_internal;
struct zu_opt_desc;
struct zu_vls;
union tree;

/// The writer's options.
struct vrml_write_options {
    int32_t bot_dump;      ///< regions of BoTs only, written straight from their triangles
    int32_t evaluate_all;  ///< every region through the NMG booleans, BoTs included
};

/// One write run's state.
struct vrml_write_state {
    const gcv_opts *gcv_options;
    const vrml_write_options *vrml_options;
    FILE *fp;
    struct db_i *dbip;
    uint32_t nmg_debug_start;
    int32_t regions_tried;
    int32_t regions_converted;
    int32_t regions_failed;  ///< ended by a fatal error inside the evaluation
};

/// The BoTs of the region being walked, as private copies.
struct vrml_bot_list {
    uint32_t num_bots;
    uint32_t num_nonbots;  ///< leaves that are not BoTs
    uint32_t capacity;
    rt_bot_internal **bots;
};

/// What every walk callback is handed.
struct vrml_walk_data {
    vrml_write_state *state;
    vrml_bot_list *bots;
    model *m;  ///< receives the tessellations
};

/// The shader settings of a region.
struct vrml_shader_settings {
    char ma_shader[128];
    int shine;
    double transmit;
    double fract;
    double aim[3];
    double angle;
    char file[128];
    int w;
    int n;
};

/// Allocates the option data with its description table.
void vrml_write_create_opts(zu_opt_desc **options_desc, void **options_data);
/// Frees the option data.
void vrml_write_free_opts(void *options_data);
/// The writer's filter function: 1 when the file was written.
int vrml_write(gcv_context *context, const gcv_opts *opts, const void *options_data,
               const char *path);

/// Region-start tests: light regions only, and all but light regions.
int vrml_light_region_start(db_tree_state *tsp, const db_full_path *pathp,
                            const rt_comb_internal *comb, void *client_data);
int vrml_nonlight_region_start(db_tree_state *tsp, const db_full_path *pathp,
                               const rt_comb_internal *comb, void *client_data);
/// Leaf functions: BoTs copied aside, other leaves tessellated (default) or passed over (dump).
union tree *vrml_default_leaf(db_tree_state *tsp, const db_full_path *pathp, rt_db_internal *ip,
                              void *client_data);
union tree *vrml_bot_dump_leaf(db_tree_state *tsp, const db_full_path *pathp, rt_db_internal *ip,
                               void *client_data);
/// Region ends of the three walk modes.
union tree *vrml_default_region_end(db_tree_state *tsp, const db_full_path *pathp,
                                    union tree *curtree, void *client_data);
union tree *vrml_bot_dump_region_end(db_tree_state *tsp, const db_full_path *pathp,
                                     union tree *curtree, void *client_data);
union tree *vrml_nmg_region_end(db_tree_state *tsp, const db_full_path *pathp,
                                union tree *curtree, void *client_data);
/// The region's tree evaluated through the NMG booleans; null when nothing is left or a fatal
/// error inside was caught.
union tree *vrml_boolean_evaluate(vrml_write_state *state, union tree *tp, const db_tree_state *tsp,
                                  const db_full_path *pathp, resource *resp);
/// A private copy of the BoT's mode, orientation, flags, vertices and faces.
rt_bot_internal *vrml_bot_copy(const rt_bot_internal *bot);
/// Frees every copy of the list and sets both counts to 0.
void vrml_bots_free(vrml_bot_list *list);

/// Writes the PointLight or Shape of an evaluated region.
void vrml_write_region(vrml_walk_data *data, const db_tree_state *tsp, const db_full_path *pathp,
                       nmgregion *r);
/// Writes the Shape of a region made of BoTs.
void vrml_write_bot_shape(vrml_write_state *state, const vrml_bot_list *list,
                          const db_full_path *pathp, int region_id);
/// The VRML name of a path text (null: a numbered stand-in).
void vrml_mangle_name(zu_vls *out, const char *path);
/// The number of the head material that a region id uses: 999, 1999, ... 9999.
int vrml_material_number(long region_id);
/// Fills the settings from a shader text (its first word is the shader name).
void vrml_parse_shader(vrml_shader_settings *settings, const char *shader);
