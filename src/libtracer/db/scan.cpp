// Scanning v5 databases object by object and building their directories, with the
// database-wide settings of _GLOBAL.

#include <inttypes.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/mem.h>
#include <zu/avs.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/mapped_file.h>
#include <zu/parallel.h>
#include <zu/semaphore.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <atomic>
#include <utility>
#include <vector>

#include "dir_private.h"
#include "v4_private.h"

namespace {

const char kInmemCopyLabel[] = "db5_scan_inmem raw dp data";
const char kTitleLabel[] = "dbi_title";
// Units below this magnitude are rejected.
const double kMinUnits = 1.1920928955078125e-7;

int kInmemFlag = 1;

bool is_inmem_scan(void *client_data) {
    return client_data && *(const int *)client_data == 1;
}

void set_title(struct db_i *dbip, const char *title) {
    zu_free(dbip->dbi_title, kTitleLabel);
    dbip->dbi_title = zu_strdupm(title, kTitleLabel);
}

// The object's name as a C string (bounded by the name part); false when it has none.
bool raw_name(const struct db5_raw_internal *rip, struct zu_vls *out) {
    if (!rip->name.ext_buf || rip->name.ext_nbytes == 0) return false;
    zu_vls_strncpy(out, (const char *)rip->name.ext_buf, rip->name.ext_nbytes);
    return zu_vls_strlen(out) > 0;
}

// The directory build's scan handler.
void diradd_handler(struct db_i *dbip, const struct db5_raw_internal *rip, b_off_t laddr,
                    void *client_data) {
    bool inmem = is_inmem_scan(client_data);
    if (rip->h_dli == DB5HDR_HFLAGS_DLI_HEADER_OBJECT) {
        if (inmem) zu_free((void *)(intptr_t)laddr, kInmemCopyLabel);
        return;
    }
    if (rip->h_dli == DB5HDR_HFLAGS_DLI_FREE_STORAGE) {
        // In-memory entries never use the free-space map.
        if (inmem)
            zu_free((void *)(intptr_t)laddr, kInmemCopyLabel);
        else
            rt_memfree(&dbip->i->dbi_free_map, rip->object_length, laddr);
        return;
    }
    // An object without a name (or with an empty one) has no entry.
    if (!rip->name.ext_buf || rip->name.ext_nbytes == 0 || rip->name.ext_buf[0] == 0) {
        if (inmem) zu_free((void *)(intptr_t)laddr, kInmemCopyLabel);
        return;
    }
    if (rt_debug & RT_DEBUG_DB) {
        struct zu_vls name;
        zu_vls_init(&name);
        raw_name(rip, &name);
        zu_log("db5_diradd_handler(dbip=%p, name='%s', addr=%jd, len=%zu)\n", (void *)dbip,
               zu_vls_cstr(&name), (intmax_t)laddr, rip->object_length);
        zu_vls_free(&name);
    }
    if (!db5_diradd(dbip, rip, laddr, client_data) && inmem)
        zu_free((void *)(intptr_t)laddr, kInmemCopyLabel);
}

// Directory flags of a scanned object; a combination's attributes are decoded for "region".
int scanned_flags(const struct db5_raw_internal *rip, const char *np) {
    int is_region = 0;
    bool bad_attrs = false;
    if (rip->major_type == DB5_MAJORTYPE_ZARVIK && rip->minor_type == kCombinationMinor &&
        rip->attributes.ext_nbytes > 0) {
        struct zu_attribute_value_set avs;
        zu_avs_init_empty(&avs);
        if (db5_import_attributes(&avs, &rip->attributes) < 0) {
            zu_log("db5_diradd_handler: Bad attributes on combination '%s'\n", np);
            bad_attrs = true;
        } else if (zu_avs_get(&avs, "region")) {
            is_region = 1;
        }
        zu_avs_free(&avs);
    }
    int flags =
        rt_dir_flags_from_types(rip->major_type, rip->minor_type, bad_attrs ? 0 : is_region);
    if (rip->h_name_hidden) flags |= RT_DIR_HIDDEN;
    return flags;
}

// The entry of a scanned object whose name `np` (of `len` bytes, with its index tag and chain)
// is known.
struct directory *add_scanned(struct db_i *dbip, const struct db5_raw_internal *rip, const char *np,
                              size_t len, uint32_t tag, int chain, b_off_t laddr,
                              void *client_data) {
    const int flags = scanned_flags(rip, np);
    struct directory *dp = rt_dir_add_scanned(dbip, np, len, tag, chain, laddr, rip->major_type,
                                              rip->minor_type, flags, rip->object_length);
    if (dp && is_inmem_scan(client_data)) {
        dp->d_un.ptr = (void *)(intptr_t)laddr;
        dp->d_flags |= RT_DIR_INMEM;
    }
    return dp;
}

// A length field of width code `w` (db5_decode_length, inline).
inline size_t field_length(const unsigned char *cp, int w) {
    switch (w) {
        case DB5HDR_WIDTHCODE_8BIT:
            return cp[0];
        case DB5HDR_WIDTHCODE_16BIT:
            return ((size_t)cp[0] << 8) | cp[1];
        case DB5HDR_WIDTHCODE_32BIT:
            return ((size_t)cp[0] << 24) | ((size_t)cp[1] << 16) | ((size_t)cp[2] << 8) | cp[3];
        default: {
            uint64_t v = 0;
            for (int i = 0; i < 8; i++) v = (v << 8) | cp[i];
            return (size_t)v;
        }
    }
}

// Objects that get a directory entry (a name whose first byte is not NUL) among the objects
// from offset `off` on, counted from their headers alone, up to the first object at or past
// `stop`; a damaged length ends the count (the scan proper reports it). *endp: where it ended.
size_t count_named_objects(const unsigned char *base, size_t buflen, size_t off, size_t stop,
                           size_t *endp) {
    size_t count = 0;
    while (off < stop && buflen - off >= DB5HDR_FIXED_SIZE) {
        const unsigned char *cp = base + off;
        const unsigned char h = cp[1];
        const int width = (h & DB5HDR_HFLAGS_OBJECT_WIDTH_MASK) >> DB5HDR_HFLAGS_OBJECT_WIDTH_SHIFT;
        if (buflen - off < DB5HDR_FIXED_SIZE + (size_t)DB5_ENC_LEN(width)) break;
        const size_t units = field_length(cp + DB5HDR_FIXED_SIZE, width);
        if (units == 0 || units > (buflen - off) / 8) break;
        const int dli = h & DB5HDR_HFLAGS_DLI_MASK;
        if ((h & DB5HDR_HFLAGS_NAME_PRESENT) && dli != DB5HDR_HFLAGS_DLI_HEADER_OBJECT &&
            dli != DB5HDR_HFLAGS_DLI_FREE_STORAGE) {
            // A name part that is empty or starts with its NUL gives no entry.
            const size_t len = units * 8;
            const size_t at = DB5HDR_FIXED_SIZE + (size_t)DB5_ENC_LEN(width);
            const int nwidth =
                (h & DB5HDR_HFLAGS_NAME_WIDTH_MASK) >> DB5HDR_HFLAGS_NAME_WIDTH_SHIFT;
            const size_t nbytes_at = at + (size_t)DB5_ENC_LEN(nwidth);
            if (nbytes_at >= len || (field_length(cp + at, nwidth) != 0 && cp[nbytes_at] != 0))
                count++;
        }
        off += units * 8;
    }
    if (endp) *endp = off;
    return count;
}

// Whether an object seems to start at `off`: its magic numbers where its length puts them, and
// the next object's first magic number after it. Objects start at multiples of 8 bytes.
bool looks_like_object(const unsigned char *base, size_t buflen, size_t off) {
    if (off % 8 != 0 || off >= buflen || buflen - off < DB5HDR_FIXED_SIZE) return false;
    const unsigned char *cp = base + off;
    const int width = (cp[1] & DB5HDR_HFLAGS_OBJECT_WIDTH_MASK) >> DB5HDR_HFLAGS_OBJECT_WIDTH_SHIFT;
    if (cp[0] != DB5HDR_MAGIC1 || buflen - off < DB5HDR_FIXED_SIZE + (size_t)DB5_ENC_LEN(width))
        return false;
    const size_t units = field_length(cp + DB5HDR_FIXED_SIZE, width);
    if (units == 0 || units > (buflen - off) / 8) return false;
    const size_t len = units * 8;
    return cp[len - 1] == DB5HDR_MAGIC2 && (off + len == buflen || cp[len] == DB5HDR_MAGIC1);
}

// One object of the image between its decoding and its entry.
struct ScannedObject {
    struct db5_raw_internal raw;
    size_t off;
    size_t name_len;  // with a NUL-ended name: its length, tag and chain
    uint32_t tag;
    int chain;
    bool plain_name;
};

// The most pieces a bulk build is cut into.
constexpr size_t kMaxPieces = 16;

// Objects decoded ahead of the one being added, so that their index slots are already on their
// way from memory when their turn comes.
constexpr int kScanAhead = 16;

// The parts of an object that the bulk build uses.
struct SlimObject {
    size_t length;  // the whole object in bytes
    const unsigned char *name;
    size_t name_bytes;
    const unsigned char *attributes;
    size_t attribute_bytes;
    unsigned char dli, hidden, major, minor;
};

// One part of an object: its length field at *pos, its bytes before magic2 at `end`.
inline bool slim_part(const unsigned char *obj, size_t *pos, size_t end, int width,
                      const unsigned char **bytes, size_t *nbytes) {
    const size_t wbytes = (size_t)DB5_ENC_LEN(width);
    if (*pos > end || end - *pos < wbytes) return false;
    const size_t len = field_length(obj + *pos, width);
    *pos += wbytes;
    if (len > end - *pos) return false;
    *nbytes = len;
    *bytes = len ? obj + *pos : nullptr;
    *pos += len;
    return true;
}

// The object at `ip` with `avail` bytes readable, decoded with the checks of the pointer decoder
// (db5_get_raw_internal_ptr_len) and without its calls; false exactly where that decoder fails.
__attribute__((always_inline)) inline bool slim_decode(const unsigned char *ip, size_t avail,
                                                       SlimObject *o) {
    if (avail < DB5HDR_FIXED_SIZE || ip[0] != DB5HDR_MAGIC1) return false;
    const unsigned char h = ip[1], a = ip[2], b = ip[3];
    const int width = (h & DB5HDR_HFLAGS_OBJECT_WIDTH_MASK) >> DB5HDR_HFLAGS_OBJECT_WIDTH_SHIFT;
    const size_t hdr_len = DB5HDR_FIXED_SIZE + (size_t)DB5_ENC_LEN(width);
    if (avail < hdr_len) return false;
    const size_t units = field_length(ip + DB5HDR_FIXED_SIZE, width);
    const size_t len = units <= SIZE_MAX / 8 ? units * 8 : 0;
    if (len == 0 || len <= hdr_len || len > avail || ip[len - 1] != DB5HDR_MAGIC2) return false;
    const size_t end = len - 1;
    size_t pos = hdr_len;
    o->name = o->attributes = nullptr;
    o->name_bytes = o->attribute_bytes = 0;
    if ((h & DB5HDR_HFLAGS_NAME_PRESENT) &&
        !slim_part(ip, &pos, end,
                   (h & DB5HDR_HFLAGS_NAME_WIDTH_MASK) >> DB5HDR_HFLAGS_NAME_WIDTH_SHIFT, &o->name,
                   &o->name_bytes))
        return false;
    if ((a & DB5HDR_AFLAGS_PRESENT) &&
        !slim_part(ip, &pos, end, (a & DB5HDR_AFLAGS_WIDTH_MASK) >> DB5HDR_AFLAGS_WIDTH_SHIFT,
                   &o->attributes, &o->attribute_bytes))
        return false;
    if (b & DB5HDR_BFLAGS_PRESENT) {
        const unsigned char *body;
        size_t body_bytes;
        if (!slim_part(ip, &pos, end, (b & DB5HDR_BFLAGS_WIDTH_MASK) >> DB5HDR_BFLAGS_WIDTH_SHIFT,
                       &body, &body_bytes))
            return false;
    }
    o->length = len;
    o->dli = h & DB5HDR_HFLAGS_DLI_MASK;
    o->hidden = h & DB5HDR_HFLAGS_HIDDEN_OBJECT;
    o->major = ip[4];
    o->minor = ip[5];
    return true;
}

#ifdef __SSE2__
// A name part of `n` bytes at `np`, with 16 bytes readable there, whose name ends with its NUL
// within the first 16 bytes: its length, db_dirhash's weighted sum and the 16 bytes with those
// after the NUL cleared, found in a few vector steps. False for other names.
inline bool scan_short_name(const unsigned char *np, size_t n, size_t *len, uint64_t *sum,
                            __m128i *bytes) {
    const __m128i v = _mm_loadu_si128((const __m128i *)np);
    const unsigned nuls = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()));
    if (!nuls) return false;
    const size_t at = (size_t)__builtin_ctz(nuls);
    if (at >= n) return false;
    const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i kept = _mm_and_si128(v, _mm_cmplt_epi8(index, _mm_set1_epi8((char)(at + 1))));
    // The sum of (k + 1) * byte k, in 16-bit lanes multiplied and added pairwise.
    const __m128i zero = _mm_setzero_si128();
    __m128i s = _mm_add_epi32(
        _mm_madd_epi16(_mm_unpacklo_epi8(kept, zero), _mm_setr_epi16(1, 2, 3, 4, 5, 6, 7, 8)),
        _mm_madd_epi16(_mm_unpackhi_epi8(kept, zero),
                       _mm_setr_epi16(9, 10, 11, 12, 13, 14, 15, 16)));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    *len = at;
    *sum = (uint32_t)_mm_cvtsi128_si32(s);
    *bytes = kept;
    return true;
}
#endif

