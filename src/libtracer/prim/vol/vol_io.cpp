// The voxel volume's record: key table, the padded voxel map from a data file or a binary
// object, the v5 body and the v4 record, description, the matrix slot and release.

#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <tracer/binunif.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/vol.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/semaphore.h>
#include <zu/str.h>
#include <zu/struct.h>
#include <zu/vls.h>

#include "../cell_grid_private.h"
#include "../dsp/dsp_private.h"
#include "vol_private.h"

// Carries a volume between its database text and the in-memory record. Both imports go through
// parse_record, which attaches a defaulted record to the internal before parsing, then fold in the
// caller's matrix and fill a padded voxel map from a data file or, in v5 alone, a binary object.
// The exports hand the same plausibility check to the shared text writer. The record owns its map
// and binary object until rt_vol_ifree, unless rt_vol_prep has taken the map and left a null
// pointer.
#define VOL_O(m) offsetof(struct rt_vol_internal, m)

// "file" and "name" write the same buffer, so the record holds one name whether the voxels come
// from a file or an object. No key describes the voxels themselves.
extern "C" const struct zu_structparse rt_vol_parse[] = {
    {"%s", RT_VOL_NAME_LEN, "file", VOL_O(file), nullptr, nullptr, nullptr},
    {"%s", RT_VOL_NAME_LEN, "name", VOL_O(file), nullptr, nullptr, nullptr},
    {"%c", 1, "src", VOL_O(src), nullptr, nullptr, nullptr},
    {"%d", 1, "w", VOL_O(w), nullptr, nullptr, nullptr},
    {"%d", 1, "n", VOL_O(n), nullptr, nullptr, nullptr},
    {"%d", 1, "d", VOL_O(d), nullptr, nullptr, nullptr},
    {"%d", 1, "lo", VOL_O(lo), nullptr, nullptr, nullptr},
    {"%d", 1, "hi", VOL_O(hi), nullptr, nullptr, nullptr},
    {"%f", 3, "size", VOL_O(size), nullptr, nullptr, nullptr},
    {"%f", 16, "mat", VOL_O(mat), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

namespace vol {

// Two spare voxels on both sides of each axis account for the 4: a 10 x 4 x 2 volume needs 14 * 8
// * 6 = 672 bytes.
bool padded_size(const rt_vol_internal *vip, uint64_t *bytes) {
    uint64_t wn = 0;
    // Each dimension is widened before 4 is added, so a value near the 32-bit limit cannot wrap to
    // a small one. If the first product overflows, *bytes is left as the caller set it.
    return !__builtin_mul_overflow((uint64_t)vip->w + 4, (uint64_t)vip->n + 4, &wn) &&
           !__builtin_mul_overflow(wn, (uint64_t)vip->d + 4, bytes) &&
           *bytes <= (uint64_t)SIZE_MAX / 2;
}

// The result of padded_size is not looked at here, so the dimensions must already have passed it,
// as parse_record sees to for both imports.
unsigned char *new_map(const rt_vol_internal *vip) {
    uint64_t bytes = 0;
    padded_size(vip, &bytes);
    return static_cast<unsigned char *>(zu_calloc(1, bytes, "vol_import4 bitmap"));
}

}  // namespace vol

namespace {

// Whether a record read from (or about to be written to) either form has values that the solid
// can be built from; the record is printed as the refusal when it has not.
bool reasonable(const rt_vol_internal *vip, bool) {
    // The matrix test also refuses a NaN, which compares false. Voxels are bytes, hence the limit
    // on hi; lo is not compared with hi, and a lo above hi gives a window that holds no voxel.
    uint64_t bytes = 0;
    if (vip->file[0] != '\0' && vip->w != 0 && vip->n != 0 && vip->d != 0 &&
        vip->mat[15] > 0.0 && vip->hi <= 255 && vol::padded_size(vip, &bytes))
        return true;
    zu_struct_print("Unreasonable VOL parameters", rt_vol_parse, vip);
    return false;
}

// A new record with the defaults, attached to ip, parsed from the text and checked; 0, -1
// (unreasonable) or -2 (parse). The record stays attached whatever happens.
int parse_record(rt_db_internal *ip, const char *text, size_t len) {
    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_VOL;
    ip->idb_functab = &OBJ[ID_VOL];
    // Zeroed memory leaves map and binobj null, so rt_vol_ifree can release a record whose parse
    // or check failed.
    auto *vip = static_cast<rt_vol_internal *>(
        zu_calloc(1, sizeof(rt_vol_internal), "rt_vol_internal"));
    vip->magic = RT_VOL_INTERNAL_MAGIC;
    // These values stand for keys that the text omits: identity matrix, the full byte window, unit
    // cells and a data file as the source.
    MAT_IDN(vip->mat);
    vip->lo = 0;
    vip->hi = 255;
    VSETALL(vip->size, 1.0);
    vip->src = 'f';
    ip->idb_ptr = vip;

    zu_vls vls;
    zu_vls_init(&vls);
    zu_vls_strncpy(&vls, text, len);
    const int parsed = zu_struct_parse(&vls, rt_vol_parse, vip, nullptr);
    zu_vls_free(&vls);
    if (parsed < 0) return -2;
    // A name that fills the buffer may come without a terminator; reasonable, the log calls and
    // fopen all read it as a string.
    vip->file[RT_VOL_NAME_LEN - 1] = '\0';
    return reasonable(vip, false) ? 0 : -1;
}

// Reads the data file into the map, slice by slice and row by row; the bytes read, or -1 when
// the file cannot be opened. A short read is logged and ends the reading.
int64_t read_file(rt_vol_internal *vip) {
    // The semaphore is held around each group of stdio calls and not across the loops, so other
    // threads can get in between rows. Every exit must give it back.
    zu_semaphore_acquire(ZU_SEM_SYSCALL);
    FILE *fp = fopen(vip->file, "rb");
    if (!fp) {
        perror(vip->file);
        zu_semaphore_release(ZU_SEM_SYSCALL);
        return -1;
    }
    zu_semaphore_release(ZU_SEM_SYSCALL);
    int64_t got = 0;
    for (uint32_t z = 0; z < vip->d; z++) {
        for (uint32_t y = 0; y < vip->n; y++) {
            zu_semaphore_acquire(ZU_SEM_SYSCALL);
            // Rows are w bytes in the file but w + 4 apart in the map, so each needs its own read.
            // The row is one item, so a partial row counts as none: with w=10, n=4, d=2 and a
            // 65-byte file, six rows succeed, the read at y=2, z=1 fails, and 60 is returned.
            const size_t ret = fread(&VOL_VOXEL(vip->map, vip->w, vip->n, 0, y, z), vip->w, 1, fp);
            zu_semaphore_release(ZU_SEM_SYSCALL);
            if (ret < 1) {
                zu_log("rt_vol_import4(%s): Unable to read whole VOL, y=%zu, z=%zu\n", vip->file,
                       (size_t)y, (size_t)z);
                zu_semaphore_acquire(ZU_SEM_SYSCALL);
                fclose(fp);
                zu_semaphore_release(ZU_SEM_SYSCALL);
                return got;
            }
            got += vip->w;
        }
    }
    zu_semaphore_acquire(ZU_SEM_SYSCALL);
    fclose(fp);
    zu_semaphore_release(ZU_SEM_SYSCALL);
    return got;
}

// Fills the map from a binary object. Failure is only logged and leaves the map null, which
// rt_vol_prep later replaces with a zeroed one.
void load_object(rt_vol_internal *vip, const db_i *dbip) {
    if (rt_debug & RT_DEBUG_HF) zu_log("getting data from object \"%s\"\n", vip->file);
    if (!dbip) {
        zu_log("Couldn't find the associated file/object %s", vip->file);
        return;
    }
    const rt_binunif_internal *bip = cell_grid::fetch_bytes(
        &vip->binobj, dbip, vip->file, (uint64_t)vip->w * vip->n * vip->d);
    if (!bip) {
        zu_log("Couldn't find the associated file/object %s", vip->file);
        return;
    }
    if (!vip->map) {
        vip->map = vol::new_map(vip);
        // The object's bytes have no padding, so row (y, z) starts at (z * n + y) * w: with w=10
        // and n=4, row y=2, z=1 starts at byte 60. The cast keeps the product from being formed in
        // 32 bits.
        const auto *src = static_cast<const unsigned char *>(bip->data);
        for (uint32_t z = 0; z < vip->d; z++)
            for (uint32_t y = 0; y < vip->n; y++)
                memcpy(&VOL_VOXEL(vip->map, vip->w, vip->n, 0, y, z),
                       src + ((size_t)z * vip->n + y) * vip->w, vip->w);
    }
}

}  // namespace

extern "C" {

// The strict reader: it opens a data file whatever src says, and a missing or short file fails the
// import. The record and its map stay attached to ip on failure, for the caller to release.
int rt_vol_import4(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    if (dbip) RT_CK_DBI(dbip);
    const char *text;
    size_t len;
    if (!cell_grid::v4_text(ep, "rt_vol_import4", &text, &len)) return -1;
    const int parsed = parse_record(ip, text, len);
    if (parsed != 0) return parsed;
    auto *vip = static_cast<rt_vol_internal *>(ip->idb_ptr);
    cell_grid::apply_mat(vip->mat, mat);
    vip->map = vol::new_map(vip);
    const int64_t got = read_file(vip);
    // The negative result is tested first because the cast would turn -1 into a huge count.
    if (got < 0 || (uint64_t)got != (uint64_t)vip->w * vip->n * vip->d) return -1;
    return 0;
}

// The lenient reader: once the text is accepted it returns 0 even when voxel data are missing or
// short. Voxels that were not read stay zero, and zero counts as on when lo is 0.
int rt_vol_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    if (dbip) RT_CK_DBI(dbip);
    const char *text;
    size_t len;
    cell_grid::v5_text(ep, &text, &len);
    const int parsed = parse_record(ip, text, len);
    if (parsed != 0) return parsed;
    auto *vip = static_cast<rt_vol_internal *>(ip->idb_ptr);
    cell_grid::apply_mat(vip->mat, mat);

    if (vip->src == 'f') {
        if (rt_debug & RT_DEBUG_HF) zu_log("getting data from file \"%s\"\n", vip->file);
        vip->map = vol::new_map(vip);
        int64_t got = read_file(vip);
        if (got < 0) got = 0;
        const uint64_t want = (uint64_t)vip->w * vip->n * vip->d;
        if ((uint64_t)got != want)
            zu_log("WARNING: unexpected VOL bytes (read %zu, expected %zu) in %s\n", (size_t)got,
                   (size_t)want, vip->file);
    } else if (vip->src == 'o') {
        load_object(vip, dbip);
    } else {
        // An unknown source is reported and the map stays null, but the import still succeeds.
        zu_log("%s:%d Odd vol data src '%c' s/b '%c' or '%c'\n", __FILE__, __LINE__, vip->src,
               'f', 'o');
        if (dbip) zu_log("%s", dbip->dbi_filename ? dbip->dbi_filename : "");
    }
    return 0;
}

int rt_vol_export4(struct zu_external *ep, const struct rt_db_internal *ip, double scale,
                   const struct db_i *dbip) {
    return cell_grid::export_text(ep, ip, scale, dbip, ID_VOL, vol::record_of, rt_vol_parse,
                                  "vol", true,
                                  reasonable);
}

int rt_vol_export5(struct zu_external *ep, const struct rt_db_internal *ip, double scale,
                   const struct db_i *dbip) {
    return cell_grid::export_text(ep, ip, scale, dbip, ID_VOL, vol::record_of, rt_vol_parse,
                                  "vol", false,
                                  reasonable);
}

// Only the cell sizes are converted to local units; the matrix is printed as stored. Any source
// other than 'f' is labelled as an object name.
int rt_vol_describe(struct zu_vls *str, const struct rt_db_internal *ip, int,
                    double mm2local) {
    const rt_vol_internal *vip = vol::record_of(ip);
    zu_vls_strcat(str, "thresholded volumetric solid (VOL)\n");
    zu_vls_printf(str,
                  vip->src == 'f'
                      ? "\tfile=\"%s\"\n\tw=%u n=%u d=%u\n\tlo=%u hi=%u\n\tsize=%g,%g,%g\n"
                      : "\tobject name=\"%s\"\n\tw=%u n=%u d=%u\n\tlo=%u hi=%u\n\tsize=%g,%g,%g\n",
                  vip->file, vip->w, vip->n, vip->d, vip->lo, vip->hi,
                  dsp::snap(vip->size[X] * mm2local), dsp::snap(vip->size[Y] * mm2local),
                  dsp::snap(vip->size[Z] * mm2local));
    zu_vls_strcat(str, "\tmat=");
    for (int i = 0; i < 15; i++) zu_vls_printf(str, "%g, ", dsp::snap(vip->mat[i]));
    zu_vls_printf(str, "%g\n", dsp::snap(vip->mat[15]));
    return 0;
}

// Replaces only the matrix of the record that rop must already hold. The product is built in a
// local array, so rop and ip may be the same internal.
int rt_vol_mat(struct rt_db_internal *rop, const mat_t mat, const struct rt_db_internal *ip) {
    if (!rop || !mat || !ip) return 0;
    auto *tgt = static_cast<rt_vol_internal *>(rop->idb_ptr);
    const rt_vol_internal *src = vol::record_of(ip);
    RT_VOL_CK_MAGIC(tgt);
    mat_t prod;
    zn_mat_mul(prod, mat, src->mat);
    MAT_COPY(tgt->mat, prod);
    return 0;
}

int rt_vol_params(struct rt_parameter_set *, const struct rt_db_internal *ip) {
    if (ip) RT_CK_DB_INTERNAL(ip);
    return 0;
}

void rt_vol_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *vip = static_cast<rt_vol_internal *>(ip->idb_ptr);
    RT_VOL_CK_MAGIC(vip);
    // The map is null when rt_vol_prep took it over or when no data were loaded.
    if (vip->map) zu_free(vip->map, "vol bitmap");
    vip->map = nullptr;
    // The map is a copy, so the binary object it came from is released with the record.
    if (vip->binobj) {
        // The first call releases what the internal holds, the second the structure itself.
        rt_db_free_internal(vip->binobj);
        zu_free(vip->binobj, "rt_db_internal");
        vip->binobj = nullptr;
    }
    vip->magic = 0;
    zu_free(vip, "vol ifree");
    ip->idb_ptr = nullptr;
}

}  // extern "C"
