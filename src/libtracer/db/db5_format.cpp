// The v5 object layout: length encodings, raw-object decoding from memory and from streams,
// building objects from their parts, and free-storage objects.

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <tracer/db5.h>
#include <zu/bomb.h>
#include <zu/magic.h>
#include <zu/malloc.h>

#include <tracer/db.h>

#include "db5_frame_private.h"
#include "dir_private.h"

namespace {

// Reads and writes v5 objects: a fixed header, an object length in units of 8 bytes, optional
// name, attributes and body, zero padding and a closing magic2. Memory is decoded by get_raw_ptr
// and streams by db5_get_raw_internal_fp_known_end; both check header and length, then let
// decode_parts point views into the object's bytes. Building takes two steps: db5_frame_object
// writes everything up to the body, the caller fills the body in, and db5_frame_close adds
// padding, magic2 and the final length.
const char kTooShortMsg[] =
    "db5_get_raw_internal_ptr(): object_length=%zu is too short, database possibly corrupted\n";

void external_clear(struct zu_external *ep) {
    ep->ext_magic = ZU_EXTERNAL_MAGIC;
    ep->ext_nbytes = 0;
    ep->ext_buf = nullptr;
}

// Splits the fixed 6 header bytes into rip; 0, or -1 for a bad magic1.
int crack_disk_header(const unsigned char *cp, struct db5_raw_internal *rip, bool quiet = false) {
    if (cp[0] != DB5HDR_MAGIC1) {
        if (quiet) return -1;
        zu_log("crack_disk_header() bad magic1: expected x%x, got x%x\n", DB5HDR_MAGIC1, cp[0]);
        if (cp[0] == 'I') {
            zu_log("Concatenation of different database versions detected.\n");
            zu_log("Run 'viruredov' on all databases before concatenation (cat command).\n");
        }
        return -1;
    }
    const unsigned char h = cp[1], a = cp[2], b = cp[3];
    // Widths are shifted down to the plain codes that db5_decode_length takes; the present and
    // hidden flags stay masked in place, so test them for nonzero, not for 1.
    rip->h_object_width = (h & DB5HDR_HFLAGS_OBJECT_WIDTH_MASK) >> DB5HDR_HFLAGS_OBJECT_WIDTH_SHIFT;
    rip->h_name_present = h & DB5HDR_HFLAGS_NAME_PRESENT;
    rip->h_name_width = (h & DB5HDR_HFLAGS_NAME_WIDTH_MASK) >> DB5HDR_HFLAGS_NAME_WIDTH_SHIFT;
    rip->h_name_hidden = h & DB5HDR_HFLAGS_HIDDEN_OBJECT;
    rip->h_dli = h & DB5HDR_HFLAGS_DLI_MASK;
    rip->a_width = (a & DB5HDR_AFLAGS_WIDTH_MASK) >> DB5HDR_AFLAGS_WIDTH_SHIFT;
    rip->a_present = a & DB5HDR_AFLAGS_PRESENT;
    rip->a_zzz = a & DB5HDR_AFLAGS_ZZZ_MASK;
    rip->b_width = (b & DB5HDR_BFLAGS_WIDTH_MASK) >> DB5HDR_BFLAGS_WIDTH_SHIFT;
    rip->b_present = b & DB5HDR_BFLAGS_PRESENT;
    rip->b_zzz = b & DB5HDR_BFLAGS_ZZZ_MASK;
    rip->major_type = cp[4];
    rip->minor_type = cp[5];
    if (!quiet && (rt_debug & RT_DEBUG_DB)) {
        zu_log("crack_disk_header()\n\th_dli=%d, h_object_width=%d, h_name_present=%d, "
               "h_name_width=%d,\n\ta_width=%d, a_present=%d, a_zzz=%d,\n\tb_width=%d, "
               "b_present=%d, b_zzz=%d, major=%d, minor=%d\n",
               rip->h_dli, rip->h_object_width, rip->h_name_present, rip->h_name_width,
               rip->a_width, rip->a_present, rip->a_zzz, rip->b_width, rip->b_present, rip->b_zzz,
               rip->major_type, rip->minor_type);
    }
    return 0;
}

// Points one part view at its bytes. `pos` is the offset of its length field; every part must end
// before magic2 (offset `end`). Returns false when it does not fit.
bool decode_part(struct zu_external *view, const unsigned char *obj, size_t *pos, size_t end,
                 int width) {
    const size_t wbytes = (size_t)DB5_ENC_LEN(width);
    // Testing *pos > end first keeps end - *pos from wrapping round, and the length field itself
    // must fit before it is read.
    if (*pos > end || end - *pos < wbytes) return false;
    size_t len = 0;
    *pos += db5_decode_length(&len, obj + *pos, width);
    // Compared by subtraction, since *pos + len could overflow for a huge 64-bit length.
    if (len > end - *pos) return false;
    view->ext_nbytes = len;
    // The view borrows the object's bytes, so it is valid only while obj is; an empty part gets a
    // null pointer.
    view->ext_buf = len ? const_cast<unsigned char *>(obj + *pos) : nullptr;
    *pos += len;
    return true;
}

// Decodes the name, attribute and body parts that follow the header of `hdr_len` bytes.
bool decode_parts(struct db5_raw_internal *rip, const unsigned char *obj, size_t hdr_len) {
    // Cleared first, so that a part whose present flag is off reads as empty instead of holding
    // old contents of rip.
    external_clear(&rip->name);
    external_clear(&rip->attributes);
    external_clear(&rip->body);
    const size_t end = rip->object_length - 1;  // offset of magic2
    size_t pos = hdr_len;
    // The parts carry no offsets: each starts where the one before ended, so the order name,
    // attributes, body is fixed and matches db5_frame_object.
    if (rip->h_name_present && !decode_part(&rip->name, obj, &pos, end, rip->h_name_width))
        return false;
    if (rip->a_present && !decode_part(&rip->attributes, obj, &pos, end, rip->a_width))
        return false;
    if (rip->b_present && !decode_part(&rip->body, obj, &pos, end, rip->b_width)) return false;
    return true;
}

// The pointer decoder; `avail` is the number of bytes known to be readable at ip. A quiet
// decode reports nothing, not even the debug trace.
const unsigned char *get_raw_ptr(struct db5_raw_internal *rip, const unsigned char *ip,
                                 size_t avail, bool quiet = false) {
    if (avail < DB5HDR_FIXED_SIZE) {
        if (!quiet) zu_log(kTooShortMsg, avail);
        return nullptr;
    }
    rip->magic = DB5_RAW_INTERNAL_MAGIC;
    if (crack_disk_header(ip, rip, quiet) < 0) return nullptr;
    // The header size is known only once the flags have been read: 7 bytes with an 8-bit length,
    // 14 with a 64-bit one.
    const size_t hdr_len = DB5HDR_FIXED_SIZE + (size_t)DB5_ENC_LEN(rip->h_object_width);
    if (avail < hdr_len) {
        if (!quiet) zu_log(kTooShortMsg, avail);
        return nullptr;
    }
    size_t units = 0;
    db5_decode_length(&units, ip + DB5HDR_FIXED_SIZE, rip->h_object_width);
    // A length beyond the addressable range, or one that does not cover its own header and the
    // closing magic, cannot be a real object.
    rip->object_length = units <= SIZE_MAX / 8 ? units * 8 : 0;
    if (rip->object_length == 0) {
        if (!quiet) zu_log(kTooShortMsg, rip->object_length);
        return nullptr;
    }
    // Equality with hdr_len fails too, because magic2 needs one more byte.
    if (rip->object_length <= hdr_len || rip->object_length > avail) {
        if (!quiet) zu_log(kTooShortMsg, rip->object_length);
        return nullptr;
    }
    if (ip[rip->object_length - 1] != DB5HDR_MAGIC2) {
        if (!quiet)
            zu_log("db5_get_raw_internal_ptr() bad magic2: expected x%x, got x%x\n", DB5HDR_MAGIC2,
                   ip[rip->object_length - 1]);
        return nullptr;
    }
    if (!decode_parts(rip, ip, hdr_len)) {
        if (!quiet) zu_log(kTooShortMsg, rip->object_length);
        return nullptr;
    }
    // No copy was made: the views point into the caller's memory, which must outlive their use.
    rip->buf = nullptr;
    return ip + rip->object_length;
}

// Bytes between the stream's position and its end; false when that cannot be told (a pipe).
// Regular files are measured without seeking, so the stream keeps its read buffer; *size then
// receives the file's size (else -1).
bool bytes_left(FILE *fp, int64_t *left, int64_t *size) {
    *size = -1;
    const off_t here = ftello(fp);
    if (here < 0) return false;
    struct stat st;
    const int fd = fileno(fp);
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        *left = st.st_size > here ? (int64_t)(st.st_size - here) : 0;
        *size = (int64_t)st.st_size;
        return true;
    }
    if (fseeko(fp, 0, SEEK_END) != 0) return false;
    const off_t end = ftello(fp);
    if (fseeko(fp, here, SEEK_SET) != 0 || end < 0) return false;
    *left = end > here ? (int64_t)(end - here) : 0;
    return true;
}

