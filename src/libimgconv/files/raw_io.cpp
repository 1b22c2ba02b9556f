// Stream reading and writer bytes shared by the raw and PPM formats.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <zu/log.h>
#include <zu/malloc.h>

#include "files/files_private.h"
#include "icv_private.h"

namespace icv {

// Memory follows the bytes that arrive, not the size asked for: the buffer starts at 64 KiB or
// less and grows only once full. A short stream is no error here, so the caller compares the
// returned count with want. The caller owns *out and releases it with zu_free.
size_t read_stream(FILE *fp, size_t want, uint8_t **out) {
    *out = nullptr;
    if (want == 0) return 0;
    size_t capacity = want < 65536 ? want : 65536;
    uint8_t *buf = static_cast<uint8_t *>(zu_malloc(capacity, "icv read buffer"));
    size_t used = 0;
    while (used < want) {
        if (used == capacity) {
            // For want = 150000 the capacities are 65536, 131072 and 150000. The cut to want also
            // keeps fread from consuming bytes that follow the wanted block.
            size_t grown = capacity > (SIZE_MAX / 2) ? SIZE_MAX : capacity * 2;
            if (grown > want) grown = want;
            buf = static_cast<uint8_t *>(zu_realloc(buf, grown, "icv read buffer"));
            capacity = grown;
        }
        const size_t got = fread(buf + used, 1, capacity - used, fp);
        used += got;
        // fread gives 0 both at the end of the stream and on an error; either way the bytes read
        // so far are kept.
        if (got == 0) break;
    }
    if (used == 0) {
        zu_free(buf, "icv read buffer");
        return 0;
    }
    *out = buf;
    return used;
}

icv_image *writer_copy(const icv_image *bif, bool gray, const char *writer) {
    const size_t want = gray ? 1 : 3;
    icv_image *copy = icv_image_convert(bif, gray ? 1 : 0, want);
    if (!copy) {
        zu_log("%s : Color Space conflict", writer);
        return nullptr;
    }
    if (copy->channels != want) {
        zu_log("%s : Channel count conflict (expected %d, got %d)", writer, static_cast<int>(want),
               static_cast<int>(copy->channels));
        icv_destroy(copy);
        return nullptr;
    }
    return copy;
}

// Every route returns bytes from zu_malloc, so callers release them with zu_free. Success is told
// by the pointer, not by *count.
uint8_t *writer_bytes(const icv_image *bif, bool gray, const char *writer, size_t *count) {
    *count = 0;
    const size_t n = bif->width * bif->height;
    const size_t want = gray ? 1 : 3;

    // An RGB image is converted into a new 3-channel image without gamma, so its bytes are the
    // plainly rounded first three samples: made here without the intermediate copy.
    if (!gray && bif->data && n != 0 && bif->color_space == ICV_COLOR_SPACE_RGB &&
        (bif->channels == 3 || bif->channels == 4)) {
        uint8_t *out = static_cast<uint8_t *>(zu_malloc(n * 3, "data2uchar : unsigned char data"));
        const size_t ch = bif->channels;
        const double *in = bif->data;
        for (size_t p = 0; p < n; p++)
            for (size_t k = 0; k < 3; k++) out[3 * p + k] = icv_round_byte(in[ch * p + k] * 255.0);
        *count = n * 3;
        return out;
    }
    // A 1-channel grey image converts into an identical copy.
    if (gray && bif->data && n != 0 && bif->color_space == ICV_COLOR_SPACE_GRAY &&
        bif->channels == 1) {
        *count = n;
        // Gamma still applies on this route: icv_image_copy carries it over, so going through
        // writer_copy would give the same bytes.
        return icv_data2uchar(bif);
    }

    // Left for the general route are grey to RGB, RGB to grey, 2-channel grey and the layouts that
    // writer_copy refuses with a log line.
    icv_image *copy = writer_copy(bif, gray, writer);
    if (!copy) return nullptr;
    uint8_t *out = icv_data2uchar(copy);
    if (out) *count = copy->width * copy->height * want;
    icv_destroy(copy);
    return out;
}

int write_writer_bytes(const icv_image *bif, FILE *fp, bool gray, const char *writer,
                       const char *short_write) {
    size_t count = 0;
    uint8_t *bytes = writer_bytes(bif, gray, writer, &count);
    if (!bytes) return 1;
    const size_t written = fwrite(bytes, 1, count, fp);
    zu_free(bytes, "icv write data");
    if (written != count) {
        zu_log("%s", short_write);
        return 1;
    }
    return 0;
}

// On failure *data and *size stay untouched; on success the caller takes over the byte array.
int writer_bytes_to_buffer(const icv_image *bif, bool gray, const char *writer, uint8_t **data,
                           size_t *size) {
    size_t count = 0;
    uint8_t *bytes = writer_bytes(bif, gray, writer, &count);
    if (!bytes) return 1;
    *data = bytes;
    *size = count;
    return 0;
}

// Stretches the samples linearly so that the lowest becomes 0 and the highest 1, but only if some
// sample lies outside 0..1. With lo = -1 and hi = 3, scale and offset are both 0.25, and a sample
// of 1 becomes 0.5.
void dpix_normalize(icv_image *bif) {
    const size_t n = bif->width * bif->height * bif->channels;
    double *v = bif->data;
    double lo = 0.0, hi = 0.0;
    bool any = false;
    for (size_t i = 0; i < n; i++) {
        if (v[i] != v[i]) continue;  // NaN samples take no part in the range
        if (!any || v[i] < lo) lo = v[i];
        if (!any || v[i] > hi) hi = v[i];
        any = true;
    }
    if (!any || (hi <= 1.0 && lo >= 0.0)) return;
    const double range = hi - lo;
    // A nearly constant picture has no usable range to divide by, so it is clamped instead: all
    // 5.0 becomes all 1.0. The negated test below also turns NaN into 0, whereas the stretch
    // leaves NaN as it is.
    if (range < 1e-12) {
        for (size_t i = 0; i < n; i++) {
            if (!(v[i] > 0.0))
                v[i] = 0.0;
            else if (v[i] > 1.0)
                v[i] = 1.0;
        }
        bif->flags |= ICV_SANITIZED;
        return;
    }
    const double scale = 1.0 / range;
    const double offset = -lo / range;
    for (size_t i = 0; i < n; i++) v[i] = fma(v[i], scale, offset);
}

}  // namespace icv
