// The displacement-map record: key tables and their hooks, loading the heights, the v5 body and
// the v4 record, release, description, key access, the default record and the matrix slot.

#include <fcntl.h>
#include <math.h>
#include <stddef.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <tracer/binunif.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/dsp.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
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
#include <zv/plot3.h>

#include <atomic>

#include "dsp_private.h"

namespace {

// Moves displacement-map records between their stored forms and rt_dsp_internal. Both imports
// build the record with new_dsp, fill it, apply the caller's matrix and load the heights last,
// since dsp_get_data needs counts, source and name; a failure on the way goes through
// import_failed. The exports first ask storable whether an import would take the result back.
// dsp_buf owns nothing: it points into the mapped file, its shared host-order copy or the binary
// object, which rt_dsp_ifree releases. The key tables serve v4 text, rt_dsp_get and rt_dsp_adjust.
void dsp_hook_file(const zu_structparse *sdp, const char *name, void *base, const char *,
                   void *) {
    if (!sdp || !name || !base) return;
    auto *dsp = static_cast<rt_dsp_internal *>(base);
    // Naming a file also selects the file source. In dsp_full_ptab "src" follows "file", so values
    // given in table order end with the source they state.
    dsp->dsp_datasrc = RT_DSP_SRC_FILE;
    dsp->dsp_bip = nullptr;
}

// Logs bad values but rejects nothing: the value stays in the record, and refusing it is left to
// the import and export checks. "stom" has no branch here, so it passes unexamined.
void dsp_hook_verify(const zu_structparse *sdp, const char *name, void *base, const char *,
                     void *) {
    if (!sdp || !name || !base) return;
    auto *dsp = static_cast<rt_dsp_internal *>(base);
    if (!strcmp(name, "src")) {
        switch (dsp->dsp_datasrc) {
            case RT_DSP_SRC_V4_FILE:
            case RT_DSP_SRC_FILE:
            case RT_DSP_SRC_OBJ:
                break;
            default:
                zu_log("Error in DSP data source field s/b one of [%c%c%c]\n", RT_DSP_SRC_V4_FILE,
                       RT_DSP_SRC_FILE, RT_DSP_SRC_OBJ);
        }
    } else if (!strcmp(name, "w")) {
        if (dsp->dsp_xcnt == 0) zu_log("Error in DSP width dimension (0)\n");
    } else if (!strcmp(name, "n")) {
        if (dsp->dsp_ycnt == 0) zu_log("Error in DSP width dimension (0)\n");
    } else if (!strcmp(name, "cut")) {
        switch (dsp->dsp_cuttype) {
            case DSP_CUT_DIR_llUR:
            case DSP_CUT_DIR_ADAPT:
            case DSP_CUT_DIR_ULlr:
                break;
            default:
                zu_log("Error in DSP cut type: %c s/b one of [%c%c%c]\n", dsp->dsp_cuttype,
                       DSP_CUT_DIR_ADAPT, DSP_CUT_DIR_llUR, DSP_CUT_DIR_ULlr);
        }
    }
}

}  // namespace

#define DSP_O(m) offsetof(struct rt_dsp_internal, m)