// Whether `need` bytes past the stream's position can be in the file (true when that cannot be
// told). With `known_end` (a regular file's size as last measured, -1 before the first measure)
// a length that fits is taken without measuring again; one that does not fit is measured afresh
// before it is refused, in case the file has grown since.
bool fits_in_file(FILE *fp, uint64_t need, int64_t *known_end) {
    if (known_end && *known_end >= 0) {
        // With a known end of 1000 and the stream at 900, a need of 80 passes at once; a need of
        // 200 goes on to the fresh measure, where a regular file must by now have at least 1100
        // bytes.
        const off_t here = ftello(fp);
        if (here >= 0 && *known_end >= (int64_t)here && need <= (uint64_t)(*known_end - here))
            return true;
    }
    int64_t left = 0, size = -1;
    const bool told = bytes_left(fp, &left, &size);
    // -1 is stored for anything but a regular file, so the shortcut above stays off and the next
    // call measures again.
    if (known_end) *known_end = size;
    return !told || need <= (uint64_t)left;
}

}  // namespace

extern "C" {

// Needs 8 readable bytes at hp. A length of 1 unit in hp[6] makes the object exactly 8 bytes long,
// which is why hp[7] must be magic2. The masks leave bits 0x1C of hp[1] and 0x18 of hp[2] and
// hp[3] unchecked.
int db5_header_is_valid(const unsigned char *hp) {
    if (hp[0] != DB5HDR_MAGIC1 || hp[7] != DB5HDR_MAGIC2) return 0;
    if ((hp[1] & 0xE3) != DB5HDR_HFLAGS_DLI_HEADER_OBJECT) return 0;
    if ((hp[2] & 0xE7) != 0 || (hp[3] & 0xE7) != 0) return 0;
    if (hp[4] != 0 || hp[5] != 0 || hp[6] != 1) return 0;
    return 1;
}

// Picks the smallest width for len: 255 takes 8 bits, 256 takes 16 and 65536 takes 32. The 32-bit
// range stops at 0x7FFFFFFD, short of what four bytes can hold, and longer lengths take 64.
int db5_select_length_encoding(size_t len) {
    if (len < 256) return DB5HDR_WIDTHCODE_8BIT;
    if (len < 65536) return DB5HDR_WIDTHCODE_16BIT;
    if (len <= 0x7FFFFFFDu) return DB5HDR_WIDTHCODE_32BIT;
    return DB5HDR_WIDTHCODE_64BIT;
}

// Reads a big-endian length and returns the number of bytes it took up, so that callers can step
// past it: 01 02 as a 16-bit field gives 258 and returns 2. The full width must be readable at cp;
// nothing here checks that.
size_t db5_decode_length(size_t *lenp, const unsigned char *cp, int format) {
    switch (format) {
        case DB5HDR_WIDTHCODE_8BIT:
            *lenp = cp[0];
            return 1;
        case DB5HDR_WIDTHCODE_16BIT:
            *lenp = ((size_t)cp[0] << 8) | cp[1];
            return 2;
        case DB5HDR_WIDTHCODE_32BIT:
            *lenp = ((size_t)cp[0] << 24) | ((size_t)cp[1] << 16) | ((size_t)cp[2] << 8) | cp[3];
            return 4;
        case DB5HDR_WIDTHCODE_64BIT: {
            uint64_t v = 0;
            for (int i = 0; i < 8; i++) v = (v << 8) | cp[i];
            *lenp = (size_t)v;
            return 8;
        }
        default:
            zu_bomb("db5_decode_length(): unknown width code\n");
    }
}

// Same layout as db5_decode_length, but the value is narrowed to the signed type of its width
// before it is widened, which carries the sign: FF FE as a 16-bit field gives -2, not 65534.
size_t db5_decode_signed(int64_t *lenp, const unsigned char *cp, int format) {
    switch (format) {
        case DB5HDR_WIDTHCODE_8BIT:
            *lenp = (int8_t)cp[0];
            return 1;
        case DB5HDR_WIDTHCODE_16BIT:
            *lenp = (int16_t)(uint16_t)((cp[0] << 8) | cp[1]);
            return 2;
        case DB5HDR_WIDTHCODE_32BIT:
            *lenp = (int32_t)(((uint32_t)cp[0] << 24) | ((uint32_t)cp[1] << 16) |
                              ((uint32_t)cp[2] << 8) | cp[3]);
            return 4;
        case DB5HDR_WIDTHCODE_64BIT: {
            uint64_t v = 0;
            for (int i = 0; i < 8; i++) v = (v << 8) | cp[i];
            *lenp = (int64_t)v;
            return 8;
        }
        default:
            zu_bomb("db5_decode_length(): unknown width code\n");
    }
}

// Fills the field from its last byte backwards and returns the address after it. High bits that do
// not fit are dropped without notice: 300 in an 8-bit field would be stored as 44, so format must
// be wide enough for val.
unsigned char *db5_encode_length(unsigned char *cp, size_t val, int format) {
    int nbytes;
    switch (format) {
        case DB5HDR_WIDTHCODE_8BIT: nbytes = 1; break;
        case DB5HDR_WIDTHCODE_16BIT: nbytes = 2; break;
        case DB5HDR_WIDTHCODE_32BIT: nbytes = 4; break;
        case DB5HDR_WIDTHCODE_64BIT: nbytes = 8; break;
        default: zu_bomb("db5_encode_length(): unknown width code\n");
    }
    uint64_t v = val;
    for (int i = nbytes - 1; i >= 0; i--) {
        cp[i] = (unsigned char)(v & 0xFF);
        v >>= 8;
    }
    return cp + nbytes;
}

// No buffer size is given, so the caller must vouch that the whole object at ip is readable.
// SIZE_MAX makes the checks against avail pass, while the parts are still held to the object's own
// length.
const unsigned char *db5_get_raw_internal_ptr(struct db5_raw_internal *rip,
                                              const unsigned char *ip) {
    return get_raw_ptr(rip, ip, SIZE_MAX);
}

const unsigned char *db5_get_raw_internal_ptr_len(struct db5_raw_internal *rip,
                                                  const unsigned char *ip, size_t nbytes) {
    return get_raw_ptr(rip, ip, nbytes);
}

}  // extern "C"

