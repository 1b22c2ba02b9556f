// The curve segments shared by sketches and annotations: stored form, copy, release, list text
// and parsing.

#include <limits.h>
#include <stdlib.h>
#include <zu/str.h>
#include <tracer/prim_util.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/tcl_list.h>

#include "curve_seg_private.h"
#include "sketch_private.h"

namespace {

// Handles line, arc, NURB and Bezier segments through untyped pointers, using the magic number in
// the first 32 bits to tell which struct follows. Stored bytes come in through read_curve_segment
// and go out through write_curve_segment, whose output length curve_segment_size must match. Text
// goes out through append_curve_segment and comes back through parse_curve_segment, while
// parse_segment_list walks a whole list with callbacks. Segments name their vertices by index, and
// the vertex helpers at the end handle the coordinates separately. NURB and Bezier segments own
// their arrays, so they must be copied with copy_curve_segment and released with free_segment.
constexpr char kLineTag[] = "lseg";
constexpr char kArcTag[] = "carc";
constexpr char kNurbTag[] = "nurb";
constexpr char kBezierTag[] = "bezi";

const char kBezierCountError[] =
    "ERROR: degree and number of control points disagree for a Bezier segment\n";
const char kNurbCountError[] =
    "ERROR: order, knots, control points and weights disagree for a NURB segment\n";

// The memory is zeroed, so array pointers start null and counts start at 0. That lets free_segment
// release a segment that was only partly filled. T must have magic as its first member, because
// the other functions read it through a uint32_t pointer.
template <typename T>
T *new_segment(uint32_t magic) {
    auto *s = (T *)zu_calloc(1, sizeof(T), "curve segment");
    s->magic = magic;
    return s;
}

// Copies four characters and leaves out the terminator of the tag constant; the stored form has no
// NUL there.
uint8_t *put_tag(uint8_t *cp, const char *tag) {
    memcpy(cp, tag, 4);
    return cp + 4;
}

// Gives null for a missing or empty source, so callers need no separate test. The bytes are copied
// as they are, which suits plain numbers only.
template <typename T>
T *copy_array(const T *in, size_t n, const char *label) {
    if (!in || n == 0) return nullptr;
    auto *out = (T *)zu_malloc(n * sizeof(T), label);
    memcpy(out, in, n * sizeof(T));
    return out;
}

// The numbers of a Tcl list in a new array (freed with zu_free) and their count.
int read_numbers(const char *text, fastf_t **out) {
    *out = nullptr;
    // The old value of *out is dropped without being released, so a caller that may already hold
    // an array frees it first, as parse_nurb does.
    int len = 0;
    return rt_tcl_list_to_fastf_array(text, out, &len);
}

int read_indices(const char *text, int **out) {
    *out = nullptr;
    int len = 0;
    return rt_tcl_list_to_int_array(text, out, &len);
}

// Reads key and value pairs after the kind word in argv[0], going by the first letter of each key.
// Keys may come in any order, so the counts are compared after the loop. In strict mode a
// disagreement frees the segment and sets *failed; otherwise the segment is kept and missing
// weights are filled in.
void *parse_nurb(zu_vls *logstr, int argc, char **argv, bool strict, bool *failed) {
    auto *nsg = new_segment<nurb_seg>(CURVE_NURB_MAGIC);
    int nweights = 0;
    // The bound requires a value after each key, so a last key without one is ignored: with argc 6
    // the pairs start at 1 and 3, and the word at 5 is skipped.
    for (int i = 1; i + 1 < argc; i += 2) {
        const char *v = argv[i + 1];
        switch (argv[i][0]) {
            case 'O':
                zu_opt_int(nullptr, 1, &v, &nsg->order);
                break;
            case 'T':
                zu_opt_int(nullptr, 1, &v, &nsg->pt_type);
                break;
            case 'K':
                // A repeated key replaces the earlier list, which has to be freed here or it would
                // leak. P and W do the same.
                if (nsg->k.knots) zu_free(nsg->k.knots, "nsg->k.knots");
                nsg->k.k_size = read_numbers(v, &nsg->k.knots);
                break;
            case 'P':
                if (nsg->ctl_points) zu_free(nsg->ctl_points, "nsg->ctl_points");
                nsg->c_size = read_indices(v, &nsg->ctl_points);
                break;
            case 'W':
                if (nsg->weights) zu_free(nsg->weights, "nsg->weights");
                nweights = read_numbers(v, &nsg->weights);
                break;
            default:
                break;
        }
    }
    // Worked out after the loop because T may follow W in the text.
    bool rational = RT_NURB_IS_RATIONAL(nsg->pt_type);
    if (strict) {
        // The stored form and every reader rely on these agreeing: order in 1..c_size, c_size +
        // order knots, one weight per control point exactly when the curve is rational.
        bool ok = nsg->order >= 1 && nsg->order <= nsg->c_size &&
                  (long)nsg->k.k_size == (long)nsg->c_size + nsg->order &&
                  (!rational || nweights == nsg->c_size);
        // For example, order 3 with 4 control points needs 3 + 4 = 7 knots; 6 knots are refused.
        if (!ok) {
            zu_vls_strcat(logstr, kNurbCountError);
            sketch::free_segment(nsg);
            *failed = true;
            return nullptr;
        }
        // Weights on a non-rational curve are dropped, because append_curve_segment prints them
        // whenever the pointer is set, while the stored form goes by pt_type.
        if (!rational && nsg->weights) {
            zu_free(nsg->weights, "nsg->weights");
            nsg->weights = nullptr;
        }
    } else if ((nsg->weights || rational) && nweights < nsg->c_size) {
        // Weights are kept one per control point: missing weights are 1.
        nsg->weights =
            (fastf_t *)zu_realloc(nsg->weights, nsg->c_size * sizeof(fastf_t), "nsg->weights");
        // With 4 control points and 2 weights given, entries 2 and 3 become 1.
        for (int k = nweights; k < nsg->c_size; k++) nsg->weights[k] = 1.0;
    }
    return nsg;
}

}  // namespace