// The v4 import parses with this table, and it serves key access for file and object sources. It
// holds each key of dsp_v4_ptab, so text written with that table can be read with this one.
extern "C" const struct zu_structparse dsp_full_ptab[] = {
    {"%V", 1, "file", DSP_O(dsp_name), dsp_hook_file, nullptr, nullptr},
    {"%V", 1, "name", DSP_O(dsp_name), nullptr, nullptr, nullptr},
    {"%c", 1, "src", DSP_O(dsp_datasrc), dsp_hook_verify, nullptr, nullptr},
    {"%d", 1, "w", DSP_O(dsp_xcnt), dsp_hook_verify, nullptr, nullptr},
    {"%d", 1, "n", DSP_O(dsp_ycnt), dsp_hook_verify, nullptr, nullptr},
    {"%i", 1, "sm", DSP_O(dsp_smooth), nullptr, nullptr, nullptr},
    {"%c", 1, "cut", DSP_O(dsp_cuttype), dsp_hook_verify, nullptr, nullptr},
    {"%f", 16, "stom", DSP_O(dsp_stom), dsp_hook_verify, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

// Written by the v4 export. Source and cut are absent, so a record that goes through v4 comes back
// with the file source and the adaptive cut.
extern "C" const struct zu_structparse dsp_v4_ptab[] = {
    {"%V", 1, "file", DSP_O(dsp_name), dsp_hook_file, nullptr, nullptr},
    {"%i", 1, "sm", DSP_O(dsp_smooth), nullptr, nullptr, nullptr},
    {"%d", 1, "w", DSP_O(dsp_xcnt), nullptr, nullptr, nullptr},
    {"%d", 1, "n", DSP_O(dsp_ycnt), nullptr, nullptr, nullptr},
    {"%f", 16, "stom", DSP_O(dsp_stom), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

namespace dsp {

// Pulls a value within about 1.2e-7 of an integer onto it, so printed matrices show 3 rather than
// 2.99999999; 0.5 stays as it is.
double snap(double v) {
    const double r = nearbyint(v);
    return fabs(v - r) < 1.1920928955078125e-07 ? r : v;
}

const char *solid_name(const soltab *stp) {
    return (stp && stp->st_dp && stp->st_dp->d_namep) ? stp->st_dp->d_namep : "?";
}

// Checks the magic numbers down the chain before handing out the shot data; the binary object is
// checked only when it is the source and present.
const dsp_specific *specific_of(const soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    auto *dsp = static_cast<const dsp_specific *>(stp->st_specific);
    RT_DSP_CK_MAGIC(&dsp->dsp_i);
    ZU_CK_MAGIC(&dsp->dsp_i.dsp_name, ZU_VLS_MAGIC, "zu_vls");
    if (dsp->dsp_i.dsp_datasrc == RT_DSP_SRC_OBJ && dsp->dsp_i.dsp_bip) {
        RT_CK_DB_INTERNAL(dsp->dsp_i.dsp_bip);
        RT_CK_BINUNIF(dsp->dsp_i.dsp_bip->idb_ptr);
    }
    return dsp;
}

namespace {
// One counter per kind of plot, atomic so that threads plotting at once get different file
// numbers.
std::atomic<unsigned> plot_counters[kPlotCounters];
}

unsigned next_plot_number(unsigned which) { return plot_counters[which].fetch_add(1); }

// Returns null, after logging, when the file cannot be opened; plot_triangle then skips the plot.
// Opening and closing both run under ZU_SEM_SYSCALL.
FILE *open_plot(const char *name) {
    zu_semaphore_acquire(ZU_SEM_SYSCALL);
    FILE *fp = nullptr;
    // An existing plot is overwritten, but O_NOFOLLOW makes the open fail when the name is a
    // symbolic link.
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
        fp = fdopen(fd, "wb");
        // fdopen takes over the descriptor only on success, so on failure it is closed here.
        if (!fp) close(fd);
    }
    zu_semaphore_release(ZU_SEM_SYSCALL);
    if (!fp) zu_log("%s:%d error opening %s\n", __FILE__, __LINE__, name);
    return fp;
}

// The distances t0 and t1 are measured along the solid-space ray, so the end points are formed
// there first and mapped to model space afterwards.
void plot_ray_piece(FILE *fp, const mat_t stom, const xray *r, double t0, double t1) {
    point_t a, b, ma, mb;
    VJOIN1(a, r->r_pt, t0, r->r_dir);
    VJOIN1(b, r->r_pt, t1, r->r_dir);
    MAT4X3PNT(ma, stom, a);
    MAT4X3PNT(mb, stom, b);
    plot3_pdv_3line(fp, ma, mb);
}

void plot_box_outline(FILE *fp, const mat_t stom, const double lo[3], const double hi[3]) {
    point_t c[8];
    // Bits 0, 1 and 2 of the corner number choose high or low in x, y and z: corner 5 (binary 101)
    // is high x, low y, high z. The edges in kEdges join corners that differ in one bit.
    for (int i = 0; i < 8; i++) {
        const point_t s = {(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1],
                           (i & 4) ? hi[2] : lo[2]};
        MAT4X3PNT(c[i], stom, s);
    }
    static const int kEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                      {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto &e : kEdges) plot3_pdv_3line(fp, c[e[0]], c[e[1]]);
}

void close_plot(FILE *fp) {
    if (!fp) return;
    zu_semaphore_acquire(ZU_SEM_SYSCALL);
    fclose(fp);
    zu_semaphore_release(ZU_SEM_SYSCALL);
}

}  // namespace dsp

namespace {

// Counts at 0 and 4, 16 doubles at 8, smoothing at 136, source at 138, cut at 139, name from 140:
// 4 + 4 + 128 + 2 + 1 + 1 = 140, plus the NUL.
constexpr size_t kV5Fixed = 141;  // counts, matrix, smoothing, source, cut and the name's NUL
constexpr size_t kV4Bytes = 1024;
// The keyword field runs from 18 up to the text at 34, 16 bytes; the text has the remaining 1024 -
// 34 = 990 bytes, its NUL included.
constexpr size_t kV4Keyword = 18;
constexpr size_t kV4Text = 34;

const mat_t kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

bool valid_src(char c) {
    return c == RT_DSP_SRC_V4_FILE || c == RT_DSP_SRC_FILE || c == RT_DSP_SRC_OBJ;
}
bool valid_cut(char c) {
    return c == DSP_CUT_DIR_ULlr || c == DSP_CUT_DIR_ADAPT || c == DSP_CUT_DIR_llUR;
}

void check_args(const rt_db_internal *ip, const zu_external *ep, const db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    if (dbip) RT_CK_DBI(dbip);
}

// The record is zeroed, given its magic and an initialised name before anything can fail, because
// rt_dsp_ifree, which import_failed calls, checks the magic and frees the name. The null dsp_mp
// and dsp_bip tell it that nothing is loaded yet.
rt_dsp_internal *new_dsp(rt_db_internal *ip, const char *label) {
    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_DSP;
    ip->idb_functab = &OBJ[ID_DSP];
    auto *dsp = static_cast<rt_dsp_internal *>(zu_calloc(1, sizeof(rt_dsp_internal), label));
    dsp->magic = RT_DSP_INTERNAL_MAGIC;
    zu_vls_init(&dsp->dsp_name);
    ip->idb_ptr = dsp;
    return dsp;
}

// Frees the half-built record after a failed import and leaves ip without one; -2.
int import_failed(rt_db_internal *ip, int line, const char *reason) {
    auto *dsp = static_cast<rt_dsp_internal *>(ip->idb_ptr);
    // The name is logged before the release, which frees it.
    zu_log("rt_dsp_import4(%d) '%s' %s\n", line, zu_vls_addr(&dsp->dsp_name), reason);
    rt_dsp_ifree(ip);
    ip->idb_type = 0;
    ip->idb_ptr = nullptr;
    return -2;
}

// Whether the import takes back the record written with the placement `stom` (the record's
// own, its last element scaled by the export's factor): counts of at least one, an invertible
// placement and, in the v5 body, a data name of at least one character. The refusal is logged
// as the import logs its own.
bool storable(const rt_dsp_internal *dsp, const mat_t stom, bool v5) {
    mat_t mtos;
    int line = 0;
    const char *reason = nullptr;
    // The v5 import wants more than kV5Fixed bytes, and an empty name would give a body of exactly
    // 141. The v4 form has no such rule.
    if (v5 && zu_vls_strlen(&dsp->dsp_name) == 0) {
        line = __LINE__;
        reason = "no data name";
    } else if (dsp->dsp_xcnt == 0 || dsp->dsp_ycnt == 0) {
        line = __LINE__;
        reason = "zero dimension on map";
    } else if (!zn_mat_inverse(mtos, stom)) {
        line = __LINE__;
        reason = "singular stom matrix";
    }
    if (!reason) return true;
    zu_log("rt_dsp_export4(%d) '%s' %s\n", line, zu_vls_addr(&dsp->dsp_name), reason);
    return false;
}

// dsp_stom = mat x dsp_stom with dsp_mtos its inverse; false (record unchanged) when singular.
bool apply_mat(rt_dsp_internal *dsp, const fastf_t *mat) {
    mat_t stom, mtos;
    // The matrix is applied after the record's own placement; a null one counts as the identity,
    // in which case the call still derives dsp_mtos from dsp_stom.
    zn_mat_mul(stom, mat ? mat : kIdentity, dsp->dsp_stom);
    if (!zn_mat_inverse(mtos, stom)) return false;
    MAT_COPY(dsp->dsp_stom, stom);
    MAT_COPY(dsp->dsp_mtos, mtos);
    return true;
}

// Failure of dsp_get_data with a kind ("file" or "object"); 1.
int data_failed(rt_dsp_internal *dsp, const char *kind) {
    zu_log("Cannot retrieve DSP data from %s \"%s\"\n", kind, zu_vls_addr(&dsp->dsp_name));
    // Clears the pointers without releasing anything: the caller must have closed the mapping
    // already, and rt_dsp_ifree then does not close it a second time.
    dsp->dsp_buf = nullptr;
    dsp->dsp_mp = nullptr;
    return 1;
}

// Number of samples, computed in 64 bits; false when the product does not fit.
bool sample_count(const rt_dsp_internal *dsp, uint64_t *count, uint64_t *bytes) {
    const uint64_t n = (uint64_t)dsp->dsp_xcnt * (uint64_t)dsp->dsp_ycnt;
    *count = n;
    // The product of two 32-bit counts always fits 64 bits; doubling it for the byte size is the
    // step that can overflow.
    return !__builtin_mul_overflow(n, (uint64_t)2, bytes);
}

// Maps the file and points dsp_buf at heights in host byte order. Returns 1 for a file of the
// wrong size, but 0 with a null dsp_buf for one that was not found, so callers must test dsp_buf
// as well as the result.
int get_file_data(rt_dsp_internal *dsp, const db_i *dbip) {
    if (dsp::debugging()) zu_log("getting data from file \"%s\"\n", zu_vls_addr(&dsp->dsp_name));
    RT_CK_DBI(dbip);
    // Without a search path (a database held in memory) no file can be found, and a file not
    // found is no import error: the record reads without heights, so that it can still be
    // listed, edited and written back, and preparation refuses it later.
    if (!dbip->dbi_filepath) {
        zu_log("dbip->dbi_filepath is NULL\n");
        dsp->dsp_mp = nullptr;
        dsp->dsp_buf = nullptr;
        return 0;
    }
    zu_mapped_file *mp =
        zu_open_mapped_file_with_path(dbip->dbi_filepath, zu_vls_addr(&dsp->dsp_name), "dsp");
    if (!mp) {
        zu_log("mapped file open failure: %s%c%s\n",
               dbip->dbi_filepath[0] ? dbip->dbi_filepath[0] : "", '/',
               zu_vls_addr(&dsp->dsp_name));
        dsp->dsp_mp = nullptr;
        dsp->dsp_buf = nullptr;
        return 0;
    }
    dsp->dsp_mp = mp;

    uint64_t count = 0, bytes = 0;
    const bool fits = sample_count(dsp, &count, &bytes);
    // The size must match exactly, not merely suffice: a 3 x 2 map needs 12 bytes, and 14 are
    // refused.
    if (!fits || mp->buflen != bytes) {
        zu_log("DSP buffer wrong size: %lu s/b %u ", (unsigned long)mp->buflen,
               (unsigned)(fits && bytes <= UINT32_MAX ? bytes : UINT32_MAX));
        // Closed here because dsp_mp is about to be cleared, after which rt_dsp_ifree could no
        // longer do it.
        zu_close_mapped_file(mp);
        return data_failed(dsp, "file");
    }

    const int in_cookie = zu_cv_optimize(zu_cv_cookie("nus"));
    const int out_cookie = zu_cv_optimize(zu_cv_cookie("hus"));
    // Where host order equals the stored order, the mapping is used directly and no copy is made.
    if (in_cookie == out_cookie) {
        dsp->dsp_buf = static_cast<uint16_t *>(mp->buf);
        return 0;
    }
    // The host-order copy lives with the shared image, so every record of the file uses the
    // one built first.
    zu_semaphore_acquire(RT_SEM_MODEL);
    // Tested under the semaphore, so that two threads loading the same file do not both build the
    // copy.
    if (!mp->apbuf || mp->apbuflen != bytes) {
        void *copy = zu_malloc(bytes, "apbuf");
        const size_t got = zu_cv_w_cookie(copy, out_cookie, bytes, mp->buf, in_cookie, count);
        if (got != count) {
            zu_semaphore_release(RT_SEM_MODEL);
            zu_log("got %zu != count %d", got, (int)count);
            zu_bomb("dsp_get_data: host-order conversion failed\n");
        }
        mp->apbuf = copy;
        mp->apbuflen = bytes;
    }
    dsp->dsp_buf = static_cast<uint16_t *>(mp->apbuf);
    zu_semaphore_release(RT_SEM_MODEL);
    return 0;
}

}  // namespace

// Frees the host-order copy when this is the last user; while others remain, their dsp_buf may
// point into it. That happens under the semaphore that guards its creation and before the mapping
// is given up. Null is accepted.
void dsp::close_file_data(zu_mapped_file *mp) {
    if (!mp) return;
    zu_semaphore_acquire(RT_SEM_MODEL);
    if (mp->uses <= 1 && mp->apbuf) {
        zu_free(mp->apbuf, "apbuf");
        mp->apbuf = nullptr;
        mp->apbuflen = 0;
    }
    zu_semaphore_release(RT_SEM_MODEL);
    zu_close_mapped_file(mp);
}

namespace {

// Loads the heights from a binary object in the database. The record owns the object through
// dsp_bip, and dsp_buf points into its data, so the object must live as long as the heights are
// used.
int get_obj_data(rt_dsp_internal *dsp, const db_i *dbip) {
    const char *name = zu_vls_addr(&dsp->dsp_name);
    if (dsp::debugging()) zu_log("getting data from object \"%s\"\n", name);
    dsp->dsp_bip = static_cast<rt_db_internal *>(
        zu_calloc(1, sizeof(rt_db_internal), "rt_db_internal"));
    RT_DB_INTERNAL_INIT(dsp->dsp_bip);
    if (rt_retrieve_binunif(dsp->dsp_bip, dbip, name) != 0) {
        // Nothing was retrieved, so just the holder is freed; the null pointer keeps rt_dsp_ifree
        // from releasing it again.
        zu_free(dsp->dsp_bip, "rt_db_internal");
        dsp->dsp_bip = nullptr;
        return data_failed(dsp, "object");
    }
    auto *bip = static_cast<rt_binunif_internal *>(dsp->dsp_bip->idb_ptr);
    RT_CK_BINUNIF(bip);
    if (dsp::debugging()) {
        zu_log("db_internal magic: 0x%08x  major: %d  minor: %d\n", dsp->dsp_bip->magic,
               dsp->dsp_bip->idb_major_type, dsp->dsp_bip->idb_minor_type);
        zu_log("binunif magic: 0x%08x  type: %d count:%zu data[0]:%u\n", bip->magic, bip->type,
               (size_t)bip->count,
               (bip->data && bip->count) ? (unsigned)static_cast<uint8_t *>(bip->data)[0] : 0u);
    }
    uint64_t count = 0, bytes = 0;
    const bool fits = sample_count(dsp, &count, &bytes);
    // The element type must be 5, described in the message below as 16-bit unsigned short, and the
    // count must match the grid exactly. On a mismatch the object stays in dsp_bip for
    // rt_dsp_ifree to release.
    if (bip->type == 5 && fits && bip->count == count && bip->data) {
        dsp->dsp_buf = static_cast<uint16_t *>(bip->data);
        return 0;
    }
    zu_vls desc;
    zu_vls_init(&desc);
    rt_binunif_describe(&desc, dsp->dsp_bip, 0, 1.0);
    const char *text = zu_vls_addr(&desc);
    // The description's first line is skipped when there is a second one.
    const char *nl = strchr(text, '\n');
    zu_log("ERROR: Binary object '%s' has invalid data (expected type %d, found %d).\n"
           "       Expecting %zu 16-bit unsigned short (nus) integer data values.\n"
           "       Encountered %s\n",
           name, 5, (int)bip->type, (size_t)count, nl ? nl + 1 : text);
    zu_vls_free(&desc);
    return data_failed(dsp, "object");
}

}  // namespace

extern "C" {

// Returns the record when its heights can be read over a grid of at least 2 x 2 samples, else
// null. An import that did not find its file yields such an unusable record, so code that reads
// heights should ask here first.
struct rt_dsp_internal *dsp_usable_internal(const struct rt_db_internal *ip) {
    if (!ip) return nullptr;
    RT_CK_DB_INTERNAL(ip);
    if (!ip->idb_ptr) return nullptr;
    auto *dsp = static_cast<rt_dsp_internal *>(ip->idb_ptr);
    RT_DSP_CK_MAGIC(dsp);
    if (!dsp->dsp_buf || dsp->dsp_xcnt < 2 || dsp->dsp_ycnt < 2) return nullptr;
    if (dsp->dsp_bip && dsp->dsp_bip->idb_ptr &&
        static_cast<const rt_binunif_internal *>(dsp->dsp_bip->idb_ptr)->magic ==
            RT_BINUNIF_INTERNAL_MAGIC) {
        auto *bip = static_cast<const rt_binunif_internal *>(dsp->dsp_bip->idb_ptr);
        // The counts may have been edited since loading, so the object's size is compared again,
        // with the product formed in 64 bits.
        if (bip->count < (uint64_t)dsp->dsp_xcnt * dsp->dsp_ycnt) return nullptr;
    }
    return dsp;
}

// Returns 0 when loaded, or when the file was simply not found; 1 when the data were refused; -1
// for an unknown source.
int dsp_get_data(struct rt_dsp_internal *dsp, const struct db_i *dbip) {
    switch (dsp->dsp_datasrc) {
        case RT_DSP_SRC_V4_FILE:
        case RT_DSP_SRC_FILE:
            return get_file_data(dsp, dbip);
        case RT_DSP_SRC_OBJ:
            return get_obj_data(dsp, dbip);
        default:
            zu_log("%s:%d Odd dsp data src '%c' s/b '%c' or '%c'\n", __FILE__, __LINE__,
                   dsp->dsp_datasrc, RT_DSP_SRC_FILE, RT_DSP_SRC_OBJ);
            return -1;
    }
}

// Reads the fixed fields at their offsets, then the name, the caller's matrix and the heights.
// Returns 0, or -2 with no record left in ip.
int rt_dsp_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    if (dsp::debugging()) zu_log("rt_dsp_import4_v5()\n");
    check_args(ip, ep, dbip);
    // A body must hold the fixed fields and a name of at least one character.
    if (!ep->ext_buf || ep->ext_nbytes <= kV5Fixed) {
        zu_log("rt_dsp_import5: body too short\n");
        return -2;
    }
    const unsigned char *cp = ep->ext_buf;
    rt_dsp_internal *dsp = new_dsp(ip, "rt_dsp_internal");

    dsp->dsp_xcnt = zu_glong(cp);
    if (dsp->dsp_xcnt == 0) zu_log("%s:%d DSP X dimension (%u) < 1 \n", __FILE__, __LINE__, 0u);
    dsp->dsp_ycnt = zu_glong(cp + 4);
    if (dsp->dsp_ycnt == 0) zu_log("%s:%d DSP Y dimension (%u) < 1 \n", __FILE__, __LINE__, 0u);
    if (dsp->dsp_xcnt == 0 || dsp->dsp_ycnt == 0)
        return import_failed(ip, __LINE__, "zero dimension on map");

    zu_cv_ntohd(dsp->dsp_stom, cp + 8, 16);
    dsp->dsp_smooth = zu_gshort(cp + 136);
    dsp->dsp_datasrc = (char)cp[138];
    // Only logged here, but the import still fails: dsp_get_data returns -1 for an unknown source.
    if (!valid_src(dsp->dsp_datasrc))
        zu_log("%s:%d bogus DSP datasrc '%c' (%d)\n", __FILE__, __LINE__, dsp->dsp_datasrc,
               dsp->dsp_datasrc);
    dsp->dsp_cuttype = (char)cp[139];
    // An unknown cut is logged and kept in the record; the v5 export writes the adaptive cut in
    // its place.
    if (!valid_cut(dsp->dsp_cuttype))
        zu_log("%s:%d bogus DSP cut type '%c' (%d)\n", __FILE__, __LINE__, dsp->dsp_cuttype,
               dsp->dsp_cuttype);
    const char *name = reinterpret_cast<const char *>(cp + 140);
    // The length is bounded by the body, so a name without its closing NUL is not read past the
    // end.
    const size_t name_len = strnlen(name, ep->ext_nbytes - 140);
    zu_vls_strncpy(&dsp->dsp_name, name, name_len);

    // A singular placement cannot be inverted for the shot: refuse it as bad contents.
    if (!zn_mat_inverse(dsp->dsp_mtos, dsp->dsp_stom) || !apply_mat(dsp, mat))
        return import_failed(ip, __LINE__, "singular stom matrix");

    if (dsp_get_data(dsp, dbip) != 0)
        return import_failed(ip, __LINE__, "unable to load displacement map data");
    return 0;
}

// Writes the layout that rt_dsp_import5 reads. Returns -1 before allocating when the record is of
// another type or could not be imported again; on success the new buffer is left in ep for the
// caller to release.
int rt_dsp_export5(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    if (ip->idb_type != ID_DSP) return -1;
    auto *dsp = static_cast<const rt_dsp_internal *>(ip->idb_ptr);
    RT_DSP_CK_MAGIC(dsp);
    if (dsp::debugging()) zu_log("rt_dsp_export4_v5()\n");
    mat_t stom;
    MAT_COPY(stom, dsp->dsp_stom);
    // Scaled in a local copy, leaving the record alone. The check that follows sees the matrix as
    // it will be stored: with a bottom row of 0 0 0 1, a factor of 0 makes it singular and the
    // export is refused.
    stom[15] *= local2mm;
    if (!storable(dsp, stom, true)) return -1;

    const size_t name_len = zu_vls_strlen(&dsp->dsp_name);
    // A name of five characters gives 141 + 5 = 146 bytes; the copy below has 146 - 140 = 6 of
    // them, the name and its NUL.
    ep->ext_nbytes = kV5Fixed + name_len;
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, ep->ext_nbytes, "dsp external"));
    unsigned char *cp = ep->ext_buf;
    zu_plong(cp, dsp->dsp_xcnt);
    zu_plong(cp + 4, dsp->dsp_ycnt);
    zu_cv_htond(cp + 8, stom, 16);
    zu_pshort(cp + 136, dsp->dsp_smooth);
    // Unknown source and cut codes are replaced by the file source and the adaptive cut, so the
    // stored body holds valid ones.
    cp[138] = (unsigned char)(valid_src(dsp->dsp_datasrc) ? dsp->dsp_datasrc : RT_DSP_SRC_FILE);
    cp[139] = (unsigned char)(valid_cut(dsp->dsp_cuttype) ? dsp->dsp_cuttype : DSP_CUT_DIR_ADAPT);
    zu_strlcpym(reinterpret_cast<char *>(cp + 140), zu_vls_addr(&dsp->dsp_name),
                ep->ext_nbytes - 140, "dsp name");
    return 0;
}

// Parses the key text of a v4 record. A defective record returns -1 before anything is built;
// later failures return -2 and leave ip without a record.
int rt_dsp_import4(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    const char *rp = reinterpret_cast<const char *>(ep->ext_buf);
    // The argument text is read only as far as the record goes.
    zu_vls text;
    zu_vls_init(&text);
    if (rp && ep->ext_nbytes > kV4Text)
        zu_vls_strncpy(&text, rp + kV4Text, strnlen(rp + kV4Text, ep->ext_nbytes - kV4Text));
    if (dsp::debugging()) {
        zu_log("rt_dsp_import4_v4()\n");
        zu_log("rt_dsp_import4(%s)\n", zu_vls_addr(&text));
    }
    if (!rp || ep->ext_nbytes < 1 || rp[0] != 's') {
        zu_log("rt_dsp_import4: defective record\n");
        zu_vls_free(&text);
        return -1;
    }

    rt_dsp_internal *dsp = new_dsp(ip, "rt_dsp_internal");
    // Defaults come before the parse, so keys missing from the text keep them. The source has no
    // default: it stays zero until a "file" or "src" key sets it, and dsp_get_data refuses zero.
    dsp->dsp_cuttype = DSP_CUT_DIR_ADAPT;
    dsp->dsp_smooth = 1;
    MAT_IDN(dsp->dsp_stom);
    MAT_IDN(dsp->dsp_mtos);

    const int parsed = zu_struct_parse(&text, dsp_full_ptab, dsp, nullptr);
    // Freed straight after parsing, so the exits below need not do it.
    zu_vls_free(&text);
    if (parsed < 0) return import_failed(ip, __LINE__, "parse error");
    if (dsp->dsp_xcnt == 0 || dsp->dsp_ycnt == 0)
        return import_failed(ip, __LINE__, "zero dimension on map");
    // Needed even without a caller's matrix: the text carries dsp_stom alone, and this step
    // computes its inverse.
    if (!apply_mat(dsp, mat)) return import_failed(ip, __LINE__, "singular stom matrix");
    if (dsp_get_data(dsp, dbip) != 0)
        return import_failed(ip, __LINE__, "unable to load displacement map data");

    if (dsp::debugging()) {
        zu_vls v;
        zu_vls_init(&v);
        zu_vls_struct_print(&v, dsp_v4_ptab, dsp);
        zu_log("  imported as(%s)\n", zu_vls_addr(&v));
        zu_vls_free(&v);
    }
    return 0;
}

int rt_dsp_export4(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    if (ip->idb_type != ID_DSP) return -1;
    auto *dsp = static_cast<const rt_dsp_internal *>(ip->idb_ptr);
    RT_DSP_CK_MAGIC(dsp);
    ZU_CK_MAGIC(&dsp->dsp_name, ZU_VLS_MAGIC, "zu_vls");

    // The text is printed from a copy whose matrix carries the unit factor; the copy shares the
    // name, which it only reads.
    rt_dsp_internal copy = *dsp;
    copy.dsp_stom[15] *= local2mm;
    if (!storable(dsp, copy.dsp_stom, false)) return -1;
    ep->ext_nbytes = kV4Bytes;
    // Zeroed, so the bytes between the leading 's', the keyword and the text are written as zeros.
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, kV4Bytes, "dsp external"));
    zu_vls text;
    zu_vls_init(&text);
    zu_vls_struct_print(&text, dsp_v4_ptab, &copy);
    if (dsp::debugging()) zu_log("rt_dsp_export4_v4(%s)\n", zu_vls_addr(&text));

    char *rp = reinterpret_cast<char *>(ep->ext_buf);
    // The letter that rt_dsp_import4 requires in the first byte.
    rp[0] = 's';
    zu_strlcpym(rp + kV4Keyword, "dsp", kV4Text - kV4Keyword, "dsp keyword");
    zu_strlcpym(rp + kV4Text, zu_vls_addr(&text), kV4Bytes - kV4Text, "dsp text");
    zu_vls_free(&text);
    return 0;
}