const unsigned char *rt_db5_decode_quiet(struct db5_raw_internal *rip, const unsigned char *ip,
                                         size_t nbytes) {
    return get_raw_ptr(rip, ip, nbytes, true);
}

extern "C" {

int db5_get_raw_internal_fp(struct db5_raw_internal *rip, FILE *fp) {
    return db5_get_raw_internal_fp_known_end(rip, fp, nullptr);
}

}  // extern "C"

// Returns 0 with the object in rip->buf, which the views point into, so keep it as long as they
// are used. End of file inside the fixed header and an unacceptable length give -1; other read
// failures and damaged contents give -2. known_end may be null, or point to a value kept between
// calls on the same file and set to -1 before the first.
int db5_get_raw_internal_fp_known_end(struct db5_raw_internal *rip, FILE *fp, int64_t *known_end) {
    unsigned char header[DB5HDR_FIXED_SIZE + 8];

    rip->magic = DB5_RAW_INTERNAL_MAGIC;
    rip->buf = nullptr;
    if (fread(header, 1, DB5HDR_FIXED_SIZE, fp) != DB5HDR_FIXED_SIZE) {
        if (feof(fp)) return -1;
        zu_log("db5_get_raw_internal_fp(): fread header error\n");
        return -2;
    }
    if (crack_disk_header(header, rip) < 0) return -2;

    const size_t wbytes = (size_t)DB5_ENC_LEN(rip->h_object_width);
    const size_t hdr_len = DB5HDR_FIXED_SIZE + wbytes;
    if (fread(header + DB5HDR_FIXED_SIZE, 1, wbytes, fp) != wbytes) {
        perror("fread");
        zu_log("db5_get_raw_internal_fp(): fread lenbuf error\n");
        return -2;
    }
    // A top byte of 32 means at least 2^61 units, and times 8 that is 2^64, which no longer fits
    // 64 bits. Refusing it here keeps the multiplication below exact.
    if (rip->h_object_width == DB5HDR_WIDTHCODE_64BIT && header[DB5HDR_FIXED_SIZE] >= 32) {
        zu_log("db5_get_raw_internal_fp():  bad length read\n");
        return -1;
    }
    size_t units = 0;
    db5_decode_length(&units, header + DB5HDR_FIXED_SIZE, rip->h_object_width);
    rip->object_length = units * 8;
    // The object must also hold its closing magic2 after the header.
    if (units == 0 || rip->object_length <= hdr_len) {
        zu_log("db5_get_raw_internal_fp(): object_length=%zu is too short, database possibly "
               "corrupted\n",
               rip->object_length);
        return -1;
    }

    // A length larger than what is left of the file cannot be right: refuse it before allocating.
    if (!fits_in_file(fp, rip->object_length - hdr_len, known_end)) {
        zu_log("db5_get_raw_internal_fp():  bad length read\n");
        return -1;
    }

    rip->buf = (unsigned char *)zu_malloc(rip->object_length, "raw v5 object");
    memcpy(rip->buf, header, hdr_len);
    const size_t want = rip->object_length - hdr_len;
    const size_t got = fread(rip->buf + hdr_len, 1, want, fp);
    if (got != want) {
        zu_log("db5_get_raw_internal_fp(): database is too short, want=%zu, got=%zu\n", want, got);
        return -2;
    }
    if (rip->buf[rip->object_length - 1] != DB5HDR_MAGIC2) {
        zu_log("db5_get_raw_internal_fp() bad magic2: expected x%x, got x%x\n", DB5HDR_MAGIC2,
               rip->buf[rip->object_length - 1]);
        return -2;
    }
    if (!decode_parts(rip, rip->buf, hdr_len)) {
        zu_log("db5_get_raw_internal_fp(): object_length=%zu is too short, database possibly "
               "corrupted\n",
               rip->object_length);
        return -2;
    }
    return 0;
}

