// The calls of the OBJ parser library: parsers, parses of files and streams, and the accessors
// of the parsed contents. Every entry catches what the parse throws: running out of memory gives
// 12, any other failure -1.

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <exception>
#include <memory>
#include <new>
#include <string>

#include "obj_private.h"

namespace {

// The number is written out here, but obj_parse can also return errno from a failed open, so the
// caller may see other positive values too.
constexpr int kOutOfMemory = 12;  // ENOMEM

// Prints to stdout and gives the -1 that the callers return unchanged, for a null parser pointer
// and for exceptions of no known type.
int unexpected() {
    printf("unexpected error encountered\n");
    return -1;
}

// A parse of an open stream; the file name only names the input in messages.
int parse(FILE *stream, const char *filename, obj_parser_t parser, obj_contents_t *contents) {
    // These checks come before the parser is touched, so a null argument gives -1 and leaves any
    // earlier error text as it was.
    if (!stream || !parser || !contents) return -1;
    try {
        // The contents stay owned by this pointer until the parse has succeeded; an early return
        // or an exception frees them and the caller's handle is never written.
        auto c = std::make_unique<obj_contents>();
        objread::ParseState state;
        state.contents = c.get();
        // The name becomes a std::string here, so it must not be null: obj_parse has checked it
        // and obj_fparse passes "".
        state.filename = filename;
        state.stream = stream;
        // Each table points at the vectors inside *c, so the contents must stay at this address
        // for as long as the state is used.
        state.groups = {&c->groups, &c->groupsets, {}, {}};
        state.materiallibs = {&c->materiallibs, &c->materiallibsets, {}, {}};
        state.texmaplibs = {&c->texmaplibs, &c->texmaplibsets, {}, {}};
        // Group 0 "default" in set 0, and the empty library sets 0.
        c->groups.push_back("default");
        // Set 0 holds one entry, the index 0 of "default", so an element that precedes any group
        // statement still has a valid set.
        c->groupsets.push_back({0});
        state.groups.index.emplace("default", 0);
        // The set index is keyed by the list of names, not of numbers. Seeding it lets a later
        // list equal to {"default"} find set 0 instead of adding a second one.
        state.groups.set_index.emplace(std::vector<std::string>{"default"}, 0);
        c->materiallibsets.emplace_back();
        // The key of an empty library set is the empty list, matching the set with no entries just
        // added.
        state.materiallibs.set_index.emplace(std::vector<std::string>{}, 0);
        c->texmaplibsets.emplace_back();
        state.texmaplibs.set_index.emplace(std::vector<std::string>{}, 0);

        objread::parse_stream(state);

        // Copied on success as well, so a good parse clears the text an earlier failed parse left
        // behind.
        parser->error = state.errors;
        // Returning here destroys the partly filled contents; only the messages survive, in the
        // parser.
        if (state.error_flag) return -1;
        *contents = c.release();
        return 0;
    } catch (const std::bad_alloc &) {
        return kOutOfMemory;
    } catch (const std::exception &e) {
        // Storing the text can itself run out of memory. That second exception is swallowed so
        // that none crosses the C interface.
        try {
            parser->error = e.what();
        } catch (...) {
        }
        return -1;
    } catch (...) {
        return unexpected();
    }
}

// Hands out a pointer into the vector itself, with no copy: it stays owned by the contents and
// ends with obj_contents_destroy. An empty vector leaves *out as it was, so callers must go by the
// returned count.
template <class T>
int hand_out(const std::vector<T> &v, const T **out) {
    if (!v.empty() && out) *out = v.data();
    return static_cast<int>(v.size());
}

// Fresh malloc copies of the names; the array stays with the contents.
int hand_out_names(obj_contents_t c, const std::vector<std::string> &names,
                   const char *const **out) {
    if (names.empty()) return 0;
    // A null out asks for the count alone, and no copies are made that somebody would have to
    // free.
    if (!out) return static_cast<int>(names.size());
    try {
        // The copies are gathered in a local array first, so *out changes only after every name
        // has been copied.
        std::vector<char *> copies(names.size(), nullptr);
        for (size_t i = 0; i < names.size(); ++i) {
            copies[i] = static_cast<char *>(malloc(names[i].size() + 1));
            if (!copies[i]) {
                // Only entries below i have been allocated at this point. The 0 returned next
                // looks the same to the caller as a list without names.
                for (size_t k = 0; k < i; ++k) free(copies[k]);
                return 0;
            }
            // The extra byte takes the terminating zero along.
            memcpy(copies[i], names[i].c_str(), names[i].size() + 1);
        }
        // A list keeps its nodes in place as it grows, so arrays handed out by earlier calls stay
        // valid until the contents are destroyed. The caller frees each string but never the
        // array.
        c->handed.push_back(std::move(copies));
        *out = c->handed.back().data();
        return static_cast<int>(names.size());
    } catch (...) {
        return 0;
    }
}

// The set number is used unchecked and must be below the matching obj_num_ count. An empty set,
// such as library set 0, returns 0 and leaves *out alone.
int hand_out_set(const std::vector<std::vector<size_t>> &sets, size_t set, const size_t **out) {
    return hand_out(sets[set], out);
}

// Gives one attribute index per element, so the returned count is also the number of elements of
// this kind.
template <int N>
int elements(const obj_element_kind<N> &k, const size_t **out) {
    return hand_out(k.attindex, out);
}

// Gives the references of one element, which must be below the count that elements() returns for
// the same kind. Out is a plain size for N = 1 and an array of N sizes otherwise, so the caller
// steps by whole references.
template <int N, class Out>
int element_refs(const obj_element_kind<N> &k, size_t element, Out **out) {
    const size_t count = k.count[element];
    // The range start counts references, not sizes: with N = 3 and a start of 4 the data begins at
    // size 12.
    if (count && out) *out = reinterpret_cast<Out *>(k.refs.data() + N * k.first[element]);
    return static_cast<int>(count);
}

}  // namespace