// Where the bulk part of a directory build left off.
enum class BulkEnd {
    kDone,  // the objects before *offp are in the directory; the plain scan takes the rest
    kRedo,  // two objects carry one name: all was undone, the plain scan starts over
};

// Where the entries of a bulk build go.
struct EntrySink {
    struct directory *first;   // the reservation's first entry
    bool zeroed;               // whether the reservation is cleared already
    struct directory **heads;  // chain heads pushed onto
    struct directory **tails;  // with local heads: each chain's first entry pushed; else null
    struct rt_dir_bulk_keys *keys;
    struct db_i *open_blocks;  // when set, each block is recorded in use as it is entered
    bool referrer;             // an entry that may name other objects was written
};

enum class Step {
    kStop,   // the bulk part ends before this object
    kOther,  // an object without an entry (header, free storage, no name)
    kEntry,  // its entry was written at first + used
};

// The object at `ip` (with `avail` bytes readable) decoded into *o and, when it gets an entry,
// that entry written at first + used with its chain pushed and its key dealt. Stops where the
// bulk part leaves the object to the plain scan, or when `used` reaches `limit`. Inlined into
// each loop, whose sink then stays in registers.
__attribute__((always_inline)) inline Step bulk_step(const unsigned char *ip, size_t avail,
                                                     const unsigned char *image_end, size_t off,
                                                     size_t used, size_t limit, EntrySink *sink,
                                                     SlimObject *o) {
    if (!slim_decode(ip, avail, o)) return Step::kStop;
    if (o->dli == DB5HDR_HFLAGS_DLI_HEADER_OBJECT || o->dli == DB5HDR_HFLAGS_DLI_FREE_STORAGE ||
        !o->name || o->name[0] == 0)
        return Step::kOther;
    // One pass finds the name's end and its chain (db_dirhash's weighted sum).
    const unsigned char *np = o->name;
    const size_t n = o->name_bytes;
    uint64_t sum = 0;
    size_t len = 0;
#ifdef __SSE2__
    __m128i name16;
    const bool short_name = image_end - np >= 16 && scan_short_name(np, n, &len, &sum, &name16);
#else
    (void)image_end;
    const bool short_name = false;
#endif
    if (!short_name)
        for (; len < n && np[len]; len++) sum += (uint64_t)(len + 1) * np[len];
    if (len == n || used == limit) return Step::kStop;
    int is_region = 0;
    if (o->major == DB5_MAJORTYPE_ZARVIK && o->minor == kCombinationMinor &&
        o->attribute_bytes > 0) {
        struct zu_external attrs;
        attrs.ext_magic = ZU_EXTERNAL_MAGIC;
        attrs.ext_nbytes = o->attribute_bytes;
        attrs.ext_buf = (uint8_t *)o->attributes;
        struct zu_attribute_value_set avs;
        zu_avs_init_empty(&avs);
        const bool good = rt_db5_import_attributes_quiet(&avs, &attrs) >= 0;
        if (good && zu_avs_get(&avs, "region")) is_region = 1;
        zu_avs_free(&avs);
        if (!good) return Step::kStop;
    }
    int flags = rt_dir_flags_from_types(o->major, o->minor, is_region);
    if (o->hidden) flags |= RT_DIR_HIDDEN;

    // The entry, as the plain scan fills it: the fields left out are 0.
    if (sink->open_blocks && used % kDirBlockEntries == 0)
        rt_dir_bulk_open_block(sink->open_blocks);
    struct directory *dp = sink->first + used;
    if (!sink->zeroed) memset((void *)dp, 0, sizeof(*dp));
    dp->magic = RT_DIR_MAGIC;
#ifdef __SSE2__
    if (short_name) {
        _mm_storeu_si128((__m128i *)dp->d_namebuf, name16);
        dp->d_namep = dp->d_namebuf;
    } else
#endif
        rt_dir_set_name_len(dp, (const char *)np, len);
    dp->d_addr = (b_off_t)off;
    const size_t chain = RT_DBHASH(sum);
    struct directory **headp = &sink->heads[chain];
    if (sink->tails && !*headp) sink->tails[chain] = dp;
    dp->d_next = *headp;
    *headp = dp;
    dp->d_len = o->length;
    dp->d_flags = flags;
    dp->d_major_type = o->major;
    dp->d_minor_type = o->minor;
    ZU_LIST_INIT(&dp->d_use_list);
    rt_dir_bulk_keys_add(sink->keys, rt_dir_name_tag((const char *)np, len), (uint32_t)used);
    if (rt_dir_may_refer(o->major, o->minor, flags)) sink->referrer = true;
    return Step::kEntry;
}