// Looks at the coming bytes without consuming them, so read_curve_segment still finds the tag in
// place.
bool sketch::Reader::at_curve_tag() const {
    return at(kLineTag) || at(kArcTag) || at(kNurbTag) || at(kBezierTag);
}

bool sketch::Reader::text(zu_vls *out) {
    // The search is limited to the bytes left. If no NUL lies within them, the function fails with
    // the read position and the output unchanged.
    const void *nul = left ? memchr(p, '\0', left) : nullptr;
    if (!nul) return false;
    size_t n = (size_t)((const uint8_t *)nul - p);
    zu_vls_strncpy(out, (const char *)p, n);
    // The terminator is consumed too: for "abc" n is 3 and the reader moves on by 4.
    skip(n + 1);
    return true;
}

// Writes the value in network byte order and returns the position just after its 8 bytes, so calls
// can be chained.
uint8_t *sketch::put_double(uint8_t *cp, fastf_t v) {
    zu_cv_htond(cp, &v, 1);
    return cp + 8;
}

// *out is set as soon as the segment is allocated, before its fields are read. After a failure the
// caller can therefore still reach a partly read segment and must release it. When the tag itself
// is missing or unknown, *out is not written.
sketch::ReadResult sketch::read_curve_segment(Reader *in, void **out) {
    if (!in->has(4)) return ReadResult::short_body;
    if (in->at(kLineTag)) {
        in->skip(4);
        auto *lsg = new_segment<line_seg>(CURVE_LSEG_MAGIC);
        *out = lsg;
        if (!in->word(&lsg->start) || !in->word(&lsg->end)) return ReadResult::short_body;
    } else if (in->at(kArcTag)) {
        in->skip(4);
        auto *csg = new_segment<carc_seg>(CURVE_CARC_MAGIC);
        *out = csg;
        // Stored as orientation before center_is_left.
        if (!in->word(&csg->start) || !in->word(&csg->end) || !in->word(&csg->orientation) ||
            !in->word(&csg->center_is_left) || !in->doubles(&csg->radius, 1))
            return ReadResult::short_body;
    } else if (in->at(kNurbTag)) {
        in->skip(4);
        auto *nsg = new_segment<nurb_seg>(CURVE_NURB_MAGIC);
        *out = nsg;
        int k_size = 0;
        // A failed read in this group gives bad_segment, whereas the line and arc branches answer
        // short_body.
        if (!in->word(&nsg->order) || !in->word(&nsg->pt_type) || !in->count(&k_size))
            return ReadResult::bad_segment;
        // The body must really hold the claimed number of knots before memory is allocated for
        // them. The product is taken in 64 bits: 600,000,000 knots make 4,800,000,000 bytes, which
        // would not fit in 32.
        if (!in->has(8 * (uint64_t)k_size)) return ReadResult::short_body;
        // A count of 0 still allocates one element rather than asking for an empty block.
        nsg->k.knots = (fastf_t *)zu_calloc(k_size ? k_size : 1, sizeof(fastf_t), "nsg->k.knots");
        nsg->k.k_size = k_size;
        in->doubles(nsg->k.knots, (uint64_t)k_size);
        int c_size = 0;
        if (!in->count(&c_size)) return ReadResult::bad_segment;
        if (!in->has(4 * (uint64_t)c_size)) return ReadResult::short_body;
        nsg->ctl_points = (int *)zu_calloc(c_size ? c_size : 1, sizeof(int), "nsg->ctl_points");
        nsg->c_size = c_size;
        in->words(nsg->ctl_points, (uint64_t)c_size);
        // Weights are present in the body just for rational curves. curve_segment_size and
        // write_curve_segment use the same test, and all three must change together.
        if (RT_NURB_IS_RATIONAL(nsg->pt_type)) {
            if (!in->has(8 * (uint64_t)c_size)) return ReadResult::short_body;
            nsg->weights =
                (fastf_t *)zu_calloc(c_size ? c_size : 1, sizeof(fastf_t), "nsg->weights");
            in->doubles(nsg->weights, (uint64_t)c_size);
        }
        // Evaluation reads order + c_size knots and needs at least `order` control points.
        if (nsg->order < 1 || nsg->order > c_size ||
            (int64_t)k_size != (int64_t)c_size + nsg->order)
            return ReadResult::bad_segment;
    } else if (in->at(kBezierTag)) {
        in->skip(4);
        auto *bsg = new_segment<bezier_seg>(CURVE_BEZIER_MAGIC);
        *out = bsg;
        int degree = 0;
        if (!in->count(&degree)) return ReadResult::bad_segment;
        // A Bezier curve has one more control point than its degree, so degree 3 needs 16 bytes.
        // The addition is done in 64 bits because the largest int plus one would overflow.
        if (!in->has(4 * ((uint64_t)degree + 1))) return ReadResult::short_body;
        bsg->ctl_points = (int *)zu_calloc((size_t)degree + 1, sizeof(int), "bsg->ctl_points");
        bsg->degree = degree;
        in->words(bsg->ctl_points, (uint64_t)degree + 1);
    } else {
        return ReadResult::unknown_tag;
    }
    return ReadResult::ok;
}

