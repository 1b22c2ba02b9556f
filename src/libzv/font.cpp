// Built-in stroke font and the calls that draw text, markers and marked polylines with it.

#include <zn/mat.h>
#include <zu/bomb.h>
#include <zu/magic.h>
#include <zv/font.h>
#include <zv/plot3.h>
#include <zv/vlist.h>

#include <array>
#include <cmath>
#include <mutex>

namespace {

// Glyphs of the codes 24..127 in order, each a stroke list ending in -128. A value v draws
// (v >= 0) or moves (v < 0) to x = |v| / 11, y = |v| % 11 in tenths of the character size;
// -127 puts the next point below the baseline. Codes 24..31 are the marker symbols; the
// printable glyphs are our own strokes in the same cell (x 0..8, y -3..10).
// clang-format off
const int kGlyphs[] = {
    /* marker 1  */ -5, 93, -52, 46, -128,
    /* marker 2  */ -2, 96, -8, 90, -128,
    /* marker 3  */ -2, 52, 90, 2, -128,
    /* marker 4  */ -2, 8, 96, 90, 2, -128,
    /* marker 5  */ -2, 96, 8, 90, 2, -128,
    /* marker 6  */ -62, 57, -24, 90, -27, 93, -128,
    /* marker 7  */ -92, 83, 51, 17, 4, 13, 45, 79, 92, -12, 84, -128,
    /* marker 8  */ -20, 31, 41, 40, 28, 17, 7, 8, 20, -128,
    /* blank     */ -128,
    /* '!'       */ -54, 47, -45, 44, -128,
    /* '"'       */ -32, 29, -76, 73, -128,
    /* '#'       */ -22, 43, -55, 76, -3, 91, -7, 95, -128,
    /* '$'       */ -96, 76, 32, 8, 6, 27, 71, 92, 90, 66, 22, 2, -54, 44, -128,
    /* '%'       */ 98, -21, 9, 19, 31, 21, -79, 67, 77, 89, 79, -128,
    /* '&'       */ -88, 18, 20, 32, 54, 64, 62, 3, 1, 11, 44, 92, -128,
    /* '''       */ -54, 51, -128,
    /* '('       */ -65, 41, 35, 55, -128,
    /* ')'       */ -43, 63, 57, 33, -128,
    /* '*'       */ -52, 46, -18, 80, -14, 84, -128,
    /* '+'       */ -52, 46, -16, 82, -128,
    /* ','       */ -55, 35, 33, 57, 55, -127, 24, 44, -128,
    /* '-'       */ -16, 82, -128,
    /* '.'       */ -33, 44, 45, 34, 33, -128,
    /* '/'       */ 98, -128,
    /* '0'       */ -22, 2, 8, 32, 76, 96, 90, 66, 22, -12, 86, -128,
    /* '1'       */ -30, 54, 44, -22, 66, -128,
    /* '2'       */ -8, 32, 76, 96, 94, 0, 88, -128,
    /* '3'       */ -8, 32, 76, 96, 94, 71, 92, 90, 66, 22, 2, -38, 71, -128,
    /* '4'       */ -66, 76, 3, 91, -128,
    /* '5'       */ -98, 10, 6, 72, 92, 90, 66, 22, 2, -128,
    /* '6'       */ -96, 76, 32, 8, 2, 22, 66, 90, 92, 72, 6, -128,
    /* '7'       */ -10, 98, 33, -128,
    /* '8'       */ -27, 7, 8, 32, 76, 96, 95, 71, 27, 3, 2, 22, 66, 90, 91, 71, -128,
    /* '9'       */ -92, 26, 6, 8, 32, 76, 96, 90, 66, 22, 2, -128,
    /* ':'       */ -51, 50, -46, 45, -128,
    /* ';'       */ -51, 50, -46, 45, -127, 34, -128,
    /* '<'       */ -86, 16, 78, -128,
    /* '='       */ -18, 84, -14, 80, -128,
    /* '>'       */ -20, 82, 12, -128,
    /* '?'       */ -8, 32, 76, 96, 94, 48, 46, -45, 44, -128,
    /* '@'       */ -69, 73, 40, 28, 26, 36, 69, 93, 96, 76, 32, 8, 2, 22, 77, -128,
    /* 'A'       */ 8, 32, 76, 96, 88, -5, 93, -128,
    /* 'B'       */ 10, 76, 96, 95, 71, 5, -71, 91, 90, 66, 0, -128,
    /* 'C'       */ -96, 76, 32, 8, 2, 22, 66, 90, -128,
    /* 'D'       */ 10, 65, 95, 91, 55, 0, -128,
    /* 'E'       */ -88, 0, 10, 98, -5, 60, -128,
    /* 'F'       */ 10, 98, -5, 60, -128,
    /* 'G'       */ -96, 76, 32, 8, 2, 22, 66, 90, 93, 60, -128,
    /* 'H'       */ 10, -88, 98, -5, 93, -128,
    /* 'I'       */ -32, 76, -54, 44, -22, 66, -128,
    /* 'J'       */ -2, 22, 55, 79, 87, -54, 98, -128,
    /* 'K'       */ 10, -98, 4, -28, 88, -128,
    /* 'L'       */ -88, 0, 10, -128,
    /* 'M'       */ 10, 49, 98, 88, -128,
    /* 'N'       */ 10, 88, 98, -128,
    /* 'O'       */ -22, 2, 8, 32, 76, 96, 90, 66, 22, -128,
    /* 'P'       */ 10, 76, 96, 95, 71, 5, -128,
    /* 'Q'       */ -22, 2, 8, 32, 76, 96, 90, 66, 22, -58, 88, -128,
    /* 'R'       */ 10, 76, 96, 95, 71, 5, -49, 88, -128,
    /* 'S'       */ -96, 76, 32, 8, 7, 27, 71, 91, 90, 66, 22, 2, -128,
    /* 'T'       */ -10, 98, -54, 44, -128,
    /* 'U'       */ -10, 2, 22, 66, 90, 98, -128,
    /* 'V'       */ -10, 44, 98, -128,
    /* 'W'       */ -10, 22, 50, 66, 98, -128,
    /* 'X'       */ 98, -10, 88, -128,
    /* 'Y'       */ -10, 49, 98, -49, 44, -128,
    /* 'Z'       */ -10, 98, 0, 88, -128,
    /* '['       */ -76, 43, 33, 66, -128,
    /* '\\'      */ -10, 88, -128,
    /* ']'       */ -32, 65, 55, 22, -128,
    /* '^'       */ -29, 54, 73, -128,
    /* '_'       */ -127, -1, -127, 122, -128,
    /* '`'       */ -43, 63, -128,
    /* 'a'       */ -17, 72, 92, 88, -91, 25, 2, 1, 11, 66, 90, -128,
    /* 'b'       */ -10, 0, 66, 90, 92, 72, 6, -128,
    /* 'c'       */ -93, 83, 17, 5, 1, 11, 77, 89, -128,
    /* 'd'       */ -98, 88, 22, 2, 4, 28, 94, -128,
    /* 'e'       */ -3, 91, 93, 83, 17, 5, 1, 11, 77, 89, -128,
    /* 'f'       */ -97, 87, 65, 53, 44, -28, 72, -128,
    /* 'g'       */ -94, -91, 82, 50, 16, 3, 12, 44, 78, 91, -127, 90, -127, 80, -127, 14, -127, 2, -128,
    /* 'h'       */ 10, -5, 17, 83, 93, 88, -128,
    /* 'i'       */ -50, 44, -52, 53, -128,
    /* 'j'       */ -72, -127, 68, -127, 58, -127, 25, -127, 13, -74, 75, -128,
    /* 'k'       */ 10, -83, 2, -25, 77, -128,
    /* 'l'       */ -43, 54, 44, -22, 66, -128,
    /* 'm'       */ 6, -5, 17, 39, 49, 44, -49, 61, 83, 93, 88, -128,
    /* 'n'       */ 6, -5, 17, 83, 93, 88, -128,
    /* 'o'       */ -11, 1, 5, 17, 83, 93, 89, 77, 11, -128,
    /* 'p'       */ -127, -3, 6, 72, 92, 90, 66, 0, -128,
    /* 'q'       */ -127, -91, 94, 28, 4, 2, 22, 88, -128,
    /* 'r'       */ 6, -4, 28, 83, 93, -128,
    /* 's'       */ -93, 83, 17, 5, 4, 14, 80, 90, 89, 77, 11, 1, -128,
    /* 't'       */ -43, 34, 44, 66, 78, -17, 72, -128,
    /* 'u'       */ -6, 1, 11, 77, 89, -94, 88, -128,
    /* 'v'       */ -6, 44, 94, -128,
    /* 'w'       */ -6, 22, 48, 66, 94, -128,
    /* 'x'       */ 94, -6, 88, -128,
    /* 'y'       */ -6, 1, 11, 77, 89, -94, -127, 90, -127, 80, -127, 14, -128,
    /* 'z'       */ -6, 94, 0, 88, -128,
    /* '{'       */ -76, 65, 53, 50, 38, 48, 45, 55, 66, -128,
    /* '|'       */ -54, 44, -128,
    /* '}'       */ -32, 43, 53, 50, 60, 48, 45, 33, 22, -128,
    /* '~'       */ -5, 29, 69, 93, -128,
    /* delete    */ -2, 8, 96, 90, 2, -128,
};
// clang-format on

constexpr int kFirstCode = 24;
// kGlyphs must hold one terminated list for each code from kFirstCode to here, in order, because
// build_lookup tells codes apart only by counting terminators. A missing or extra -128 would shift
// every later character.
constexpr int kLastCode = 127;

// Byte value to glyph; filled once, under lookup_once, by whichever thread draws first.
const int *lookup[256];
// Threads that arrive during the fill wait in call_once, so after it returns the table can be read
// without a lock.
std::once_flag lookup_once;

// Makes one pass over kGlyphs to record where each code's strokes start, then redirects the
// control codes. Entry 0 is never set and stays null.
void build_lookup() {
    const int *g = kGlyphs;
    const int *question = nullptr;
    for (int c = kFirstCode; c <= kLastCode; c++) {
        lookup[c] = g;
        // Bytes with the high bit set draw like their lower half: 193 gives the same glyph as 65,
        // 'A'. The last code, 127, fills entry 255, the end of the table.
        lookup[c + 128] = g;
        if (c == '?') question = g;
        while (*g != PLOT3_FONT_END) g++;
        // Steps over the terminator to the next code's first value. The blank's list is a
        // terminator alone, so its entry points straight at -128 and has no strokes.
        g++;
    }
    // Codes 1 to 8 are the markers' usable codes: 1 takes the strokes stored for 24, and 8 those
    // for 31. This must run before the next loop, which overwrites entries 24 to 31.
    for (int i = 1; i <= 8; i++) {
        lookup[i] = lookup[kFirstCode + i - 1];
        lookup[i + 128] = lookup[kFirstCode + i - 1];
    }
    // Covers 24 to 31 too, so those bytes draw a question mark although their strokes are the
    // markers.
    for (int i = 9; i <= 31; i++) {
        lookup[i] = question;
        lookup[i + 128] = question;
    }
    // Byte 128 has no character of its own; it draws as a question mark.
    lookup[128] = question;
}

// Every read of the table goes through here, so that it is filled before its first use. The result
// is null for byte 0 only.
const int *glyph_of(unsigned char c) {
    std::call_once(lookup_once, build_lookup);
    return lookup[c];
}

// Walks the strokes of s: emit(point, pen_down) once per point, transformed by
// T(origin) x rot.
template <typename Emit>
void stroke_text(const char *s, const point_t origin, const mat_t rot, double size, Emit emit) {
    // A null or empty string emits nothing, not even a move.
    if (!s || !*s) return;
    mat_t t = {1, 0, 0, origin[0], 0, 1, 0, origin[1], 0, 0, 1, origin[2], 0, 0, 0, 1};
    mat_t m;
    // The rotation is applied first and the translation second, so the text turns about its own
    // origin and not about the coordinate origin.
    zn_mat_mul(m, t, rot);

    // Maps a point of the text's plane to its place in space. Glyphs are flat, with z = 0, so the
    // matrix's third column drops out of the sums.
    auto place = [&](double cx, double cy) {
        point_t p;
        const double w = m[15] + m[12] * cx + m[13] * cy;
        p[0] = (m[0] * cx + m[1] * cy + m[3]) / w;
        p[1] = (m[4] * cx + m[5] * cy + m[7]) / w;
        p[2] = (m[8] * cx + m[9] * cy + m[11]) / w;
        return std::array<double, 3>{p[0], p[1], p[2]};
    };

    // Distance along the unrotated baseline. Each byte moves it on by one full size, blanks
    // included, so the spacing is fixed.
    double advance = 0.0;
    for (const unsigned char *b = reinterpret_cast<const unsigned char *>(s); *b; b++) {
        // Puts the pen at the cell's lower left corner before each glyph. Lists that begin with a
        // drawn value rely on it: 'A' starts with 8, a line from (0, 0) up to (0, 8). It also
        // keeps a glyph from being joined to the one before.
        auto start = place(advance, 0.0);
        emit(start.data(), false);
        const int *g = glyph_of(*b);
        for (; g && *g != PLOT3_FONT_END; g++) {
            // Reset for each point, so a glyph that stays below the baseline repeats the prefix
            // before every value.
            int negy = 0;
            if (*g == PLOT3_FONT_NEGY) {
                negy = 1;
                g++;
                // A prefix with no value after it ends the glyph here; otherwise the loop's g++
                // would step past the terminator into the next glyph.
                if (*g == PLOT3_FONT_END) break;
            }
            const int v = *g;
            // For example, 93 gives x = 8, y = 5 and draws; -52 gives x = 4, y = 8 and moves.
            // After the prefix, 24 gives x = 2, y = -2. Zero counts as a draw, so the list cannot
            // hold a move to the corner itself.
            const int mag = v < 0 ? -v : v;
            const int gx = mag / 11;
            const int gy = negy ? -(mag % 11) : mag % 11;
            auto p = place(advance + gx * 0.1 * size, gy * 0.1 * size);
            emit(p.data(), v >= 0);
        }
        advance += size;
    }
}

}  // namespace

