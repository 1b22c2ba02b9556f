// Spectral table files: the table text file, the two-column file, raw record files, the Tcl list
// and the log printers.
#include <ctype.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <zn/tabdata.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include "io_guards.h"
#include "tabdata_private.h"

namespace {

using zn_io::CNumericLocale;
using zn_io::SyscallLock;
using zn_tab::tracing;

constexpr int kLineBuf = 128;  // line buffer of the two-column reader

FILE *open_locked(const char *path, const char *mode) {
    SyscallLock lock;
    return fopen(path, mode);
}

void close_locked(FILE *fp) {
    SyscallLock lock;
    fclose(fp);
}

void perror_locked(const char *path) {
    SyscallLock lock;
    perror(path);
}

// The unsigned decimal number at the start of text after any blanks, 0 when there is none; a
// number too large for size_t gives the largest size_t.
size_t leading_count(const char *text) {
    while (isspace((unsigned char)*text)) text++;
    size_t n = 0;
    for (; *text >= '0' && *text <= '9'; text++) {
        const size_t digit = (size_t)(*text - '0');
        if (n > (SIZE_MAX - digit) / 10) return SIZE_MAX;
        n = n * 10 + digit;
    }
    return n;
}

// Bytes left to read in a regular file, or SIZE_MAX when that cannot be told.
size_t bytes_left(FILE *fp) {
    SyscallLock lock;
    struct stat st;
    if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode)) return SIZE_MAX;
    const long pos = ftell(fp);
    if (pos < 0 || (off_t)pos > st.st_size) return SIZE_MAX;
    return (size_t)(st.st_size - pos);
}

// Validates a table just read; an invalid one is released before the fatal report.
void ck_read_table(zn_table *tabp, zn_tabdata *data) {
    if (tracing()) zu_log("zn_ck_table(%p)\n", (const void *)tabp);
    const char *fault = zn_tab::table_fault(tabp->nx, tabp->x);
    if (!fault) return;
    if (data) zu_free(data, "zn_tabdata");
    zu_free(tabp, "zn_table");
    zu_bomb(fault);
}

// Second pass of the two-column reader: nx data lines, then the end line. Stops at the first
// line that is missing or malformed, leaving the values not read at 0.
void parse_two_column(FILE *fp, const char *filename, zn_table *tabp, zn_tabdata *data) {
    CNumericLocale c_locale;
    char buf[kLineBuf];
    const size_t nx = tabp->nx;
    for (size_t j = 0; j < nx; j++) {
        char *got;
        {
            SyscallLock lock;
            got = zu_fgets(buf, kLineBuf, fp);
        }
        if (!got) {
            zu_log("zn_read_table_and_tabdata(%s) unexpected EOF on line %zu\n", filename, j);
            return;
        }
        if (sscanf(buf, "%lf %lf", &tabp->x[j], &data->y[j]) < 2) {
            zu_log("Malformatted table data encountered in %s\n", filename);
            return;
        }
    }
    char *got;
    {
        SyscallLock lock;
        got = zu_fgets(buf, kLineBuf, fp);
    }
    if (!got)
        zu_log("zn_read_table_and_tabdata(%s) unexpected EOF on final line\n", filename);
    else if (sscanf(buf, "%lf", &tabp->x[nx]) != 1)
        zu_log("Malformatted final table endpoint encountered in %s\n", filename);
}

}  // namespace

int zn_table_write(const char *filename, const zn_table *tabp) {
    if (tracing()) zu_log("zn_table_write(%s, %p)\n", filename, (const void *)tabp);
    ZN_CK_TABLE(tabp);

    FILE *fp = open_locked(filename, "wb");
    if (!fp) {
        perror_locked(filename);
        zu_log("zn_table_write(%s, %p) FAILED\n", filename, (const void *)tabp);
        return -1;
    }
    CNumericLocale c_locale;
    {
        SyscallLock lock;
        fprintf(fp, "  %lu sample starts, and one end.\n", (unsigned long)tabp->nx);
    }
    for (size_t j = 0; j <= tabp->nx; j++) {
        SyscallLock lock;
        fprintf(fp, "%g\n", tabp->x[j]);
    }
    close_locked(fp);
    return 0;
}

