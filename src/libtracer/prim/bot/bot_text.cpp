// The BoT's text interface: description, get and adjust of attributes, form and parameters.

#include <ctype.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <zu/bitv.h>
#include <zu/bomb.h>
#include <zu/malloc.h>
#include <zu/struct.h>
#include <zu/tcl_list.h>
#include <zu/vls.h>

#include <string>

namespace {

// Turns a mesh into text and applies text to a mesh. rt_bot_describe writes a report for people,
// while rt_bot_get writes Tcl-style values for the whole mesh or one attribute, largely under the
// names that rt_bot_adjust reads as name and value pairs. Text and error messages go to a zu_vls
// supplied by the caller. In rt_bot_adjust the pairs are applied in order to the live mesh, so
// counts set by one pair are what the next is checked against. After the last pair the plate
// arrays are created or dropped to suit the mode.
bool plate_mode(int mode) {
    return mode == RT_BOT_PLATE || mode == RT_BOT_PLATE_NOCOS;
}

// Modes 1 to 4 index the table directly and slot 0 serves whatever lies outside, so an unknown
// mode prints as an error text instead of reading past the array. The four mode words are ones
// rt_bot_adjust accepts.
const char *mode_word(int m) {
    static const char *w[] = {"ERROR: Unrecognized mode", "surf", "volume", "plate", "plate_nocos"};
    return (m >= 1 && m <= 4) ? w[m] : w[0];
}

const char *orient_word(int o) {
    static const char *w[] = {"ERROR: Unrecognized orientation", "no", "rh", "lh"};
    return (o >= 1 && o <= 3) ? w[o] : w[0];
}

// The value snapped to the nearest integer when within 2^-23 of it.
double snap(double v) {
    // A coordinate such as 2.00000001 prints as 2. Adding 0.0 turns a negative zero into a plain
    // one: -1e-9 rounds to -0.0, which would otherwise print as -0. A NaN fails the comparison and
    // is returned as it is.
    double r = rint(v);
    if (fabs(v - r) < 1.1920928955078125e-7) return r + 0.0;
    return v;
}

// Each word brings its own leading blank, so callers can put the result straight between braces
// and have a Tcl list that the flags branch of rt_bot_adjust can read back. No flags gives an
// empty list.
void flag_words(struct zu_vls *s, int flags) {
    if (flags & RT_BOT_HAS_SURFACE_NORMALS) zu_vls_strcat(s, " has_normals");
    if (flags & RT_BOT_USE_NORMALS) zu_vls_strcat(s, " use_normals");
    if (flags & RT_BOT_USE_FLOATS) zu_vls_strcat(s, " use_floats");
}

// Parses an optional element number directly after a name of `skip` characters.
bool element(const char *attr, size_t skip, long *out) {
    // False means the whole table is wanted: V asks for all vertices, V12 for vertex 12. *out is
    // left alone in that case. The number can be negative, so callers test its range before using
    // it as an index.
    const char *p = attr + skip;
    if (*p == '\0') return false;
    *out = atol(p);
    return true;
}

// A Tcl list split into its elements; ok is false when the list is malformed.
struct List {
    int argc = 0;
    char **argv = nullptr;
    int err = 0;
    // Owns argv for the length of a scope, so the many early returns in rt_bot_adjust need no
    // freeing of their own. argv must not be used once the List is gone.
    explicit List(const char *text) { err = zu_argv_from_tcl_list(text, &argc, &argv); }
    ~List() {
        if (argv) zu_free(argv, "tcl list");
    }
};

// The cast keeps isspace defined for bytes above 127, which are negative where char is signed.
// Text of nothing but blanks yields a pointer to its terminator.
const char *skip_blanks(const char *s) {
    while (*s && isspace((unsigned char)*s)) s++;
    return s;
}

// Reads n numbers from the white-space separated text s with conv; false when fewer are present.
template <typename T, typename Conv>
bool read_numbers(const char *s, T *out, int n, Conv conv) {
    // The tokens are walked in a private copy, leaving the caller's text unchanged. With n = 3,
    // the text "1 2" ends in false after out[0] and out[1] were written, so callers hand in a
    // temporary or an array they discard on failure. Numbers beyond the n-th are ignored.
    std::string buf(skip_blanks(s));
    char *p = buf.data();
    for (int i = 0; i < n; i++) {
        if (*p == '\0') return false;
        out[i] = conv(p);
        p = zu_next_token(p);
    }
    return true;
}

bool read_doubles(const char *s, double *out, int n) {
    return read_numbers(s, out, n, [](const char *p) { return atof(p); });
}

bool read_longs(const char *s, long *out, int n) {
    return read_numbers(s, out, n, [](const char *p) { return atol(p); });
}

// A Tcl list of three-number points, as a new array of 3 * count values; null (with the reason
// in logstr) for a bad list, an empty one or a point short of three numbers.
fastf_t *read_triples(const char *value, const char *one, const char *many, const char *label,
                      size_t *count, struct zu_vls *logstr) {
    List l(value);
    if (l.err) {
        zu_vls_printf(logstr, "tcl list parse error: %d.", l.err);
        return nullptr;
    }
    if (l.argc < 1) {
        zu_vls_printf(logstr, "Must provide at least one %s.", one);
        return nullptr;
    }
    // Built apart from the mesh, so a short point costs only this array and the mesh keeps its old
    // table. *count is written on success alone, and the caller then owns the array.
    auto *p = static_cast<fastf_t *>(zu_calloc(3 * (size_t)l.argc, sizeof(fastf_t), label));
    for (int i = 0; i < l.argc; i++)
        if (!read_doubles(l.argv[i], &p[3 * i], 3)) {
            zu_free(p, label);
            zu_vls_printf(logstr, "incomplete list of %s", many);
            return nullptr;
        }
    *count = (size_t)l.argc;
    return p;
}

// Reports the bad indices but leaves them in place, so faces can be given before the vertices they
// name. Code that follows an index into the vertices has to test it first, as rt_bot_describe and
// rt_bot_get do.
void warn_bad_faces(struct zu_vls *log, const rt_bot_internal *bot) {
    for (size_t f = 0; f < bot->num_faces; f++)
        for (int k = 0; k < 3; k++) {
            int v = bot->faces[3 * f + k];
            if (v < 0 || (size_t)v >= bot->num_vertices)
                zu_vls_printf(log, "WARNING: BOT has illegal vertex index (%d) in face #(%zu)\n", v,
                              f);
        }
}

// Resizes the face-mode vector to the face count, keeping the bits it has.
void resize_plate_bits(rt_bot_internal *bot) {
    size_t nf = bot->num_faces;
    struct zu_bitv *nv = zu_bitv_new(nf);
    // The length read from a hex string need not match the face count, so the copy stops at the
    // shorter of the two. With length 64 and 100 faces, bits 0 to 63 are carried over and the rest
    // start clear. face_mode must not be null here.
    size_t keep = zu_bitv_length(bot->face_mode) < nf ? zu_bitv_length(bot->face_mode) : nf;
    for (size_t i = 0; i < keep; i++)
        if (zu_bitv_test(bot->face_mode, i)) zu_bitv_set(nv, i);
    zu_bitv_free(bot->face_mode);
    bot->face_mode = nv;
}

// Resizes the plate arrays to the face count (new entries zero / clear).
void resize_plate(rt_bot_internal *bot, size_t old_count) {
    size_t nf = bot->num_faces;
    // Arrays that do not exist are not created here; the end of rt_bot_adjust does that for plate
    // modes. old_count is the face count before the change: going from 2 to 5 faces zeroes
    // thickness 2 to 4, and when the count shrinks the loop does nothing.
    if (bot->thickness) {
        if (nf == 0) {
            zu_free(bot->thickness, "BOT thickness");
            bot->thickness = nullptr;
        } else {
            bot->thickness = static_cast<fastf_t *>(
                zu_realloc(bot->thickness, nf * sizeof(fastf_t), "BOT thickness"));
            for (size_t i = old_count; i < nf; i++) bot->thickness[i] = 0;
        }
    }
    if (bot->face_mode) resize_plate_bits(bot);
}

}  // namespace

