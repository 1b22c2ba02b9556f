#pragma once
// The curve segments that sketches and annotations share (lines, arcs, NURBS and Bezier curves):
// their stored form, deep copy, release, list text and parsing from list words.

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <tracer/prim/sketch_seg.h>
#include <zu/external.h>
#include <zu/vls.h>

namespace sketch {

// A reader over stored bytes that never steps past their end. Counts are compared with the bytes
// left in 64-bit arithmetic, so no count can make a size wrap.
struct Reader {
    const uint8_t *p;
    size_t left;

    bool has(uint64_t n) const { return n <= left; }
    bool u32(uint32_t *out) {
        if (left < 4) return false;
        *out = zu_glong(p);
        p += 4;
        left -= 4;
        return true;
    }
    // A word whose bit pattern is the int (vertex indices, flags).
    bool word(int *out) {
        uint32_t v;
        if (!u32(&v)) return false;
        *out = (int)v;
        return true;
    }
    // A count or degree: false past the end or when negative.
    bool count(int *out) { return word(out) && *out >= 0; }
    bool doubles(fastf_t *out, uint64_t n) {
        if (n > left / 8) return false;
        zu_cv_ntohd(out, p, (size_t)n);
        p += 8 * n;
        left -= 8 * n;
        return true;
    }
    bool words(int *out, uint64_t n) {
        if (n > left / 4) return false;
        for (uint64_t i = 0; i < n; i++) word(&out[i]);
        return true;
    }
    // True when the next four bytes are `tag`.
    bool at(const char *tag) const { return left >= 4 && memcmp(p, tag, 4) == 0; }
    // True when the next four bytes are one of the four curve segment tags.
    bool at_curve_tag() const;
    void skip(size_t n) {
        p += n;
        left -= n;
    }
    // A NUL-terminated text; false when no NUL lies within the bytes.
    bool text(struct zu_vls *out);
};

enum class ReadResult { ok, short_body, bad_segment, unknown_tag };

// Reads one curve segment, tag first, into a new record in *out (set as soon as the record
// exists, so that the caller frees a partial one). A NURBS curve must have its order in
// 1..c_size and c_size + order knots; counts and degrees must not be negative.
ReadResult read_curve_segment(Reader *in, void **out);

// Bytes of a stored curve segment (the v4 record allows 12 more for a NURBS curve); 0 for a
// segment of another kind.
size_t curve_segment_size(const void *seg, bool v4);

// Writes a curve segment with its lengths scaled; the byte after it, or null for a segment of
// another kind (nothing written).
uint8_t *write_curve_segment(uint8_t *cp, const void *seg, double local2mm);

// A new deep copy of a curve segment, or null for a segment of another kind.
void *copy_curve_segment(const void *seg);

// Appends " { line ... }" and the like for a curve segment; false for another kind.
bool append_curve_segment(struct zu_vls *str, const void *seg);

// A new curve segment from the words of a list element ("line", "carc", "bezier", "nurb" and
// key/value pairs). Null with *failed and the message set for a bad element; null without
// *failed for a kind that is no curve. With strict_nurbs a NURBS curve whose order, knots,
// control points and weights disagree fails; otherwise missing weights are taken as 1.
void *parse_curve_segment(struct zu_vls *logstr, int argc, char **argv, bool strict_nurbs,
                          bool *failed);

// Builds the segments of a segment list text (one list element a segment, read by `parse`; an
// empty element ends the list) into a new array *segs (never null) of *count entries: 0, 1
// (with the message parse set) or -1 when the text cannot be split; on failure nothing is kept.
int parse_segment_list(struct zu_vls *logstr, const char *value,
                       void *(*parse)(struct zu_vls *, int, char **, bool *),
                       bool (*release)(void *), void ***segs, size_t *count);

// Appends " {x y}" for each vertex.
void append_vertices(struct zu_vls *str, const point2d_t *verts, size_t count);

// Appends "x y" of the vertex numbered by the text after the first character of `attr`; 0, or 1
// after "ERROR: Illegal vertex number\n" for a number outside the list.
int get_vertex(struct zu_vls *str, const point2d_t *verts, size_t count, const char *attr);

// Replaces the vertex list from the numbers of `value` (braces ignored), taken in pairs; 0, or 1
// with the message for an odd count (the list is then kept).
int adjust_vertex_list(struct zu_vls *logstr, point2d_t **verts, size_t *count,
                       const char *value);

uint8_t *put_double(uint8_t *cp, fastf_t v);

}  // namespace sketch
