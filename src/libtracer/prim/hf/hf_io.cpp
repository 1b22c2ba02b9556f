// The height field's record: key tables, the control file, the data file converted once into a
// shared host-order sample array, the v4 record, the refusing v5 slots, description and release.

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/hf.h>
#include <tracer/raytrace.h>
#include <zn/vmath.h>
#include <zu/cv.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/mapped_file.h>
#include <zu/semaphore.h>
#include <zu/str.h>
#include <zu/struct.h>
#include <zu/vls.h>

#include "../dsp/dsp_private.h"
#include "hf_private.h"

// Turns a height field's text record into an rt_hf_internal with converted samples attached, and
// writes, describes and frees such records. rt_hf_import4 works in a fixed order: defaults, the
// record's text, the optional control file, range checks, the matrix, then the data file. The
// samples hang on the mapped file and not on the record, so attach_samples builds them under
// RT_SEM_MODEL and later users of that mapping find them ready. Once the record is allocated, a
// failing import leaves through import_failed, which gives back what was taken.
#define HF_O(m) offsetof(struct rt_hf_internal, m)

// One table serves both directions: import parses with it, export and describe print with it, so a
// key added here shows up in all three. The entry with the empty format ends the table.
extern "C" const struct zu_structparse rt_hf_parse[] = {
    {"%s", RT_HF_NAME_LEN, "cfile", HF_O(cfile), nullptr, nullptr, nullptr},
    {"%s", RT_HF_NAME_LEN, "dfile", HF_O(dfile), nullptr, nullptr, nullptr},
    {"%s", 8, "fmt", HF_O(fmt), nullptr, nullptr, nullptr},
    {"%d", 1, "w", HF_O(w), nullptr, nullptr, nullptr},
    {"%d", 1, "n", HF_O(n), nullptr, nullptr, nullptr},
    {"%d", 1, "shorts", HF_O(shorts), nullptr, nullptr, nullptr},
    {"%f", 1, "file2mm", HF_O(file2mm), nullptr, nullptr, nullptr},
    {"%f", 3, "v", HF_O(v), nullptr, nullptr, nullptr},
    {"%f", 3, "x", HF_O(x), nullptr, nullptr, nullptr},
    {"%f", 3, "y", HF_O(y), nullptr, nullptr, nullptr},
    {"%f", 1, "xlen", HF_O(xlen), nullptr, nullptr, nullptr},
    {"%f", 1, "ylen", HF_O(ylen), nullptr, nullptr, nullptr},
    {"%f", 1, "zscale", HF_O(zscale), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

// Keys accepted in a control file. There is no cfile key, so control files cannot nest, and no
// placement keys, so v, x, y and the lengths can come only from the record.
extern "C" const struct zu_structparse rt_hf_cparse[] = {
    {"%s", RT_HF_NAME_LEN, "dfile", HF_O(dfile), nullptr, nullptr, nullptr},
    {"%s", 8, "fmt", HF_O(fmt), nullptr, nullptr, nullptr},
    {"%d", 1, "w", HF_O(w), nullptr, nullptr, nullptr},
    {"%d", 1, "n", HF_O(n), nullptr, nullptr, nullptr},
    {"%d", 1, "shorts", HF_O(shorts), nullptr, nullptr, nullptr},
    {"%f", 1, "file2mm", HF_O(file2mm), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

namespace hf {

// Works in place. For example (3, 4, 0) has a squared length of 25 and becomes (0.6, 0.8, 0).
void unitize(double v[3]) {
    const double sq = MAGSQ(v);
    if (fabs(sq - 1.0) < 1.1920928955078125e-7) return;
    const double len = sqrt(sq);
    // The negated comparison is also true for a length that is not a number, so such a vector
    // becomes zero instead of spreading NaN.
    if (!(len >= 2.220446049250313e-16)) {
        VSETALL(v, 0.0);
        return;
    }
    VSCALE(v, v, 1.0 / len);
}

const char *const kDeprecated =
    "DEPRECATED:  The 'hf' height field primitive is no longer supported.  Use the 'dsp' "
    "displacement map instead.\n";

}  // namespace hf

namespace {

constexpr size_t kV4Bytes = 1024;
// The keyword field runs from byte 18 to byte 33, 16 bytes with its terminator; the text takes the
// rest of the 1024 bytes from byte 34 on.
constexpr size_t kV4Keyword = 18;
constexpr size_t kV4Text = 34;

// Failure exit of the import: the record freed, ip without one; -2.
int import_failed(rt_db_internal *ip) {
    auto *hip = static_cast<rt_hf_internal *>(ip->idb_ptr);
    if (hip) {
        // The record was zeroed at allocation, so mp is still null when the import fails before
        // the data file is opened.
        dsp::close_file_data(hip->mp);
        hip->magic = 0;
        zu_free(hip, "rt_hf_import4: xip");
    }
    ip->idb_type = 0;
    ip->idb_ptr = nullptr;
    return -2;
}

// Reads the control file's lines joined by blanks; false when it cannot be opened.
bool read_control(const char *name, zu_vls *text) {
    // The semaphore is taken around each stdio call and not across the loop, so other threads are
    // held up for one call at a time.
    zu_semaphore_acquire(ZU_SEM_SYSCALL);
    FILE *fp = fopen(name, "r");
    zu_semaphore_release(ZU_SEM_SYSCALL);
    if (!fp) return false;
    char line[1024];
    for (;;) {
        zu_semaphore_acquire(ZU_SEM_SYSCALL);
        char *got = fgets(line, sizeof(line), fp);
        zu_semaphore_release(ZU_SEM_SYSCALL);
        if (!got) break;
        // len stops at the first line-end character or at the terminator. A file holding "w=3" and
        // "n=4" on two lines yields "w=3 n=4 ", so keys on neighbouring lines do not run together.
        const size_t len = strcspn(line, "\r\n");
        zu_vls_strncat(text, line, len);
        // A line longer than the buffer goes on in the next read; only its end gets a blank.
        if (line[len] != '\0' || feof(fp)) zu_vls_strcat(text, " ");
    }
    zu_semaphore_acquire(ZU_SEM_SYSCALL);
    fclose(fp);
    zu_semaphore_release(ZU_SEM_SYSCALL);
    return true;
}

// Converts the data file into the shared sample array once; false (logged) when the array holds
// fewer than w * n samples or samples of the other width.
bool attach_samples(rt_hf_internal *hip, int in_cookie) {
    zu_mapped_file *mp = hip->mp;
    // Widened before multiplying, so a large w times n does not overflow int.
    const uint64_t needed = (uint64_t)hip->w * (uint64_t)hip->n;
    // Held from the test of apbuf to the reading of its fields, so two threads importing the same
    // mapping cannot both convert it.
    zu_semaphore_acquire(RT_SEM_MODEL);
    if (!mp->apbuf) {
        const size_t item = zu_cv_itemlen(in_cookie);
        // Whole input items only: a 13-byte file of 2-byte items counts as 6 samples, enough for
        // w=3, n=2.
        const size_t count = item ? mp->buflen / item : 0;
        const char *target = hip->shorts ? "hus" : "hd";
        const size_t width = hip->shorts ? 2 : 8;
        // data is declared with 8 bytes but the samples run on past it, so the size is taken from
        // its offset. The 8 extra bytes keep the block at least as large as the declared array
        // even when count is 0.
        auto *s = static_cast<hf::Samples *>(
            zu_calloc(1, offsetof(hf::Samples, data) + count * width + 8, "rt_hf_import4 apbuf[]"));
        s->shorts = hip->shorts ? 1 : 0;
        const size_t got = count ? zu_cv_w_cookie(s->data, zu_cv_cookie(target), count * width,
                                                  mp->buf, in_cookie, count)
                                 : 0;
        if (got != count)
            zu_log("rt_hf_import4(%s) zu_cv_w_cookie count=%zu, got=%zu\n", hip->dfile, count, got);
        // Records what was really converted, so a short conversion is caught by the count check
        // below and not read past its end.
        s->count = got;
        mp->apbuf = s;
        mp->apbuflen = got * width;
    }
    const auto *s = static_cast<const hf::Samples *>(mp->apbuf);
    const bool same_width = (s->shorts != 0) == (hip->shorts != 0);
    const uint64_t have = s->count;
    zu_semaphore_release(RT_SEM_MODEL);
    // The width was fixed by whichever record converted the file first. A record wanting the other
    // width is refused, because reading 16-bit values as doubles would give wrong heights and run
    // past the array.
    if (!same_width) {
        zu_log("rt_hf_import4(%s) samples are shared as %s, not as %s\n", hip->dfile,
               s->shorts ? "shorts" : "doubles", hip->shorts ? "shorts" : "doubles");
        return false;
    }
    if (have < needed) {
        zu_log("rt_hf_import4(%s) holds %zu samples, fewer than %d x %d\n", hip->dfile,
               (size_t)have, hip->w, hip->n);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

// Returns null unless the array matches the record's present width and size, so a record whose w,
// n or shorts changed after import cannot index outside the samples. The array belongs to the
// mapped file and must not be freed by the caller.
const void *rt_hf_samples(const struct rt_hf_internal *hip) {
    if (!hip->mp || !hip->mp->apbuf) return nullptr;
    const auto *s = static_cast<const hf::Samples *>(hip->mp->apbuf);
    if ((s->shorts != 0) != (hip->shorts != 0) ||
        s->count < (uint64_t)hip->w * (uint64_t)hip->n || hip->w < 2 || hip->n < 2)
        return nullptr;
    return s->data;
}

int rt_hf_import4(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                  const struct db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    RT_CK_DB_INTERNAL(ip);
    const char *rp = reinterpret_cast<const char *>(ep->ext_buf);
    // A record refused here returns -1 with ip unchanged; failures after the allocation return -2
    // with the pointer cleared.
    if (!rp || ep->ext_nbytes < 1 || rp[0] != 's') {
        zu_log("rt_hf_import4: defective record\n");
        return -1;
    }
    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_HF;
    ip->idb_functab = &OBJ[ID_HF];
    auto *hip = static_cast<rt_hf_internal *>(zu_calloc(1, sizeof(rt_hf_internal), "rt_hf_internal"));
    ip->idb_ptr = hip;
    hip->magic = RT_HF_INTERNAL_MAGIC;
    // Defaults go in before parsing, so a key absent from the text keeps its value here.
    hip->shorts = 1;
    hip->file2mm = 1.0;
    VSET(hip->x, 1, 0, 0);
    VSET(hip->y, 0, 1, 0);
    hip->xlen = hip->ylen = 1000.0;
    hip->zscale = 1.0;
    zu_strlcpym(hip->fmt, "nd", sizeof(hip->fmt), "hf fmt");

    // The text is read only as far as the record goes.
    zu_vls text;
    zu_vls_init(&text);
    if (ep->ext_nbytes > kV4Text)
        zu_vls_strncpy(&text, rp + kV4Text, strnlen(rp + kV4Text, ep->ext_nbytes - kV4Text));
    const int parsed = zu_struct_parse(&text, rt_hf_parse, hip, nullptr);
    zu_vls_free(&text);
    if (parsed < 0) return import_failed(ip);
    // Ends the strings whatever the parser left in them, since they are used below as C strings.
    hip->cfile[RT_HF_NAME_LEN - 1] = hip->dfile[RT_HF_NAME_LEN - 1] = hip->fmt[7] = '\0';

    // Parsed after the record's own text, so a value in the control file replaces the same key
    // from the record.
    if (hip->cfile[0]) {
        zu_vls ctext;
        zu_vls_init(&ctext);
        if (!read_control(hip->cfile, &ctext)) {
            perror(hip->cfile);
            zu_log("rt_hf_import4() unable to open cfile=%s\n", hip->cfile);
            zu_vls_free(&ctext);
            return import_failed(ip);
        }
        if (zu_struct_parse(&ctext, rt_hf_cparse, hip, nullptr) < 0) {
            zu_log("rt_hf_import4() parse error in cfile input '%s'\n", zu_vls_addr(&ctext));
            zu_vls_free(&ctext);
            return import_failed(ip);
        }
        zu_vls_free(&ctext);
        hip->dfile[RT_HF_NAME_LEN - 1] = hip->fmt[7] = '\0';
    }

    if (!hip->dfile[0]) {
        zu_log("rt_hf_import4() no dfile specified\n");
        return import_failed(ip);
    }
    // Two samples per axis are the least that enclose a cell; the ray code divides by w - 1 and n
    // - 1.
    if (hip->w < 2 || hip->n < 2) {
        zu_log("rt_hf_import4() w=%u, n=%u too small\n", (unsigned)hip->w, (unsigned)hip->n);
        return import_failed(ip);
    }
    // Written as a negated test so that a length that is not a number is refused too.
    if (!(hip->xlen > 0.0) || !(hip->ylen > 0.0)) {
        zu_log("rt_hf_import4() xlen=%g, ylen=%g too small\n", hip->xlen, hip->ylen);
        return import_failed(ip);
    }

    if (mat) {
        point_t v;
        vect_t x, y;
        MAT4X3PNT(v, mat, hip->v);
        MAT4X3VEC(x, mat, hip->x);
        MAT4X3VEC(y, mat, hip->y);
        VMOVE(hip->v, v);
        VMOVE(hip->x, x);
        VMOVE(hip->y, y);
        // The matrix keeps its uniform scale in mat[15]: a doubling has 0.5 there, and an xlen of
        // 1000 becomes 2000. The axes are made unit vectors afterwards, so size is carried by the
        // lengths alone.
        hip->xlen /= mat[15];
        hip->ylen /= mat[15];
        hip->zscale /= mat[15];
    }
    hf::unitize(hip->x);
    hf::unitize(hip->y);

    // Looked up before the file is opened, so an unknown format costs no mapping.
    const int in_cookie = zu_cv_cookie(hip->fmt);
    if (in_cookie == 0) {
        zu_log("rt_hf_import4() fmt='%s' unknown\n", hip->fmt);
        return import_failed(ip);
    }
    hip->mp = zu_open_mapped_file(hip->dfile, "hf");
    if (!hip->mp) {
        zu_log("rt_hf_import4() unable to open '%s'\n", hip->dfile);
        return import_failed(ip);
    }
    // From the open onwards the record holds a use of the mapping, which import_failed gives up
    // when the samples do not fit.
    if (!attach_samples(hip, in_cookie)) return import_failed(ip);
    return 0;
}

int rt_hf_export4(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                  const struct db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
    RT_CK_DB_INTERNAL(ip);
    // Tested before record_of, so another type is answered with -1 instead of reaching the check
    // of the height field's magic.
    if (ip->idb_type != ID_HF) return -1;
    const rt_hf_internal *hip = hf::record_of(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    // The conversion to local units is done on a copy, since the caller's record is const and
    // stays in millimetres.
    rt_hf_internal copy = *hip;
    copy.xlen /= local2mm;
    copy.ylen /= local2mm;
    copy.zscale /= local2mm;
    zu_vls text;
    zu_vls_init(&text);
    zu_vls_struct_print(&text, rt_hf_parse, &copy);
    ep->ext_nbytes = kV4Bytes;
    // Zero-filled, so the bytes after the keyword and the text are defined. The buffer passes to
    // the caller through ep.
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, kV4Bytes, "hf external"));
    char *rp = reinterpret_cast<char *>(ep->ext_buf);
    rp[0] = 's';
    zu_strlcpym(rp + kV4Keyword, "hf", kV4Text - kV4Keyword, "hf keyword");
    zu_strlcpym(rp + kV4Text, zu_vls_addr(&text), kV4Bytes - kV4Text, "hf text");
    zu_vls_free(&text);
    zu_log("%s", hf::kDeprecated);
    return 0;
}

// Refuses with -1 in every case and never fills ip; the deprecation lines are logged only when the
// arguments are present.
int rt_hf_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                  const struct db_i *dbip) {
    if (ip) RT_CK_DB_INTERNAL(ip);
    if (dbip) RT_CK_DBI(dbip);
    if (!ep || !ep->ext_buf || !mat) return -1;
    zu_log("%s", hf::kDeprecated);
    zu_log("\tTo convert HF primitives to DSP, use 'viruredov'.\n");
    return -1;
}

int rt_hf_export5(struct zu_external *ep, const struct rt_db_internal *ip, double,
                  const struct db_i *dbip) {
    if (ip) RT_CK_DB_INTERNAL(ip);
    if (dbip) RT_CK_DBI(dbip);
    if (!ep) return -1;
    zu_log("%s", hf::kDeprecated);
    zu_log("\tTo convert HF primitives to DSP, use 'viruredov'.\n");
    return -1;
}

// mm2local appears only in the heading; the values printed below it are the record's own.
int rt_hf_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                   double mm2local) {
    const rt_hf_internal *hip = hf::record_of(ip);
    zu_vls_printf(str, "Height Field (HF) mm2local=%g\n", mm2local);
    if (!verbose) return 0;
    zu_vls_struct_print(str, rt_hf_parse, hip);
    zu_vls_strcat(str, "\n");
    return 0;
}

void rt_hf_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *hip = static_cast<rt_hf_internal *>(ip->idb_ptr);
    RT_HF_CK_MAGIC(hip);
    // Cleared before the block is freed, so a stale pointer is more likely to fail the magic check
    // than to pass for a live record.
    hip->magic = 0;
    // Gives up only this record's use; a solid prepared from it took its own in rt_hf_prep.
    dsp::close_file_data(hip->mp);
    hip->mp = nullptr;
    zu_free(hip, "hf ifree");
    ip->idb_ptr = nullptr;
}

int rt_hf_params(struct rt_parameter_set *, const struct rt_db_internal *ip) {
    if (ip) RT_CK_DB_INTERNAL(ip);
    return 0;
}

}  // extern "C"