extern "C" {

int rt_bot_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local) {
    RT_CK_DB_INTERNAL(ip);
    auto *bot = static_cast<const rt_bot_internal *>(ip->idb_ptr);
    RT_BOT_CK_MAGIC(bot);
    static const char *orient[] = {"unknown orientation", "unoriented", "counter-clockwise",
                                   "clockwise"};
    static const char *modes[] = {"\tunknown mode\n", "\tThis is a surface with no volume\n",
                                  "\tThis is a solid object (not just a surface)\n",
                                  "\tThis is a FASTGEN plate mode solid\n",
                                  "\tThis is a plate mode solid with no obliquity angle effect\n"};
    zu_vls_strcat(str, "Bag of triangles (BOT)\n");
    zu_vls_printf(str, "\t%lu vertices, %lu faces (%s)\n", (unsigned long)bot->num_vertices,
                  (unsigned long)bot->num_faces,
                  orient[(bot->orientation >= 1 && bot->orientation <= 3) ? bot->orientation : 0]);
    zu_vls_strcat(str, modes[(bot->bot_mode >= 1 && bot->bot_mode <= 4) ? bot->bot_mode : 0]);
    // The flag without stored normals counts as none, so neither the line below nor the per-face
    // normals are printed.
    bool normals = (bot->bot_flags & RT_BOT_HAS_SURFACE_NORMALS) && bot->num_normals;
    if (normals) {
        zu_vls_strcat(str, "\twith surface normals");
        zu_vls_strcat(str, (bot->bot_flags & RT_BOT_USE_NORMALS) ? " (they will be used)\n"
                                                                 : " (they will be ignored)\n");
    }
    // Below 100 the report ends with the summary, whose length does not depend on the size of the
    // mesh.
    if (verbose < 100) {
        zu_vls_strcat(str, "    use -v (verbose) for all data\n");
        return 0;
    }
    unsigned long bad = 0;
    for (size_t f = 0; f < bot->num_faces; f++) {
        zu_vls_printf(str, "\tface %lu:", (unsigned long)f);
        for (int k = 0; k < 3; k++) {
            int v = bot->faces[3 * f + k];
            if (v < 0 || (size_t)v >= bot->num_vertices) {
                zu_vls_strcat(str, " (??? ??? ???" ")");  // split so that no trigraph forms
                bad++;
                continue;
            }
            // Vertices and thicknesses are scaled by mm2local; normals are printed unscaled
            // because they are directions.
            const double *p = &bot->vertices[3 * v];
            zu_vls_printf(str, " (%g %g %g)", snap(p[0] * mm2local), snap(p[1] * mm2local),
                          snap(p[2] * mm2local));
        }
        if (normals) {
            zu_vls_strcat(str, " normals: ");
            for (int k = 0; k < 3; k++) {
                // The face-normal table can be absent or shorter than the face list, and
                // rt_bot_adjust gives new faces -1; these cases all print as none.
                int n = (bot->face_normals && f < bot->num_face_normals)
                            ? bot->face_normals[3 * f + k]
                            : -1;
                if (n < 0 || (size_t)n >= bot->num_normals) {
                    zu_vls_strcat(str, "none ");
                    continue;
                }
                const double *q = &bot->normals[3 * n];
                zu_vls_printf(str, "(%g %g %g) ", snap(q[0]), snap(q[1]), snap(q[2]));
            }
        }
        zu_vls_strcat(str, "\n");
        if (plate_mode(bot->bot_mode)) {
            double t = bot->thickness ? bot->thickness[f] : 0.0;
            // A set bit means the thickness is appended to the hit point, a clear one that it is
            // centered. A missing vector or a face past its end counts as clear.
            bool app = bot->face_mode && f < zu_bitv_length(bot->face_mode) &&
                       zu_bitv_test(bot->face_mode, f);
            zu_vls_printf(str, "\t\tthickness = %g, %s\n", snap(t * mm2local),
                          app ? "appended to hit point" : "centered about hit point");
        }
    }
    if (bad) zu_vls_printf(str, "\tThis BOT has %lu invalid references to vertices\n", bad);
    return 0;
}