// Gives the stored length in bytes, tag included, or 0 for an unknown magic. A line is the tag and
// two 4-byte words, 12 in all; an arc is the tag, four words and an 8-byte radius, 28 in all.
size_t sketch::curve_segment_size(const void *seg, bool v4) {
    switch (*(const uint32_t *)seg) {
        case CURVE_LSEG_MAGIC:
            return 12;
        case CURVE_CARC_MAGIC:
            return 28;
        case CURVE_NURB_MAGIC: {
            auto *nsg = (const nurb_seg *)seg;
            // The 20 covers the tag, order, point type and the two counts. Order 3 with 3 control
            // points and 6 knots takes 20 + 48 + 12 = 80 bytes, and 24 more if rational. The v4
            // form has 12 further fixed bytes, which write_curve_segment does not produce.
            size_t n = (v4 ? 32 : 20) + 8 * (size_t)nsg->k.k_size + 4 * (size_t)nsg->c_size;
            if (RT_NURB_IS_RATIONAL(nsg->pt_type)) n += 8 * (size_t)nsg->c_size;
            return n;
        }
        case CURVE_BEZIER_MAGIC:
            // The 12 is the tag, the degree and the first control point; degree 3 gives 24 bytes.
            return 12 + 4 * (size_t)((const bezier_seg *)seg)->degree;
        default:
            return 0;
    }
}

