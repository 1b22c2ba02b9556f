// Sphere maps: row layout, cell addressing, raw cell files and headerless RGB images.
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <zn/sphmap.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>

#include "io_guards.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

using zn_io::SyscallLock;

bool is_std_stream(const char *filename) {
    return zu_strcmp(filename, "-") == 0;
}

FILE *open_locked(const char *filename, bool for_write) {
    if (is_std_stream(filename)) return for_write ? stdout : stdin;
    SyscallLock lock;
    return fopen(filename, for_write ? "wb" : "rb");
}

// Closes a file; standard output is only flushed, so the caller's stdout stays usable.
void close_locked(FILE *fp) {
    SyscallLock lock;
    if (fp == stdout)
        fflush(fp);
    else
        fclose(fp);
}

size_t total_cells(const zn_spm_map_t *mp) {
    size_t total = 0;
    for (int r = 0; r < mp->ny; r++) total += (size_t)mp->nx[r];
    return total;
}

// Index of the row or column that a fraction f in [0, 1) picks out of n. A fraction of 1.0 (or
// more) picks the last one and one below 0 the first, so no fraction addresses outside the map.
int cell_index(double f, int n) {
    const double p = f * n;
    if (p >= (double)n) return n - 1;
    if (p > 0.0) return (int)p;
    return 0;
}

unsigned char *cell_at(const zn_spm_map_t *mp, double u, double v) {
    const int row = cell_index(v, mp->ny);
    const int col = cell_index(u, mp->nx[row]);
    return mp->xbin[row] + (size_t)mp->elsize * (size_t)col;
}

}  // namespace

zn_spm_map_t *zn_spm_init(int N, int elsize) {
    // Only positive multiples of 4 give every row a width; other sizes and cells without bytes
    // are refused rather than leaving rows undefined.
    if (N <= 0 || N % 4 != 0 || elsize <= 0) return nullptr;

    auto *mp = (zn_spm_map_t *)zu_calloc(1, sizeof(zn_spm_map_t), "zn_spm_map_t");
    mp->elsize = elsize;
    mp->ny = N / 2;
    mp->nx = (int *)zu_malloc(sizeof(int) * (size_t)mp->ny, "zn_spm_map_t nx[]");
    mp->xbin = (unsigned char **)zu_malloc(sizeof(unsigned char *) * (size_t)mp->ny,
                                           "zn_spm_map_t xbin[]");

    // Row widths follow the cosine of the latitude, mirrored about the equator
    const unsigned nu = (unsigned)N;
    const int quarter = N / 4;
    size_t total = 0;
    for (int i = 0; i < quarter; i++) {
        const double w = (double)nu * cos((double)i * kTwoPi / (double)nu);
        int width = (int)ceil(w);
        if (width > N) width = N;
        mp->nx[quarter + i] = width;
        mp->nx[quarter - 1 - i] = width;
        total += 2 * (size_t)width;
    }

    mp->_data = (unsigned char *)zu_calloc(total, (size_t)elsize, "zn_spm_map_t _data");
    size_t offset = 0;
    for (int r = 0; r < mp->ny; r++) {
        mp->xbin[r] = mp->_data + offset;
        offset += (size_t)mp->nx[r] * (size_t)elsize;
    }

    mp->magic = ZN_SPM_MAP_MAGIC;
    return mp;
}

void zn_spm_free(zn_spm_map_t *mp) {
    ZN_CK_SPM_MAP(mp);
    zu_free(mp->_data, "zn_spm_map_t _data");
    mp->_data = nullptr;
    zu_free(mp->nx, "zn_spm_map_t nx[]");
    mp->nx = nullptr;
    zu_free(mp->xbin, "zn_spm_map_t xbin[]");
    mp->xbin = nullptr;
    zu_free(mp, "zn_spm_map_t");
}

unsigned char *zn_spm_get(const zn_spm_map_t *mp, double u, double v) {
    ZN_CK_SPM_MAP(mp);
    return cell_at(mp, u, v);
}

void zn_spm_read(const zn_spm_map_t *mp, unsigned char *valp, double u, double v) {
    ZN_CK_SPM_MAP(mp);
    if (mp->elsize <= 0) return;
    memcpy(valp, cell_at(mp, u, v), (size_t)mp->elsize);
}

void zn_spm_write(zn_spm_map_t *mp, const unsigned char *valp, double u, double v) {
    ZN_CK_SPM_MAP(mp);
    if (mp->elsize <= 0) return;
    memcpy(cell_at(mp, u, v), valp, (size_t)mp->elsize);
}

int zn_spm_load(zn_spm_map_t *mapp, const char *filename) {
    ZN_CK_SPM_MAP(mapp);
    FILE *fp = open_locked(filename, false);
    if (!fp) return -1;

    const size_t total = total_cells(mapp);
    size_t got;
    {
        SyscallLock lock;
        got = fread(mapp->_data, (size_t)mapp->elsize, total, fp);
    }
    {
        // Standard input is closed too: the whole stream is the map.
        SyscallLock lock;
        fclose(fp);
    }
    return got == total ? 0 : -1;
}