// Releases whatever the heights rest on, then the name and the record, and clears idb_ptr. dsp_buf
// is not freed on its own, since it points into one of those.
void rt_dsp_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *dsp = static_cast<rt_dsp_internal *>(ip->idb_ptr);
    RT_DSP_CK_MAGIC(dsp);
    dsp::close_file_data(dsp->dsp_mp);
    if (dsp->dsp_bip) {
        // The object goes through its own row's release, attributes included.
        rt_db_internal *bip = dsp->dsp_bip;
        RT_CK_DB_INTERNAL(bip);
        rt_db_free_internal(bip);
        zu_free(bip, "rt_db_internal");
    }
    // A stale pointer checked before the memory is reused fails the magic test.
    dsp->magic = 0;
    dsp->dsp_mp = nullptr;
    dsp->dsp_bip = nullptr;
    if (dsp->dsp_name.vls_magic == ZU_VLS_MAGIC)
        zu_vls_free(&dsp->dsp_name);
    else
        zu_log("Freeing Bogus DSP, VLS string not initialized\n");
    zu_free(dsp, "dsp ifree");
    ip->idb_ptr = nullptr;
}

void dsp_print(struct zu_vls *vls, const struct rt_dsp_internal *dsp) {
    ZU_CK_MAGIC(vls, ZU_VLS_MAGIC, "zu_vls");
    RT_DSP_CK_MAGIC(dsp);
    zu_vls_strcat(vls, "Displacement Map\n");
    switch (dsp->dsp_datasrc) {
        case RT_DSP_SRC_V4_FILE:
        case RT_DSP_SRC_FILE:
            zu_vls_strcat(vls, "  file");
            break;
        case RT_DSP_SRC_OBJ:
            zu_vls_strcat(vls, "  obj");
            break;
        default:
            zu_vls_printf(vls, "unknown DSP data source type '%c'", dsp->dsp_datasrc);
    }
    zu_vls_printf(vls, "='%s'\n  w=%u n=%u sm=%d ", zu_vls_addr(&dsp->dsp_name), dsp->dsp_xcnt,
                  dsp->dsp_ycnt, dsp->dsp_smooth);
    switch (dsp->dsp_cuttype) {
        case DSP_CUT_DIR_ULlr:
            zu_vls_strcat(vls, "cut=Lr");
            break;
        case DSP_CUT_DIR_llUR:
            zu_vls_strcat(vls, "cut=lR");
            break;
        case DSP_CUT_DIR_ADAPT:
            zu_vls_strcat(vls, "cut=ad");
            break;
        default:
            zu_vls_printf(vls, "cut bogus('%c'/%d)", dsp->dsp_cuttype, dsp->dsp_cuttype);
    }
    const double *m = dsp->dsp_stom;
    // The origin is the translation column divided by the homogeneous element: m[3] = 50 with
    // m[15] = 2 prints as 25.
    zu_vls_printf(vls, " (origin at %g %g %g)mm\n", dsp::snap(m[3] / m[15]),
                  dsp::snap(m[7] / m[15]), dsp::snap(m[11] / m[15]));
    zu_vls_strcat(vls, "  stom=\n");
    for (int r = 0; r < 4; r++)
        zu_vls_printf(vls, "  %8.3f %8.3f %8.3f %8.3f\n", dsp::snap(m[4 * r]),
                      dsp::snap(m[4 * r + 1]), dsp::snap(m[4 * r + 2]), dsp::snap(m[4 * r + 3]));
}