// Writes the segment at cp and returns the position after it, or null for an unknown magic. There
// is no bounds check, so the buffer must have room for curve_segment_size(seg, false) bytes. The
// field order has to stay the one read_curve_segment expects.
uint8_t *sketch::write_curve_segment(uint8_t *cp, const void *seg, double local2mm) {
    switch (*(const uint32_t *)seg) {
        case CURVE_LSEG_MAGIC: {
            auto *lsg = (const line_seg *)seg;
            cp = put_tag(cp, kLineTag);
            cp = zu_plong(cp, (uint32_t)lsg->start);
            return zu_plong(cp, (uint32_t)lsg->end);
        }
        case CURVE_CARC_MAGIC: {
            auto *csg = (const carc_seg *)seg;
            cp = put_tag(cp, kArcTag);
            cp = zu_plong(cp, (uint32_t)csg->start);
            cp = zu_plong(cp, (uint32_t)csg->end);
            cp = zu_plong(cp, (uint32_t)csg->orientation);
            cp = zu_plong(cp, (uint32_t)csg->center_is_left);
            // The radius is the one length held in a segment, so it alone is scaled: radius 2 with
            // local2mm 25.4 is stored as 50.8. Reading returns the stored number unscaled.
            return put_double(cp, csg->radius * local2mm);
        }
        case CURVE_NURB_MAGIC: {
            auto *nsg = (const nurb_seg *)seg;
            cp = put_tag(cp, kNurbTag);
            cp = zu_plong(cp, (uint32_t)nsg->order);
            cp = zu_plong(cp, (uint32_t)nsg->pt_type);
            cp = zu_plong(cp, (uint32_t)nsg->k.k_size);
            // Knots are parameter values, not lengths, and are written without the unit factor, as
            // are the weights below.
            for (int i = 0; i < nsg->k.k_size; i++) cp = put_double(cp, nsg->k.knots[i]);
            cp = zu_plong(cp, (uint32_t)nsg->c_size);
            for (int i = 0; i < nsg->c_size; i++) cp = zu_plong(cp, (uint32_t)nsg->ctl_points[i]);
            if (RT_NURB_IS_RATIONAL(nsg->pt_type))
                for (int i = 0; i < nsg->c_size; i++) cp = put_double(cp, nsg->weights[i]);
            return cp;
        }
        case CURVE_BEZIER_MAGIC: {
            auto *bsg = (const bezier_seg *)seg;
            cp = put_tag(cp, kBezierTag);
            cp = zu_plong(cp, (uint32_t)bsg->degree);
            for (int i = 0; i <= bsg->degree; i++) cp = zu_plong(cp, (uint32_t)bsg->ctl_points[i]);
            return cp;
        }
        default:
            return nullptr;
    }
}

