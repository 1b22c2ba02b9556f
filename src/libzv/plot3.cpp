// UNIX-plot writer: binary and text encodings of the plot3 commands, and the stream validator.

#include <zu/color.h>
#include <zu/external.h>
#include <zv/plot3.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// Process-wide output mode: 0 binary, anything else text.
int output_mode = PLOT3_OUTPUT_BINARY;

// Every writer asks this at the moment of the call, so changing the mode in the middle of a stream
// leaves both encodings in one file, while plot3_plot3_invalid accepts one encoding per run.
bool text_mode() {
    return output_mode != PLOT3_OUTPUT_BINARY;
}

// Low 16 bits, low byte first.
inline void put_int16(FILE *fp, int v) {
    // Bits above the low 16 are dropped: 300 goes out as 2C 01, -2 as FE FF, and 70000 wraps to
    // 4464. A reader has to sign-extend to get negative values back.
    putc(v & 0xff, fp);
    putc((v >> 8) & 0xff, fp);
}

// Shared writer of the integer commands. v must hold k values, and k must be 2, 3, 4 or 6, because
// text mode has a format for those counts alone and prints nothing for another one.
void put_ints(FILE *fp, int letter, const int *v, int k) {
    if (text_mode()) {
        switch (k) {
            case 2:
                fprintf(fp, "%c %d %d\n", letter, v[0], v[1]);
                break;
            case 3:
                fprintf(fp, "%c %d %d %d\n", letter, v[0], v[1], v[2]);
                break;
            case 4:
                fprintf(fp, "%c %d %d %d %d\n", letter, v[0], v[1], v[2], v[3]);
                break;
            case 6:
                fprintf(fp, "%c %d %d %d %d %d %d\n", letter, v[0], v[1], v[2], v[3], v[4], v[5]);
                break;
        }
        return;
    }
    // Binary form has no separator or length: a 'p' command is the letter plus 4 bytes. The reader
    // knows the size from the letter alone, so k has to match layout_of for that letter.
    putc(letter, fp);
    for (int i = 0; i < k; i++) put_int16(fp, v[i]);
}

// One floating command: letter and k doubles, one fwrite in binary form.
void put_doubles(FILE *fp, int letter, const double *v, int k) {
    // %g keeps six significant digits, so 1234567.8 becomes 1.23457e+06 in text, while the binary
    // form carries the full eight bytes of each double.
    if (text_mode()) {
        switch (k) {
            case 2:
                fprintf(fp, "%c %g %g\n", letter, v[0], v[1]);
                break;
            case 3:
                fprintf(fp, "%c %g %g %g\n", letter, v[0], v[1], v[2]);
                break;
            case 4:
                fprintf(fp, "%c %g %g %g %g\n", letter, v[0], v[1], v[2], v[3]);
                break;
            case 6:
                fprintf(fp, "%c %g %g %g %g %g %g\n", letter, v[0], v[1], v[2], v[3], v[4], v[5]);
                break;
        }
        return;
    }
    // Room for the letter and at most six doubles, 49 bytes. A command with more values would
    // overrun this buffer, so enlarge it before raising k.
    unsigned char buf[1 + 6 * 8];
    buf[0] = (unsigned char)letter;
    // The conversion puts the doubles into the byte order of the stream, directly behind the
    // letter, so that the letter and its arguments leave in one block.
    zu_cv_htond(buf + 1, v, (size_t)k);
    const size_t n = 1 + 8 * (size_t)k;
    // A short write is reported on stderr and goes no further: the function returns void, so
    // callers that care must check the stream themselves.
    if (fwrite(buf, 1, n, fp) != n) perror("fwrite");
}

// String command: a newline inside the text is written as a blank, so the text cannot end
// the command early and start another one.
void put_string(FILE *fp, int letter, const char *s) {
    putc(letter, fp);
    if (text_mode()) putc(' ', fp);
    // A null string is written like an empty one. The closing newline still follows, since it is
    // what ends the command in both modes.
    if (s) {
        for (; *s; s++) putc(*s == '\n' ? ' ' : *s, fp);
    }
    putc('\n', fp);
}

// Commands without arguments. In binary the letter stands alone, matching the zero bytes layout_of
// gives for 'e' and 'F'; a newline there would be read as the next command.
void put_bare(FILE *fp, int letter) {
    putc(letter, fp);
    if (text_mode()) putc('\n', fp);
}