// The directory build's handler run over a mapped image into an empty directory, in bulk:
// entries written one after another in their reservation, chains pushed as the plain scan
// pushes them, and the name index filled once at the end. It stops at the end of the image or
// at the first object it leaves to the plain scan (one that does not decode, a name without its
// NUL, a combination whose attributes do not decode, more entries than were reserved), before
// anything about that object is reported. Objects of one name are renamed by the plain scan
// alone, in file order, so the bulk part gives way to it when the index finds two.
BulkEnd bulk_from_image(struct db_i *dbip, const unsigned char *base, size_t buflen,
                        size_t expected, size_t *offp, size_t *nrecp, bool *added_referrer) {
    size_t capacity = 0;
    bool zeroed = false;
    struct directory *first = rt_dir_bulk_begin(dbip, &capacity, &zeroed);
    ZU_ASSERT(first && capacity < ((size_t)1 << 32));
    struct rt_dir_bulk_keys keys;
    rt_dir_bulk_keys_init(dbip, &keys, expected);
    EntrySink sink = {first, zeroed, dbip->i->dbi_hash, nullptr, &keys, dbip, false};
    const unsigned char *image_end = base + buflen;
    size_t off = 8, nrec = 0, used = 0;
    SlimObject o;
    while (off < buflen) {
        const Step step =
            bulk_step(base + off, buflen - off, image_end, off, used, capacity, &sink, &o);
        if (step == Step::kStop) break;
        if (step == Step::kEntry) used++;
        if (o.dli == DB5HDR_HFLAGS_DLI_FREE_STORAGE)
            rt_memfree(&dbip->i->dbi_free_map, o.length, (b_off_t)off);
        off += o.length;
        nrec++;
    }
    rt_dir_bulk_finish(dbip, used);
    const bool filled = rt_dir_index_fill_bulk(dbip, &keys, first);
    if (!filled) {
        rt_dir_bulk_undo(dbip, used);
        rt_mempurge(&dbip->i->dbi_free_map);
        return BulkEnd::kRedo;
    }
    if (sink.referrer) *added_referrer = true;
    *offp = off;
    *nrecp = nrec;
    return BulkEnd::kDone;
}