int zn_spm_save(const zn_spm_map_t *mapp, const char *filename) {
    if (!mapp || !filename) return -1;
    ZN_CK_SPM_MAP(mapp);
    FILE *fp = open_locked(filename, true);
    if (!fp) return -1;

    for (int r = 0; r < mapp->ny; r++) {
        size_t put;
        {
            SyscallLock lock;
            put = fwrite(mapp->xbin[r], (size_t)mapp->elsize, (size_t)mapp->nx[r], fp);
        }
        if (put != (size_t)mapp->nx[r]) {
            zu_log("WARNING: Unable to write SPM to [%s]\n", filename);
            close_locked(fp);
            return -1;
        }
    }
    close_locked(fp);
    return 0;
}

int zn_spm_pix_load(zn_spm_map_t *mapp, const char *filename, int nx, int ny) {
    if (!mapp || !filename) return -1;
    ZN_CK_SPM_MAP(mapp);
    // Sizes below 1 are refused like 0: there is no image to average.
    if (nx < 1 || ny < 1) return -1;
    // Pixels are 3 bytes; a map of other cells has nowhere to put them.
    if (mapp->elsize != 3) {
        zu_log("zn_spm_pix_load(%s): cells of %d bytes are not RGB pixels\n", filename,
               mapp->elsize);
        return -1;
    }
    FILE *fp = open_locked(filename, false);
    if (!fp) return -1;

    const size_t width = (size_t)nx;
    const size_t height = (size_t)ny;
    const size_t npix = width * height;
    auto *image = (unsigned char *)zu_malloc(npix * 3, "zn_spm_pix_load image");
    size_t got;
    {
        SyscallLock lock;
        got = fread(image, 3, npix, fp);
    }
    {
        SyscallLock lock;
        fclose(fp);
    }
    if (got != npix) {
        zu_free(image, "zn_spm_pix_load image");
        zu_log("zn_spm_pix_load(%s) read error\n", filename);
        return -1;
    }

    // Average the block of pixels under each cell. The block ends are a start plus the truncated
    // block size, so blocks are uneven when the size is not whole.
    const double h = (double)ny / (double)mapp->ny;
    for (int i = 0; i < mapp->ny; i++) {
        if (mapp->nx[i] < 1) continue;
        const int y_start = (int)(i * h);
        const double y_end = i * h + (double)(int)h;
        if (y_end <= y_start) continue;
        const double w = (double)nx / (double)mapp->nx[i];
        for (int j = 0; j < mapp->nx[i]; j++) {
            const int x_start = (int)(j * w);
            const double x_end = j * w + (double)(int)w;
            if (x_end <= x_start) continue;
            uint64_t sum[3] = {0, 0, 0};
            uint64_t count = 0;
            // The image bounds guard against rounding carrying an end one past the image.
            for (int y = y_start; y < y_end && y < ny; y++) {
                const unsigned char *line = image + (size_t)y * width * 3;
                for (int x = x_start; x < x_end && x < nx; x++) {
                    sum[0] += line[3 * x];
                    sum[1] += line[3 * x + 1];
                    sum[2] += line[3 * x + 2];
                    count++;
                }
            }
            if (count == 0) continue;
            unsigned char *cell = mapp->xbin[i] + 3 * (size_t)j;
            for (int k = 0; k < 3; k++) cell[k] = (unsigned char)(sum[k] / count);
        }
    }
    zu_free(image, "zn_spm_pix_load image");
    return 0;
}

int zn_spm_pix_save(const zn_spm_map_t *mapp, const char *filename, int nx, int ny) {
    ZN_CK_SPM_MAP(mapp);
    // Pixels are taken as the first 3 bytes of a cell; cells of another size are not pixels.
    if (mapp->elsize != 3) {
        zu_log("zn_spm_pix_save(%s): cells of %d bytes are not RGB pixels\n", filename,
               mapp->elsize);
        return -1;
    }
    FILE *fp = open_locked(filename, true);
    if (!fp) return -1;

    for (int y = 0; y < ny; y++) {
        for (int x = 0; x < nx; x++) {
            const unsigned char *cell = cell_at(mapp, (double)x / nx, (double)y / ny);
            size_t put;
            {
                SyscallLock lock;
                put = fwrite(cell, 3, 1, fp);
            }
            if (put != 1) {
                zu_log("zn_spm_px_save(%s): write error\n", filename);
                close_locked(fp);
                return -1;
            }
        }
    }
    close_locked(fp);
    return 0;
}

void zn_spm_dump(const zn_spm_map_t *mp, int verbose) {
    ZN_CK_SPM_MAP(mp);
    zu_log("elsize = %d\n", mp->elsize);
    zu_log("ny = %d\n", mp->ny);
    zu_log("_data = %p\n", (void *)mp->_data);
    if (!verbose) return;
    for (int r = 0; r < mp->ny; r++)
        zu_log(" nx[%d] = %3d, xbin[%d] = %p\n", r, mp->nx[r], r, (void *)mp->xbin[r]);
}