// Allocates out and writes everything up to the body. Returns the place where the caller must put
// exactly blen bytes before it calls db5_frame_close. frame points into out->ext_buf, so the
// buffer must not move in between, and ext_nbytes stays 0 until then.
unsigned char *db5_frame_object(struct db5_frame *frame, struct zu_external *out, int dli,
                                const char *name, unsigned char hidden,
                                const struct zu_external *attrib, size_t blen, int major,
                                int minor, int a_zzz, int b_zzz) {
    // An empty name counts as none; otherwise the stored length includes the NUL, so "ab" counts
    // 3.
    const size_t namelen = (name && name[0]) ? strlen(name) + 1 : 0;
    const size_t alen = attrib ? attrib->ext_nbytes : 0;
    const int n_width = namelen ? db5_select_length_encoding(namelen) : 0;
    const int a_width = alen ? db5_select_length_encoding(alen) : 0;
    const int b_width = blen ? db5_select_length_encoding(blen) : 0;

    // Size estimate: the largest header, the parts with their lengths, then padding and magic2.
    size_t estimate = 14;
    if (namelen) estimate += namelen + (size_t)DB5_ENC_LEN(n_width);
    if (alen) estimate += alen + (size_t)DB5_ENC_LEN(a_width);
    if (blen) estimate += blen + (size_t)DB5_ENC_LEN(b_width);

    out->ext_magic = ZU_EXTERNAL_MAGIC;
    out->ext_nbytes = 0;
    // The 8 extra bytes cover the worst case of 7 bytes of padding plus magic2.
    out->ext_buf = (uint8_t *)zu_calloc(1, estimate + 8, "external object3");

    int h_width;
    // The length is stored in units of 8, so the limits are 8 times those of the widths: 0x800
    // bytes are 256 units, the first count that needs 16 bits. Judging by the estimate plus 15
    // makes the choice hold for the padded size, which is not yet known.
    if (estimate + 15 < 0x800)
        h_width = DB5HDR_WIDTHCODE_8BIT;
    else if (estimate + 15 < 0x80000)
        h_width = DB5HDR_WIDTHCODE_16BIT;
    else if (estimate + 15 < 0x3FFFFFFF0ull)
        h_width = DB5HDR_WIDTHCODE_32BIT;
    else
        h_width = DB5HDR_WIDTHCODE_64BIT;

    unsigned char *cp = out->ext_buf;
    *cp++ = DB5HDR_MAGIC1;
    unsigned char hflags = (unsigned char)((h_width << DB5HDR_HFLAGS_OBJECT_WIDTH_SHIFT) |
                                           (dli & DB5HDR_HFLAGS_DLI_MASK));
    if (namelen)
        hflags |= DB5HDR_HFLAGS_NAME_PRESENT | (unsigned char)(n_width << DB5HDR_HFLAGS_NAME_WIDTH_SHIFT);
    if (hidden) hflags |= DB5HDR_HFLAGS_HIDDEN_OBJECT;
    *cp++ = hflags;
    unsigned char aflags = (unsigned char)(a_width << DB5HDR_AFLAGS_WIDTH_SHIFT);
    if (alen) aflags |= DB5HDR_AFLAGS_PRESENT;
    aflags |= (unsigned char)(a_zzz & DB5HDR_AFLAGS_ZZZ_MASK);
    *cp++ = aflags;
    unsigned char bflags = (unsigned char)(b_width << DB5HDR_BFLAGS_WIDTH_SHIFT);
    if (blen) bflags |= DB5HDR_BFLAGS_PRESENT;
    bflags |= (unsigned char)(b_zzz & DB5HDR_BFLAGS_ZZZ_MASK);
    *cp++ = bflags;
    if (a_zzz || b_zzz) zu_bomb("db5_export_object3: compression not supported yet\n");
    *cp++ = (unsigned char)major;
    *cp++ = (unsigned char)minor;

    frame->length_field = cp;
    frame->h_width = h_width;
    // The 7 only holds the place. db5_frame_close writes the real length over it in the same
    // width, because the parts follow directly after the field.
    cp = db5_encode_length(cp, 7, h_width);

    if (namelen) {
        cp = db5_encode_length(cp, namelen, n_width);
        memcpy(cp, name, namelen);
        cp += namelen;
    }
    if (alen) {
        ZU_ASSERT(attrib->ext_nbytes >= 4);
        cp = db5_encode_length(cp, alen, a_width);
        memcpy(cp, attrib->ext_buf, alen);
        cp += alen;
    }
    if (blen) cp = db5_encode_length(cp, blen, b_width);
    frame->body = cp;
    frame->blen = blen;
    return cp;
}