extern "C" {

// Returns the raw stroke list inside the static table, which the caller must not free and must
// decode up to PLOT3_FONT_END. For byte 0 the result is null.
const int *plot3_plot3_font_getchar(const unsigned char *c) {
    return glyph_of(*c);
}

void plot3_pdv_3symbol(FILE *fp, const char *s, const point_t origin, const mat_t rot,
                       double size) {
    // The text goes out as plain 3D moves and lines, already transformed, so a reader of the plot
    // needs no font.
    stroke_text(s, origin, rot, size, [fp](const double *p, bool draw) {
        if (draw)
            plot3_pdv_3cont(fp, p);
        else
            plot3_pdv_3move(fp, p);
    });
}

void plot3_pd_symbol(FILE *fp, const char *s, double x, double y, double size, double angle) {
    // The angle is in degrees, and this factor is pi / 180.
    const double rad = angle * 0.017453292519943295;
    const double sn = sin(rad), cs = cos(rad);
    // A counterclockwise turn about z, stored row by row: at 90 degrees the baseline runs along
    // +y.
    const mat_t rot = {cs, -sn, 0, 0, sn, cs, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const point_t origin = {x, y, 0.0};
    plot3_pdv_3symbol(fp, s, origin, rot, size);
}

void plot3_pd_3marker(FILE *fp, int c, double x, double y, double z, double size) {
    // Only the low byte of c counts. Values 1 to 8 select the marker symbols, printable codes draw
    // their character, and 0 makes an empty string that draws nothing.
    const char s[2] = {(char)(c & 0xff), '\0'};
    const mat_t ident = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Text grows up and to the right from its origin, so the origin is set back half a size to
    // bring (x, y) inside the symbol: size 2 at (5, 5) starts at (4, 4).
    const point_t origin = {x - size / 2, y - size / 2, z};
    plot3_pdv_3symbol(fp, s, origin, ident, size);
}

void plot3_pd_marker(FILE *fp, int c, double x, double y, double size) {
    plot3_pd_3marker(fp, c, x, y, 0.0, size);
}

// Bit 2 of flags draws the polyline and bit 1 the markers; 3 gives both, with the line first.
void plot3_pd_marked_list(FILE *fp, const double *x, const double *y, int n, int flags, int mark,
                          int interval, double size) {
    if (n < 1) return;
    if (flags & 2) plot3_pd_list(fp, x, y, n);
    if (flags & 1) {
        // Any interval below 2, negative ones included, marks every point, which also keeps the
        // loop advancing. With n = 8 and interval 3, points 0, 3 and 6 are marked.
        const int every = interval < 2 ? 1 : interval;
        for (int i = 0; i < n; i += every) plot3_pd_marker(fp, mark, x[i], y[i], size);
    }
}

// The vector-list counterpart of plot3_pdv_3symbol: the same walk over the strokes, with each
// point appended to vhead as a move or a draw.
void zv_vlist_3string(zu_list *vhead, zu_list *vlfree, const char *s, const point_t origin,
                      const mat_t rot, double size) {
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    stroke_text(s, origin, rot, size, [vhead, vlfree](const double *p, bool draw) {
        zv_vlist_append(vlfree, vhead, p, draw ? ZV_VLIST_LINE_DRAW : ZV_VLIST_LINE_MOVE);
    });
}

void zv_vlist_2string(zu_list *vhead, zu_list *vlfree, const char *s, double x, double y,
                      double size, double angle) {
    mat_t rot;
    // The angle is passed on as given, without the conversion to radians that plot3_pd_symbol does
    // for itself.
    zn_mat_angles(rot, 0.0, 0.0, angle);
    const point_t origin = {x, y, 0.0};
    zv_vlist_3string(vhead, vlfree, s, origin, rot, size);
}

}  // extern "C"
