// The table of v5 major/minor type codes with their tags and descriptions, and its lookups.

#include <string.h>

#include <tracer/db5.h>

extern "C" {

// Answers lookups from v5 major/minor codes to tags and descriptions, and back, by scanning one
// constant table, so no state changes between calls. The row finders walk it from the top and the
// first match wins, which makes row order part of the behaviour: where several rows share a code
// pair, the earliest gives the tag. The exported functions wrap a finder; they return 0 after
// filling the caller's pointers, or 1 with those pointers untouched when no row fits. Element
// sizes of the binary types come from a separate small array indexed by minor code.
const struct db5_type db5_type_table[] = {
    {1, 1, 1, "tor", "torus"},
    {1, 2, 1, "tgc", "truncated general cone"},
    {1, 3, 1, "ell", "ellipsoid"},
    {1, 4, 1, "arb8", "arb8"},
    {1, 5, 1, "ars", "waterline"},
    {1, 6, 1, "half", "halfspace"},
    {1, 7, 1, "rec", "right elliptical cylinder"},
    {1, 9, 1, "bspline", "B-spline"},
    {1, 10, 1, "sph", "sphere"},
    {1, 11, 1, "nmg", "nmg"},
    {1, 12, 1, "ebm", "extruded bitmap"},
    {1, 13, 1, "vol", "voxels"},
    {1, 14, 1, "arbn", "arbn"},
    {1, 15, 1, "pipe", "pipe"},
    {1, 16, 1, "particle", "particle"},
    {1, 17, 1, "rpc", "right parabolic cylinder"},
    {1, 18, 1, "rhc", "right hyperbolic cylinder"},
    {1, 19, 1, "epa", "elliptical paraboloid"},
    {1, 20, 1, "ehy", "elliptical hyperboloid"},
    {1, 21, 1, "eto", "elliptical torus"},
    {1, 22, 1, "grip", "grip"},
    {1, 23, 1, "joint", "joint"},
    {1, 25, 1, "dsp", "displacement map (height field)"},
    {1, 26, 1, "sketch", "sketch"},
    {1, 42, 1, "annot", "annotation"},
    {1, 45, 1, "script", "script"},
    {1, 27, 1, "extrude", "extrusion"},
    {1, 28, 1, "submodel", "submodel"},
    {1, 29, 1, "cline", "cline"},
    {1, 30, 1, "bot", "bag of triangles"},
    {1, 31, 1, "combination", "combination"},
    {1, 37, 1, "brep", "Boundary Representation"},
    {1, 43, 1, "hrt", "Heart"},
    {1, 0, 0, "zarvik", "Zarvik geometry"},
    {2, 0, 0, "attribonly", "attribute only"},
    {9, 2, 1, "float", "array of floats"},
    {9, 2, 1, "f", "array of floats"},
    {9, 3, 1, "double", "array of doubles"},
    {9, 3, 1, "d", "array of doubles"},
    {9, 4, 1, "u8", "array of unsigned 8-bit ints"},
    {9, 5, 1, "u16", "array of unsigned 16-bit ints"},
    {9, 6, 1, "u32", "array of unsigned 32-bit ints"},
    {9, 6, 1, "uint", "array of unsigned 32-bit ints"},
    {9, 6, 1, "ui", "array of unsigned 32-bit ints"},
    {9, 7, 1, "u64", "array of unsigned 64-bit ints"},
    {9, 12, 1, "8", "array of 8-bit ints"},
    {9, 13, 1, "16", "array of 16-bit ints"},
    {9, 14, 1, "32", "array of 32-bit ints"},
    {9, 14, 1, "int", "array of 32-bit ints"},
    {9, 14, 1, "i", "array of 32-bit ints"},
    {9, 15, 1, "64", "array of 64-bit ints"},
    {9, 0, 0, "binunif", "uniform-array binary"},
    {0, 0, 0, nullptr, nullptr},
};

}  // extern "C"