void db5_frame_close(const struct db5_frame *frame, struct zu_external *out) {
    // A name "ab" and a 10-byte body take 6 + 1 + 4 + 11 = 22 bytes. One zero and magic2 make 24,
    // which is stored as 3 units.
    unsigned char *cp = frame->body + frame->blen;
    // Zero padding so that the object, magic2 included, is a multiple of 8 bytes.
    while (((size_t)(cp - out->ext_buf) + 1) & 7) *cp++ = 0;
    *cp++ = DB5HDR_MAGIC2;

    const size_t togo = (size_t)(cp - out->ext_buf);
    ZU_ASSERT((togo&7) == 0);
    out->ext_nbytes = togo;
    ZU_ASSERT(out->ext_nbytes >= 8);
    db5_encode_length(frame->length_field, togo / 8, frame->h_width);
}

extern "C" {

void db5_export_object3(struct zu_external *out, int dli, const char *name, unsigned char hidden,
                        const struct zu_external *attrib, const struct zu_external *body, int major,
                        int minor, int a_zzz, int b_zzz) {
    const size_t blen = body ? body->ext_nbytes : 0;
    db5_frame frame;
    unsigned char *cp =
        db5_frame_object(&frame, out, dli, name, hidden, attrib, blen, major, minor, a_zzz, b_zzz);
    if (blen) memcpy(cp, body->ext_buf, blen);
    db5_frame_close(&frame, out);
}

namespace {

// A free object of 4096 bytes is 512 units, which takes a 16-bit length field holding 02 00. The
// header written at cp is 7 to 14 bytes long, depending on that width.
void make_free_header(unsigned char *cp, size_t length) {
    const int width = db5_select_length_encoding(length / 8);
    cp[0] = DB5HDR_MAGIC1;
    cp[1] = (unsigned char)(DB5HDR_HFLAGS_DLI_FREE_STORAGE | (width << DB5HDR_HFLAGS_OBJECT_WIDTH_SHIFT));
    cp[2] = cp[3] = cp[4] = cp[5] = 0;
    db5_encode_length(cp + DB5HDR_FIXED_SIZE, length / 8, width);
}

}  // namespace

// Builds only the header of a free region: length is recorded in it, but the buffer is 16 bytes,
// enough for the widest length field, and gets no magic2.
void db5_make_free_object_hdr(struct zu_external *ep, size_t length) {
    ZU_ASSERT(length >= 8);
    ZU_ASSERT((length&7) == 0);
    ep->ext_magic = ZU_EXTERNAL_MAGIC;
    ep->ext_nbytes = 16;
    ep->ext_buf = (uint8_t *)zu_calloc(1, 16, "db5_make_free_object_hdr");
    make_free_header(ep->ext_buf, length);
}

// Builds the whole region, zeroed between header and magic2. With the smallest length, 8, the
// header takes 7 bytes and magic2 the eighth.
void db5_make_free_object(struct zu_external *ep, size_t length) {
    ZU_ASSERT(length >= 8);
    ZU_ASSERT((length&7) == 0);
    ep->ext_magic = ZU_EXTERNAL_MAGIC;
    ep->ext_nbytes = length;
    ep->ext_buf = (uint8_t *)zu_calloc(1, length, "db5_make_free_object");
    make_free_header(ep->ext_buf, length);
    ep->ext_buf[length - 1] = DB5HDR_MAGIC2;
}

}  // extern "C"