// The value on success and the reason on failure are both appended to logstr, and the return value
// tells them apart. The tests run from top to bottom and several look at a prefix, so their order
// is part of the behaviour: fn, fm and flags have to be recognised before the branch for a leading
// f.
int rt_bot_get(struct zu_vls *logstr, const struct rt_db_internal *ip, const char *attr) {
    RT_CK_DB_INTERNAL(ip);
    auto *bot = static_cast<const rt_bot_internal *>(ip->idb_ptr);
    RT_BOT_CK_MAGIC(bot);
    bool has_n = (bot->bot_flags & RT_BOT_HAS_SURFACE_NORMALS) != 0;
    bool plate = plate_mode(bot->bot_mode);
    // Stands between the vertex printouts and the array: an index past the end gives question
    // marks instead of a read. fmt must consume exactly three doubles. The 25 significant digits
    // in the formats are more than the 17 a double needs to be read back unchanged.
    auto vertex = [&](size_t v, const char *fmt) {
        if (v >= bot->num_vertices) {
            zu_vls_strcat(logstr, " { ??? ??? ??? }");
            return;
        }
        const double *p = &bot->vertices[3 * v];
        zu_vls_printf(logstr, fmt, p[0], p[1], p[2]);
    };
    // Without an attribute the whole mesh is written as names and values, with names that
    // rt_bot_adjust understands. T and fm appear only for plate modes, N and fn only with the
    // normals flag.
    if (!attr) {
        zu_vls_printf(logstr, "bot mode %s orient %s flags {", mode_word(bot->bot_mode),
                      orient_word(bot->orientation));
        flag_words(logstr, bot->bot_flags);
        zu_vls_strcat(logstr, "} V {");
        for (size_t i = 0; i < bot->num_vertices; i++) vertex(i, " { %.25G %.25G %.25G }");
        zu_vls_strcat(logstr, "} F {");
        for (size_t i = 0; i < bot->num_faces; i++)
            zu_vls_printf(logstr, " { %d %d %d }", bot->faces[3 * i], bot->faces[3 * i + 1],
                          bot->faces[3 * i + 2]);
        zu_vls_strcat(logstr, "}");
        if (plate) {
            zu_vls_strcat(logstr, " T {");
            for (size_t i = 0; i < bot->num_faces && bot->thickness; i++)
                zu_vls_printf(logstr, " %.25G", bot->thickness[i]);
            zu_vls_strcat(logstr, "} fm ");
            if (bot->face_mode) zu_bitv_to_hex(logstr, bot->face_mode);
        }
        if (has_n) {
            zu_vls_strcat(logstr, " N {");
            for (size_t i = 0; i < bot->num_normals; i++)
                zu_vls_printf(logstr, " { %.25G %.25G %.25G }", bot->normals[3 * i],
                              bot->normals[3 * i + 1], bot->normals[3 * i + 2]);
            zu_vls_strcat(logstr, "} fn {");
            for (size_t i = 0; i < bot->num_face_normals; i++)
                zu_vls_printf(logstr, " { %d %d %d }", bot->face_normals[3 * i],
                              bot->face_normals[3 * i + 1], bot->face_normals[3 * i + 2]);
            zu_vls_strcat(logstr, "}");
        }
        return 0;
    }
    long idx = 0;
    if (attr[0] == 'N') {
        // The whole table answers {} when the normals flag is off, whereas a numbered request
        // looks only at the count. A single normal is written without braces, as three bare
        // numbers.
        if (!element(attr, 1, &idx)) {
            if (!has_n || bot->num_normals == 0) {
                zu_vls_strcat(logstr, "{}");
                return 0;
            }
            for (size_t i = 0; i < bot->num_normals; i++)
                zu_vls_printf(logstr, " { %.25G %.25G %.25G }", bot->normals[3 * i],
                              bot->normals[3 * i + 1], bot->normals[3 * i + 2]);
            return 0;
        }
        if (idx < 0 || (size_t)idx >= bot->num_normals) {
            zu_vls_printf(logstr, "Specified normal index [%ld] is out of range", idx);
            return 1;
        }
        zu_vls_printf(logstr, "%.25G %.25G %.25G", bot->normals[3 * idx], bot->normals[3 * idx + 1],
                      bot->normals[3 * idx + 2]);
        return 0;
    }
    if (strncmp(attr, "fn", 2) == 0) {
        if (!element(attr, 2, &idx)) {
            for (size_t i = 0; i < bot->num_face_normals; i++)
                zu_vls_printf(logstr, " { %d %d %d }", bot->face_normals[3 * i],
                              bot->face_normals[3 * i + 1], bot->face_normals[3 * i + 2]);
            return 0;
        }
        if (idx < 0 || (size_t)idx >= bot->num_face_normals) {
            zu_vls_printf(logstr, "Specified face index [%ld] is out of range", idx);
            return 1;
        }
        zu_vls_printf(logstr, "%d %d %d", bot->face_normals[3 * idx],
                      bot->face_normals[3 * idx + 1], bot->face_normals[3 * idx + 2]);
        return 0;
    }
    if (strcmp(attr, "nn") == 0) {
        zu_vls_printf(logstr, "%lu", (unsigned long)(has_n ? bot->num_normals : 0));
        return 0;
    }
    if (strcmp(attr, "nfn") == 0) {
        zu_vls_printf(logstr, "%lu",
                      (unsigned long)(has_n && bot->num_normals ? bot->num_face_normals : 0));
        return 0;
    }
    // Shared by the per-face branches fm, F, T and f. On false the message is already in logstr,
    // so the caller just returns 1.
    auto face_range = [&](long i) {
        if (i < 0 || (size_t)i >= bot->num_faces) {
            zu_vls_printf(logstr, "face number [%ld] out of range (0..%zu)", i, bot->num_faces - 1);
            return false;
        }
        return true;
    };
    if (strncmp(attr, "fm", 2) == 0) {
        if (!plate) {
            zu_vls_strcat(logstr, "Only plate mode BOTs have face_modes");
            return 1;
        }
        if (!element(attr, 2, &idx)) {
            if (bot->face_mode) zu_bitv_to_hex(logstr, bot->face_mode);
            return 0;
        }
        if (!face_range(idx)) return 1;
        bool app = bot->face_mode && (size_t)idx < zu_bitv_length(bot->face_mode) &&
                   zu_bitv_test(bot->face_mode, (size_t)idx);
        zu_vls_printf(logstr, "%s", app ? "append" : "center");
        return 0;
    }
    if (attr[0] == 'F') {
        if (!element(attr, 1, &idx)) {
            for (size_t i = 0; i < bot->num_faces; i++)
                zu_vls_printf(logstr, " { %d %d %d }", bot->faces[3 * i], bot->faces[3 * i + 1],
                              bot->faces[3 * i + 2]);
            return 0;
        }
        if (!face_range(idx)) return 1;
        zu_vls_printf(logstr, "%d %d %d", bot->faces[3 * idx], bot->faces[3 * idx + 1],
                      bot->faces[3 * idx + 2]);
        return 0;
    }
    if (attr[0] == 'V') {
        if (!element(attr, 1, &idx)) {
            for (size_t i = 0; i < bot->num_vertices; i++) vertex(i, " { %.25G %.25G %.25G }");
            return 0;
        }
        // Tested here although the vertex helper also checks: the helper would write question
        // marks and the call would report success, while a wrong vertex number from the caller
        // must return 1.
        if (idx < 0 || (size_t)idx >= bot->num_vertices) {
            zu_vls_printf(logstr, "vertex number [%ld] out of range (0..%zu)", idx,
                          bot->num_vertices - 1);
            return 1;
        }
        vertex((size_t)idx, "%.25G %.25G %.25G");
        return 0;
    }
    // Has to stand ahead of the test for a leading f, which would take the rest of the word as a
    // face number; atol turns "lags" into 0, and the corners of face 0 would be printed.
    if (strcmp(attr, "flags") == 0) {
        zu_vls_strcat(logstr, "{");
        flag_words(logstr, bot->bot_flags);
        zu_vls_strcat(logstr, "}");
        return 0;
    }
    if (attr[0] == 'T') {
        if (!plate) {
            zu_vls_strcat(logstr, "Only plate mode BOTs have thicknesses");
            return 1;
        }
        if (!element(attr, 1, &idx)) {
            for (size_t i = 0; i < bot->num_faces && bot->thickness; i++)
                zu_vls_printf(logstr, " %.25G", bot->thickness[i]);
            return 0;
        }
        if (!face_range(idx)) return 1;
        zu_vls_printf(logstr, " %.25G", bot->thickness ? bot->thickness[idx] : 0.0);
        return 0;
    }
    if (attr[0] == 'f') {
        auto face_verts = [&](size_t f) {
            for (int k = 0; k < 3; k++) {
                int v = bot->faces[3 * f + k];
                // F gives indices, f the positions behind them. A negative index is replaced by
                // num_vertices, the first value the helper refuses, so it prints as question
                // marks.
                vertex(v < 0 ? bot->num_vertices : (size_t)v, " { %.25G %.25G %.25G }");
            }
        };
        if (!element(attr, 1, &idx)) {
            for (size_t i = 0; i < bot->num_faces; i++) face_verts(i);
            return 0;
        }
        if (!face_range(idx)) return 1;
        face_verts((size_t)idx);
        return 0;
    }
    if (strcmp(attr, "nv") == 0) {
        zu_vls_printf(logstr, "%zu", bot->num_vertices);
        return 0;
    }
    if (strcmp(attr, "nt") == 0) {
        zu_vls_printf(logstr, "%zu", bot->num_faces);
        return 0;
    }
    if (strcmp(attr, "mode") == 0) {
        zu_vls_printf(logstr, "%s", mode_word(bot->bot_mode));
        return 0;
    }
    if (strcmp(attr, "orient") == 0) {
        zu_vls_printf(logstr, "%s", orient_word(bot->orientation));
        return 0;
    }
    zu_vls_printf(logstr, "BoT has no attribute '%s'", attr);
    return 1;
}

