// The extruded bitmap's record: key table, the padded bitmap from a data file or a binary
// object, the v5 body and the v4 record, description, key access, the default record, the matrix
// slot and release.

#include <math.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/binunif.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/ebm.h>
#include <tracer/prim_util.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/mapped_file.h>
#include <zu/semaphore.h>
#include <zu/str.h>
#include <zu/struct.h>
#include <zu/vls.h>

#include "../cell_grid_private.h"
#include "../dsp/dsp_private.h"
#include "ebm_private.h"

// Turns the stored text of an extruded bitmap into a record with its cells loaded, writes it back,
// and gives access to its values by key. Both importers start with parse_record, which creates the
// record and refuses unusable values before any data is opened; they then apply the matrix and
// fetch the cells. The cells are kept in a copy with an empty border, either shared by the records
// of one mapped file under RT_SEM_MODEL or owned by one record in obj_bitmap. Readers get them
// through rt_ebm_bitmap, which chooses between the two. An import that fails after the record
// exists ends in drop_record, so no half-built record is left in ip.
#define EBM_O(m) offsetof(struct rt_ebm_internal, m)

// The words "file" and "name" both fill the same field, so either is accepted in the text. The row
// with a null name ends the table.
extern "C" const struct zu_structparse rt_ebm_parse[] = {
    {"%s", RT_EBM_NAME_LEN, "file", EBM_O(file), nullptr, nullptr, nullptr},
    {"%s", RT_EBM_NAME_LEN, "name", EBM_O(file), nullptr, nullptr, nullptr},
    {"%c", 1, "src", EBM_O(src), nullptr, nullptr, nullptr},
    {"%d", 1, "w", EBM_O(w), nullptr, nullptr, nullptr},
    {"%d", 1, "n", EBM_O(n), nullptr, nullptr, nullptr},
    {"%f", 1, "d", EBM_O(d), nullptr, nullptr, nullptr},
    {"%f", 16, "mat", EBM_O(mat), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

namespace ebm {

// Size of the bitmap with two border cells on each side: 3 x 2 cells take 7 * 6 = 42 bytes.
// Returns false when the product overflows 64 bits or passes half the address range, which leaves
// room for the header that attach_file_bitmap adds.
bool padded_size(uint64_t w, uint64_t n, uint64_t *bytes) {
    return !__builtin_mul_overflow(w + 4, n + 4, bytes) && *bytes <= (uint64_t)SIZE_MAX / 2;
}

// Cell (x, y) lands at (y + 2) * (w + 4) + 2 + x; with w = 3 the first cell goes to byte 16. Only
// the inner cells are written, so dst must come zeroed for the border to be empty. The size_t
// casts keep the offsets of large bitmaps from wrapping in 32 bits.
void fill_padded(unsigned char *dst, const unsigned char *cells, uint32_t w, uint32_t n) {
    for (uint32_t y = 0; y < n; y++)
        memcpy(dst + ((size_t)y + 2) * ((size_t)w + 4) + 2, cells + (size_t)y * w, w);
}

}  // namespace ebm

namespace {

// The shared padded copy of a data file: the dimensions it was built for, then the cells.
struct SharedBitmap {
    // These are the dimensions of the record that built the copy. They fix its row stride, so a
    // record with other dimensions cannot read it.
    uint32_t w, n;
    // First byte of a trailing array; the allocation is made longer to hold the whole padded
    // bitmap.
    unsigned char cells[1];
};

// Installs a zeroed record in ip: no data attached, zero counts and depth, identity matrix.
// Whatever ip->idb_ptr held before is overwritten without being freed.
rt_ebm_internal *new_ebm(rt_db_internal *ip) {
    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_EBM;
    ip->idb_functab = &OBJ[ID_EBM];
    auto *eip = static_cast<rt_ebm_internal *>(zu_calloc(1, sizeof(rt_ebm_internal),
                                                         "rt_ebm_internal"));
    eip->magic = RT_EBM_INTERNAL_MAGIC;
    MAT_IDN(eip->mat);
    // Text without a "src" word thus means that the cells come from a file.
    eip->src = 'f';
    ip->idb_ptr = eip;
    return eip;
}

// Frees a half-built record, and what it holds, and leaves ip without one; `ret`.
int drop_record(rt_db_internal *ip, int ret) {
    rt_ebm_ifree(ip);
    ip->idb_type = 0;
    ip->idb_ptr = nullptr;
    return ret;
}

// Failure of the v5 loaders with a source word; -1.
int v5_data_failed(rt_db_internal *ip, rt_ebm_internal *eip, const char *word) {
    zu_log("Cannot retrieve EBM data from %s \"%s\"\n", word, eip->file);
    zu_log("rt_ebm_import5(%d) '%s' %s\n", 1012, eip->file, "unable to load bitmap data");
    return drop_record(ip, -1);
}

// Builds (once, under RT_SEM_MODEL) the padded copy shared by the records of one file; a record
// whose dimensions differ from those of the shared copy gets a copy of its own.
void attach_file_bitmap(rt_ebm_internal *eip) {
    zu_mapped_file *mp = eip->mapped;
    uint64_t bytes = 0;
    // The result needs no test here: reasonable() has already refused dimensions whose padded size
    // does not fit.
    ebm::padded_size(eip->w, eip->n, &bytes);
    const auto *cells = static_cast<const unsigned char *>(mp->buf);
    // Records of the same file can be imported in parallel, so testing apbuf and filling it must
    // be one step under the lock; otherwise two threads could each build a copy and one would be
    // lost.
    zu_semaphore_acquire(RT_SEM_MODEL);
    if (!mp->apbuf) {
        auto *shared = static_cast<SharedBitmap *>(
            zu_calloc(1, offsetof(SharedBitmap, cells) + bytes, "rt_ebm_import4 bitmap"));
        shared->w = eip->w;
        shared->n = eip->n;
        ebm::fill_padded(shared->cells, cells, eip->w, eip->n);
        // Published only once the dimensions and cells are filled in.
        mp->apbuf = shared;
        // Counts the padded cells only, without the header in front of them.
        mp->apbuflen = bytes;
    }
    const auto *shared = static_cast<const SharedBitmap *>(mp->apbuf);
    // Both dimensions are compared because an equal byte count is not enough: 100 x 50 and 50 x
    // 100 both pad to 5616 bytes but have different rows.
    const bool own = shared->w != eip->w || shared->n != eip->n;
    zu_semaphore_release(RT_SEM_MODEL);
    if (own) {
        // This copy belongs to one record alone, so it is filled outside the lock.
        eip->obj_bitmap = static_cast<unsigned char *>(zu_calloc(1, bytes, "rt_ebm_import4 bitmap"));
        ebm::fill_padded(eip->obj_bitmap, cells, eip->w, eip->n);
    }
}

// Whether a record read from (or about to be written to) the v4 or v5 form has values that the
// solid can be built from; the record is printed as the refusal when it has not.
bool reasonable(const rt_ebm_internal *eip, bool v4) {
    uint64_t bytes = 0;
    if (eip->file[0] != '\0' && eip->d > 0.0 && eip->w != 0 && eip->n != 0 &&
        eip->mat[15] > 0.0 && (v4 || eip->src == 'f' || eip->src == 'o') &&
        ebm::padded_size(eip->w, eip->n, &bytes))
        return true;
    zu_struct_print("Unreasonable EBM parameters", rt_ebm_parse, eip);
    return false;
}

// Parses the text into a new record and checks it; 0, or the import's failure result.
int parse_record(rt_db_internal *ip, const char *text, size_t len, bool v5) {
    rt_ebm_internal *eip = new_ebm(ip);
    zu_vls vls;
    zu_vls_init(&vls);
    // The text comes with a length, so it is copied into a string of its own for the parser.
    zu_vls_strncpy(&vls, text, len);
    const int parsed = zu_struct_parse(&vls, rt_ebm_parse, eip, nullptr);
    zu_vls_free(&vls);
    if (parsed < 0) return drop_record(ip, -2);
    // Ensures a terminator even when the parsed name fills the field, before reasonable() or a log
    // message reads it.
    eip->file[RT_EBM_NAME_LEN - 1] = '\0';
    return reasonable(eip, !v5) ? 0 : drop_record(ip, -1);
}

// Loads the cells from a binary object of the database, so it fails without a database. The object
// fetched stays in eip->binobj until release_data, while the solid is read from the padded copy.
int load_object(rt_db_internal *ip, rt_ebm_internal *eip, const db_i *dbip) {
    if (rt_debug & RT_DEBUG_HF) zu_log("getting data from object \"%s\"\n", eip->file);
    if (!dbip) return v5_data_failed(ip, eip, "object");
    const rt_binunif_internal *bip =
        cell_grid::fetch_bytes(&eip->binobj, dbip, eip->file, (uint64_t)eip->w * eip->n);
    if (!bip) return v5_data_failed(ip, eip, "object");
    uint64_t bytes = 0;
    ebm::padded_size(eip->w, eip->n, &bytes);
    // Always a private copy: unlike file data, object data is not shared between records, and no
    // lock is needed.
    eip->obj_bitmap = static_cast<unsigned char *>(zu_calloc(1, bytes, "rt_ebm_import4 bitmap"));
    ebm::fill_padded(eip->obj_bitmap, static_cast<const unsigned char *>(bip->data), eip->w,
                     eip->n);
    return 0;
}

}  // namespace

extern "C" {

// The record's own copy takes precedence over the shared one. Null means no usable cells, which
// the cell reader for drawing treats as an empty bitmap.
const unsigned char *rt_ebm_bitmap(const struct rt_ebm_internal *eip) {
    if (eip->obj_bitmap) return eip->obj_bitmap;
    if (!eip->mapped || !eip->mapped->apbuf) return nullptr;
    const auto *shared = static_cast<const SharedBitmap *>(eip->mapped->apbuf);
    // W or N can be changed after the import; reading the shared copy with another row length
    // would mix up its rows, so it is withheld.
    if (shared->w != eip->w || shared->n != eip->n) return nullptr;
    return shared->cells;
}

// The v4 form takes its cells from a file in every case. Returns 0, or a negative value with the
// record already released.
int rt_ebm_import4(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    if (dbip) RT_CK_DBI(dbip);
    const char *text;
    size_t len;
    if (!cell_grid::v4_text(ep, "rt_ebm_import4", &text, &len)) return -1;
    const int parsed = parse_record(ip, text, len, false);
    if (parsed != 0) return parsed;
    auto *eip = static_cast<rt_ebm_internal *>(ip->idb_ptr);
    cell_grid::apply_mat(eip->mat, mat);

    // Without a search path the name is opened as it stands; the v5 import refuses that case
    // instead.
    eip->mapped = (dbip && dbip->dbi_filepath)
                      ? zu_open_mapped_file_with_path(dbip->dbi_filepath, eip->file, "ebm")
                      : zu_open_mapped_file(eip->file, "ebm");
    if (!eip->mapped) {
        zu_log("rt_ebm_import4() unable to open '%s'\n", eip->file);
        return drop_record(ip, -1);
    }
    // One byte per cell, multiplied in 64 bits so that large counts cannot wrap. A longer file is
    // accepted and its tail ignored.
    const uint64_t count = (uint64_t)eip->w * eip->n;
    if (eip->mapped->buflen < count) {
        zu_log("rt_ebm_import4() file '%s' is too short %zu < %u\n", eip->file,
               eip->mapped->buflen, (unsigned)(count > UINT32_MAX ? UINT32_MAX : count));
        return drop_record(ip, -1);
    }
    attach_file_bitmap(eip);
    return 0;
}

// Loads the cells from a binary object or a file, as the source letter says. Returns 0, or a
// negative value with the record already released.
int rt_ebm_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    if (dbip) RT_CK_DBI(dbip);
    const char *text;
    size_t len;
    cell_grid::v5_text(ep, &text, &len);
    const int parsed = parse_record(ip, text, len, true);
    if (parsed != 0) return parsed;
    auto *eip = static_cast<rt_ebm_internal *>(ip->idb_ptr);
    // Applied after the values were checked, so the check sees the matrix as it was stored.
    cell_grid::apply_mat(eip->mat, mat);

    // parse_record has let through only 'o' and 'f', so whatever gets past this line is a file.
    if (eip->src == 'o') return load_object(ip, eip, dbip);

    if (rt_debug & RT_DEBUG_HF) zu_log("getting data from file \"%s\"\n", eip->file);
    if (!dbip || !dbip->dbi_filepath || !dbip->dbi_filepath[0])
        return v5_data_failed(ip, eip, "file");
    eip->mapped = zu_open_mapped_file_with_path(dbip->dbi_filepath, eip->file, "ebm");
    if (!eip->mapped) {
        zu_log("mapped file open failure: %s%c%s\n", dbip->dbi_filepath[0], '/', eip->file);
        return v5_data_failed(ip, eip, "file");
    }
    // The file may be longer than w * n bytes but not shorter, because fill_padded reads exactly
    // that many.
    const uint64_t count = (uint64_t)eip->w * eip->n;
    if (eip->mapped->buflen < count) {
        zu_log("EBM buffer wrong size: %lu s/b %u ", (unsigned long)eip->mapped->buflen,
               (unsigned)(count > UINT32_MAX ? UINT32_MAX : count));
        return v5_data_failed(ip, eip, "file");
    }
    attach_file_bitmap(eip);
    return 0;
}

// Shares export_text with the v5 form; the flag true selects v4, and reasonable is handed over as
// the check on the values.
int rt_ebm_export4(struct zu_external *ep, const struct rt_db_internal *ip, double scale,
                   const struct db_i *dbip) {
    return cell_grid::export_text(ep, ip, scale, dbip, ID_EBM, ebm::record_of, rt_ebm_parse,
                                  "ebm", true,
                                  reasonable);
}

int rt_ebm_export5(struct zu_external *ep, const struct rt_db_internal *ip, double scale,
                   const struct db_i *dbip) {
    return cell_grid::export_text(ep, ip, scale, dbip, ID_EBM, ebm::record_of, rt_ebm_parse,
                                  "ebm", false,
                                  reasonable);
}

// Only the heading is written unless verbose is set. The depth is converted to local units,
// whereas the matrix is printed in the units it is stored in.
int rt_ebm_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local) {
    const rt_ebm_internal *eip = ebm::record_of(ip);
    zu_vls_strcat(str, "extruded bitmap (EBM)\n\t");
    if (!verbose) return 0;
    zu_vls_printf(str, "  file=\"%s\" w=%u n=%u depth=%g\n   mat=", eip->file, eip->w, eip->n,
                  dsp::snap(eip->d * mm2local));
    for (int i = 0; i < 15; i++) zu_vls_printf(str, "%g, ", dsp::snap(eip->mat[i]));
    zu_vls_printf(str, "%g\n", dsp::snap(eip->mat[15]));
    return 0;
}

// Without a key the whole record is written as the key and value pairs that rt_ebm_adjust accepts.
// An unknown key gives 1 and an error text.
int rt_ebm_get(struct zu_vls *logstr, const struct rt_db_internal *ip, const char *attr) {
    const rt_ebm_internal *eip = ebm::record_of(ip);
    if (!attr) {
        zu_vls_strcpy(logstr, "ebm");
        // 25 significant digits are more than the 17 a double needs, so a value read back is
        // unchanged.
        zu_vls_printf(logstr, " F %s W %u N %u H %.25g", eip->file, eip->w, eip->n, eip->d);
        zu_vls_strcat(logstr, " M {");
        for (int i = 0; i < 16; i++) zu_vls_printf(logstr, " %.25g", eip->mat[i]);
        zu_vls_strcat(logstr, " }");
        return 0;
    }
    if (!strcmp(attr, "F") || !strcmp(attr, "file")) {
        zu_vls_printf(logstr, "%s", eip->file);
    } else if (!strcmp(attr, "W")) {
        zu_vls_printf(logstr, "%u", eip->w);
    } else if (!strcmp(attr, "N")) {
        zu_vls_printf(logstr, "%u", eip->n);
    } else if (!strcmp(attr, "H")) {
        zu_vls_printf(logstr, "%.25g", eip->d);
    } else if (!strcmp(attr, "M")) {
        for (int i = 0; i < 16; i++) zu_vls_printf(logstr, "%.25g ", eip->mat[i]);
    } else {
        zu_vls_strcat(logstr, "ERROR: Unknown attribute, choices are F, W, N, or H\n");
        return 1;
    }
    return 0;
}

// Takes argv as key and value pairs and applies them in order. A final key without a value is
// ignored, and when a pair is refused the ones before it stay applied. Only the fields are set; no
// bitmap is loaded here.
int rt_ebm_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc, const char **argv) {
    RT_CK_DB_INTERNAL(ip);
    auto *eip = static_cast<rt_ebm_internal *>(ip->idb_ptr);
    RT_EBM_CK_MAGIC(eip);
    for (int i = 0; i + 1 < argc; i += 2) {
        const char *key = argv[i], *val = argv[i + 1];
        const bool is_file = !strcmp(key, "F") || !strcmp(key, "file");
        if (is_file || !strcmp(key, "O") || !strcmp(key, "object")) {
            // A name of exactly RT_EBM_NAME_LEN characters is refused too, as the terminator needs
            // the last byte.
            if (strlen(val) >= RT_EBM_NAME_LEN) {
                zu_vls_strcat(logstr, is_file ? "ERROR: File name too long"
                                              : "ERROR: Object name too long");
                return 1;
            }
            zu_strlcpym(eip->file, val, RT_EBM_NAME_LEN, "ebm file");
        } else if (!strcmp(key, "W")) {
            eip->w = (uint32_t)atoi(val);
        } else if (!strcmp(key, "N")) {
            eip->n = (uint32_t)atoi(val);
        } else if (!strcmp(key, "H")) {
            eip->d = atof(val);
        } else if (!strcmp(key, "M")) {
            fastf_t *array = nullptr;
            int len = 16;
            const int got = rt_tcl_list_to_fastf_array(val, &array, &len);
            if (got != 16 || !array) {
                // A list of the wrong length may still have produced an array, which has to be
                // freed on this path as well.
                if (array) zu_free(array, "fastf array");
                zu_vls_strcat(logstr, "ERROR: incorrect number of coefficients for matrix\n");
                return 1;
            }
            MAT_COPY(eip->mat, array);
            zu_free(array, "fastf array");
        } else {
            zu_vls_strcat(logstr, "ERROR: illegal argument, choices are F, W, N, or H\n");
            return 1;
        }
    }
    return 0;
}