inline void d3(FILE *fp, int letter, double x, double y, double z) {
    const double v[3] = {x, y, z};
    put_doubles(fp, letter, v, 3);
}

inline void i3(FILE *fp, int letter, int x, int y, int z) {
    const int v[3] = {x, y, z};
    put_ints(fp, letter, v, 3);
}

// Sixteen commands along the twelve edges of a box; mv and dr write one move or draw.
template <typename T, typename Mv, typename Dr>
void box3(T x1, T y1, T z1, T x2, T y2, T z2, Mv mv, Dr dr) {
    // The first nine draws run without lifting the pen: four around the x1 face, one along the
    // edge to x2, four around the x2 face. The three edges still open run parallel to x and do not
    // join up, so each needs its own move. The pen ends at (x2, y2, z2).
    mv(x1, y1, z1);
    dr(x1, y2, z1);
    dr(x1, y2, z2);
    dr(x1, y1, z2);
    dr(x1, y1, z1);
    dr(x2, y1, z1);
    dr(x2, y2, z1);
    dr(x2, y2, z2);
    dr(x2, y1, z2);
    dr(x2, y1, z1);
    mv(x1, y2, z1);
    dr(x2, y2, z1);
    mv(x1, y1, z2);
    dr(x2, y1, z2);
    mv(x1, y2, z2);
    dr(x2, y2, z2);
}

// Argument bytes of each binary command, -1 for a newline-terminated string, -2 for letters
// that are not commands.
struct Layout {
    // Two bytes per integer, eight per double and one per colour channel, so 'a' with six integers
    // has 12 and 'r' with six doubles has 48.
    int bin_bytes;
    int text_nums;  // numbers on the text line ("%lf" scans; "%u" for the colour)
};

// The validator's picture of the format, which must agree with the writers in this file. A new
// command needs a case here, and one that carries doubles must be listed in is_double_cmd too.
Layout layout_of(int c) {
    switch (c) {
        case 'p':
        case 'm':
        case 'n':
            return {4, 2};
        case 'l':
        case 's':
            return {8, 4};
        case 'c':
            return {6, 3};
        case 'a':
            return {12, 6};
        case 'f':
        case 't':
            return {-1, 0};
        case 'e':
        case 'F':
            return {0, 0};
        case 'C':
            return {3, 3};
        case 'S':
        case 'L':
            return {12, 6};
        case 'P':
        case 'M':
        case 'N':
            return {6, 3};
        case 'x':
        case 'o':
        case 'q':
            return {16, 2};
        case 'v':
        case 'w':
            return {32, 4};
        case 'i':
            return {24, 3};
        case 'r':
            return {48, 6};
        case 'W':
        case 'V':
            return {48, 6};
        case 'X':
        case 'O':
        case 'Q':
            return {24, 3};
        default:
            return {-2, 0};
    }
}

bool is_double_cmd(int c) {
    // strchr also matches the terminating zero of the list, so c must not be 0. The validator
    // calls this after its check for the range 'A' to 'z'.
    return strchr("xvoqwirWXOQV", c) != nullptr;
}

// Consumes the arguments behind letter c and returns 0 when they are complete, 1 when the stream
// ends inside them. The values themselves are not judged.
int validate_binary_args(FILE *fp, int c, const Layout &lay) {
    if (lay.bin_bytes == -1) {
        int ch;
        // End of file closes a string as well as a newline does; the main loop then meets the end
        // and accepts the stream.
        while ((ch = getc(fp)) != EOF && ch != '\n') {
        }
        return 0;
    }
    if (is_double_cmd(c)) {
        unsigned char d[8];
        // Reads whole doubles, so a stream cut inside one fails: 'x' has 16 bytes and needs two
        // full reads of eight.
        for (int i = 0; i < lay.bin_bytes / 8; i++)
            if (fread(d, 1, 8, fp) != 8) return 1;
        return 0;
    }
    for (int i = 0; i < lay.bin_bytes; i++)
        if (getc(fp) == EOF) return 1;
    return 0;
}