// One piece of a split bulk build: the objects from `start` to `end`, whose entries go from
// ordinal `ordinal` on, `expect` of them. The piece is the stretch of the image from `from` to
// `to`: its objects are those that start within it.
struct BulkPiece {
    size_t from, to;
    size_t start, end, ordinal, expect;
    size_t written, nrec;
    bool complete;  // every object up to `end` was taken, with exactly `expect` entries
    bool referrer;
    std::vector<std::pair<size_t, size_t>> frees;  // free storage met: (offset, length)
    struct directory **heads;  // the piece's own chains: heads, and the first entry of each
    struct directory **tails;
    struct rt_dir_bulk_keys keys;
};

// What the threads of a split build share.
struct BulkSplit {
    struct db_i *dbip;
    const unsigned char *base;
    size_t buflen;
    BulkPiece *pieces;
    struct rt_dir_bulk_keys *const *keys;  // each piece's
    size_t npieces;
    std::atomic<size_t> next_count, next_piece;
    // What the threads wait for: the count of every piece, then the entries of every piece.
    pthread_mutex_t mtx;
    pthread_cond_t cnd;
    size_t counted, done;
    // Set by the thread that ends the counting.
    bool boundaries;  // every piece starts where the walk from the first object reaches
    size_t expected;
    bool reserved;  // entry storage was reserved for `expected`
    bool go;        // the entries are built in pieces
    struct directory *first;
    bool zeroed;
    size_t mask;  // the name index's
    struct rt_dir_stretch_fill *fill;
    // Set by the thread that ends the building.
    bool complete;
};

// Counts the entries of one piece, from the first object that seems to start within it; the
// guess is checked once every piece is counted.
void count_piece(BulkSplit *job, BulkPiece *pc) {
    size_t off = pc->from;
    if (off != 8)
        while (off < pc->to && !looks_like_object(job->base, job->buflen, off)) off += 8;
    pc->start = off;
    pc->expect =
        off < pc->to ? count_named_objects(job->base, job->buflen, off, pc->to, &pc->end) : 0;
    if (off >= pc->to) pc->end = off;
}

// Ends the counting: the pieces' starts are checked against the walk (each piece's count ends
// at the object where the next piece starts, the last at the end of the image), and when they
// hold, the entries are reserved, the name index is sized and the building can start.
void end_counting(BulkSplit *job) {
    BulkPiece *pieces = job->pieces;
    const size_t n = job->npieces;
    job->boundaries = pieces[n - 1].end == job->buflen;
    for (size_t p = 0; p + 1 < n; p++)
        job->boundaries = job->boundaries && pieces[p].end == pieces[p + 1].start;
    if (!job->boundaries) return;
    size_t total = 0;
    for (size_t p = 0; p < n; p++) {
        pieces[p].ordinal = total;
        total += pieces[p].expect;
    }
    job->expected = total;
    rt_dir_reserve_entries(job->dbip, total, false);
    job->reserved = true;
    size_t capacity = 0;
    job->first = rt_dir_bulk_begin(job->dbip, &capacity, &job->zeroed);
    if (!job->first || total > capacity || capacity >= ((size_t)1 << 32)) return;
    job->mask = rt_dir_bulk_index_size(job->dbip, total, false);
    // The pieces' keys are read only once every piece is built.
    job->fill = rt_dir_index_fill_start(job->dbip, job->keys, n, job->first);
    job->go = true;
}

// Decodes the objects of one piece and writes their entries, the piece's chains and its keys;
// stops early where the bulk part would.
void bulk_piece(BulkSplit *job, BulkPiece *pc) {
    pc->heads = (struct directory **)calloc(2 * RT_DBNHASH, sizeof(struct directory *));
    if (!pc->heads) zu_bomb("bulk_piece: out of memory\n");
    pc->tails = pc->heads + RT_DBNHASH;
    rt_dir_bulk_keys_make(&pc->keys, job->mask, pc->expect);
    EntrySink sink = {job->first, job->zeroed, pc->heads, pc->tails, &pc->keys, nullptr, false};
    const unsigned char *base = job->base;
    const unsigned char *image_end = base + job->buflen;
    const size_t limit = pc->ordinal + pc->expect;
    size_t off = pc->start, used = pc->ordinal, nrec = 0;
    SlimObject o;
    while (off < pc->end) {
        const Step step =
            bulk_step(base + off, job->buflen - off, image_end, off, used, limit, &sink, &o);
        if (step == Step::kStop) break;
        if (step == Step::kEntry) used++;
        if (o.dli == DB5HDR_HFLAGS_DLI_FREE_STORAGE) pc->frees.push_back({off, o.length});
        off += o.length;
        nrec++;
    }
    pc->written = used - pc->ordinal;
    pc->nrec = nrec;
    pc->complete = off == pc->end && used == limit;
    pc->referrer = sink.referrer;
}