// The verbosity and unit arguments are ignored; the origin is printed in millimetres whatever the
// caller's units.
int rt_dsp_describe(struct zu_vls *str, const struct rt_db_internal *ip, int, double) {
    RT_CK_DB_INTERNAL(ip);
    dsp_print(str, static_cast<const rt_dsp_internal *>(ip->idb_ptr));
    return 0;
}

void rt_dsp_print(const struct soltab *stp) {
    const dsp_specific *dsp = dsp::specific_of(stp);
    zu_vls v;
    zu_vls_init(&v);
    // Stays -1 when the solid is not tied to an open database.
    int version = -1;
    if (stp->st_rtip && stp->st_rtip->rti_db) version = db_version(stp->st_rtip->rti_db);
    zu_vls_printf(&v, "\n---------db version: %d----------\n", version);
    dsp_print(&v, &dsp->dsp_i);
    zu_log("%s", zu_vls_addr(&v));
    zu_vls_free(&v);
}

namespace {
// Chooses the keys a record answers to. With the v4 file source "src" and "cut" can be neither
// read nor set; an unknown source has no table, and callers must expect null.
const zu_structparse *table_of(const rt_dsp_internal *dsp) {
    switch (dsp->dsp_datasrc) {
        case RT_DSP_SRC_FILE:
        case RT_DSP_SRC_OBJ:
            return dsp_full_ptab;
        case RT_DSP_SRC_V4_FILE:
            return dsp_v4_ptab;
        default:
            return nullptr;
    }
}
}  // namespace