int rt_bot_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc, const char **argv) {
    RT_CK_DB_INTERNAL(ip);
    auto *bot = static_cast<rt_bot_internal *>(ip->idb_ptr);
    RT_BOT_CK_MAGIC(bot);
    // Pairs take effect one by one, and a refused pair returns 1 with the earlier ones already in
    // the mesh and without the plate step at the end. Order therefore matters: normals must
    // precede the fn entries that point to them, and F must precede a T list sized for the new
    // faces. A last argument without a partner is ignored.
    for (; argc >= 2; argc -= 2, argv += 2) {
        const char *name = argv[0];
        const char *value = skip_blanks(argv[1]);
        long idx = 0;
        bool face_changed = false;
        if (strncmp(name, "fm", 2) == 0) {
            if (!element(name, 2, &idx)) {
                // The vector is taken at the length the hex text gives. It is widened to the face
                // count when a single bit is set later or, in plate modes, at the end of the call.
                struct zu_bitv *nv = zu_hex_to_bitv(value);
                if (bot->face_mode) zu_bitv_free(bot->face_mode);
                bot->face_mode = nv;
            } else {
                if (idx < 0 || (size_t)idx >= bot->num_faces) {
                    zu_vls_printf(logstr, "face number [%ld] out of range (0..%zu)", idx,
                                  bot->num_faces - 1);
                    return 1;
                }
                if (!bot->face_mode) bot->face_mode = zu_bitv_new(bot->num_faces);
                // A shorter vector read from text is widened before any bit is set.
                if (zu_bitv_length(bot->face_mode) < bot->num_faces) resize_plate_bits(bot);
                // The word append or a number other than 0 sets the bit; center, 0 and other text
                // clear it.
                bool set = strcmp(value, "append") == 0 ||
                           (isdigit((unsigned char)value[0]) && atol(value) != 0);
                if (set)
                    zu_bitv_set(bot->face_mode, (size_t)idx);
                else
                    zu_bitv_clear_bit(bot->face_mode, (size_t)idx);
            }
        } else if (strcmp(name, "nn") == 0) {
            long n = atol(value);
            if (n < 0) {
                zu_vls_printf(logstr, "Number of normals [%ld] may not be less than 0", n);
                return 1;
            }
            // Growing keeps the present normals and zeroes the new ones: from 2 to 4, values 6 to
            // 11 are set to 0. A count of zero frees the array and leaves a null pointer instead.
            if (n == 0) {
                if (bot->normals) zu_free(bot->normals, "BOT normals");
                bot->normals = nullptr;
            } else if ((size_t)n != bot->num_normals) {
                bot->normals = static_cast<fastf_t *>(
                    zu_realloc(bot->normals, 3 * (size_t)n * sizeof(fastf_t), "BOT normals"));
                for (size_t i = 3 * bot->num_normals; i < 3 * (size_t)n; i++) bot->normals[i] = 0;
            }
            bot->num_normals = (size_t)n;
        } else if (strncmp(name, "fn", 2) == 0) {
            if (!element(name, 2, &idx)) {
                List l(value);
                if (l.err) {
                    zu_vls_printf(logstr, "tcl list parse error: %d.", l.err);
                    return 1;
                }
                // One triple per face is demanded, so F has to come first when the face count
                // changes too. The new table replaces the old one only after all triples have
                // passed, and indices are compared with num_normals as it stands at this pair.
                if ((size_t)l.argc != bot->num_faces) {
                    zu_vls_printf(logstr,
                                  "Only %d face normals? Must provide normals for all faces.",
                                  l.argc);
                    return 1;
                }
                int *fn = l.argc ? static_cast<int *>(zu_calloc(3 * (size_t)l.argc, sizeof(int),
                                                                "BOT face normals"))
                                 : nullptr;
                for (int i = 0; i < l.argc; i++) {
                    long t[3];
                    if (!read_longs(l.argv[i], t, 3)) {
                        zu_free(fn, "BOT face normals");
                        zu_vls_strcat(logstr, "incomplete list of face_normals");
                        return 1;
                    }
                    for (int k = 0; k < 3; k++) {
                        if (t[k] < 0 || (size_t)t[k] >= bot->num_normals) {
                            zu_free(fn, "BOT face normals");
                            zu_vls_printf(logstr, "invalid face normal index [%ld]", t[k]);
                            return 1;
                        }
                        fn[3 * i + k] = (int)t[k];
                    }
                }
                if (bot->face_normals) zu_free(bot->face_normals, "BOT face normals");
                bot->face_normals = fn;
                bot->num_face_normals = (size_t)l.argc;
                bot->bot_flags |= RT_BOT_HAS_SURFACE_NORMALS;
            } else {
                // An entry beyond the face-normal table is refused like one beyond the faces.
                if (idx < 0 || (size_t)idx >= bot->num_faces ||
                    (size_t)idx >= bot->num_face_normals) {
                    zu_vls_printf(logstr, "face_normal number [%ld] out of range!!!", idx);
                    return 1;
                }
                long t[3];
                if (!read_longs(value, t, 3)) {
                    zu_vls_strcat(logstr, "incomplete vertex");
                    return 1;
                }
                // All three indices are tested before the first is stored, so a refused triple
                // leaves the entry as it was.
                for (int k = 0; k < 3; k++)
                    if (t[k] < 0 || (size_t)t[k] >= bot->num_normals) {
                        zu_vls_printf(logstr, "invalid face normal index [%ld]", t[k]);
                        return 1;
                    }
                for (int k = 0; k < 3; k++) bot->face_normals[3 * idx + k] = (int)t[k];
            }
        } else if (name[0] == 'F') {
            if (!element(name, 1, &idx)) {
                List l(value);
                if (l.err) {
                    zu_vls_printf(logstr, "tcl list parse error: %d.", l.err);
                    return 1;
                }
                if (l.argc < 1) {
                    zu_vls_strcat(logstr, "Must provide at least one face.");
                    return 1;
                }
                int *faces =
                    static_cast<int *>(zu_calloc(3 * (size_t)l.argc, sizeof(int), "BOT faces"));
                for (int i = 0; i < l.argc; i++) {
                    long t[3];
                    if (!read_longs(l.argv[i], t, 3)) {
                        zu_free(faces, "BOT faces");
                        zu_vls_strcat(logstr, "incomplete list of faces");
                        return 1;
                    }
                    for (int k = 0; k < 3; k++) {
                        // atol yields a long, which may be wider than the int the table holds; a
                        // value such as 3000000000 would change in the cast. Indices outside the
                        // vertices are let through here and reported by warn_bad_faces.
                        if (t[k] < INT32_MIN || t[k] > INT32_MAX) {
                            zu_free(faces, "BOT faces");
                            zu_vls_printf(logstr, "invalid face index [%ld]", t[k]);
                            return 1;
                        }
                        faces[3 * i + k] = (int)t[k];
                    }
                }
                size_t old = bot->num_faces;
                if (bot->faces) zu_free(bot->faces, "BOT faces");
                bot->faces = faces;
                bot->num_faces = (size_t)l.argc;
                // Thickness and face modes follow the new face count at once.
                resize_plate(bot, old);
                if (bot->bot_flags & RT_BOT_HAS_SURFACE_NORMALS) {
                    // While the flag is set, the face-normal table is made to reach the last face.
                    // From 2 entries to 5 faces, values 6 to 14 become -1, which names no normal.
                    // A longer table is left at its length.
                    size_t have = bot->face_normals ? bot->num_face_normals : 0;
                    if (have < bot->num_faces) {
                        bot->face_normals = static_cast<int *>(
                            zu_realloc(bot->face_normals, 3 * bot->num_faces * sizeof(int),
                                       "BOT face normals"));
                        for (size_t i = 3 * have; i < 3 * bot->num_faces; i++)
                            bot->face_normals[i] = -1;
                        bot->num_face_normals = bot->num_faces;
                    }
                }
                face_changed = true;
            } else {
                if (idx < 0 || (size_t)idx >= bot->num_faces) {
                    zu_vls_printf(logstr, "face number [%ld] out of range!!!", idx);
                    return 1;
                }
                long t[3];
                if (!read_longs(value, t, 3)) {
                    zu_vls_strcat(logstr, "incomplete vertex");
                    return 1;
                }
                for (int k = 0; k < 3; k++)
                    if (t[k] < INT32_MIN || t[k] > INT32_MAX) {
                        zu_vls_printf(logstr, "invalid face index [%ld]", t[k]);
                        return 1;
                    }
                for (int k = 0; k < 3; k++) bot->faces[3 * idx + k] = (int)t[k];
                face_changed = true;
            }
        } else if (name[0] == 'N') {
            if (!element(name, 1, &idx)) {
                size_t count = 0;
                // The new array is complete before the old one is freed, so a bad list leaves the
                // normals as they were. Giving normals also turns on the flag, without which
                // rt_bot_get answers {} for the table.
                fastf_t *n = read_triples(value, "normal", "normals", "BOT normals", &count, logstr);
                if (!n) return 1;
                if (bot->normals) zu_free(bot->normals, "BOT normals");
                bot->normals = n;
                bot->num_normals = count;
                bot->bot_flags |= RT_BOT_HAS_SURFACE_NORMALS;
            } else {
                if (idx < 0 || (size_t)idx >= bot->num_normals) {
                    zu_vls_printf(logstr, "normal number [%ld] out of range!!!", idx);
                    return 1;
                }
                double t[3];
                if (!read_doubles(value, t, 3)) {
                    zu_vls_strcat(logstr, "incomplete normal");
                    return 1;
                }
                for (int k = 0; k < 3; k++) bot->normals[3 * idx + k] = t[k];
            }
        } else if (name[0] == 'T') {
            if (!element(name, 1, &idx)) {
                List l(value);
                if (l.err) {
                    zu_vls_printf(logstr, "tcl list parse error: %d.", l.err);
                    return 1;
                }
                if (l.argc < 1) {
                    zu_vls_strcat(logstr, "Must provide at least one thickness.");
                    return 1;
                }
                // Fewer values than faces are accepted: with 5 faces and 2 values, entries 0 and 1
                // change and the others keep what they had, or 0 in a new array. That is why a new
                // array is sized by the face count and not by the list.
                if ((size_t)l.argc > bot->num_faces) {
                    zu_vls_strcat(logstr,
                                  "Too many thicknesses (there are not that many faces)!!!");
                    return 1;
                }
                if (!bot->thickness)
                    bot->thickness = static_cast<fastf_t *>(
                        zu_calloc(bot->num_faces, sizeof(fastf_t), "BOT thickness"));
                for (int i = 0; i < l.argc; i++) bot->thickness[i] = atof(skip_blanks(l.argv[i]));
            } else {
                if (idx < 0 || (size_t)idx >= bot->num_faces) {
                    zu_vls_printf(logstr, "face number [%ld] out of range!!!", idx);
                    return 1;
                }
                if (!bot->thickness)
                    bot->thickness = static_cast<fastf_t *>(
                        zu_calloc(bot->num_faces, sizeof(fastf_t), "BOT thickness"));
                bot->thickness[idx] = atof(value);
            }
        } else if (name[0] == 'V') {
            if (!element(name, 1, &idx)) {
                size_t count = 0;
                fastf_t *v = read_triples(value, "vertex", "vertices", "BOT vertices", &count, logstr);
                if (!v) return 1;
                if (bot->vertices) zu_free(bot->vertices, "BOT vertices");
                bot->vertices = v;
                bot->num_vertices = count;
            } else {
                if (idx < 0 || (size_t)idx >= bot->num_vertices) {
                    zu_vls_printf(logstr, "vertex number [%ld] out of range!!!", idx);
                    return 1;
                }
                // Read into a temporary first, since read_doubles may write part of its output
                // before it fails.
                double t[3];
                if (!read_doubles(value, t, 3)) {
                    zu_vls_strcat(logstr, "incomplete vertex");
                    return 1;
                }
                for (int k = 0; k < 3; k++) bot->vertices[3 * idx + k] = t[k];
            }
        } else if (strcmp(name, "mode") == 0) {
            // 0 stands for not recognised. A number from 1 to 4 is taken as the mode itself, 7 is
            // refused, and surf is matched as a prefix, so surface works too.
            int m = 0;
            if (isdigit((unsigned char)value[0])) {
                long n = atol(value);
                if (n >= 1 && n <= 4) m = (int)n;
            } else if (strncmp(value, "surf", 4) == 0) {
                m = RT_BOT_SURFACE;
            } else if (strcmp(value, "volume") == 0) {
                m = RT_BOT_SOLID;
            } else if (strcmp(value, "plate") == 0) {
                m = RT_BOT_PLATE;
            } else if (strcmp(value, "plate_nocos") == 0) {
                m = RT_BOT_PLATE_NOCOS;
            }
            if (!m) {
                zu_vls_strcat(logstr, "unrecognized mode!!!");
                return 1;
            }
            bot->bot_mode = (unsigned char)m;
        } else if (strncmp(name, "orient", 6) == 0) {
            int o = 0;
            if (isdigit((unsigned char)value[0])) {
                long n = atol(value);
                if (n >= 1 && n <= 3) o = (int)n;
            } else if (strcmp(value, "no") == 0) {
                o = RT_BOT_UNORIENTED;
            } else if (strcmp(value, "rh") == 0) {
                o = RT_BOT_CCW;
            } else if (strcmp(value, "lh") == 0) {
                o = RT_BOT_CW;
            }
            if (!o) {
                zu_vls_strcat(logstr, "unrecognized orientation!!!");
                return 1;
            }
            bot->orientation = (unsigned char)o;
        } else if (strcmp(name, "flags") == 0) {
            List l(value);
            if (l.err) {
                zu_vls_printf(logstr, "tcl list parse error: %d.", l.err);
                return 1;
            }
            // The list replaces the flags and does not add to them: an empty list clears them, and
            // has_normals turned on by an earlier N or fn pair is lost unless named again.
            bot->bot_flags = 0;
            for (int i = 0; i < l.argc; i++) {
                if (strcmp(l.argv[i], "has_normals") == 0)
                    bot->bot_flags |= RT_BOT_HAS_SURFACE_NORMALS;
                else if (strcmp(l.argv[i], "use_normals") == 0)
                    bot->bot_flags |= RT_BOT_USE_NORMALS;
                else if (strcmp(l.argv[i], "use_floats") == 0)
                    bot->bot_flags |= RT_BOT_USE_FLOATS;
                else {
                    zu_vls_strcat(logstr,
                                  "unrecognized flag (must be \"has_normals\", \"use_normals\", "
                                  "or \"use_floats\"!!!");
                    return 1;
                }
            }
        }
        // The check uses the vertices present at this pair, so F placed ahead of V in one call is
        // measured against the old vertices. The warnings go to logstr without making the call
        // fail.
        if (face_changed) warn_bad_faces(logstr, bot);
    }
    // Runs after the last pair, so T and fm may come before the mode pair that makes the mesh a
    // plate. Afterwards a plate mesh with faces has a thickness array and a mode vector covering
    // them, and other meshes have neither. Leaving plate mode discards the values; a later return
    // to it starts from zeros.
    if (plate_mode(bot->bot_mode)) {
        if (!bot->thickness && bot->num_faces)
            bot->thickness =
                static_cast<fastf_t *>(zu_calloc(bot->num_faces, sizeof(fastf_t), "BOT thickness"));
        if (!bot->face_mode) bot->face_mode = zu_bitv_new(bot->num_faces);
        if (zu_bitv_length(bot->face_mode) < bot->num_faces) resize_plate_bits(bot);
    } else {
        if (bot->thickness) zu_free(bot->thickness, "BOT thickness");
        bot->thickness = nullptr;
        if (bot->face_mode) zu_bitv_free(bot->face_mode);
        bot->face_mode = nullptr;
    }
    return 0;
}

int rt_bot_form(struct zu_vls *logstr, const struct rt_functab *ftp) {
    RT_CK_FUNCTAB(ftp);
    // The doubled percent signs come out as single ones, so the caller receives text with %s, %f
    // and %lu in it.
    zu_vls_printf(logstr,
                  "mode {%%s} orient {%%s} V { {%%f %%f %%f} {%%f %%f %%f} ...} F { {%%lu %%lu "
                  "%%lu} {%%lu %%lu %%lu} ...} T { %%f %%f %%f ... } fm %%s");
    return 0;
}

int rt_bot_params(struct rt_parameter_set *, const struct rt_db_internal *ip) {
    // No parameters are reported. ip may be null and is checked only when given.
    if (ip) RT_CK_DB_INTERNAL(ip);
    return 0;
}

}  // extern "C"