// One step of the split build: the threads take pieces in turn and do `work` on each; the thread
// that finishes the last piece runs `last` under the lock. Returns once every piece is done.
template <class Work, class Last>
void run_step(BulkSplit *job, std::atomic<size_t> *next, size_t *finished, Work work, Last last) {
    for (size_t p; (p = next->fetch_add(1)) < job->npieces;) {
        work(&job->pieces[p]);
        zu_mtx_lock(&job->mtx);
        if (++*finished == job->npieces) {
            last();
            zu_cnd_broadcast(&job->cnd);
        }
        zu_mtx_unlock(&job->mtx);
    }
    zu_mtx_lock(&job->mtx);
    while (*finished < job->npieces) zu_cnd_wait(&job->cnd, &job->mtx);
    zu_mtx_unlock(&job->mtx);
}

// One thread of a split build: counts pieces, then builds pieces, then fills stretches of the
// name index, each step once every thread has finished the one before.
void bulk_split_worker(int, void *arg) {
    BulkSplit *job = (BulkSplit *)arg;
    run_step(
        job, &job->next_count, &job->counted, [&](auto *piece) { count_piece(job, piece); },
        [&] { end_counting(job); });
    if (!job->go) return;
    run_step(
        job, &job->next_piece, &job->done, [&](auto *piece) { bulk_piece(job, piece); },
        [&] {
            job->complete = true;
            for (size_t q = 0; q < job->npieces; q++)
                job->complete = job->complete && job->pieces[q].complete;
        });
    // Fill the name index.
    if (job->complete) rt_dir_index_fill_work(job->fill);
}

// Where a split build left off: as BulkEnd, or kFallBack when it did not build the directory
// (the image could not be cut where the walk from the first object cuts it, or some piece did
// not run to its end as counted, for an object the bulk part leaves to the plain scan): what
// was built was undone, and the build goes on as one piece.
enum class SplitEnd { kDone, kRedo, kFallBack };

// What a split build found out beside the directory, for the build that follows a fallback.
struct SplitCount {
    bool known;  // `expected` is the count of the image
    size_t expected;
    bool reserved;  // entry storage was reserved for it
};

// bulk_from_image with the image cut into `npieces` pieces at object boundaries, on threads:
// each counts its entries from the first object that seems to start in its stretch of the
// image, and once every such start is confirmed by the counts before it (the walk from the
// first object reaches each one), decodes its objects and writes their entries into its own part
// of the reservation; then the name index is filled stretch by stretch on the same threads, and
// the pieces' chains are joined so that every chain is the one the single pass pushes. The
// reservation and the index table are mapped in by the threads as they write them.
SplitEnd bulk_split(struct db_i *dbip, const unsigned char *base, size_t buflen, size_t npieces,
                    SplitCount *sc, size_t *offp, size_t *nrecp, bool *added_referrer) {
    std::vector<BulkPiece> pieces(npieces);
    std::vector<struct rt_dir_bulk_keys *> keys(npieces);
    const size_t stretch = ((buflen - 8) / npieces + 7) & ~(size_t)7;
    for (size_t p = 0; p < npieces; p++) {
        pieces[p].from = 8 + p * stretch;
        pieces[p].to = p + 1 < npieces ? 8 + (p + 1) * stretch : buflen;
        keys[p] = &pieces[p].keys;
    }
    BulkSplit job;
    job.dbip = dbip;
    job.base = base;
    job.buflen = buflen;
    job.pieces = pieces.data();
    job.keys = keys.data();
    job.npieces = npieces;
    job.next_count.store(0);
    job.next_piece.store(0);
    zu_mtx_init(&job.mtx);
    zu_cnd_init(&job.cnd);
    job.counted = job.done = 0;
    job.boundaries = job.reserved = job.go = job.complete = false;
    job.expected = 0;
    job.first = nullptr;
    job.zeroed = false;
    job.mask = 0;
    job.fill = nullptr;
    zu_parallel(bulk_split_worker, npieces, &job);
    zu_cnd_destroy(&job.cnd);
    zu_mtx_destroy(&job.mtx);
    sc->known = job.boundaries;
    sc->expected = job.expected;
    sc->reserved = job.reserved;
    if (!job.go) return SplitEnd::kFallBack;

    struct directory *first = job.first;
    const size_t expected = job.expected;
    if (!job.complete) {
        rt_dir_index_fill_end(dbip, job.fill, false);
        for (BulkPiece &pc : pieces) {
            for (size_t k = 0; k < pc.written; k++) rt_dir_free_name(first + pc.ordinal + k);
            if (job.zeroed) memset((void *)(first + pc.ordinal), 0, pc.written * sizeof(*first));
            free(pc.heads);
        }
        return SplitEnd::kFallBack;
    }
    // The blocks in use, the free storage and the chains as the single pass leaves them: each
    // piece's chain goes in front of those of the pieces before it.
    for (size_t b = 0; b < (expected + kDirBlockEntries - 1) / kDirBlockEntries; b++)
        rt_dir_bulk_open_block(dbip);
    struct directory **hash = dbip->i->dbi_hash;
    size_t nrec = 0;
    bool referrer = false;
    for (BulkPiece &pc : pieces) {
        for (const auto &f : pc.frees)
            rt_memfree(&dbip->i->dbi_free_map, f.second, (b_off_t)f.first);
        for (int h = 0; h < RT_DBNHASH; h++) {
            if (!pc.heads[h]) continue;
            pc.tails[h]->d_next = hash[h];
            hash[h] = pc.heads[h];
        }
        free(pc.heads);
        nrec += pc.nrec;
        referrer = referrer || pc.referrer;
    }
    rt_dir_bulk_finish(dbip, expected);
    if (!rt_dir_index_fill_end(dbip, job.fill, true)) {
        rt_dir_bulk_undo(dbip, expected);
        rt_mempurge(&dbip->i->dbi_free_map);
        return SplitEnd::kRedo;
    }
    if (referrer) *added_referrer = true;
    __atomic_fetch_add(&rt_dir_bulk_split_setting.split_builds, 1, __ATOMIC_RELAXED);
    *offp = buflen;
    *nrecp = nrec;
    return SplitEnd::kDone;
}