// With attr, prints that one value, or a message and 1 when the key is unknown. With a null attr,
// prints the type name followed by " key {value}" for the keys of the table; without a table the
// type name stands alone.
int rt_dsp_get(struct zu_vls *logstr, const struct rt_db_internal *ip, const char *attr) {
    RT_CK_DB_INTERNAL(ip);
    auto *dsp = static_cast<const rt_dsp_internal *>(ip->idb_ptr);
    RT_DSP_CK_MAGIC(dsp);
    const zu_structparse *sp = table_of(dsp);
    if (attr) {
        if (!sp || zu_vls_struct_item_named(logstr, sp, attr, dsp, ' ') < 0) {
            zu_vls_printf(logstr, "Objects of type %s do not have a %s attribute.", "dsp", attr);
            return 1;
        }
        return 0;
    }
    zu_vls_strcat(logstr, "dsp");
    for (; sp && sp->name; sp++) {
        zu_vls_printf(logstr, " %s {", sp->name);
        zu_vls_struct_item(logstr, sp, dsp, ' ');
        zu_vls_strcat(logstr, "}");
    }
    return 0;
}

int rt_dsp_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc, const char **argv) {
    RT_CK_DB_INTERNAL(ip);
    auto *dsp = static_cast<rt_dsp_internal *>(ip->idb_ptr);
    RT_DSP_CK_MAGIC(dsp);
    // Picked once, from the source held before the arguments are applied, so changing "src" in the
    // same call does not alter which keys are accepted. The heights are not reloaded here.
    const zu_structparse *sp = table_of(dsp);
    if (!sp) return 1;
    return zu_structparse_argv(logstr, argc, argv, sp, dsp, nullptr);
}