// Assigning the struct also copies its array pointers, so those are replaced at once by fresh
// copies. Otherwise two segments would own the same array and it would be freed twice. An unknown
// magic gives null.
void *sketch::copy_curve_segment(const void *seg) {
    switch (*(const uint32_t *)seg) {
        case CURVE_LSEG_MAGIC: {
            auto *out = new_segment<line_seg>(CURVE_LSEG_MAGIC);
            *out = *(const line_seg *)seg;
            return out;
        }
        case CURVE_CARC_MAGIC: {
            auto *out = new_segment<carc_seg>(CURVE_CARC_MAGIC);
            *out = *(const carc_seg *)seg;
            return out;
        }
        case CURVE_NURB_MAGIC: {
            auto *in = (const nurb_seg *)seg;
            auto *out = new_segment<nurb_seg>(CURVE_NURB_MAGIC);
            *out = *in;
            // A negative count is taken as 0, since turned into size_t it would become a huge
            // length.
            out->ctl_points = copy_array(in->ctl_points, in->c_size > 0 ? in->c_size : 0,
                                         "nsg_out->ctl_points");
            // Weights on a non-rational source are not carried over; the pointer is set to null so
            // that the copy does not share the source's array.
            out->weights = RT_NURB_IS_RATIONAL(in->pt_type)
                               ? copy_array(in->weights, in->c_size > 0 ? in->c_size : 0,
                                            "nsg_out->weights")
                               : nullptr;
            out->k.knots = copy_array(in->k.knots, in->k.k_size > 0 ? in->k.k_size : 0,
                                      "nsg_out->k.knots");
            return out;
        }
        case CURVE_BEZIER_MAGIC: {
            auto *in = (const bezier_seg *)seg;
            auto *out = new_segment<bezier_seg>(CURVE_BEZIER_MAGIC);
            *out = *in;
            out->ctl_points = copy_array(in->ctl_points, (size_t)in->degree + 1,
                                         "bsg_out->ctl_points");
            return out;
        }
        default:
            return nullptr;
    }
}

// Releases the arrays first, then the segment, whose magic is cleared before it is freed. With an
// unknown magic nothing is freed and the answer is false, so the memory remains the caller's. The
// pointer itself must not be null, as its first word is read at once.
bool sketch::free_segment(void *seg) {
    switch (*(uint32_t *)seg) {
        case CURVE_LSEG_MAGIC:
        case CURVE_CARC_MAGIC:
            break;
        case CURVE_BEZIER_MAGIC: {
            auto *bsg = (bezier_seg *)seg;
            if (bsg->ctl_points) zu_free(bsg->ctl_points, "bsg->ctl_points");
            break;
        }
        case CURVE_NURB_MAGIC: {
            auto *nsg = (nurb_seg *)seg;
            if (nsg->ctl_points) zu_free(nsg->ctl_points, "nsg->ctl_points");
            if (nsg->weights) zu_free(nsg->weights, "nsg->weights");
            if (nsg->k.knots) zu_free(nsg->k.knots, "nsg->k.knots");
            break;
        }
        default:
            return false;
    }
    *(uint32_t *)seg = 0;
    zu_free(seg, "curve segment");
    return true;
}

// Writes the segment as a braced list with the key letters that parse_curve_segment reads.
// Twenty-five significant digits are more than the 17 a double needs to come back unchanged. An
// unknown magic adds nothing and returns false.
bool sketch::append_curve_segment(zu_vls *str, const void *seg) {
    switch (*(const uint32_t *)seg) {
        case CURVE_LSEG_MAGIC: {
            auto *lsg = (const line_seg *)seg;
            zu_vls_printf(str, " { line S %d E %d }", lsg->start, lsg->end);
            return true;
        }
        case CURVE_CARC_MAGIC: {
            auto *csg = (const carc_seg *)seg;
            zu_vls_printf(str, " { carc S %d E %d R %.25g L %d O %d }", csg->start, csg->end,
                          csg->radius, csg->center_is_left, csg->orientation);
            return true;
        }
        case CURVE_BEZIER_MAGIC: {
            auto *bsg = (const bezier_seg *)seg;
            // D has to come before P, because the parser compares the number of points with the
            // degree as soon as it meets P.
            zu_vls_printf(str, " { bezier D %d P {", bsg->degree);
            for (int k = 0; k <= bsg->degree; k++) zu_vls_printf(str, " %d", bsg->ctl_points[k]);
            zu_vls_strcat(str, " } }");
            return true;
        }
        case CURVE_NURB_MAGIC: {
            auto *nsg = (const nurb_seg *)seg;
            zu_vls_printf(str, " { nurb O %d T %d K {", nsg->order, nsg->pt_type);
            for (int k = 0; k < nsg->k.k_size; k++) zu_vls_printf(str, " %.25g", nsg->k.knots[k]);
            zu_vls_strcat(str, "} P {");
            for (int k = 0; k < nsg->c_size; k++) zu_vls_printf(str, " %d", nsg->ctl_points[k]);
            // W is printed whenever weights exist, whatever pt_type says.
            if (nsg->weights) {
                zu_vls_strcat(str, "} W {");
                for (int k = 0; k < nsg->c_size; k++) zu_vls_printf(str, " %.25g", nsg->weights[k]);
            }
            zu_vls_strcat(str, "} }");
            return true;
        }
        default:
            return false;
    }
}