// db5_scan of a mapped image with the directory build's handler, from offset `off` (with `nrec`
// objects before it), run with the objects' names hashed and their index slots fetched a few
// objects ahead. The same entries, chains, messages and results as the plain scan. Sets
// *added_referrer when an added entry may name other objects.
int scan_image_rest(struct db_i *dbip, const unsigned char *base, size_t buflen, size_t off,
                    size_t nrec, bool *added_referrer) {
    ScannedObject ring[kScanAhead];
    int head = 0, pending = 0;
    bool damaged = false;
    for (;;) {
        // Decode ahead; a damaged object stops the decoding (and is reported in its turn).
        while (pending < kScanAhead && !damaged && off < buflen) {
            ScannedObject &so = ring[(head + pending) % kScanAhead];
            so.raw.magic = DB5_RAW_INTERNAL_MAGIC;
            if (!rt_db5_decode_quiet(&so.raw, base + off, buflen - off)) {
                damaged = true;
                break;
            }
            so.off = off;
            so.plain_name = false;
            const struct db5_raw_internal &r = so.raw;
            if (r.h_dli != DB5HDR_HFLAGS_DLI_HEADER_OBJECT &&
                r.h_dli != DB5HDR_HFLAGS_DLI_FREE_STORAGE && r.name.ext_buf &&
                r.name.ext_nbytes > 0) {
                // One pass finds the name's end and its chain (db_dirhash's weighted sum).
                const unsigned char *np = r.name.ext_buf;
                const size_t n = r.name.ext_nbytes;
                uint64_t sum = 0;
                size_t len = 0;
                for (; len < n && np[len]; len++) sum += (uint64_t)(len + 1) * np[len];
                if (len > 0 && len < n) {
                    so.name_len = len;
                    so.tag = rt_dir_name_tag((const char *)np, len);
                    so.chain = (int)RT_DBHASH(sum);
                    so.plain_name = true;
                    rt_dir_index_prefetch(dbip, so.tag);
                }
            }
            off += r.object_length;
            pending++;
        }
        if (pending == 0) break;

        ScannedObject &so = ring[head];
        head = (head + 1) % kScanAhead;
        pending--;
        if (so.plain_name) {
            struct directory *dp =
                add_scanned(dbip, &so.raw, (const char *)so.raw.name.ext_buf, so.name_len, so.tag,
                            so.chain, (b_off_t)so.off, NULL);
            if (dp && rt_dir_may_refer(dp->d_major_type, dp->d_minor_type, dp->d_flags))
                *added_referrer = true;
        } else {
            // Rare objects (without a NUL-ended name, headers, free storage) take the plain
            // handler; whatever it adds counts as a possible referrer.
            *added_referrer = true;
            diradd_handler(dbip, &so.raw, (b_off_t)so.off, NULL);
        }
        nrec++;
    }
    if (damaged) {
        // Decoded again for the report.
        struct db5_raw_internal raw;
        memset(&raw, 0, sizeof(raw));
        raw.magic = DB5_RAW_INTERNAL_MAGIC;
        db5_get_raw_internal_ptr_len(&raw, base + off, buflen - off);
        dbip->dbi_read_only = 1;
        return -1;
    }
    dbip->i->dbi_eof = (b_off_t)off;
    ZU_ASSERT(dbip->i->dbi_eof == (b_off_t)dbip->i->dbi_mf->buflen);
    dbip->i->dbi_nrec = nrec;
    return 0;
}

// db5_scan of a mapped image with the directory build's handler; the table and the entries are
// sized from a count of the objects first, and an empty directory is filled in bulk. The same
// entries, chains, messages and results as the plain scan. Sets *added_referrer when an added
// entry may name other objects.
int build_from_image(struct db_i *dbip, bool *added_referrer) {
    const unsigned char *base = (const unsigned char *)dbip->i->dbi_map_buf;
    const size_t buflen = dbip->i->dbi_mf->buflen;
    const char *fname = dbip->dbi_filename ? dbip->dbi_filename : "(null)";
    if (buflen < 8 || !db5_header_is_valid(base)) {
        zu_log("db5_scan ERROR:  %s is lacking a proper Zarvik v5 database header\n", fname);
        dbip->dbi_read_only = 1;
        return -1;
    }
#ifdef MADV_POPULATE_READ
    // Every byte of the image is read: one call maps it all, where reading it would fault a
    // few pages at a time.
    if (dbip->i->dbi_mf->is_mapped)
        madvise((void *)((uintptr_t)base & ~(uintptr_t)4095), buflen, MADV_POPULATE_READ);
#endif
    // The bulk part runs where nothing can watch the directory grow entry by entry: no entries
    // yet, no change callbacks, no free-space map yet and no tracing.
    const bool bulk = rt_dir_index_count(dbip) == 0 && dbip->i->dbi_changed_clbks.count == 0 &&
                      !dbip->i->dbi_free_map && zu_debug == 0;
    // Large images are cut into pieces built on threads of their own, one per CPU (the objects
    // estimated at 32 bytes each).
    const rt_dir_bulk_split &split = rt_dir_bulk_split_setting;
    size_t npieces = split.max_pieces ? split.max_pieces : (size_t)zu_avail_cpus();
    if (npieces > kMaxPieces) npieces = kMaxPieces;
    const size_t estimate = (buflen - 8) / 32;
    if (split.min_objects && estimate / split.min_objects < npieces)
        npieces = estimate / split.min_objects;
    if (npieces > (buflen - 8) / 64) npieces = (buflen - 8) / 64;

    size_t off = 8, nrec = 0;
    SplitEnd end = SplitEnd::kFallBack;
    SplitCount sc = {false, 0, false};
    if (bulk && npieces >= 2)
        end = bulk_split(dbip, base, buflen, npieces, &sc, &off, &nrec, added_referrer);
    const size_t expected =
        sc.known ? sc.expected : count_named_objects(base, buflen, 8, SIZE_MAX, nullptr);
    if (!sc.reserved) rt_dir_reserve_entries(dbip, expected);
    size_t capacity = 0;
    bool zeroed = false;
    if (end == SplitEnd::kFallBack && bulk && rt_dir_bulk_begin(dbip, &capacity, &zeroed) &&
        bulk_from_image(dbip, base, buflen, expected, &off, &nrec, added_referrer) ==
            BulkEnd::kRedo)
        end = SplitEnd::kRedo;
    if (end == SplitEnd::kRedo) {
        off = 8;
        nrec = 0;
    }
    const size_t have = rt_dir_index_count(dbip);
    rt_dir_index_reserve(dbip, expected > have ? expected - have : 0);
    return scan_image_rest(dbip, base, buflen, off, nrec, added_referrer);
}