extern "C" {

int obj_parser_create(obj_parser_t *parser) {
    if (!parser) return unexpected();
    try {
        *parser = new obj_parser;
        return 0;
    } catch (const std::bad_alloc &) {
        return kOutOfMemory;
    } catch (...) {
        return unexpected();
    }
}

// A null parser is accepted. The contents keep no link to the parser, so the two may be destroyed
// in either order.
void obj_parser_destroy(obj_parser_t parser) {
    delete parser;
}

int obj_parse(const char *filename, obj_parser_t parser, obj_contents_t *contents) {
    if (!filename) return -1;
    FILE *fp = fopen(filename, "rb");
    // The parser is not touched when the open fails, so obj_parse_error still gives the text of
    // the parse before.
    if (!fp) return errno;
    const int result = parse(fp, filename, parser, contents);
    // parse lets no exception out, so the file is closed on every outcome.
    fclose(fp);
    return result;
}

// The stream remains the caller's to close. With no file name, messages begin with the colon
// before the line number, as in ":5: ...".
int obj_fparse(FILE *stream, obj_parser_t parser, obj_contents_t *contents) {
    return parse(stream, "", parser, contents);
}

// The returned pointer belongs to the parser and holds only until its next parse or its
// destruction.
const char *obj_parse_error(obj_parser_t parser) {
    return parser && !parser->error.empty() ? parser->error.c_str() : nullptr;
}

// Also frees the name arrays handed out, but not the strings in them, which the callers free. Null
// is accepted.
int obj_contents_destroy(obj_contents_t contents) {
    delete contents;
    return 0;
}

int obj_vertices(obj_contents_t c, const obj_vertex_t **out) {
    return hand_out(c->vertices, out);
}
int obj_texture_coord(obj_contents_t c, const obj_texture_coord_t **out) {
    return hand_out(c->texture_coords, out);
}
int obj_normals(obj_contents_t c, const obj_normal_t **out) {
    return hand_out(c->normals, out);
}
int obj_groups(obj_contents_t c, const char *const **out) {
    return hand_out_names(c, c->groups, out);
}
int obj_num_groupsets(obj_contents_t c) {
    return static_cast<int>(c->groupsets.size());
}
int obj_groupset(obj_contents_t c, size_t set, const size_t **out) {
    return hand_out_set(c->groupsets, set, out);
}
int obj_objects(obj_contents_t c, const char *const **out) {
    return hand_out_names(c, c->objects, out);
}
int obj_materials(obj_contents_t c, const char *const **out) {
    return hand_out_names(c, c->materials, out);
}
int obj_materiallibs(obj_contents_t c, const char *const **out) {
    return hand_out_names(c, c->materiallibs, out);
}
int obj_num_materiallibsets(obj_contents_t c) {
    return static_cast<int>(c->materiallibsets.size());
}
int obj_materiallibset(obj_contents_t c, size_t set, const size_t **out) {
    return hand_out_set(c->materiallibsets, set, out);
}
int obj_texmaps(obj_contents_t c, const char *const **out) {
    return hand_out_names(c, c->texmaps, out);
}
int obj_texmaplibs(obj_contents_t c, const char *const **out) {
    return hand_out_names(c, c->texmaplibs, out);
}
int obj_num_texmaplibsets(obj_contents_t c) {
    return static_cast<int>(c->texmaplibsets.size());
}
int obj_texmaplibset(obj_contents_t c, size_t set, const size_t **out) {
    return hand_out_set(c->texmaplibsets, set, out);
}
int obj_shadow_objs(obj_contents_t c, const char *const **out) {
    return hand_out_names(c, c->shadow_objs, out);
}
int obj_trace_objs(obj_contents_t c, const char *const **out) {
    return hand_out_names(c, c->trace_objs, out);
}
// The attribute index of an element, whatever its kind, is a position in this one array.
int obj_polygonal_attributes(obj_contents_t c, const obj_polygonal_attributes_t **out) {
    return hand_out(c->attributes, out);
}
int obj_polygonal_v_points(obj_contents_t c, const size_t **out) {
    return elements(c->v_points, out);
}
int obj_polygonal_v_point_vertices(obj_contents_t c, size_t e, const size_t **out) {
    return element_refs(c->v_points, e, out);
}
int obj_polygonal_v_lines(obj_contents_t c, const size_t **out) {
    return elements(c->v_lines, out);
}
int obj_polygonal_v_line_vertices(obj_contents_t c, size_t e, const size_t **out) {
    return element_refs(c->v_lines, e, out);
}
int obj_polygonal_tv_lines(obj_contents_t c, const size_t **out) {
    return elements(c->tv_lines, out);
}
int obj_polygonal_tv_line_vertices(obj_contents_t c, size_t e, const size_t (**out)[2]) {
    return element_refs(c->tv_lines, e, out);
}
int obj_polygonal_v_faces(obj_contents_t c, const size_t **out) {
    return elements(c->v_faces, out);
}
int obj_polygonal_v_face_vertices(obj_contents_t c, size_t e, const size_t **out) {
    return element_refs(c->v_faces, e, out);
}
int obj_polygonal_tv_faces(obj_contents_t c, const size_t **out) {
    return elements(c->tv_faces, out);
}
int obj_polygonal_tv_face_vertices(obj_contents_t c, size_t e, const size_t (**out)[2]) {
    return element_refs(c->tv_faces, e, out);
}
int obj_polygonal_nv_faces(obj_contents_t c, const size_t **out) {
    return elements(c->nv_faces, out);
}
int obj_polygonal_nv_face_vertices(obj_contents_t c, size_t e, const size_t (**out)[2]) {
    return element_refs(c->nv_faces, e, out);
}
int obj_polygonal_tnv_faces(obj_contents_t c, const size_t **out) {
    return elements(c->tnv_faces, out);
}
int obj_polygonal_tnv_face_vertices(obj_contents_t c, size_t e, const size_t (**out)[3]) {
    return element_refs(c->tnv_faces, e, out);
}

}  // extern "C"