zn_table *zn_table_read(const char *filename) {
    if (tracing()) zu_log("zn_table_read(%s)\n", filename);

    FILE *fp = open_locked(filename, "rb");
    if (!fp) {
        perror_locked(filename);
        zu_log("zn_table_read(%s) FAILED\n", filename);
        return nullptr;
    }

    zu_vls line = ZU_VLS_EMPTY;
    int got;
    {
        SyscallLock lock;
        got = zu_vls_gets(&line, fp);
    }
    if (got < 0) {
        perror_locked(filename);
        zu_log("Failed to read line\n");
        close_locked(fp);
        zu_vls_free(&line);
        return nullptr;
    }
    const size_t nx = leading_count(zu_vls_cstr(&line));
    zu_vls_free(&line);
    if (nx == 0) {
        close_locked(fp);
        zu_bomb("zn_table_read() bad nw value\n");
    }

    // Each number takes at least one character and each further one at least two, so a count
    // above the bytes left cannot be filled: at least two values would stay 0 and the table
    // would fail its check. It fails it here, before the count can drive an allocation.
    if (nx > bytes_left(fp)) {
        zu_log("zn_table_read(%s) READ FAILURE. Abort\n", filename);
        close_locked(fp);
        zu_bomb(nx < 2 ? "zn_ck_table() less than 2 wavelengths\n"
                       : "zn_ck_table() wavelengths not in strictly ascending order\n");
    }

    zn_table *tabp = zn_tab::table_alloc(nx);
    {
        CNumericLocale c_locale;
        for (size_t j = 0; j <= nx; j++) {
            int ok;
            {
                SyscallLock lock;
                ok = fscanf(fp, "%lf", &tabp->x[j]);
            }
            if (ok != 1) {
                zu_log("zn_table_read(%s) READ FAILURE. Abort\n", filename);
                break;
            }
        }
    }
    close_locked(fp);

    ck_read_table(tabp, nullptr);
    return tabp;
}

int zn_print_table_and_tabdata(const char *filename, const zn_tabdata *data) {
    if (tracing()) zu_log("zn_print_table_and_tabdata(%s, %p)\n", filename, (const void *)data);
    ZN_CK_TABDATA(data);
    const zn_table *tabp = data->table;
    ZN_CK_TABLE(tabp);

    FILE *fp = open_locked(filename, "wb");
    if (!fp) {
        perror_locked(filename);
        zu_log("zn_print_table_and_tabdata(%s, %p) FAILED\n", filename, (const void *)data);
        return -1;
    }
    CNumericLocale c_locale;
    for (size_t j = 0; j < tabp->nx; j++) {
        SyscallLock lock;
        fprintf(fp, "%g %g\n", tabp->x[j], data->y[j]);
    }
    {
        SyscallLock lock;
        fprintf(fp, "%g (novalue)\n", tabp->x[tabp->nx]);
    }
    close_locked(fp);
    return 0;
}

zn_tabdata *zn_read_table_and_tabdata(const char *filename) {
    if (tracing()) zu_log("zn_read_table_and_tabdata(%s)\n", filename);

    FILE *fp = open_locked(filename, "rb");
    if (!fp) {
        perror_locked(filename);
        zu_log("zn_read_table_and_tabdata(%s) FAILED. Couldn't open file.\n", filename);
        return nullptr;
    }

    // First pass: the line count gives the sample count
    char buf[kLineBuf];
    size_t lines = 0;
    for (;;) {
        char *got;
        {
            SyscallLock lock;
            got = zu_fgets(buf, kLineBuf, fp);
        }
        if (!got) break;
        lines++;
    }
    close_locked(fp);
    if (lines < 2) {
        perror_locked(filename);
        zu_log("zn_read_table_and_tabdata(%s) FAILED. Expected at least 2 lines in file.\n",
               filename);
        return nullptr;
    }

    const size_t nx = lines - 1;
    zn_table *tabp = zn_tab::table_alloc(nx);
    zn_tabdata *data = zn_tab::values_alloc(tabp);

    // Second pass. A file gone since the first pass is reported like one never there.
    fp = open_locked(filename, "rb");
    if (!fp) {
        perror_locked(filename);
        zu_log("zn_read_table_and_tabdata(%s) FAILED. Couldn't open file.\n", filename);
        zu_free(data, "zn_tabdata");
        zu_free(tabp, "zn_table");
        return nullptr;
    }

    parse_two_column(fp, filename, tabp, data);
    close_locked(fp);

    ck_read_table(tabp, data);
    return data;
}

