// OBJ parser: the input parsed from a memory stream, then every accessor over every index it
// reports; the name copies handed out are freed.

#include <objread/obj_parser.h>
#include <stdio.h>
#include <stdlib.h>

#include <initializer_list>

namespace {

// Only the strings are freed, not the array that lists them. With a count of zero or less the loop
// does not run, so a names pointer left null is never followed.
void take_names(obj_contents_t c, int (*fn)(obj_contents_t, const char *const **)) {
    const char *const *names = nullptr;
    const int n = fn(c, &names);
    for (int i = 0; i < n; ++i) free(const_cast<char *>(names[i]));
}

// Adding up each index forces a read of the whole length that the accessor reported for the set.
size_t sum_sets(obj_contents_t c, int (*num)(obj_contents_t),
                int (*set)(obj_contents_t, size_t, const size_t **)) {
    size_t sum = 0;
    for (int i = 0; i < num(c); ++i) {
        const size_t *idx = nullptr;
        const int n = set(c, static_cast<size_t>(i), &idx);
        for (int k = 0; k < n; ++k) sum += idx[k];
    }
    return sum;
}

// Out is deduced from the refs accessor, so one body serves plain indices and index tuples alike.
// The width passed in must equal the number of size_t values in one Out, which nothing here
// checks.
template <class Out>
size_t sum_elements(obj_contents_t c, int (*list)(obj_contents_t, const size_t **),
                    int (*refs)(obj_contents_t, size_t, Out **), size_t width) {
    const size_t *att = nullptr;
    const int n = list(c, &att);
    size_t sum = 0;
    for (int i = 0; i < n; ++i) {
        sum += att[i];
        Out *r = nullptr;
        const int m = refs(c, static_cast<size_t>(i), &r);
        // The tuples are walked as one flat run: with m = 4 and width = 3 the last value read is
        // flat[11].
        const size_t *flat = reinterpret_cast<const size_t *>(r);
        for (int k = 0; k < m; ++k)
            for (size_t w = 0; w < width; ++w) sum += flat[width * k + w];
    }
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // POSIX lets fmemopen refuse a size of zero.
    if (size == 0) return 0;
    // The stream reads straight from the fuzzer's buffer; it is opened for reading only, so the
    // cast leads to no write.
    FILE *fp = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (!fp) return 0;
    obj_parser_t parser = nullptr;
    if (obj_parser_create(&parser) != 0) {
        fclose(fp);
        return 0;
    }
    // The syntax-error messages go to standard error, which the fuzzer keeps quiet.
    obj_contents_t c = nullptr;
    if (obj_fparse(fp, parser, &c) == 0) {
        size_t sum = 0;
        const obj_vertex_t *v = nullptr;
        // Comparing with zero reads the field yet avoids converting a float to size_t, which is
        // undefined for NaN, negative or huge values.
        for (int i = 0, n = obj_vertices(c, &v); i < n; ++i)
            sum += static_cast<size_t>(v[i].w != 0);
        const obj_texture_coord_t *t = nullptr;
        for (int i = 0, n = obj_texture_coord(c, &t); i < n; ++i)
            sum += static_cast<size_t>(t[i].u != 0);
        const obj_normal_t *nr = nullptr;
        for (int i = 0, n = obj_normals(c, &nr); i < n; ++i)
            sum += static_cast<size_t>(nr[i].z != 0);
        // These eight accessors share one signature, which lets a single list hold them.
        for (auto fn : {obj_groups, obj_objects, obj_materials, obj_materiallibs, obj_texmaps,
                        obj_texmaplibs, obj_shadow_objs, obj_trace_objs})
            take_names(c, fn);
        sum += sum_sets(c, obj_num_groupsets, obj_groupset);
        sum += sum_sets(c, obj_num_materiallibsets, obj_materiallibset);
        sum += sum_sets(c, obj_num_texmaplibsets, obj_texmaplibset);
        const obj_polygonal_attributes_t *a = nullptr;
        for (int i = 0, n = obj_polygonal_attributes(c, &a); i < n; ++i)
            sum += a[i].groupset_index + a[i].object_index + a[i].material_index +
                   a[i].level_of_detail;
        sum += sum_elements(c, obj_polygonal_v_points, obj_polygonal_v_point_vertices, 1);
        sum += sum_elements(c, obj_polygonal_v_lines, obj_polygonal_v_line_vertices, 1);
        sum += sum_elements(c, obj_polygonal_tv_lines, obj_polygonal_tv_line_vertices, 2);
        sum += sum_elements(c, obj_polygonal_v_faces, obj_polygonal_v_face_vertices, 1);
        sum += sum_elements(c, obj_polygonal_tv_faces, obj_polygonal_tv_face_vertices, 2);
        sum += sum_elements(c, obj_polygonal_nv_faces, obj_polygonal_nv_face_vertices, 2);
        sum += sum_elements(c, obj_polygonal_tnv_faces, obj_polygonal_tnv_face_vertices, 3);
        // The volatile store keeps the compiler from dropping the sum and the reads behind it.
        static volatile size_t sink;
        sink = sum;
        obj_contents_destroy(c);
    } else {
        (void)obj_parse_error(parser);
    }
    // Runs after both outcomes, and only once the error text has been asked for.
    obj_parser_destroy(parser);
    fclose(fp);
    return 0;
}
