// The disk-file framebuffer: the image as a pix file, pixel (x, y) at byte (y * width + x) * 3,
// with a non-linear colour map stored after the image. The name "-" reads standard input and
// writes standard output. Positions outside the image are refused (-1) and counts are cut at
// the image's end, so no pixel write reaches the stored colour map.

#include <display/fb.h>
#include <fcntl.h>
#include <unistd.h>
#include <zu/bomb.h>
#include <zu/file.h>
#include <zu/malloc.h>
#include <zu/str.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fb_private.h"

namespace {

// Pixels of the colour-filled buffer that clear writes from.
constexpr int kClearPixels = 5461;
// The descriptor that stands for the "-" stream.
constexpr int kStreamFd = 1;

// Length of the pixel data, and so also the offset of the colour map. Starting with a 64-bit
// factor keeps the whole product in 64 bits: 40000 by 40000 pixels is 4800000000 bytes, too many
// for a 32-bit int.
int64_t image_bytes(const fb_impl *f) { return int64_t{f->width} * f->height * 3; }

// The stream's descriptor is 1, standard output, so reads have to be turned to 0, standard input.
// Writes use f->fd as it is.
int read_fd(const fb_impl *f) { return f->fd == kStreamFd ? 0 : f->fd; }

// Moves the file offset to `offset` unless the back-end already stands there.
bool position(fb_impl *f, int64_t offset) {
    // Skipping a needless seek is what lets "-" work on a pipe, which cannot seek: as long as
    // transfers follow one another, the offset already matches.
    if (offset == f->seek_pos) return true;
    if (zu_lseek(f->fd, offset, SEEK_SET) == -1) {
        // No real offset equals -1, so after a failure the next call is forced to seek again.
        f->seek_pos = -1;
        return false;
    }
    f->seek_pos = offset;
    return true;
}

// Moves to pixel (x, y) for a transfer of up to `count` pixels; the pixels that fit before the
// image's end, or -1 for a position outside the image or a failed seek (logged with `what`).
int64_t seek_pixel(fb_impl *f, int x, int y, size_t count, const char *what) {
    const int64_t left = fb_pixels_left(f, x, y);
    if (left < 0) return -1;
    // With a width of 512, pixel (10, 2) is at (2 * 512 + 10) * 3 = 3102.
    const int64_t offset = (int64_t{y} * f->width + x) * 3;
    if (!position(f, offset)) {
        fb_log("%s : seek to %zd failed.\n", what, static_cast<ssize_t>(offset));
        return -1;
    }
    // The count is capped at INT64_MAX before the cast, as a larger one would turn negative. In a
    // 512 by 512 image, 100 pixels asked for at (500, 511) are cut to the last 12.
    return std::min<int64_t>(static_cast<int64_t>(std::min<size_t>(count, INT64_MAX)), left);
}

// Tries an existing file for reading and writing, then for reading only, and creates one only when
// both fail. A size of 0 means 512. The size is not taken from the file, and file must not be
// null.
int disk_open(struct fb *ifp, const char *file, int width, int height) {
    FB_CK_FB(ifp);
    fb_impl *f = ifp->i;
    f->width = width ? width : 512;
    f->height = height ? height : 512;
    if (std::strcmp(file, "-") == 0) {
        f->fd = kStreamFd;
        f->seek_pos = 0;
        return 0;
    }
    int fd = open(file, O_RDWR | O_CLOEXEC);
    if (fd < 0) fd = open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fd = open(file, O_RDWR | O_CREAT | O_CLOEXEC, 0664);
        if (fd < 0) return -1;
        const int64_t size = image_bytes(f);
        if (size > 0) {
            // One zero byte at the last position gives a new file its full length; the gap before
            // it reads as zeros, which is black. For 512 by 512 the byte goes to offset 786431.
            // Existing files are not resized.
            if (zu_lseek(fd, size - 1, SEEK_SET) == -1) {
                fb_log("disk_device_open : can not seek to end of new file.\n");
                close(fd);
                return -1;
            }
            const char zero = 0;
            if (write(fd, &zero, 1) != 1) {
                fb_log("disk_device_open : initial write failed.\n");
                close(fd);
                return -1;
            }
        }
    }
    // Creating the file leaves the offset at its end, while seek_pos is about to be set to 0; the
    // two must agree or position would skip a seek it needs.
    if (zu_lseek(fd, 0, SEEK_SET) == -1) {
        fb_log("disk_device_open : can not seek to beginning.\n");
        close(fd);
        return -1;
    }
    f->fd = fd;
    // The opened name is the framebuffer's own copy, released when it closes.
    char *name = zu_strdup(file);
    // private_data holds the same pointer as name and marks it as owned, so release_name knows
    // that there is a copy to free.
    f->name = name;
    f->private_data = name;
    f->seek_pos = 0;
    return 0;
}

