// Structure descriptions: the serialised form of a described record, in memory and in files.

#include <zu/bomb.h>
#include <zu/cv.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/semaphore.h>
#include <zu/struct.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "struct_private.h"

namespace {

using zu_struct_detail::kDeprecation;

constexpr uint16_t kHeadMagic = 0x15CB;
constexpr uint16_t kTailMagic = 0xBC51;
constexpr size_t kHeadLen = 6;  // marker and length
constexpr size_t kMinLen = 8;   // header and trailer of an empty record
constexpr size_t kExportStart = 480;

// Once-only flags of the deprecation notice for "i" entries, one per function.
int export_notice_done = 0;
int import_notice_done = 0;

// Checks a buffer handed to the import or to zu_struct_put; every failure is fatal. The length
// is checked against the byte count and refused below 8 before the trailer is looked at, so a
// corrupt header never leads to a read outside the buffer.
void check_getput(const zu_external *ext, const char *file, int line) {
    ZU_CK_MAGIC(ext, ZU_EXTERNAL_MAGIC, "zu_external");
    const uint8_t *buf = ext->ext_buf;
    if (!buf) {
        zu_log("ERROR: PARSE_CK_GETPUT null ext_buf, file %s, line %d\n", file, line);
        zu_bomb("NULL pointer");
    }
    if (ext->ext_nbytes < kHeadLen) {
        zu_log("ERROR: PARSE_CK_GETPUT buffer only %zu bytes, file %s, line %d\n", ext->ext_nbytes,
               file, line);
        zu_bomb("getput buffer too small");
    }
    const uint16_t head = zu_gshort(buf);
    if (head != kHeadMagic) {
        zu_log("ERROR: PARSE_CK_GETPUT buffer %p, magic1 s/b %x, was %s(0x%lx), file %s, line %d\n",
               static_cast<const void *>(buf), static_cast<unsigned>(kHeadMagic),
               zu_identify_magic(head), static_cast<unsigned long>(head), file, line);
        zu_bomb("Bad getput buffer");
    }
    const size_t len = zu_glong(buf + 2);
    if (len > ext->ext_nbytes) {
        zu_log(
            "ERROR: PARSE_CK_GETPUT buffer %p, expected len=%zu, ext_nbytes=%zu, file %s, line "
            "%d\n",
            static_cast<const void *>(buf), len, ext->ext_nbytes, file, line);
        zu_bomb("Bad getput buffer");
    }
    if (len < kMinLen) {
        zu_log(
            "ERROR: PARSE_CK_GETPUT buffer %p, length %zu is below the minimum of %zu, file %s, "
            "line %d\n",
            static_cast<const void *>(buf), len, kMinLen, file, line);
        zu_bomb("Bad getput buffer");
    }
    const uint16_t tail = zu_gshort(buf + len - 2);
    if (tail != kTailMagic) {
        zu_log("ERROR: PARSE_CK_GETPUT buffer %p, magic2 s/b %x, was %s(0x%lx), file %s, line %d\n",
               static_cast<const void *>(buf), static_cast<unsigned>(kTailMagic),
               zu_identify_magic(tail), static_cast<unsigned long>(tail), file, line);
        zu_bomb("Bad getput buffer");
    }
}

#define CK_GETPUT(_ext) check_getput((_ext), __FILE__, __LINE__)

// The export buffer: grows by doubling so that a record needs few reallocations.
struct ExportBuf {
    uint8_t *buf = nullptr;
    size_t cap = 0;
    size_t pos = 0;