int validate_text_args(FILE *fp, int c, const Layout &lay) {
    if (lay.bin_bytes == -1) {
        char word[256];
        return fscanf(fp, "%255s\n", word) == 1 ? 0 : 1;
    }
    // Colour channels are scanned as integers, so a value such as 0.5 leaves ".5" behind and the
    // next scan fails.
    if (c == 'C') {
        unsigned u;
        for (int i = 0; i < 3; i++)
            if (fscanf(fp, "%u", &u) != 1) return 1;
        return 0;
    }
    // Integer and floating commands share this scan, because %lf reads "12" as well as "12.5".
    // Only the count from text_nums tells the commands apart.
    double d;
    for (int i = 0; i < lay.text_nums; i++)
        if (fscanf(fp, "%lf", &d) != 1) return 1;
    return 0;
}

}  // namespace

extern "C" {

int plot3_pl_getOutputMode(void) {
    return output_mode;
}

// Affects every stream written afterwards, not one file. Code that needs another mode for a while
// should read the old one with plot3_pl_getOutputMode and put it back.
void plot3_pl_setOutputMode(int mode) {
    output_mode = mode;
}

// The integer commands take coordinates as int but store 16 bits in binary, so values outside
// -32768 to 32767 survive in text mode only.
void plot3_pl_point(FILE *plotfp, int x, int y) {
    const int v[2] = {x, y};
    put_ints(plotfp, 'p', v, 2);
}

void plot3_pl_line(FILE *plotfp, int fx, int fy, int tx, int ty) {
    const int v[4] = {fx, fy, tx, ty};
    put_ints(plotfp, 'l', v, 4);
}

void plot3_pl_move(FILE *plotfp, int x, int y) {
    const int v[2] = {x, y};
    put_ints(plotfp, 'm', v, 2);
}

void plot3_pl_cont(FILE *plotfp, int x, int y) {
    const int v[2] = {x, y};
    put_ints(plotfp, 'n', v, 2);
}

void plot3_pl_space(FILE *plotfp, int x_1, int y_1, int x_2, int y_2) {
    const int v[4] = {x_1, y_1, x_2, y_2};
    put_ints(plotfp, 's', v, 4);
}

void plot3_pl_circle(FILE *plotfp, int x, int y, int r) {
    i3(plotfp, 'c', x, y, r);
}

void plot3_pl_arc(FILE *plotfp, int xc, int yc, int xbeg, int ybeg, int xend, int yend) {
    const int v[6] = {xc, yc, xbeg, ybeg, xend, yend};
    put_ints(plotfp, 'a', v, 6);
}

void plot3_pl_linmod(FILE *plotfp, const char *s) {
    put_string(plotfp, 'f', s);
}

void plot3_pl_label(FILE *plotfp, const char *s) {
    put_string(plotfp, 't', s);
}

void plot3_pl_erase(FILE *plotfp) {
    put_bare(plotfp, 'e');
}

void plot3_pl_color(FILE *plotfp, int r, int g, int b) {
    // Text prints the channels as given, while binary keeps the low byte of each: 256 appears as
    // 256 in text and as 0 in binary. Channels from 0 to 255 mean the same in both.
    if (text_mode()) {
        fprintf(plotfp, "C %d %d %d\n", r, g, b);
        return;
    }
    putc('C', plotfp);
    putc(r & 0xff, plotfp);
    putc(g & 0xff, plotfp);
    putc(b & 0xff, plotfp);
}

void plot3_pl_color_zuc(FILE *plotfp, const struct zu_color *c) {
    int r = 0, g = 0, b = 0;
    // The channels come back as ints and take the ordinary colour path, so both output modes are
    // handled in one place.
    zu_color_to_rgb_ints(c, &r, &g, &b);
    plot3_pl_color(plotfp, r, g, b);
}

void plot3_pl_flush(FILE *plotfp) {
    // The command has to be written before fflush; the other way round the letter would stay in
    // the stdio buffer and a viewer on a pipe would not get it yet.
    put_bare(plotfp, 'F');
    fflush(plotfp);
}

void plot3_pl_3space(FILE *plotfp, int x_1, int y_1, int z_1, int x_2, int y_2, int z_2) {
    const int v[6] = {x_1, y_1, z_1, x_2, y_2, z_2};
    put_ints(plotfp, 'S', v, 6);
}

void plot3_pl_3point(FILE *plotfp, int x, int y, int z) {
    i3(plotfp, 'P', x, y, z);
}

void plot3_pl_3move(FILE *plotfp, int x, int y, int z) {
    i3(plotfp, 'M', x, y, z);
}

void plot3_pl_3cont(FILE *plotfp, int x, int y, int z) {
    i3(plotfp, 'N', x, y, z);
}

void plot3_pl_3line(FILE *plotfp, int x_1, int y_1, int z_1, int x_2, int y_2, int z_2) {
    const int v[6] = {x_1, y_1, z_1, x_2, y_2, z_2};
    put_ints(plotfp, 'L', v, 6);
}

// The floating commands use letters of their own, so integer and floating commands can be mixed
// freely within one stream.
void plot3_pd_point(FILE *plotfp, double x, double y) {
    const double v[2] = {x, y};
    put_doubles(plotfp, 'x', v, 2);
}

void plot3_pd_line(FILE *plotfp, double fx, double fy, double tx, double ty) {
    const double v[4] = {fx, fy, tx, ty};
    put_doubles(plotfp, 'v', v, 4);
}

void plot3_pd_move(FILE *plotfp, double x, double y) {
    const double v[2] = {x, y};
    put_doubles(plotfp, 'o', v, 2);
}

void plot3_pd_cont(FILE *plotfp, double x, double y) {
    const double v[2] = {x, y};
    put_doubles(plotfp, 'q', v, 2);
}

void plot3_pd_space(FILE *plotfp, double x_1, double y_1, double x_2, double y_2) {
    const double v[4] = {x_1, y_1, x_2, y_2};
    put_doubles(plotfp, 'w', v, 4);
}

void plot3_pd_circle(FILE *plotfp, double x, double y, double r) {
    d3(plotfp, 'i', x, y, r);
}

void plot3_pd_arc(FILE *plotfp, double xc, double yc, double xbeg, double ybeg, double xend,
                  double yend) {
    const double v[6] = {xc, yc, xbeg, ybeg, xend, yend};
    put_doubles(plotfp, 'r', v, 6);
}

void plot3_pd_3space(FILE *plotfp, double x_1, double y_1, double z_1, double x_2, double y_2,
                     double z_2) {
    const double v[6] = {x_1, y_1, z_1, x_2, y_2, z_2};
    put_doubles(plotfp, 'W', v, 6);
}

void plot3_pdv_3space(FILE *plotfp, const point_t min, const point_t max) {
    plot3_pd_3space(plotfp, min[0], min[1], min[2], max[0], max[1], max[2]);
}

void plot3_pd_3point(FILE *plotfp, double x, double y, double z) {
    d3(plotfp, 'X', x, y, z);
}

void plot3_pdv_3point(FILE *plotfp, const point_t pt) {
    // The point already is an array of three doubles, so it goes to the writer without the copy
    // that d3 makes.
    put_doubles(plotfp, 'X', pt, 3);
}

void plot3_pd_3move(FILE *plotfp, double x, double y, double z) {
    d3(plotfp, 'O', x, y, z);
}

void plot3_pdv_3move(FILE *plotfp, const point_t pt) {
    put_doubles(plotfp, 'O', pt, 3);
}

void plot3_pd_3cont(FILE *plotfp, double x, double y, double z) {
    d3(plotfp, 'Q', x, y, z);
}

void plot3_pdv_3cont(FILE *plotfp, const point_t pt) {
    put_doubles(plotfp, 'Q', pt, 3);
}

void plot3_pd_3line(FILE *plotfp, double x_1, double y_1, double z_1, double x_2, double y_2,
                    double z_2) {
    const double v[6] = {x_1, y_1, z_1, x_2, y_2, z_2};
    put_doubles(plotfp, 'V', v, 6);
}

void plot3_pdv_3line(FILE *plotfp, const point_t a, const point_t b) {
    plot3_pd_3line(plotfp, a[0], a[1], a[2], b[0], b[1], b[2]);
}

// Four draws close the outline back at the first corner, and the last move leaves the pen at the
// opposite corner (x_2, y_2). Drawing that continues with a cont command starts there.
void plot3_pl_box(FILE *plotfp, int x_1, int y_1, int x_2, int y_2) {
    plot3_pl_move(plotfp, x_1, y_1);
    plot3_pl_cont(plotfp, x_1, y_2);
    plot3_pl_cont(plotfp, x_2, y_2);
    plot3_pl_cont(plotfp, x_2, y_1);
    plot3_pl_cont(plotfp, x_1, y_1);
    plot3_pl_move(plotfp, x_2, y_2);
}

void plot3_pd_box(FILE *plotfp, double x_1, double y_1, double x_2, double y_2) {
    plot3_pd_move(plotfp, x_1, y_1);
    plot3_pd_cont(plotfp, x_1, y_2);
    plot3_pd_cont(plotfp, x_2, y_2);
    plot3_pd_cont(plotfp, x_2, y_1);
    plot3_pd_cont(plotfp, x_1, y_1);
    plot3_pd_move(plotfp, x_2, y_2);
}

void plot3_pl_3box(FILE *plotfp, int x_1, int y_1, int z_1, int x_2, int y_2, int z_2) {
    // box3 deduces int from the corners, so the coordinates reach put_ints without passing through
    // double. The lambdas hold plotfp by reference, which is fine as box3 calls them before it
    // returns.
    box3(
        x_1, y_1, z_1, x_2, y_2, z_2, [&](int x, int y, int z) { i3(plotfp, 'M', x, y, z); },
        [&](int x, int y, int z) { i3(plotfp, 'N', x, y, z); });
}

void plot3_pd_3box(FILE *plotfp, double x_1, double y_1, double z_1, double x_2, double y_2,
                   double z_2) {
    box3(
        x_1, y_1, z_1, x_2, y_2, z_2,
        [&](double x, double y, double z) { d3(plotfp, 'O', x, y, z); },
        [&](double x, double y, double z) { d3(plotfp, 'Q', x, y, z); });
}

void plot3_pdv_3box(FILE *plotfp, const point_t a, const point_t b) {
    plot3_pd_3box(plotfp, a[0], a[1], a[2], b[0], b[1], b[2]);
}

void plot3_pdv_3ray(FILE *plotfp, const point_t pt, const vect_t dir, double t) {
    plot3_pdv_3move(plotfp, pt);
    // dir is not normalised, so t counts lengths of dir: from (1, 0, 0) with dir (0, 2, 0) and t =
    // 3 the ray ends at (1, 6, 0).
    d3(plotfp, 'Q', pt[0] + t * dir[0], pt[1] + t * dir[1], pt[2] + t * dir[2]);
}

void plot3_pl_list(FILE *plotfp, const int *x, const int *y, int npoints) {
    // An empty list writes nothing and does not touch the arrays. A single point gives a move and
    // no draw.
    if (npoints < 1) return;
    plot3_pl_move(plotfp, x[0], y[0]);
    for (int i = 1; i < npoints; i++) plot3_pl_cont(plotfp, x[i], y[i]);
}

void plot3_pd_list(FILE *plotfp, const double *x, const double *y, int npoints) {
    if (npoints < 1) return;
    plot3_pd_move(plotfp, x[0], y[0]);
    for (int i = 1; i < npoints; i++) plot3_pd_cont(plotfp, x[i], y[i]);
}

void plot3_pd_3list(FILE *plotfp, const double *x, const double *y, const double *z, int npoints) {
    if (npoints < 1) return;
    plot3_pd_3move(plotfp, x[0], y[0], z[0]);
    for (int i = 1; i < npoints; i++) plot3_pd_3cont(plotfp, x[i], y[i], z[i]);
}

// Returns 0 for a well-formed stream and 1 otherwise. It reads from the current position to the
// end or to the first error, so the caller has to rewind before using the stream again.
int plot3_plot3_invalid(FILE *fp, int mode) {
    // The cast folds negative modes into the same test, since -1 becomes a huge unsigned number.
    // What remains is 0 for binary and 1 for text, independent of the writer's own output mode.
    if (!fp || (unsigned)mode > 1u) return 1;
    for (;;) {
        if (feof(fp)) return 0;
        int c = getc(fp);
        // Text lines end in a newline the numeric scans leave unread; blanks and line ends in
        // front of a command letter are skipped.
        if (mode == 1) {
            while (c == ' ' || c == '\t' || c == '\n' || c == '\r') c = getc(fp);
        }
        // The end is accepted here, between two commands, so an empty stream counts as valid.
        if (c == EOF) return 0;
        // Rejects bytes that cannot be a letter before they reach the table. Characters such as
        // '[' lie inside this range and are turned away by the -2 entry instead.
        if (c < 'A' || c > 'z') return 1;
        const Layout lay = layout_of(c);
        if (lay.bin_bytes == -2) return 1;
        const int bad =
            mode == 0 ? validate_binary_args(fp, c, lay) : validate_text_args(fp, c, lay);
        if (bad) return 1;
    }
}

}  // extern "C"