// Puts the interface's own name back after freeing the copy, so f->name does not dangle. Without
// an owned copy it does nothing.
void release_name(fb_impl *f) {
    if (!f->private_data) return;
    zu_free(f->private_data, "disk file name");
    f->private_data = nullptr;
    f->name = disk_interface.i->name;
}

int disk_close(struct fb *ifp) {
    FB_CK_FB(ifp);
    fb_impl *f = ifp->i;
    // disk_free has already closed the descriptor and set it to -1, which leaves just the name to
    // release.
    if (f->fd < 0) {
        release_name(f);
        return 0;
    }
    // Standard output belongs to the whole process and stays open.
    const int ret = f->fd == kStreamFd ? 0 : close(f->fd);
    if (ret < 0) return ret;
    f->fd = -1;
    release_name(f);
    return ret;
}

// Closes the file and deletes it by name. The name copy is kept, because the deletion needs it and
// a later disk_close releases it.
int disk_free(struct fb *ifp) {
    FB_CK_FB(ifp);
    fb_impl *f = ifp->i;
    if (f->fd >= 0 && f->fd != kStreamFd) close(f->fd);
    f->fd = -1;
    return zu_file_delete(f->name) ? 0 : 1;
}

// Repeats the read until all bytes are in, since a pipe can deliver them in pieces. The result
// counts whole pixels and can be less than asked for.
ssize_t disk_read(struct fb *ifp, int x, int y, unsigned char *pp, size_t count) {
    FB_CK_FB(ifp);
    fb_impl *f = ifp->i;
    const int64_t n = seek_pixel(f, x, y, count, "disk_buffer_read");
    if (n < 0) return -1;
    if (count == 0) return 0;
    const size_t want = static_cast<size_t>(n) * 3;
    size_t got = 0;
    while (got < want) {
        const ssize_t n = read(read_fd(f), pp + got, want - got);
        if (n <= 0) {
            if (n < 0) perror("READ ERROR");
            // At end of file the offset is still known and kept; after an error it is not, so the
            // next transfer must seek.
            f->seek_pos = n < 0 ? -1 : f->seek_pos;
            break;
        }
        got += static_cast<size_t>(n);
        f->seek_pos += n;
        if (got < want && f->fd != kStreamFd)
            fb_log("disk_buffer_read(fd=%d): y=%d read of %zu got %zu bytes\n", f->fd, y, want,
                   got);
    }
    // A short read still returns its complete pixels: 7 bytes count as 2. Fewer than 3 bytes, as
    // when the file ends at once, give -1.
    if (got < want) return got >= 3 ? static_cast<ssize_t>(got / 3) : -1;
    return static_cast<ssize_t>(want / 3);
}

ssize_t disk_write(struct fb *ifp, int x, int y, const unsigned char *pp, size_t count) {
    FB_CK_FB(ifp);
    fb_impl *f = ifp->i;
    const int64_t fit = seek_pixel(f, x, y, count, "disk_buffer_write");
    if (fit < 0) return -1;
    // Tested after the position, so a count of 0 outside the image still gives -1.
    if (static_cast<ssize_t>(count) <= 0) return static_cast<ssize_t>(count);
    const size_t n = static_cast<size_t>(fit);
    const ssize_t wrote = write(f->fd, pp, n * 3);
    // A partial write counts as a failure, and the position is marked unknown because some bytes
    // may have gone out.
    if (wrote != static_cast<ssize_t>(n * 3)) {
        fb_log("disk_buffer_write: write failed\n");
        f->seek_pos = -1;
        return -1;
    }
    f->seek_pos += wrote;
    return static_cast<ssize_t>(n);
}