// Builds a placeholder with identity matrices, zero counts and no heights. It cannot be exported
// until both counts are set, because storable refuses a zero dimension.
void rt_dsp_make(const struct rt_functab *ftp, struct rt_db_internal *intern, double) {
    RT_CK_DB_INTERNAL(intern);
    intern->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    intern->idb_type = ID_DSP;
    ZU_ASSERT(&OBJ[intern->idb_type] == ftp);
    rt_dsp_internal *dsp = new_dsp(intern, "rt_dsp_internal");
    zu_vls_strcpy(&dsp->dsp_name, "/dev/null");
    dsp->dsp_cuttype = DSP_CUT_DIR_ADAPT;
    MAT_IDN(dsp->dsp_mtos);
    MAT_IDN(dsp->dsp_stom);
    dsp->dsp_datasrc = RT_DSP_SRC_FILE;
}

int rt_dsp_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip) {
    if (ps) RT_CK_DB_INTERNAL(ip);
    return 0;
}

// Gives rop the placement of ip moved by mat. rop must already hold a displacement map, and just
// its two matrices change. They are computed in locals first, so rop and ip may be the same
// record, and a singular product returns -1 with rop untouched. A null argument does nothing and
// returns 0.
int rt_dsp_mat(struct rt_db_internal *rop, const mat_t mat, const struct rt_db_internal *ip) {
    if (!rop || !mat || !ip) return 0;
    auto *tgt = static_cast<rt_dsp_internal *>(rop->idb_ptr);
    auto *src = static_cast<const rt_dsp_internal *>(ip->idb_ptr);
    RT_DSP_CK_MAGIC(tgt);
    RT_DSP_CK_MAGIC(src);
    mat_t stom, mtos;
    zn_mat_mul(stom, mat, src->dsp_stom);
    if (!zn_mat_inverse(mtos, stom)) return -1;
    MAT_COPY(tgt->dsp_stom, stom);
    MAT_COPY(tgt->dsp_mtos, mtos);
    return 0;
}

}  // extern "C"