// Builds a segment from a split list whose first word is the kind. A null result has two meanings:
// with *failed set the numbers disagreed and a message was logged, and with *failed clear the kind
// was not recognised. argv[0] is read without a test, so argc must be at least 1.
void *sketch::parse_curve_segment(zu_vls *logstr, int argc, char **argv, bool strict_nurbs,
                                  bool *failed) {
    const char *kind = argv[0];
    *failed = false;
    if (strcmp(kind, "line") == 0) {
        auto *lsg = new_segment<line_seg>(CURVE_LSEG_MAGIC);
        // Keys that are absent leave their fields at 0 from the zeroed allocation, and unknown
        // keys are passed over.
        for (int i = 1; i + 1 < argc; i += 2) {
            const char *v = argv[i + 1];
            if (argv[i][0] == 'S') zu_opt_int(nullptr, 1, &v, &lsg->start);
            if (argv[i][0] == 'E') zu_opt_int(nullptr, 1, &v, &lsg->end);
        }
        return lsg;
    }
    if (strcmp(kind, "carc") == 0) {
        auto *csg = new_segment<carc_seg>(CURVE_CARC_MAGIC);
        for (int i = 1; i + 1 < argc; i += 2) {
            const char *v = argv[i + 1];
            switch (argv[i][0]) {
                case 'S':
                    zu_opt_int(nullptr, 1, &v, &csg->start);
                    break;
                case 'E':
                    zu_opt_int(nullptr, 1, &v, &csg->end);
                    break;
                case 'R':
                    zu_opt_fastf_t(nullptr, 1, &v, &csg->radius);
                    break;
                case 'L':
                    zu_opt_bool(nullptr, 1, &v, &csg->center_is_left);
                    break;
                case 'O':
                    zu_opt_bool(nullptr, 1, &v, &csg->orientation);
                    break;
                default:
                    break;
            }
        }
        return csg;
    }
    if (strcmp(kind, "bezier") == 0) {
        auto *bsg = new_segment<bezier_seg>(CURVE_BEZIER_MAGIC);
        // Turns false at the first P that does not match the degree, which also stops the loop. "D
        // 3 P {0 1 2 3}" passes since 4 = 3 + 1; with P first the degree is still 0, and 4 points
        // against 1 fail.
        bool counted = true;
        int npts = 0;
        for (int i = 1; i + 1 < argc && counted; i += 2) {
            const char *v = argv[i + 1];
            if (argv[i][0] == 'D') zu_opt_int(nullptr, 1, &v, &bsg->degree);
            if (argv[i][0] == 'P') {
                // A second P replaces the first list, so the earlier array is released here.
                if (bsg->ctl_points) zu_free(bsg->ctl_points, "bsg->ctl_points");
                npts = read_indices(v, &bsg->ctl_points);
                // The degree must already be known when the points come.
                counted = bsg->degree >= 0 && (long)npts == (long)bsg->degree + 1;
            }
        }
        // A later D must not leave the points short of the degree either.
        if (!counted || bsg->degree < 0 || !bsg->ctl_points ||
            (long)npts != (long)bsg->degree + 1) {
            zu_vls_strcat(logstr, kBezierCountError);
            // This also frees any control points already read, so the caller gets nothing to clean
            // up.
            free_segment(bsg);
            *failed = true;
            return nullptr;
        }
        return bsg;
    }
    if (strcmp(kind, "nurb") == 0) return parse_nurb(logstr, argc, argv, strict_nurbs, failed);
    return nullptr;
}

