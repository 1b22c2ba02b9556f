#pragma once
// The VRML plug-in: its filters, and the scene parser and converter of the reader.

#include <stdint.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include <conv/gcv.h>
#include <zn/defines.h>

extern const gcv_filter gcv_conv_vrml_read;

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
    float size[3] = {0, 0, 0};
    float radius = 0;
    float bottom_radius = 0;
    float height = 0;
    mat_t matrix = {0};
    std::vector<int32_t> coord_index;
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
/// Builds the vertex list of a mesh node from its coordinate indices.
void vrml_face_vertices(vrml_node *node);
/// Turns a Cone's or Cylinder's vectors from z towards y.
void vrml_rotate_params(vrml_node *node);
/// The reader's filter function.
int vrml_read(gcv_context *context, const gcv_opts *opts, const void *options_data,
              const char *path);