    void reserve(size_t need) {
        if (need <= cap - pos) return;
        size_t ncap = cap;
        while (need > ncap - pos) ncap *= 2;
        buf = static_cast<uint8_t *>(zu_realloc(buf, ncap, "zu_struct_export buffer"));
        cap = ncap;
    }
    void put_long(uint32_t v) {
        reserve(4);
        zu_plong(buf + pos, v);
        pos += 4;
    }
    void put_short(uint16_t v) {
        reserve(2);
        zu_pshort(buf + pos, v);
        pos += 2;
    }
    void put_bytes(const void *src, size_t n) {
        reserve(n);
        if (n) memcpy(buf + pos, src, n);
        pos += n;
    }
    void put_zeros(size_t n) {
        reserve(n);
        memset(buf + pos, 0, n);
        pos += n;
    }
};

// Writes one member; false for a format that cannot be serialised.
bool export_member(ExportBuf &out, const zu_structparse *ip, const char *base) {
    const char *loc = base + ip->offset;
    if (ip->format[0] == 'i') {
        if (!export_notice_done++) zu_log(kDeprecation);
        return true;
    }
    if (ip->format[0] != '%') return false;
    const size_t n = ip->sp_count;
    switch (ip->format[1]) {
        case 'c':
            // The count field is 32 bits wide: a longer member cannot be written faithfully
            if (n > UINT32_MAX) return false;
            out.put_long(static_cast<uint32_t>(n));
            out.put_bytes(loc, n);
            return true;
        case 's': {
            const size_t len = strnlen(loc, n);
            const size_t padded = (len + 1 + 3) & ~size_t{3};
            if (padded > UINT32_MAX) return false;
            out.put_long(static_cast<uint32_t>(padded));
            out.reserve(padded);
            out.put_bytes(loc, len);
            out.put_zeros(padded - len);
            return true;
        }
        case 'd':
            out.reserve(4 * n);
            for (size_t i = 0; i < n; ++i) {
                int32_t v;
                memcpy(&v, loc + 4 * i, 4);
                out.put_long(static_cast<uint32_t>(v));
            }
            return true;
        case 'i':
            out.reserve(2 * n);
            for (size_t i = 0; i < n; ++i) {
                int16_t v;
                memcpy(&v, loc + 2 * i, 2);
                out.put_short(static_cast<uint16_t>(v));
            }
            return true;
        case 'f':
        case 'g':
            out.reserve(8 * n);
            for (size_t i = 0; i < n; ++i) {
                double v;
                memcpy(&v, loc + 8 * i, 8);
                zu_cv_htond(out.buf + out.pos, &v, 1);
                out.pos += 8;
            }
            return true;
        case 'p':
            ZU_ASSERT(ip->sp_count == 1);
            zu_log(
                "INTERNAL ERROR: attempt to indirectly export zu_structparse table, "
                "unimplemented\n");
            return true;
        default:
            return false;
    }
}

}  // namespace