zn_tabdata *zn_tabdata_binary_read(const char *filename, size_t num, const zn_table *tabp) {
    if (tracing())
        zu_log("zn_tabdata_binary_read(%s, num=%zu, %p)\n", filename, num, (const void *)tabp);
    ZN_CK_TABLE(tabp);

    FILE *fp = open_locked(filename, "rb");
    if (!fp) {
        perror_locked(filename);
        zu_log("zn_tabdata_binary_read open failed on \"%s\"\n", filename);
        return nullptr;
    }

    // A block size that overflows is refused: it would make the block shorter than the records.
    const size_t nx = tabp->nx;
    size_t stride = 0;
    size_t size = 0;
    size_t alloc = 0;
    if (__builtin_mul_overflow(nx, sizeof(fastf_t), &stride) ||
        __builtin_add_overflow(stride, sizeof(zn_tabdata), &stride) ||
        __builtin_mul_overflow(stride, num, &size) ||
        __builtin_add_overflow(size, sizeof(fastf_t), &alloc)) {
        zu_log("zn_tabdata_binary_read(%s) %zu records of %zu values are too large\n", filename,
               num, nx);
        close_locked(fp);
        return nullptr;
    }

    auto *block = (unsigned char *)zu_malloc(alloc, "zn_tabdata_binary_read");
    size_t got;
    bool failed;
    {
        SyscallLock lock;
        got = fread(block, 1, size, fp);
        failed = ferror(fp) != 0;
    }
    if (got < size) {
        if (failed) {
            perror_locked(filename);
            zu_log("zn_tabdata_binary_read read error on \"%s\"\n", filename);
        } else {
            zu_log("zn_tabdata_binary_read(%s) expected %zu got %zd\n", filename, size,
                   (ssize_t)got);
        }
        zu_free(block, "zn_tabdata_binary_read");
        close_locked(fp);
        return nullptr;
    }
    close_locked(fp);

    for (size_t k = 0; k < num; k++) {
        auto *d = (zn_tabdata *)(block + k * stride);
        if (d->magic != ZN_TABDATA_MAGIC) {
            // Reported from a copy of the header, so that the block is released before the fatal
            // report and a caller that recovers from it loses nothing.
            alignas(8) static thread_local unsigned char header[sizeof(zn_tabdata)];
            memcpy(header, d, sizeof header);
            zu_free(block, "zn_tabdata_binary_read");
            ZN_CK_TABDATA(header);
        }
        // A record must hold exactly the table's values: a count taken over from the file never
        // makes a later operation read or write past the record.
        if (d->ny != nx) {
            zu_log("zn_tabdata_binary_read(%s) record %zu holds %zu values, the table %zu\n",
                   filename, k, d->ny, nx);
            zu_free(block, "zn_tabdata_binary_read");
            return nullptr;
        }
        d->table = tabp;
    }
    return (zn_tabdata *)block;
}

void zn_tabdata_to_tcl(struct zu_vls *out, const zn_tabdata *data) {
    if (tracing()) zu_log("zn_tabdata_to_tcl(%p, %p)\n", (const void *)out, (const void *)data);
    ZU_CK_MAGIC(out, ZU_VLS_MAGIC, "zu_vls");
    ZN_CK_TABDATA(data);
    const zn_table *tabp = data->table;
    ZN_CK_TABLE(tabp);

    CNumericLocale c_locale;
    zu_vls_strcat(out, "x {");
    for (size_t j = 0; j < tabp->nx; j++) zu_vls_printf(out, "%g ", tabp->x[j]);
    zu_vls_strcat(out, "} y {");
    double minval = MAX_FASTF;
    double maxval = -MAX_FASTF;
    for (size_t j = 0; j < data->ny; j++) {
        const double v = data->y[j];
        zu_vls_printf(out, "%g ", v);
        if (v < minval) minval = v;
        if (v > maxval) maxval = v;
    }
    zu_vls_printf(out, "} nx %zu ymin %g ymax %g", tabp->nx, minval, maxval);
}

void zn_pr_table(const char *title, const zn_table *tabp) {
    zu_log("%s\n", title);
    ZN_CK_TABLE(tabp);
    for (size_t j = 0; j <= tabp->nx; j++) zu_log("%3zu: %g\n", j, tabp->x[j]);
}

void zn_pr_tabdata(const char *title, const zn_tabdata *data) {
    ZN_CK_TABDATA(data);
    zu_log("%s: ", title);
    for (size_t j = 0; j < data->ny; j++) zu_log("%g, ", data->y[j]);
    zu_log("\n");
}