// Reads title, units and colour table from _GLOBAL. `who` prefixes the messages; -1 when
// _GLOBAL cannot be read or decoded.
int read_global(struct db_i *dbip, const char *who, bool inmem) {
    struct directory *dp = db_lookup(dbip, DB5_GLOBAL_OBJECT_NAME, 1);
    if (!dp) {
        zu_log("%s: improper database, no %s object\n", who, DB5_GLOBAL_OBJECT_NAME);
        set_title(dbip, DB5_GLOBAL_OBJECT_NAME);
        // An in-memory database has no file to write a new identification into.
        if (!inmem) db5_update_ident(dbip, "Untitled Zarvik Database", 1.0);
        return 0;
    }

    struct zu_external ext;
    struct db5_raw_internal raw;
    memset(&raw, 0, sizeof(raw));
    raw.magic = DB5_RAW_INTERNAL_MAGIC;
    if (db_get_external(&ext, dp, dbip) < 0) {
        zu_log("%s: improper database, unable to read %s object\n", who, DB5_GLOBAL_OBJECT_NAME);
        return -1;
    }
    if (db5_get_raw_internal_ptr_len(&raw, ext.ext_buf, ext.ext_nbytes) == NULL) {
        zu_log("%s: improper database, unable to read %s object\n", who, DB5_GLOBAL_OBJECT_NAME);
        zu_free_external(&ext);
        return -1;
    }
    if (raw.major_type != DB5_MAJORTYPE_ATTRIBUTE_ONLY) {
        zu_log("%s: improper database, %s exists but is not an attribute-only object\n", who,
               DB5_GLOBAL_OBJECT_NAME);
        set_title(dbip, DB5_GLOBAL_OBJECT_NAME);
        zu_free_external(&ext);
        return 0;
    }

    struct zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    if (raw.attributes.ext_nbytes > 0 && db5_import_attributes(&avs, &raw.attributes) < 0) {
        zu_log("%s: improper database, corrupted attribute-only %s object\n", who,
               DB5_GLOBAL_OBJECT_NAME);
        zu_avs_free(&avs);
        zu_free_external(&ext);
        return -1;
    }

    const char *title = zu_avs_get(&avs, "title");
    set_title(dbip, title ? title : "Untitled Zarvik database");

    const char *units = zu_avs_get(&avs, "units");
    if (units) {
        double value = 0.0;
        if (sscanf(units, "%lf", &value) != 1 || fabs(value) < kMinUnits) {
            zu_log("%s: improper database, %s object attribute 'units'=%s is invalid\n", who,
                   DB5_GLOBAL_OBJECT_NAME, units);
        } else {
            dbip->dbi_local2base = value;
            dbip->dbi_base2local = 1.0 / value;
        }
    }
    const char *colors = zu_avs_get(&avs, "regionid_colortable");
    if (colors) db5_import_color_table(dbip, colors);

    zu_avs_free(&avs);
    zu_free_external(&ext);
    return 0;
}

}  // namespace

struct rt_dir_bulk_split rt_dir_bulk_split_setting = {65536, 0, 0};

