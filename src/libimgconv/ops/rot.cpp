// icv_rot: quarter turns, mirroring, flipping and arbitrary rotation of raw pixel files, in
// batches of lines so that the memory used stays bounded whatever the picture size.
#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <icv/ops.h>
#include <zu/dir.h>
#include <zu/file.h>
#include <zu/getopt.h>
#include <zu/log.h>
#include <zu/malloc.h>

namespace {

// The largest width and height, and the divisor that sets the number of lines in a batch.
constexpr int64_t kMaxBuf = 0x10C24000;
// The largest input buffer a call allocates, in bytes.
constexpr uint64_t kMaxBufferBytes = uint64_t(1) << 32;

constexpr char kUsage[] =
    "Usage: %s [-rifb | -a angle] [-# bytes] [-s squaresize] [-w width] [-n height] "
    "[-o outputfile] inputfile [> outputfile]\n";

// The working state of one call; reset at the start of every call.
struct RotState {
    // The defaults describe a 512 x 512 picture of one byte per pixel; a call that gives no size
    // and no -# works with these numbers.
    int64_t nxin = 512, nyin = 512;  // width and height
    int64_t pixbytes = 1;
    bool plus90 = false, minus90 = false, reverse = false, invert = false;
    // In degrees. Only a value above zero leads to arbitrary_rotate.
    double angle = 0;
    int64_t scanbytes = 0;   // bytes per line
    int64_t buflines = 0;    // lines per batch
    // First and last input line of the current batch, counted over the whole picture. Starting at
    // -1 lets the first batch begin at lasty + 1 = 0.
    int64_t firsty = -1, lasty = -1;
    int64_t yin = 0;         // lines consumed
    // Kept by seek_to and write_items alone, so it matches the real file position only while
    // batched output goes through those two.
    int64_t outbyte = 0;     // current output position
    // Both stay null until the sizes have been accepted, which is how finish knows whether there
    // is anything to release.
    unsigned char *buffer = nullptr, *obuf = nullptr;
    FILE *ifp = nullptr, *ofp = nullptr;
};

// Every call works on this one object, so two calls must not overlap.
RotState g_rot;

const char *prog() { return zu_getprogname(); }

// stdin and stdout belong to the whole process and are left open; only files opened by this call
// are closed.
void close_streams(RotState &st) {
    if (st.ifp && st.ifp != stdin) fclose(st.ifp);
    if (st.ofp && st.ofp != stdout) fclose(st.ofp);
    st.ifp = st.ofp = nullptr;
}

// Common exit of a call once its state has been reset: it releases whatever has been acquired so
// far and hands the status back, so callers can write "return finish(st, n)". Clearing the
// pointers leaves nothing in the shared state that refers to freed memory.
int finish(RotState &st, int status) {
    close_streams(st);
    if (st.buffer) zu_free(st.buffer, "buffer");
    if (st.obuf) zu_free(st.obuf, "obuf");
    st.buffer = st.obuf = nullptr;
    return status;
}

int usage_fail(RotState &st) {
    zu_log(kUsage, prog());
    return finish(st, 1);
}

// Moves the output to `target` unless it is already there; false (logged) when the seek fails.
bool seek_to(RotState &st, int64_t target) {
    // Skipping the seek matters for pipes: a complete picture that fits one batch is written
    // strictly in order, so such output never needs to be seekable.
    if (target == st.outbyte) return true;
    if (zu_fseek(st.ofp, target, SEEK_SET) != 0) {
        zu_log("fseek: %s\n", strerror(errno));
        zu_log("ERROR: %s can't seek on output (ofp=%p, outbyte=%jd)\n", prog(),
               static_cast<void *>(st.ofp), static_cast<intmax_t>(target));
        return false;
    }
    st.outbyte = target;
    return true;
}

// Writes `items` items of `size` bytes; false (logged) on a short write.
bool write_items(RotState &st, const void *data, size_t size, size_t items) {
    const size_t wrote = fwrite(data, size, items, st.ofp);
    // Counts what was really written, before the check for a short write.
    st.outbyte += static_cast<int64_t>(wrote * size);
    if (wrote != items) {
        zu_log("fwrite: %s\n", strerror(errno));
        zu_log("ERROR: %s can't out write image data (wrote %zd of %zd)\n", prog(),
               static_cast<ssize_t>(wrote), static_cast<ssize_t>(items));
        return false;
    }
    return true;
}

// Swaps whole pixels from both ends inwards, keeping the byte order inside each pixel. With 5
// pixels it swaps 0 with 4 and 1 with 3, and pixel 2 stays in place.
void mirror_lines(RotState &st, int64_t lines) {
    const int64_t pb = st.pixbytes;
    for (int64_t l = 0; l < lines; l++) {
        unsigned char *line = st.buffer + l * st.scanbytes;
        for (int64_t a = 0, b = st.nxin - 1; a < b; a++, b--)
            for (int64_t k = 0; k < pb; k++) {
                const unsigned char t = line[a * pb + k];
                line[a * pb + k] = line[b * pb + k];
                line[b * pb + k] = t;
            }
    }
}

// Snaps a coordinate that lies within 1e-9 of an integer onto it.
double snap(double v) {
    const double n = floor(v + 0.5);
    return fabs(v - n) < 1e-9 ? n : v;
}

// Works backwards: for each output pixel in turn it computes the source position and copies the
// pixel found there, without blending. The output keeps the input's width and height, and
// positions outside the input become zero bytes. The whole picture must be in the buffer, because
// any output line may need any input line.
int arbitrary_rotate(RotState &st) {
    const size_t got = fread(st.buffer, static_cast<size_t>(st.scanbytes),
                             static_cast<size_t>(st.nyin), st.ifp);
    // A short picture reads as zero bytes beyond its end.
    memset(st.buffer + got * st.scanbytes, 0, (st.nyin - int64_t(got)) * st.scanbytes);
    const double w = double(st.nxin), h = double(st.nyin);
    const double s = sin(-st.angle * M_PI / 180.0), c = cos(-st.angle * M_PI / 180.0);
    // (x0, y0) is the source position of output pixel (0, 0), chosen so that the centre maps to
    // itself. For a 4 x 4 picture and 90 degrees, s = -1 and c = 0 give (0, 4); at j = 2, k = 2
    // this becomes x = 0 + 2 = 2 and y = 4 - 2 = 2.
    const double x0 = w / 2 - (w / 2) * c + (h / 2) * s;
    const double y0 = h / 2 - (h / 2) * c - (w / 2) * s;
    for (int64_t j = 0; j < st.nyin; j++) {
        double x = x0 - double(j) * s, y = y0 + double(j) * c;
        // One step along an output line moves the source by (c, s), so no trigonometry is needed
        // per pixel.
        for (int64_t k = 0; k < st.nxin; k++, x += c, y += s) {
            const double sx = snap(x), sy = snap(y);
            if (sx >= 0 && sx < w && sy >= 0 && sy < h) {
                const unsigned char *p = st.buffer + int64_t(sy) * st.scanbytes +
                                         int64_t(sx) * st.pixbytes;
                for (int64_t b = 0; b < st.pixbytes; b++) putc(p[b], st.ofp);
            } else {
                for (int64_t b = 0; b < st.pixbytes; b++) putc(0, st.ofp);
            }
        }
    }
    return finish(st, 0);
}

// Gathers column `col` of the batch's lines, in the given line order, into obuf.
void gather_column(RotState &st, int64_t col, int64_t lines, bool upwards) {
    const int64_t pb = st.pixbytes;
    unsigned char *o = st.obuf;
    for (int64_t n = 0; n < lines; n++) {
        const int64_t l = upwards ? n : lines - 1 - n;
        memcpy(o, st.buffer + l * st.scanbytes + col * pb, static_cast<size_t>(pb));
        o += pb;
    }
}

// Each batch is read, mirrored if asked, and written to its final place in the output. When
// several turns are requested, minus90 wins over plus90 and both win over invert, while reverse
// combines with any of them because it changes the buffer first.
int batched(RotState &st) {
    const size_t pb = static_cast<size_t>(st.pixbytes);
    while (st.yin < st.nyin) {
        const int64_t want = st.buflines < st.nyin - st.yin ? st.buflines : st.nyin - st.yin;
        // fread counts complete lines, so a partial line at the end of the input is not used. An
        // input that ends early stops the loop with status 0.
        const int64_t n = static_cast<int64_t>(fread(
            st.buffer, static_cast<size_t>(st.scanbytes), static_cast<size_t>(want), st.ifp));
        if (n <= 0) return finish(st, 0);
        st.firsty = st.lasty + 1;
        st.lasty = st.firsty + n - 1;
        if (st.reverse) mirror_lines(st, n);
        // Input column i becomes output line i, which is nyin pixels long and is read from the
        // last input line to the first. Lines "abc" and "def" give "da", "eb", "fc".
        if (st.minus90) {
            for (int64_t i = 0; i < st.nxin; i++) {
                gather_column(st, i, n, false);
                // Later batches land further left in each output line. With nyin = 5 and batches
                // of 2 lines, lasty is 1, 3 and 4, so the pieces start at pixels 3, 1 and 0.
                if (!seek_to(st, (i * st.nyin + st.nyin - 1 - st.lasty) * st.pixbytes))
                    return finish(st, 3);
                if (!write_items(st, st.obuf, pb, static_cast<size_t>(n))) return finish(st, 4);
            }
        } else if (st.plus90) {
            // The opposite turn: the last column is written first and lines keep their order, so
            // "abc" and "def" give "cf", "be", "ad". Here yin still holds the lines consumed
            // before this batch, which is the piece's offset within each output line.
            for (int64_t i = st.nxin - 1; i >= 0; i--) {
                gather_column(st, i, n, true);
                if (!seek_to(st, st.pixbytes * (st.yin + st.nyin * (st.nxin - 1 - i))))
                    return finish(st, 3);
                if (!write_items(st, st.obuf, pb, static_cast<size_t>(n))) return finish(st, 4);
            }
        } else if (st.invert) {
            // Input line j goes to output line nyin - 1 - j. Going down from lasty keeps the
            // writes of one batch in ascending order.
            for (int64_t j = st.lasty; j >= st.firsty; j--) {
                if (!seek_to(st, st.scanbytes * (st.nyin - 1 - j))) return finish(st, 3);
                if (!write_items(st, st.buffer + (j - st.firsty) * st.scanbytes,
                                 static_cast<size_t>(st.scanbytes), 1))
                    return finish(st, 4);
            }
        } else {
            if (!write_items(st, st.buffer, static_cast<size_t>(st.scanbytes),
                             static_cast<size_t>(n)))
                return finish(st, 4);
        }
        // Must come after the writes, since the plus90 offset uses the old value.
        st.yin += n;
    }
    return finish(st, 0);
}

}  // namespace