// The doubled percent signs come out as single ones, so the text shows the format of each value.
int rt_ebm_form(struct zu_vls *logstr, const struct rt_functab *ftp) {
    ZU_CK_MAGIC(ftp, RT_FUNCTAB_MAGIC, "functab");
    zu_vls_printf(logstr,
                  "F %%s W %%d N %%d H %%f M { %%f %%f %%f %%f %%f %%f %%f %%f %%f %%f %%f %%f "
                  "%%f %%f %%f %%f }");
    return 0;
}

// The default record has depth 1 but no cells yet, so reasonable() would refuse it until the name
// and both counts are set.
void rt_ebm_make(const struct rt_functab *ftp, struct rt_db_internal *intern, double) {
    RT_CK_DB_INTERNAL(intern);
    intern->idb_type = ID_EBM;
    ZU_ASSERT(&OBJ[intern->idb_type] == ftp);
    rt_ebm_internal *eip = new_ebm(intern);
    eip->d = 1.0;
}

int rt_ebm_params(struct rt_parameter_set *, const struct rt_db_internal *ip) {
    if (ip) RT_CK_DB_INTERNAL(ip);
    return 0;
}

// Changes only the matrix of the record that rop already holds; the cells and other fields are not
// copied from ip. Null arguments are ignored and still give 0.
int rt_ebm_mat(struct rt_db_internal *rop, const mat_t mat, const struct rt_db_internal *ip) {
    if (!rop || !mat || !ip) return 0;
    auto *tgt = static_cast<rt_ebm_internal *>(rop->idb_ptr);
    const rt_ebm_internal *src = ebm::record_of(ip);
    RT_EBM_CK_MAGIC(tgt);
    // The product is formed aside, so rop and ip may be the same record.
    mat_t prod;
    zn_mat_mul(prod, mat, src->mat);
    MAT_COPY(tgt->mat, prod);
    return 0;
}

void rt_ebm_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *eip = static_cast<rt_ebm_internal *>(ip->idb_ptr);
    RT_EBM_CK_MAGIC(eip);
    // Must come before the record is freed, since the pointers to its data are in it.
    ebm::release_data(eip);
    // Cleared so that a stale pointer to the freed record is more likely to fail the magic check.
    eip->magic = 0;
    zu_free(eip, "ebm ifree");
    ip->idb_ptr = nullptr;
    ip->idb_type = 0;
}

}  // extern "C"

// Releases the data but not the record itself. Each pointer is set to null afterwards, so nothing
// is freed twice if the record is released again.
void ebm::release_data(rt_ebm_internal *eip) {
    // The last user of the file's image also frees the shared padded copy kept with it.
    dsp::close_file_data(eip->mapped);
    eip->mapped = nullptr;
    if (eip->obj_bitmap) zu_free(eip->obj_bitmap, "rt_ebm_import4 bitmap");
    eip->obj_bitmap = nullptr;
    if (eip->binobj) {
        // Frees what the fetched object holds; the structure around it is a separate allocation
        // and goes next.
        rt_db_free_internal(eip->binobj);
        zu_free(eip->binobj, "rt_db_internal");
        eip->binobj = nullptr;
    }
}
