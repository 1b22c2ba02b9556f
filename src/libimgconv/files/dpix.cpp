// dpix: headerless RGB doubles in the writing machine's byte order, the image's row 0 first.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zu/log.h>
#include <zu/malloc.h>

#include "files/files_private.h"
#include "icv_private.h"

namespace icv {

namespace {

constexpr size_t kDefaultSide = 512;
constexpr size_t kPixelBytes = 3 * sizeof(double);

bool dpix_too_large(size_t width, size_t height) {
    return width > SIZE_MAX / height || width * height > SIZE_MAX / kPixelBytes;
}

// Reads up to `want` bytes from the descriptor, past the stream's buffer; the count read.
size_t read_fd(int fd, uint8_t *dst, size_t want) {
    size_t used = 0;
    while (used < want) {
        const ssize_t got = read(fd, dst + used, want - used);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        used += static_cast<size_t>(got);
    }
    return used;
}

// False when the stream is a regular file with fewer than `want` bytes left, so that a short
// file is refused before the picture is allocated.
bool file_may_hold(FILE *fp, size_t want) {
    struct stat st;
    if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode)) return true;
    const off_t at = lseek(fileno(fp), 0, SEEK_CUR);
    if (at < 0 || at > st.st_size) return true;
    return static_cast<uint64_t>(st.st_size - at) >= want;
}

// Takes 512 x 512 for a missing size (logging `default_size`) and refuses a size whose byte
// count overflows (logging `too_large`).
bool dpix_size(size_t *width, size_t *height, const char *default_size, const char *too_large) {
    if (*width == 0 || *height == 0) {
        zu_log("%s", default_size);
        *width = *height = kDefaultSide;
    }
    if (dpix_too_large(*width, *height)) {
        zu_log("%s", too_large);
        return false;
    }
    return true;
}

}  // namespace

icv_image *dpix_read(FILE *fp, size_t width, size_t height) {
    if (!dpix_size(&width, &height, "dpix_read : Using default size.\n",
                   "dpix_read: dimensions excessively large, causing integer overflow\n"))
        return nullptr;
    const size_t want = width * height * kPixelBytes;
    if (!file_may_hold(fp, want)) {
        zu_log("dpix_read : Error while reading\n");
        return nullptr;
    }
    icv_image *bif = icv_create(width, height, ICV_COLOR_SPACE_RGB);
    if (!bif) return nullptr;
    if (read_fd(fileno(fp), reinterpret_cast<uint8_t *>(bif->data), want) != want) {
        zu_log("dpix_read : Error while reading\n");
        icv_destroy(bif);
        return nullptr;
    }
    dpix_normalize(bif);
    return bif;
}

icv_image *dpix_read_mem(const uint8_t *data, size_t size, size_t width, size_t height) {
    if (!dpix_size(&width, &height, "dpix_read_mem: Using default size.\n",
                   "dpix_read_mem: dimensions excessively large, causing integer overflow\n"))
        return nullptr;
    const size_t want = width * height * kPixelBytes;
    if (size < want) {
        zu_log("dpix_read_mem: Buffer size too small for dimensions\n");
        return nullptr;
    }
    icv_image *bif = icv_create(width, height, ICV_COLOR_SPACE_RGB);
    if (!bif) return nullptr;
    memcpy(bif->data, data, want);
    dpix_normalize(bif);
    return bif;
}

int dpix_write(const icv_image *bif, FILE *fp) {
    icv_image *copy = writer_copy(bif, false, "dpix_write");
    if (!copy) return 1;
    const size_t want = copy->width * copy->height * kPixelBytes;
    // The samples go straight to the descriptor; anything the stream holds goes first.
    fflush(fp);
    const uint8_t *src = reinterpret_cast<const uint8_t *>(copy->data);
    size_t done = 0;
    while (done < want) {
        const ssize_t put = write(fileno(fp), src + done, want - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += static_cast<size_t>(put);
    }
    icv_destroy(copy);
    if (done != want) {
        zu_log("dpix_write : Short Write");
        return 1;
    }
    return 0;
}

int dpix_write_mem(const icv_image *bif, uint8_t **data, size_t *size) {
    icv_image *copy = writer_copy(bif, false, "dpix_write_mem");
    if (!copy) return 1;
    const size_t want = copy->width * copy->height * kPixelBytes;
    uint8_t *out = static_cast<uint8_t *>(zu_malloc(want, "dpix_write_mem buffer"));
    memcpy(out, copy->data, want);
    icv_destroy(copy);
    *data = out;
    *size = want;
    return 0;
}

}  // namespace icv
