// Feeds arbitrary bytes to the plot3 stream validator in both forms, and checks that whatever
// the binary writer makes of the same bytes validates.

#include <zv/plot3.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_input.h"

namespace {

// Opens the bytes as a read-only memory stream and returns the validator's verdict, 0 meaning
// valid. Empty input and a stream that fails to open also count as valid. The fuzz entry drops the
// verdict for raw input in both modes and aborts only when write_from's own output fails mode 0.
int validate(const uint8_t *data, size_t size, int mode) {
    if (size == 0) return 0;
    FILE *fp = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (!fp) return 0;
    const int r = plot3_plot3_invalid(fp, mode);
    fclose(fp);
    return r;
}

// Reads little pieces of the input as writer calls.
struct Reader {
    const uint8_t *p;
    size_t n;
    // Gives one signed byte, -128 to 127, and 0 once the input has run out, so a writer call begun
    // near the end still gets all its arguments.
    int next() {
        if (!n) return 0;
        n--;
        return (int8_t)*p++;
    }
    // Bytes 1 and 1 make 1001, and real() turns that into 143.0; the range is -128128 to 127127.
    int wide() { return next() * 1000 + next(); }
    double real() { return wide() / 7.0; }
};

void write_from(FILE *fp, Reader &r) {
    for (int ops = 0; r.n && ops < 200; ops++) {
        // The cast comes before the modulo so that a negative byte still selects a case: -1
        // becomes 4294967295, which leaves 3.
        switch ((unsigned)r.next() % 12) {
            case 0:
                plot3_pl_point(fp, r.wide(), r.wide());
                break;
            case 1:
                plot3_pl_3line(fp, r.wide(), r.wide(), r.wide(), r.wide(), r.wide(), r.wide());
                break;
            case 2: {
                char s[8];
                // Uses up eight input bytes, though the last is then overwritten by the
                // terminator.
                for (char &c : s) c = (char)r.next();
                s[7] = '\0';
                plot3_pl_label(fp, s);
                break;
            }
            case 3:
                plot3_pl_color(fp, r.next(), r.next(), r.next());
                break;
            case 4:
                plot3_pd_3move(fp, r.real(), r.real(), r.real());
                break;
            case 5:
                plot3_pd_arc(fp, r.real(), r.real(), r.real(), r.real(), r.real(), r.real());
                break;
            case 6:
                plot3_pd_box(fp, r.real(), r.real(), r.real(), r.real());
                break;
            case 7:
                plot3_pl_3box(fp, r.wide(), r.wide(), r.wide(), r.wide(), r.wide(), r.wide());
                break;
            case 8:
                plot3_pl_erase(fp);
                break;
            case 9:
                plot3_pl_flush(fp);
                break;
            case 10:
                plot3_pl_arc(fp, r.wide(), r.wide(), r.wide(), r.wide(), r.wide(), r.wide());
                break;
            default:
                plot3_pd_point(fp, r.real(), r.real());
                break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    validate(data, size, 0);
    validate(data, size, 1);

    // Whatever the binary writer writes must validate as binary.
    char *buf = nullptr;
    size_t len = 0;
    FILE *out = open_memstream(&buf, &len);
    if (!out) return 0;
    plot3_pl_setOutputMode(PLOT3_OUTPUT_BINARY);
    Reader r{data, size};
    write_from(out, r);
    // Closing comes first because buf and len are only settled by a flush or close.
    fclose(out);
    if (validate(reinterpret_cast<const uint8_t *>(buf), len, 0) != 0) abort();
    free(buf);
    return 0;
}