extern "C" {

struct directory *db5_diradd(struct db_i *dbip, const struct db5_raw_internal *rip, b_off_t laddr,
                             void *client_data) {
    RT_CK_DBI(dbip);
    struct zu_vls name;
    zu_vls_init(&name);
    // The name part normally ends with its NUL and is used in place; otherwise a bounded copy.
    const char *np = NULL;
    size_t len = 0;
    const void *nul = NULL;
    if (rip->name.ext_buf && rip->name.ext_nbytes > 0 &&
        (nul = memchr(rip->name.ext_buf, 0, rip->name.ext_nbytes)) != NULL) {
        np = (const char *)rip->name.ext_buf;
        len = (size_t)((const unsigned char *)nul - rip->name.ext_buf);
    } else if (raw_name(rip, &name)) {
        np = zu_vls_cstr(&name);
        len = zu_vls_strlen(&name);
    }
    if (!np || !np[0]) {
        zu_vls_free(&name);
        return NULL;
    }
    struct directory *dp = add_scanned(dbip, rip, np, len, rt_dir_name_tag(np, len),
                                       rt_dir_chain_of(np, len), laddr, client_data);
    zu_vls_free(&name);
    return dp;
}

int db5_scan(struct db_i *dbip, db5_scan_handler_t handler, void *client_data) {
    RT_CK_DBI(dbip);
    if (rt_debug & RT_DEBUG_DB)
        zu_log("db5_scan(%p, %llx)\n", (void *)dbip, (unsigned long long)(uintptr_t)handler);
    struct db5_raw_internal raw;
    memset(&raw, 0, sizeof(raw));
    raw.magic = DB5_RAW_INTERNAL_MAGIC;
    size_t nrec = 0;
    const char *fname = dbip->dbi_filename ? dbip->dbi_filename : "(null)";

    if (dbip->i->dbi_map_buf) {
        const unsigned char *base = (const unsigned char *)dbip->i->dbi_map_buf;
        size_t buflen = dbip->i->dbi_mf->buflen;
        if (buflen < 8 || !db5_header_is_valid(base)) {
            zu_log("db5_scan ERROR:  %s is lacking a proper Zarvik v5 database header\n", fname);
            dbip->dbi_read_only = 1;
            return -1;
        }
        size_t off = 8;
        while (off < buflen) {
            // Decoded within the bytes left, so a damaged length cannot reach past the image.
            if (db5_get_raw_internal_ptr_len(&raw, base + off, buflen - off) == NULL) {
                dbip->dbi_read_only = 1;
                return -1;
            }
            handler(dbip, &raw, (b_off_t)off, client_data);
            off += raw.object_length;
            nrec++;
        }
        dbip->i->dbi_eof = (b_off_t)off;
        ZU_ASSERT(dbip->i->dbi_eof == (b_off_t)dbip->i->dbi_mf->buflen);
        dbip->i->dbi_nrec = nrec;
        return 0;
    }

    FILE *fp = dbip->i->dbi_fp;
    if (!fp) return -1;
    unsigned char hdr[8];
    rewind(fp);
    if (fread(hdr, 1, sizeof(hdr), fp) != sizeof(hdr) || !db5_header_is_valid(hdr)) {
        zu_log("db5_scan ERROR:  %s is lacking a proper Zarvik v5 database header\n", fname);
        dbip->dbi_read_only = 1;
        return -1;
    }
    int ret;
    b_off_t off;
    int64_t known_end = -1;
    for (;;) {
        off = (b_off_t)ftello(fp);
        raw.buf = NULL;
        ret = db5_get_raw_internal_fp_known_end(&raw, fp, &known_end);
        if (ret < 0) {
            zu_free(raw.buf, "raw v5 object");
            raw.buf = NULL;
            break;
        }
        handler(dbip, &raw, off, client_data);
        zu_free(raw.buf, "raw v5 object");
        raw.buf = NULL;
        nrec++;
    }
    if (ret == -1) {
        // The end of the usable data is where the last whole object ended: new objects go
        // there, over any unreadable tail, so that a later scan reaches them.
        dbip->i->dbi_eof = off;
        rewind(fp);
        dbip->i->dbi_nrec = nrec;
        return 0;
    }
    dbip->dbi_read_only = 1;
    return -1;
}

int db5_scan_inmem(struct db_i *dbip, db5_scan_handler_t handler, void *client_data,
                   const void *data, b_off_t data_size) {
    RT_CK_DBI(dbip);
    const unsigned char *base = (const unsigned char *)data;
    if (!base || data_size < 8 || !db5_header_is_valid(base)) {
        zu_log("db5_scan_inmem ERROR:  data is lacking a proper Zarvik v5 database header\n");
        dbip->dbi_read_only = 1;
        return -1;
    }
    struct db5_raw_internal raw;
    memset(&raw, 0, sizeof(raw));
    raw.magic = DB5_RAW_INTERNAL_MAGIC;
    size_t nrec = 0;
    size_t size = (size_t)data_size;
    if (size >= 9) {
        size_t off = 8;
        while (off < size) {
            if (db5_get_raw_internal_ptr_len(&raw, base + off, size - off) == NULL) {
                dbip->dbi_read_only = 1;
                return -1;
            }
            void *copy = zu_malloc(raw.object_length, kInmemCopyLabel);
            memcpy(copy, base + off, raw.object_length);
            handler(dbip, &raw, (b_off_t)(intptr_t)copy, client_data);
            off += raw.object_length;
            nrec++;
        }
    }
    dbip->i->dbi_nrec = nrec;
    return 0;
}

int db_dirbuild(struct db_i *dbip) {
    if (!dbip) return -1;
    RT_CK_DBI(dbip);
    if (!dbip->i->dbi_fp) return -1;
    if (dbip->i->dbi_dirbuilt) return 0;

    const char *fname = dbip->dbi_filename ? dbip->dbi_filename : "(null)";
    int version = db_version(dbip);
    if (version == 4) return rt_v4_dirbuild(dbip);
    if (version != 5) {
        zu_log(
            "ERROR: Cannot build object directory.\n\tFile '%s' does not seem to be in Zarvik "
            "geometry database format.\n",
            fname);
        return -1;
    }
    // A mapped image is scanned by the faster equivalent, except when the debug trace is on: it
    // reports each object as it is decoded, which the look-ahead would reorder.
    const bool from_image = dbip->i->dbi_map_buf && !(rt_debug & RT_DEBUG_DB);
    // The reference count below has nothing to do when the directory was empty, nobody listens
    // for changes or counts, and no entry can name another: every count is then already 0.
    bool recount = db_directory_size(dbip) > 0 || dbip->i->dbi_changed_clbks.count > 0 ||
                   dbip->i->dbi_update_nref_clbks.count > 0 || !from_image;
    bool added_referrer = false;
    if ((from_image ? build_from_image(dbip, &added_referrer)
                    : db5_scan(dbip, diradd_handler, NULL)) < 0) {
        zu_log("db_dirbuild(%s): db5_scan() failed\n", fname);
        return -1;
    }
    struct zu_vls who;
    zu_vls_init(&who);
    zu_vls_sprintf(&who, "db_dirbuild(%s)", fname);
    int ret = read_global(dbip, zu_vls_cstr(&who), false);
    zu_vls_free(&who);
    if (ret < 0) return -1;
    // A second build of a database shared by several read-only opens would add every object
    // again under an "A_" name; the directory is built once.
    dbip->i->dbi_dirbuilt = 1;
    if (recount || added_referrer) db_update_nref(dbip);
    return 0;
}

int db_dirbuild_inmem(struct db_i *dbip, const void *data, b_off_t data_size) {
    if (!dbip) return -1;
    RT_CK_DBI(dbip);
    if (dbip->i->dbi_dirbuilt) return 0;

    int version = db_version_inmem(dbip, data, data_size);
    if (version == 4) {
        zu_log("db_dirbuild_inmem(): reading v4 databases is not supported\n");
        return -1;
    }
    if (version != 5 ||
        (data && data_size >= 8 && !db5_header_is_valid((const unsigned char *)data))) {
        zu_log(
            "ERROR: Cannot build object directory.\n\tData does not seem to be in Zarvik "
            "geometry database format.\n");
        return -1;
    }
    // The entries' lengths are read by the version: keep the one decided from the data.
    dbip->i->dbi_version = 5;
    if (db5_scan_inmem(dbip, diradd_handler, &kInmemFlag, data, data_size) < 0) {
        zu_log("db_dirbuild_inmem(): db5_scan_inmem() failed\n");
        return -1;
    }
    if (read_global(dbip, "db_dirbuild_inmem()", true) < 0) return -1;
    dbip->i->dbi_dirbuilt = 1;
    return 0;
}

}  // extern "C"