// Returns 0 on success, -1 when the text is not a proper list, and 1 when the parse callback sets
// its failure flag. *segs and *count are written on success alone, and the caller then owns the
// array and its segments. On failure the segments already built go to the release callback.
int sketch::parse_segment_list(zu_vls *logstr, const char *value,
                               void *(*parse)(zu_vls *, int, char **, bool *),
                               bool (*release)(void *), void ***segs, size_t *count) {
    int nelem = 0;
    char **elems = nullptr;
    if (zu_argv_from_tcl_list(value, &nelem, &elems) != 0) return -1;

    size_t n = (size_t)(nelem > 0 ? nelem : 0);
    // Sized for the full list, with at least one slot so that an empty list also yields an array.
    // The count handed back may be smaller than its capacity.
    auto **out = (void **)zu_calloc(n ? n : 1, sizeof(void *), "segment list");
    size_t built = 0;
    int ret = 0;
    for (size_t i = 0; i < n; i++) {
        int argc = 0;
        char **argv = nullptr;
        if (zu_argv_from_tcl_list(elems[i], &argc, &argv) != 0) {
            ret = -1;
            break;
        }
        if (argc < 1) {  // an empty element ends the list
            zu_free(argv, "zu_argv_from_tcl_list");
            // ret stays 0, so the segments before the empty element are kept: a list of a line, an
            // empty element and an arc yields just the line.
            break;
        }
        bool failed = false;
        void *seg = parse(logstr, argc, argv, &failed);
        // The split words are freed right after the callback, so a segment must not keep pointers
        // into argv.
        zu_free(argv, "zu_argv_from_tcl_list");
        if (failed) {
            ret = 1;
            break;
        }
        out[built++] = seg;
    }
    zu_free(elems, "zu_argv_from_tcl_list");
    if (ret != 0) {
        // Goes up to built rather than n, because the slots beyond it were never filled.
        for (size_t i = 0; i < built; i++) release(out[i]);
        zu_free(out, "segment list");
        return ret;
    }
    *segs = out;
    *count = built;
    return 0;
}

void sketch::append_vertices(zu_vls *str, const point2d_t *verts, size_t count) {
    for (size_t i = 0; i < count; i++) zu_vls_printf(str, " {%.25g %.25g}", verts[i][0], verts[i][1]);
}

int sketch::get_vertex(zu_vls *str, const point2d_t *verts, size_t count, const char *attr) {
    // The first character of attr is skipped, so "V2" asks for vertex 2. atol gives 0 when no
    // digits follow, so "V" alone means the first vertex.
    long i = atol(attr + 1);
    // The sign is tested before the cast, which would turn a negative index into a large positive
    // one.
    if (i < 0 || (size_t)i >= count) {
        zu_vls_strcat(str, "ERROR: Illegal vertex number\n");
        return 1;
    }
    zu_vls_printf(str, "%.25g %.25g", verts[i][0], verts[i][1]);
    return 0;
}

// Replaces the vertex list with the coordinates in value. An odd count of numbers is refused
// before the old list is touched, so that failure leaves *verts and *count as they were.
int sketch::adjust_vertex_list(zu_vls *logstr, point2d_t **verts, size_t *count,
                               const char *value) {
    char *text = zu_strdup(value);
    // Blanking the braces turns nested pairs into one flat list: "{0 0} {1 0}" becomes four
    // numbers, hence two vertices. This is done on a copy because value is const.
    for (char *c = text; *c; c++)
        if (*c == '{' || *c == '}') *c = ' ';
    fastf_t *nums = nullptr;
    int n = read_numbers(text, &nums);
    zu_free(text, "zu_strdup");
    if (n % 2 != 0) {
        zu_free(nums, "array");
        zu_vls_strcat(logstr, "ERROR: Incorrect number of coordinates for vertices\n");
        return 1;
    }
    // The old list is freed only now that the new count is known to be even. The number array
    // itself then becomes the vertex list, read as consecutive x and y pairs, so it must not be
    // freed here.
    if (*verts) zu_free(*verts, "verts");
    // With no numbers the list becomes null with count 0, and any array that was allocated has to
    // be released because nothing will refer to it.
    if (n <= 0 && nums) zu_free(nums, "array");
    *verts = n > 0 ? (point2d_t *)nums : nullptr;
    *count = (size_t)(n > 0 ? n : 0) / 2;
    return 0;
}