// Writes the colour over the image from offset 0 in blocks of up to 5461 pixels. A 512 by 512
// image has 262144 pixels, which makes 48 full blocks and one of 16. A null bpp means black.
int disk_clear(struct fb *ifp, unsigned char *bpp) {
    FB_CK_FB(ifp);
    fb_impl *f = ifp->i;
    int64_t todo = int64_t{f->width} * f->height;
    if (todo <= 0) return 0;
    static thread_local unsigned char buf[kClearPixels * 3];
    for (int i = 0; i < kClearPixels; i++) {
        buf[3 * i] = bpp ? bpp[0] : 0;
        buf[3 * i + 1] = bpp ? bpp[1] : 0;
        buf[3 * i + 2] = bpp ? bpp[2] : 0;
    }
    // The seek is left out at offset 0, so a stream that has not moved yet can be cleared.
    if (f->seek_pos != 0 && zu_lseek(f->fd, 0, SEEK_SET) == -1) {
        fb_log("disk_color_clear : seek failed.\n");
        f->seek_pos = -1;
        return -1;
    }
    f->seek_pos = 0;
    while (todo > 0) {
        const int64_t n = std::min<int64_t>(todo, kClearPixels);
        if (write(f->fd, buf, static_cast<size_t>(n * 3)) != n * 3) {
            f->seek_pos = -1;
            return -1;
        }
        f->seek_pos += n * 3;
        todo -= n;
    }
    return 0;
}

// Reads the map in its memory layout from right after the image. A file that ends there, or holds
// too few bytes, gives -1; mem_open, for one, takes a negative result as a cue for a linear map.
int disk_rmap(struct fb *ifp, fb_colormap *cmap) {
    FB_CK_FB(ifp);
    fb_impl *f = ifp->i;
    const int64_t offset = image_bytes(f);
    if (!position(f, offset)) {
        fb_log("disk_colormap_read : seek to %zd failed.\n", static_cast<ssize_t>(offset));
        return -1;
    }
    const ssize_t n = zu_mread(read_fd(f), cmap, sizeof(fb_colormap));
    if (n > 0) f->seek_pos += n;
    if (n < 0) f->seek_pos = -1;
    return n == static_cast<ssize_t>(sizeof(fb_colormap)) ? 0 : -1;
}

int disk_wmap(struct fb *ifp, const fb_colormap *cmap) {
    FB_CK_FB(ifp);
    fb_impl *f = ifp->i;
    // A null or linear map counts as success and leaves the file unchanged.
    if (!cmap || fb_is_linear_cmap(cmap)) return 0;
    const int64_t offset = image_bytes(f);
    if (!position(f, offset)) {
        fb_log("disk_colormap_write : seek to %zd failed.\n", static_cast<ssize_t>(offset));
        return -1;
    }
    const ssize_t n = write(f->fd, cmap, sizeof(fb_colormap));
    if (n != static_cast<ssize_t>(sizeof(fb_colormap))) {
        fb_log("disk_colormap_write : write failed.\n");
        f->seek_pos = -1;
        return -1;
    }
    f->seek_pos += n;
    return 0;
}

int disk_help(struct fb *ifp) {
    FB_CK_FB(ifp);
    const fb_impl *f = ifp->i;
    fb_describe(disk_interface.i, f->name);
    if (f->fd == kStreamFd) {
        fb_log("File \"-\" reads from stdin, writes to stdout\n");
    } else {
        fb_log("Note: you may have just created a disk file\n");
        fb_log("called \"%s\" by running this.\n", f->name);
    }
    return 0;
}

// poll and flush have nothing to do, because pixels and maps go out through write at once with no
// buffer in between.
fb_impl make_disk() {
    fb_impl t = fb_builtin_template(FB_DISK_MAGIC, "Disk File Interface", "filename");
    t.open = disk_open;
    t.close = disk_close;
    t.clear = disk_clear;
    t.read = disk_read;
    t.write = disk_write;
    t.rmap = disk_rmap;
    t.wmap = disk_wmap;
    t.view = fb_sim_view;
    t.getview = fb_sim_getview;
    t.setcursor = fb_null_setcursor;
    t.cursor = fb_sim_cursor;
    t.getcursor = fb_sim_getcursor;
    t.readrect = fb_sim_readrect;
    t.writerect = fb_sim_writerect;
    t.bwreadrect = fb_sim_bwreadrect;
    t.bwwriterect = fb_sim_bwwriterect;
    t.poll = fb_null;
    t.flush = fb_null;
    t.free = disk_free;
    t.help = disk_help;
    return t;
}

fb_impl disk_impl = make_disk();

}  // namespace

struct fb disk_interface = {&disk_impl};