namespace {

// The catch-all row of a major, or null.
const struct db5_type *row_of_major(int major) {
    // Major code 0 marks the end row, so asking for major 0 gives null. For major 9 the scan
    // passes the rows that heed a minor and stops at binunif.
    for (const struct db5_type *tp = db5_type_table; tp->major_code != 0; tp++)
        if (tp->major_code == major && !tp->heed_minor) return tp;
    return nullptr;
}

// The row of a major/minor pair. A catch-all row answers only for majors whose rows before it
// name no other minor, so geometry and binary minors without a row of their own are not found.
const struct db5_type *row_of_codes(int major, int minor) {
    // Remembers that the major has specific rows ahead of its catch-all. For 1/8 it becomes true
    // at tor, so the zarvik row is passed over and the result is null; for 2/7 it is still false
    // at attribonly, which is returned whatever the minor.
    bool other_minor_seen = false;
    for (const struct db5_type *tp = db5_type_table; tp->major_code != 0; tp++) {
        if (tp->major_code != major) continue;
        if (tp->heed_minor) {
            // Codes 9/6 fit the rows u32, uint and ui; u32 is returned because it stands first.
            if (tp->minor_code == minor) return tp;
            other_minor_seen = true;
        } else if (!other_minor_seen) {
            return tp;
        }
    }
    return nullptr;
}

// Matching is exact and case-sensitive. Aliases have rows of their own, so float and f both lead
// to 9/2.
const struct db5_type *row_of_tag(const char *tag) {
    if (!tag) return nullptr;
    // Testing the major code first keeps strcmp away from the end row, whose tag is null.
    for (const struct db5_type *tp = db5_type_table; tp->major_code != 0; tp++)
        if (strcmp(tp->tag, tag) == 0) return tp;
    return nullptr;
}

// Rows that share a description also share their codes, so taking the first match loses nothing
// when only the codes are wanted.
const struct db5_type *row_of_descrip(const char *descrip) {
    if (!descrip) return nullptr;
    for (const struct db5_type *tp = db5_type_table; tp->major_code != 0; tp++)
        if (strcmp(tp->description, descrip) == 0) return tp;
    return nullptr;
}

// Element sizes of binary-uniform minors 2..15.
const size_t kBinuSizes[] = {4, 8, 1, 2, 4, 8, 0, 0, 0, 0, 1, 2, 4, 8};

size_t binu_size(int minor) {
    // Guards the index below, which is the minor less 2: minor 2 reads entry 0 and minor 15 reads
    // entry 13.
    if (minor < 2 || minor > 15) return 0;
    // Minors 8 to 11 land on entries 6 to 9 and give 0, the same answer as a minor out of range,
    // so a caller has to check for 0 before dividing by the size.
    return kBinuSizes[minor - 2];
}

}  // namespace

extern "C" {

int db5_type_tag_from_major(const char **tag, int major) {
    const struct db5_type *tp = row_of_major(major);
    if (!tp) return 1;
    *tag = tp->tag;
    return 0;
}

int db5_type_descrip_from_major(const char **descrip, int major) {
    const struct db5_type *tp = row_of_major(major);
    if (!tp) return 1;
    *descrip = tp->description;
    return 0;
}

// Fails for 9/8 although major 9 is known, because row_of_codes ignores binunif once it has seen
// other rows of that major; db5_type_tag_from_major would still give binunif.
int db5_type_tag_from_codes(const char **tag, int major, int minor) {
    const struct db5_type *tp = row_of_codes(major, minor);
    if (!tp) return 1;
    *tag = tp->tag;
    return 0;
}

int db5_type_descrip_from_codes(const char **descrip, int major, int minor) {
    const struct db5_type *tp = row_of_codes(major, minor);
    if (!tp) return 1;
    *descrip = tp->description;
    return 0;
}

// The tag of a catch-all row yields minor 0, so zarvik gives 1/0.
int db5_type_codes_from_tag(int *major, int *minor, const char *tag) {
    const struct db5_type *tp = row_of_tag(tag);
    if (!tp) return 1;
    *major = tp->major_code;
    *minor = tp->minor_code;
    return 0;
}

int db5_type_codes_from_descrip(int *major, int *minor, const char *descrip) {
    const struct db5_type *tp = row_of_descrip(descrip);
    if (!tp) return 1;
    *major = tp->major_code;
    *minor = tp->minor_code;
    return 0;
}

size_t db5_type_sizeof_h_binu(int minor) { return binu_size(minor); }

size_t db5_type_sizeof_n_binu(int minor) { return binu_size(minor); }

}  // extern "C"
