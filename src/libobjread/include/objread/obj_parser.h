#pragma once
// Wavefront OBJ geometry text read into an in-memory contents record, handed out through plain
// functions. The library links nothing of the system; no exception crosses these calls.
//
// All indices handed out are 0-based (the file's 1-based and negative references are resolved
// while parsing). Counts are returned as int; the output pointer of an accessor may be null, and
// is left untouched when the count is 0.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#define OBJ_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/// A parser: owns the error text of its last parse.
typedef struct obj_parser *obj_parser_t;
/// The contents of one parsed file.
typedef struct obj_contents *obj_contents_t;

/// A geometric vertex.
typedef struct obj_vertex {
    double x, y, z, w;
} obj_vertex_t;

/// A texture coordinate.
typedef struct obj_texture_coord {
    double u, v, w;
} obj_texture_coord_t;

/// A vertex normal.
typedef struct obj_normal {
    double x, y, z;
} obj_normal_t;

/// The attribute state that was current when a point, line or face statement stood in the file.
typedef struct obj_polygonal_attributes {
    size_t groupset_index;
    size_t object_index;
    size_t material_index;
    size_t materiallibset_index;
    size_t texmap_index;
    size_t texmaplibset_index;
    size_t shadow_obj_index;
    size_t trace_obj_index;
    uint32_t smooth_group;  ///< 0 = off
    uint8_t bevel;          ///< 0 off, 1 on
    uint8_t c_interp;       ///< 0 off, 1 on
    uint8_t d_interp;       ///< 0 off, 1 on
    uint8_t level_of_detail;
} obj_polygonal_attributes_t;

/// Makes a parser with an empty error text: 0, 12 when memory runs out, -1 otherwise.
OBJ_EXPORT int obj_parser_create(obj_parser_t *parser);
/// Releases a parser; null is ignored.
OBJ_EXPORT void obj_parser_destroy(obj_parser_t parser);
/// Parses a file: 0 with new contents; errno when it cannot be opened; 12 out of memory; -1 on
/// a reported error (see obj_parse_error).
OBJ_EXPORT int obj_parse(const char *filename, obj_parser_t parser, obj_contents_t *contents);
/// Parses an open stream from its current position; results as obj_parse.
OBJ_EXPORT int obj_fparse(FILE *stream, obj_parser_t parser, obj_contents_t *contents);
/// The error text of the last parse, or null when it is empty.
OBJ_EXPORT const char *obj_parse_error(obj_parser_t parser);
/// Releases the contents (not the name strings handed out); null is ignored; returns 0.
OBJ_EXPORT int obj_contents_destroy(obj_contents_t contents);

/// The geometric vertices.
OBJ_EXPORT int obj_vertices(obj_contents_t contents, const obj_vertex_t **vertices);
/// The texture coordinates.
OBJ_EXPORT int obj_texture_coord(obj_contents_t contents,
                                 const obj_texture_coord_t **texture_coords);
/// The vertex normals.
OBJ_EXPORT int obj_normals(obj_contents_t contents, const obj_normal_t **normals);

// The name accessors hand out fresh copies made with malloc on every call; the caller frees
// each string. The array itself belongs to the contents.

/// The group names; group 0 is "default".
OBJ_EXPORT int obj_groups(obj_contents_t contents, const char *const **groups);
/// The number of group sets.
OBJ_EXPORT int obj_num_groupsets(obj_contents_t contents);
/// The group indices of a group set, ascending.
OBJ_EXPORT int obj_groupset(obj_contents_t contents, size_t set, const size_t **indices);
/// The object names.
OBJ_EXPORT int obj_objects(obj_contents_t contents, const char *const **objects);
/// The material names.
OBJ_EXPORT int obj_materials(obj_contents_t contents, const char *const **materials);
/// The material library names.
OBJ_EXPORT int obj_materiallibs(obj_contents_t contents, const char *const **libs);
/// The number of material library sets.
OBJ_EXPORT int obj_num_materiallibsets(obj_contents_t contents);
/// The material library indices of a set, ascending.
OBJ_EXPORT int obj_materiallibset(obj_contents_t contents, size_t set, const size_t **indices);
/// The texture map names.
OBJ_EXPORT int obj_texmaps(obj_contents_t contents, const char *const **texmaps);
/// The texture map library names.
OBJ_EXPORT int obj_texmaplibs(obj_contents_t contents, const char *const **libs);
/// The number of texture map library sets.
OBJ_EXPORT int obj_num_texmaplibsets(obj_contents_t contents);
/// The texture map library indices of a set, ascending.
OBJ_EXPORT int obj_texmaplibset(obj_contents_t contents, size_t set, const size_t **indices);
/// The shadow object names.
OBJ_EXPORT int obj_shadow_objs(obj_contents_t contents, const char *const **objs);
/// The trace object names.
OBJ_EXPORT int obj_trace_objs(obj_contents_t contents, const char *const **objs);

/// The attribute records, one per point, line and face, in file order.
OBJ_EXPORT int obj_polygonal_attributes(obj_contents_t contents,
                                        const obj_polygonal_attributes_t **attributes);

/// The attribute index of every point element.
OBJ_EXPORT int obj_polygonal_v_points(obj_contents_t contents, const size_t **attindex);
/// The vertex indices of one point element.
OBJ_EXPORT int obj_polygonal_v_point_vertices(obj_contents_t contents, size_t point,
                                              const size_t **indices);
/// The attribute index of every line with vertex references only.
OBJ_EXPORT int obj_polygonal_v_lines(obj_contents_t contents, const size_t **attindex);
/// The vertex indices of one such line.
OBJ_EXPORT int obj_polygonal_v_line_vertices(obj_contents_t contents, size_t line,
                                             const size_t **indices);
/// The attribute index of every line with texture references.
OBJ_EXPORT int obj_polygonal_tv_lines(obj_contents_t contents, const size_t **attindex);
/// The (vertex, texture) index pairs of one such line.
OBJ_EXPORT int obj_polygonal_tv_line_vertices(obj_contents_t contents, size_t line,
                                              const size_t (**indices)[2]);
/// The attribute index of every face with vertex references only.
OBJ_EXPORT int obj_polygonal_v_faces(obj_contents_t contents, const size_t **attindex);
/// The vertex indices of one such face.
OBJ_EXPORT int obj_polygonal_v_face_vertices(obj_contents_t contents, size_t face,
                                             const size_t **indices);
/// The attribute index of every face with texture references.
OBJ_EXPORT int obj_polygonal_tv_faces(obj_contents_t contents, const size_t **attindex);
/// The (vertex, texture) index pairs of one such face.
OBJ_EXPORT int obj_polygonal_tv_face_vertices(obj_contents_t contents, size_t face,
                                              const size_t (**indices)[2]);
/// The attribute index of every face with normal references.
OBJ_EXPORT int obj_polygonal_nv_faces(obj_contents_t contents, const size_t **attindex);
/// The (vertex, normal) index pairs of one such face.
OBJ_EXPORT int obj_polygonal_nv_face_vertices(obj_contents_t contents, size_t face,
                                              const size_t (**indices)[2]);
/// The attribute index of every face with texture and normal references.
OBJ_EXPORT int obj_polygonal_tnv_faces(obj_contents_t contents, const size_t **attindex);
/// The (vertex, texture, normal) index triples of one such face.
OBJ_EXPORT int obj_polygonal_tnv_face_vertices(obj_contents_t contents, size_t face,
                                               const size_t (**indices)[3]);

#ifdef __cplusplus
}
#endif
