#pragma once
// The contents record and the parse state shared by the scanner, the statements and the calls.

#include <objread/obj_parser.h>
#include <stdio.h>

#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

// One element kind: per element its attribute index and its reference range, and the kind's
// references, N sizes each.
template <int N>
struct obj_element_kind {
    std::vector<size_t> attindex;
    std::vector<size_t> first;
    std::vector<size_t> count;
    std::vector<size_t> refs;
};

struct obj_contents {
    std::vector<obj_vertex_t> vertices;
    std::vector<obj_texture_coord_t> texture_coords;
    std::vector<obj_normal_t> normals;
    std::vector<std::string> groups;
    std::vector<std::vector<size_t>> groupsets;
    std::vector<std::string> objects;
    std::vector<std::string> materials;
    std::vector<std::string> materiallibs;
    std::vector<std::vector<size_t>> materiallibsets;
    std::vector<std::string> texmaps;
    std::vector<std::string> texmaplibs;
    std::vector<std::vector<size_t>> texmaplibsets;
    std::vector<std::string> shadow_objs;
    std::vector<std::string> trace_objs;
    std::vector<obj_polygonal_attributes_t> attributes;
    obj_element_kind<1> v_points, v_lines, v_faces;
    obj_element_kind<2> tv_lines, tv_faces, nv_faces;
    obj_element_kind<3> tnv_faces;
    // The name arrays handed out so far; their strings belong to the callers.
    std::list<std::vector<char *>> handed;
};

struct obj_parser {
    std::string error;
};

namespace objread {

// A kind of unique names (groups, material libraries, texture map libraries) with its sets.
struct UniqueNames {
    std::vector<std::string> *names;
    std::vector<std::vector<size_t>> *sets;
    std::unordered_map<std::string, size_t> index;
    std::map<std::vector<std::string>, size_t> set_index;
};

// One parse: the input, the collected messages, the current attribute state and the tables of
// the unique kinds.
struct ParseState {
    obj_contents *contents;
    std::string filename;
    long line = 1;
    FILE *stream;
    std::string errors;
    bool error_flag = false;
    obj_polygonal_attributes_t current{};
    UniqueNames groups, materiallibs, texmaplibs;
    std::string last_name;

    // Writes the first failure of the parse into the messages; every failure sets the flag.
    void report(const std::string &message);
};

// Runs the scanner and the parser over the state's stream.
void parse_stream(ParseState &state);

}  // namespace objread