extern "C" {

ZU_EXPORT int zu_struct_export(struct zu_external *ext, const void *base,
                               const struct zu_structparse *imp) {
    if (!ext) return 0;
    ext->ext_magic = ZU_EXTERNAL_MAGIC;
    ext->ext_nbytes = 0;
    ext->ext_buf = nullptr;
    if (!base) return 0;

    ExportBuf out;
    out.buf = static_cast<uint8_t *>(zu_malloc(kExportStart, "zu_struct_export buffer"));
    out.cap = kExportStart;
    out.put_short(kHeadMagic);
    out.put_long(0);  // the length, stored at the end

    bool ok = true;
    for (const zu_structparse *ip = imp; ok && ip && ip->format[0]; ++ip)
        ok = export_member(out, ip, static_cast<const char *>(base));
    out.put_short(kTailMagic);
    if (!ok || out.pos > UINT32_MAX) {
        zu_free(out.buf, "zu_struct_export buffer");
        return 0;
    }
    zu_plong(out.buf + 2, static_cast<uint32_t>(out.pos));
    ext->ext_nbytes = out.pos;
    ext->ext_buf = out.buf;
    return 1;
}

ZU_EXPORT int zu_struct_import(void *base, const struct zu_structparse *imp,
                               const struct zu_external *ext, void *data) {
    if (!base || !ext) return -1;
    CK_GETPUT(ext);
    if (!imp) return 0;

    const uint8_t *buf = ext->ext_buf;
    // Members must lie between the header and the trailer that the checks above confirmed:
    // the positions and counts come from outside data and are checked before each read.
    const size_t end = zu_glong(buf + 2) - 2;
    size_t pos = kHeadLen;
    size_t bytes_used = 0;
    char *record = static_cast<char *>(base);

    auto fits = [&](const zu_structparse *ip, size_t count, size_t size) {
        if (count <= (end - pos) / size) return true;
        zu_log("ERROR: zu_struct_import member '%s' reaches past the end of the %zu-byte buffer\n",
               ip->name ? ip->name : "", end + 2);
        return false;
    };

    for (const zu_structparse *ip = imp; ip->format[0]; ++ip) {
        if (ip->format[0] == 'i') {
            if (!import_notice_done++) zu_log(kDeprecation);
            continue;
        }
        if (ip->format[0] != '%') return -1;
        char *loc = record + ip->offset;
        const size_t n = ip->sp_count;
        switch (ip->format[1]) {
            case 'd':
                if (!fits(ip, n, 4)) return -1;
                for (size_t i = 0; i < n; ++i) {
                    const int32_t v = static_cast<int32_t>(zu_glong(buf + pos));
                    memcpy(loc + 4 * i, &v, 4);
                    pos += 4;
                }
                bytes_used += 4 * n;
                break;
            case 'i':
                if (!fits(ip, n, 2)) return -1;
                for (size_t i = 0; i < n; ++i) {
                    const int16_t v = static_cast<int16_t>(zu_gshort(buf + pos));
                    memcpy(loc + 2 * i, &v, 2);
                    pos += 2;
                }
                bytes_used += 2 * n;
                break;
            case 'f':
            case 'g':
                if (!fits(ip, n, 8)) return -1;
                for (size_t i = 0; i < n; ++i) {
                    double v;
                    zu_cv_ntohd(&v, buf + pos, 1);
                    memcpy(loc + 8 * i, &v, 8);
                    pos += 8;
                }
                bytes_used += 8 * n;
                break;
            case 'c':
            case 's': {
                if (!fits(ip, 1, 4)) return -1;
                const size_t len = zu_glong(buf + pos);
                pos += 4;
                if (!fits(ip, len, 1)) return -1;
                const size_t copy = len < n ? len : n;
                if (copy) memcpy(loc, buf + pos, copy);
                if (ip->format[1] == 's' && n > 0) loc[n - 1] = '\0';
                pos += len;
                bytes_used += len;
                break;
            }
            case 'p':
                ZU_ASSERT(ip->sp_count == 1);
                zu_log(
                    "INTERNAL ERROR: attempt to indirectly import zu_structparse table, "
                    "unimplemented\n");
                break;
            default:
                return -1;
        }
        ZU_ASSERT(bytes_used < INT_MAX);
        if (ip->hook) ip->hook(ip, ip->name, base, nullptr, data);
    }
    return static_cast<int>(bytes_used);
}

ZU_EXPORT size_t zu_struct_put(FILE *fp, const struct zu_external *ext) {
    if (!fp || !ext) return 0;
    CK_GETPUT(ext);
    zu_semaphore_acquire(ZU_SEM_SYSCALL);  // guards stdio
    const size_t written = fwrite(ext->ext_buf, 1, ext->ext_nbytes, fp);
    zu_semaphore_release(ZU_SEM_SYSCALL);
    return written;
}

ZU_EXPORT size_t zu_struct_get(struct zu_external *ext, FILE *fp) {
    if (!ext || !fp) return 0;
    ext->ext_magic = ZU_EXTERNAL_MAGIC;
    ext->ext_nbytes = 0;
    ext->ext_buf = static_cast<uint8_t *>(zu_malloc(kHeadLen, "zu_struct_get buffer"));

    zu_semaphore_acquire(ZU_SEM_SYSCALL);  // guards stdio
    size_t got = fread(ext->ext_buf, 1, kHeadLen, fp);
    zu_semaphore_release(ZU_SEM_SYSCALL);
    if (got == 0) return 0;
    if (got != kHeadLen) {
        perror("fread");
        zu_log("ERROR: zu_struct_get bad fread (%zu), file %s, line %d\n", got, __FILE__, __LINE__);
        return 0;
    }

    const auto drop = [ext]() {
        zu_free(ext->ext_buf, "zu_struct_get buffer");
        ext->ext_buf = nullptr;
        ext->ext_nbytes = 0;
    };

    const uint16_t head = zu_gshort(ext->ext_buf);
    if (head != kHeadMagic) {
        zu_log("ERROR: bad getput buffer header %p, s/b %x, was %s(0x%lx), file %s, line %d\n",
               static_cast<void *>(ext->ext_buf), static_cast<unsigned>(kHeadMagic),
               zu_identify_magic(head), static_cast<unsigned long>(head), __FILE__, __LINE__);
        zu_bomb("bad getput buffer");
    }

    const size_t len = zu_glong(ext->ext_buf + 2);
    // A length that cannot hold the header and the trailer is refused before any further read.
    if (len < kMinLen) {
        zu_log("ERROR: zu_struct_get bad length (%zu), file %s, line %d\n", len, __FILE__,
               __LINE__);
        drop();
        return 0;
    }

    // The rest is read in pieces and the buffer grows with what actually arrives, so a
    // header that claims gigabytes costs no more memory than the stream holds.
    constexpr size_t kPiece = size_t{1} << 20;
    size_t have = kHeadLen;
    size_t cap = kHeadLen;
    while (have < len) {
        const size_t want = (len - have) < kPiece ? (len - have) : kPiece;
        if (have + want > cap) {
            size_t ncap = cap * 2 > have + want ? cap * 2 : have + want;
            if (ncap > len) ncap = len;
            ext->ext_buf =
                static_cast<uint8_t *>(zu_realloc(ext->ext_buf, ncap, "zu_struct_get buffer"));
            cap = ncap;
        }
        zu_semaphore_acquire(ZU_SEM_SYSCALL);  // guards stdio
        got = fread(ext->ext_buf + have, 1, want, fp);
        zu_semaphore_release(ZU_SEM_SYSCALL);
        have += got;
        if (got != want) break;
    }
    if (have != len) {
        zu_log("ERROR: zu_struct_get bad fread (%zu), file %s, line %d\n", have - kHeadLen,
               __FILE__, __LINE__);
        drop();
        return 0;
    }

    const uint16_t tail = zu_gshort(ext->ext_buf + len - 2);
    if (tail != kTailMagic) {
        zu_log("ERROR: bad getput buffer %p, s/b %x, was %s(0x%lx), file %s, line %d\n",
               static_cast<void *>(ext->ext_buf), static_cast<unsigned>(kTailMagic),
               zu_identify_magic(tail), static_cast<unsigned long>(tail), __FILE__, __LINE__);
        drop();
        return 0;
    }
    ext->ext_nbytes = len;
    return len;
}

ZU_EXPORT void zu_struct_wrap_buf(struct zu_external *ext, void *buf) {
    if (!ext || !buf) return;
    auto *bytes = static_cast<uint8_t *>(buf);
    ext->ext_magic = ZU_EXTERNAL_MAGIC;

    const uint16_t head = zu_gshort(bytes);
    if (head != kHeadMagic) {
        zu_log("ERROR: bad getput buffer header %p, s/b %x, was %s(0x%lx), file %s, line %d\n", buf,
               static_cast<unsigned>(kHeadMagic), zu_identify_magic(head),
               static_cast<unsigned long>(head), __FILE__, __LINE__);
        zu_bomb("bad getput buffer");
    }
    const size_t len = zu_glong(bytes + 2);
    // A length below the header and trailer would put the trailer outside the record.
    if (len < kMinLen) {
        zu_log(
            "ERROR: bad getput buffer %p, length %zu is below the minimum of %zu, file %s, line "
            "%d\n",
            buf, len, kMinLen, __FILE__, __LINE__);
        zu_bomb("Bad getput buffer");
    }
    ext->ext_nbytes = len;
    ext->ext_buf = bytes;
    const uint16_t tail = zu_gshort(bytes + len - 2);
    if (tail != kTailMagic) {
        zu_log("ERROR: bad getput buffer %p, s/b %x, was %s(0x%lx), file %s, line %d\n", buf,
               static_cast<unsigned>(kTailMagic), zu_identify_magic(tail),
               static_cast<unsigned long>(tail), __FILE__, __LINE__);
        zu_bomb("Bad getput buffer");
    }
}

}  // extern "C"