int icv_rot(int argc, const char **argv) {
    RotState &st = g_rot;
    st = RotState();
    if (argc < 1 || !argv || !argv[0]) return 1;
    zu_setprogname(argv[0]);
    zu_opterr = 1;
    // Restarts option scanning, which would otherwise continue from where the previous call
    // stopped.
    zu_optind = 1;
    char *const *av = const_cast<char *const *>(argv);
    int c;
    while ((c = zu_getopt(argc, av, "fbri#:a:s:o:w:n:S:W:N:h?")) != -1) {
        switch (c) {
            case 'f': st.plus90 = true; break;
            case 'b': st.minus90 = true; break;
            case 'r': st.reverse = true; break;
            case 'i': st.invert = true; break;
            // atoi yields 0 for text that is not a number, and the dimension check further down
            // refuses 0.
            case '#': st.pixbytes = atoi(zu_optarg); break;
            case 'a': st.angle = atof(zu_optarg); break;
            case 's':
            case 'S': st.nxin = st.nyin = atoi(zu_optarg); break;
            case 'w':
            case 'W': st.nxin = atoi(zu_optarg); break;
            case 'n':
            case 'N': st.nyin = atoi(zu_optarg); break;
            case 'o':
                // When -o is repeated the last one wins. At this point ofp can only be a file
                // opened here, because stdout is filled in after the loop.
                if (st.ofp) fclose(st.ofp);
                // This empties an existing file before the input is opened, so input and output
                // must be different files.
                st.ofp = fopen(zu_optarg, "wb+");
                if (!st.ofp) {
                    zu_log("ERROR: %s cannot open \"%s\" for writing\n", prog(), zu_optarg);
                    return usage_fail(st);
                }
                break;
            default:
                zu_log("ERROR: %s encountered unrecognized '-%c' option\n", prog(), c);
                return usage_fail(st);
        }
    }
    if (!st.ofp) st.ofp = stdout;
    const int rest = argc - zu_optind;
    // Exactly two operands mean width and height, replace the values from -s, -w and -n, and take
    // the pixels from stdin. Otherwise the first operand is the input file, with "-" or no operand
    // meaning stdin.
    if (rest == 2) {
        st.nxin = atoi(argv[zu_optind]);
        st.nyin = atoi(argv[zu_optind + 1]);
        st.ifp = stdin;
    } else if (rest >= 1 && strcmp(argv[zu_optind], "-") != 0) {
        st.ifp = fopen(argv[zu_optind], "rb");
        if (!st.ifp) {
            zu_log("ERROR: %s cannot open \"%s\" for reading\n", prog(), argv[zu_optind]);
            return usage_fail(st);
        }
    } else {
        st.ifp = stdin;
    }
    if (isatty(fileno(st.ifp))) {
        zu_log("ERROR: %s will not read data from a tty\nRedirect input or specify an input "
               "file.\n",
               prog());
        return usage_fail(st);
    }
    if (isatty(fileno(st.ofp))) {
        zu_log("ERROR: %s will not write data to a tty\nRedirect output or use the -o output "
               "option.\n",
               prog());
        return usage_fail(st);
    }
    if (rest >= 3) zu_log("WARNING: excess argument(s) ignored\n");

    // Sizes are computed in 64 bits; a pixel of no bytes and a batch buffer beyond 4 GiB are
    // refused with the dimensions.
    bool ok = st.nxin >= 1 && st.nxin <= kMaxBuf && st.nyin >= 1 && st.nyin <= kMaxBuf &&
              st.pixbytes >= 1;
    if (ok) {
        st.scanbytes = st.nxin * st.pixbytes;
        // A batch holds at most kMaxBuf pixels. At width 20000 that is 14058 lines, so 30000 lines
        // take batches of 14058, 14058 and 1884. The width limit checked before keeps this at one
        // line or more.
        st.buflines = kMaxBuf / st.nxin < st.nyin ? kMaxBuf / st.nxin : st.nyin;
        const uint64_t bytes = uint64_t(st.buflines) * uint64_t(st.scanbytes);
        ok = bytes <= kMaxBufferBytes;
    }
    if (!ok) {
        zu_log("ERROR: %s invalid dimensions (must be > 0)\n", prog());
        return finish(st, 1);
    }
    // A picture that does not fit one batch cannot be turned by an angle; refused before the
    // buffers are taken.
    if (st.angle > 0 && st.buflines < st.nyin) {
        zu_log("Sorry but I can't do an arbitrary rotate of an image this large\n");
        return finish(st, -1);
    }
    st.buffer = static_cast<unsigned char *>(
        zu_malloc(static_cast<size_t>(st.buflines * st.scanbytes), "buffer"));
    // obuf takes one gathered column of a batch, at most nyin pixels.
    const int64_t longest = st.nxin > st.nyin ? st.nxin : st.nyin;
    st.obuf = static_cast<unsigned char *>(
        zu_malloc(static_cast<size_t>(st.pixbytes * longest), "obuf"));
    // A positive angle takes precedence: -f, -b, -r and -i have no effect on this path.
    if (st.angle > 0) return arbitrary_rotate(st);
    return batched(st);
}
