// Binary uniform objects: arrays of one number type stored as v5 objects of major type 9.

#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <tracer/binunif.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/internal.h>
#include <zu/cv.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/mapped_file.h>
#include <zu/tcl_list.h>
#include <zu/vls.h>

#include "binunif_private.h"

namespace {

// Debug bits of rt_debug that trace binary-object retrieval.
constexpr unsigned int kDebugVol = 0x800;
// kDebugVol gates the log lines in rt_retrieve_binunif, while this bit gates its call to
// rt_binunif_dump; the two are tested separately.
constexpr unsigned int kDebugHf = 0x4000000;

// Bytes between line breaks in the hexadecimal form of the data.
constexpr size_t kHexBytesPerLine = 40;

// Import and export both refuse these two types, because neither has a byte-order conversion for
// them. The T key of rt_binunif_adjust still accepts them, so a record can carry a 64-bit type
// that export_body then rejects.
bool is_64bit(uint32_t minor) {
    return minor == DB5_MINORTYPE_BINU_64BITINT_U || minor == DB5_MINORTYPE_BINU_64BITINT;
}

// A host size of zero marks a minor number that names no element type. Code that divides by the
// element size relies on this test or an equivalent one having been made first.
bool is_element_type(int minor) {
    return db5_type_sizeof_h_binu(minor) != 0;
}

// Checks the container before following its pointer, then the record itself. The result is const,
// so it serves the functions that only read; those that change or release the record repeat both
// checks and cast for themselves.
const rt_binunif_internal *binunif_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *bip = static_cast<const rt_binunif_internal *>(ip->idb_ptr);
    RT_CK_BINUNIF(bip);
    return bip;
}

// The body of `bip` in network order into `ep` (magic already set); 0, or -1 for 64-bit data.
int export_body(zu_external *ep, const rt_binunif_internal *bip) {
    // Cleared before any return, so an empty or refused record leaves `ep` with a null buffer and
    // zero length instead of stale values.
    ep->ext_nbytes = 0;
    ep->ext_buf = nullptr;
    if (is_64bit(bip->type)) {
        zu_log("rt_binunif_export5() Can't handle 64-bit integers yet\n");
        return -1;
    }
    // This is the stored size of one element, which sets the length of the output; the host size
    // is used wherever the record's own memory is measured.
    size_t size = db5_type_sizeof_n_binu((int)bip->type);
    // An empty record is a success with no buffer, so callers must accept a null ext_buf together
    // with a return of 0.
    if (bip->count == 0 || size == 0 || !bip->data) return 0;

    size_t count = (size_t)bip->count;
    // Three elements of 8 bytes each give 24 bytes. The buffer passes to the caller, which
    // releases it with zu_free_external.
    ep->ext_nbytes = count * size;
    ep->ext_buf = (uint8_t *)zu_malloc(ep->ext_nbytes, "binunif external");
    switch (bip->type) {
        case DB5_MINORTYPE_BINU_FLOAT:
            zu_cv_htonf(ep->ext_buf, (const float *)bip->data, count);
            break;
        case DB5_MINORTYPE_BINU_DOUBLE:
            zu_cv_htond(ep->ext_buf, (const double *)bip->data, count);
            break;
        case DB5_MINORTYPE_BINU_8BITINT_U:
        case DB5_MINORTYPE_BINU_8BITINT:
            // Single bytes have no byte order, so they are copied as they are, and here the
            // element count equals the byte count.
            memcpy(ep->ext_buf, bip->data, count);
            break;
        case DB5_MINORTYPE_BINU_16BITINT_U:
        case DB5_MINORTYPE_BINU_16BITINT: {
            // The second argument is the room in the output in bytes, while the result is a number
            // of elements, so it is compared with count and not with ext_nbytes.
            size_t got =
                zu_cv_htonus(ep->ext_buf, ep->ext_nbytes, (const uint16_t *)bip->data, count);
            if (got != count) {
                struct zu_vls msg = {ZU_VLS_MAGIC, nullptr, 0, 0, 0};
                zu_vls_sprintf(&msg, "%s:%d: Tried to convert %zu, did %zu", __FILE__, __LINE__,
                               count, got);
                zu_bomb(zu_vls_cstr(&msg));
            }
            break;
        }
        default: {  // 32-bit integers
            const uint32_t *in = (const uint32_t *)bip->data;
            unsigned char *out = ep->ext_buf;
            // zu_plong returns the position after the bytes it wrote, which is how `out` advances.
            // Only the two 32-bit types get here: the 64-bit ones and those of size zero have
            // already returned.
            for (size_t i = 0; i < count; i++) out = zu_plong(out, in[i]);
            break;
        }
    }
    return 0;
}

// Appends `n` bytes as "%2.2x", with a newline before each 40th byte (and before the first
// when `break_first` is set).
void append_hex(zu_vls *vp, const uint8_t *bytes, size_t n, bool break_first) {
    // With n of 0 the loop does not run, so `bytes` may be null, as it is for an empty record, and
    // no newline is written even when break_first is set.
    for (size_t i = 0; i < n; i++) {
        // For 41 bytes the second newline test succeeds only at i = 40, so the first line has 80
        // digits and the last has 2.
        if ((i == 0 && break_first) || (i > 0 && i % kHexBytesPerLine == 0)) zu_vls_putc(vp, '\n');
        zu_vls_printf(vp, "%2.2x", bytes[i]);
    }
}

// Single-letter codes of the element types.
int minor_from_code(char c) {
    switch (c) {
        case 'f':
            return DB5_MINORTYPE_BINU_FLOAT;
        case 'd':
            return DB5_MINORTYPE_BINU_DOUBLE;
        case 'c':
            return DB5_MINORTYPE_BINU_8BITINT_U;
        case 's':
            return DB5_MINORTYPE_BINU_16BITINT_U;
        case 'i':
            return DB5_MINORTYPE_BINU_32BITINT_U;
        case 'l':
            return DB5_MINORTYPE_BINU_64BITINT_U;
        case 'C':
            return DB5_MINORTYPE_BINU_8BITINT;
        case 'S':
            return DB5_MINORTYPE_BINU_16BITINT;
        case 'I':
            return DB5_MINORTYPE_BINU_32BITINT;
        case 'L':
            return DB5_MINORTYPE_BINU_64BITINT;
        default:
            return 0;
    }
}

// An empty string counts as all digits, since no character fails the test.
bool all_digits(const char *s) {
    for (; *s; s++) {
        // The cast matters because isdigit is undefined for negative values other than EOF, which
        // a plain char above 127 can produce.
        if (!isdigit((unsigned char)*s)) return false;
    }
    return true;
}

// The T key: a new element type, with the data kept as bytes and padded to whole elements.
int adjust_type(zu_vls *logstr, rt_db_internal *ip, rt_binunif_internal *bip, const char *value) {
    int minor;
    // A number is read as decimal, so "12" and "C" both select signed 8-bit integers. An empty
    // value also takes this branch, becomes 0 and is refused below.
    if (all_digits(value)) {
        minor = atoi(value);
        if (minor > 15) minor = 0;
    } else if (strlen(value) == 1) {
        minor = minor_from_code(value[0]);
    } else {
        zu_vls_printf(logstr,
                      "Illegal type: %s, must be 'f', 'd', 'c', 'i', 'l', 'C', 'S', 'I', or 'L'",
                      value);
        return 1;
    }
    if (!is_element_type(minor)) {
        zu_vls_printf(logstr, "Illegal value for binary type: %s", value);
        return 1;
    }
    if (bip->data) {
        // The length in bytes must be worked out from the old type, before bip->type is
        // overwritten at the end.
        size_t bytes = (size_t)bip->count * db5_type_sizeof_h_binu((int)bip->type);
        size_t size = db5_type_sizeof_h_binu(minor);
        // Rounds up so that no byte is lost. Seven bytes turned into 4-byte elements give (7 + 3)
        // / 4 = 2 elements, or 8 bytes.
        size_t count = (bytes + size - 1) / size;
        // The block grows only when the bytes do not fill whole elements; the added tail is
        // zeroed, since realloc leaves it undefined. In the example of 7 bytes, one zero byte is
        // appended. Eight bytes would be kept in place and merely counted anew.
        if (count * size != bytes) {
            bip->data = zu_realloc(bip->data, count * size, "new bytes for binunif");
            memset((uint8_t *)bip->data + bytes, 0, count * size - bytes);
        }
        bip->count = count;
    }
    // The record and its container both hold the type, so they are changed together.
    bip->type = (uint32_t)minor;
    ip->idb_type = minor;
    return 0;
}

// Gives 0 to 15, or -1 for anything else. The terminating null also gives -1.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The D key: new data from a Tcl list of hexadecimal words.
int adjust_data(zu_vls *logstr, rt_binunif_internal *bip, const char *value) {
    int argc = 0;
    char **argv = nullptr;
    if (zu_argv_from_tcl_list(value, &argc, &argv) != 0) return -1;

    size_t nbytes = 0;
    for (int i = 0; i < argc; i++) {
        size_t len = strlen(argv[i]);
        // Each word must hold whole bytes by itself; a byte cannot be split between two words, so
        // "abc d" is refused although it has four digits in all.
        if (len % 2 != 0) {
            zu_vls_printf(logstr, "Hex form of binary data must have an even number of hex digits");
            zu_free(argv, "binunif adjust list");
            return 1;
        }
        for (size_t k = 0; k < len; k++) {
            // A character that is not a hexadecimal digit would leave its byte undefined.
            if (hex_value(argv[i][k]) < 0) {
                zu_vls_printf(logstr, "Illegal hex digit in binary data: %s", argv[i]);
                zu_free(argv, "binunif adjust list");
                return 1;
            }
        }
        nbytes += len / 2;
    }

    // An empty list still gets a one-byte block, so the record ends up with a non-null pointer and
    // a count of 0.
    uint8_t *bytes = (uint8_t *)zu_malloc(nbytes > 0 ? nbytes : 1, "binunif data");
    size_t n = 0;
    for (int i = 0; i < argc; i++) {
        // Steps of two cannot jump over the terminator because the first pass made sure the length
        // is even. The word "1f" gives 1 * 16 + 15 = 31.
        for (const char *p = argv[i]; *p; p += 2)
            bytes[n++] = (uint8_t)(hex_value(p[0]) * 16 + hex_value(p[1]));
    }
    zu_free(argv, "binunif adjust list");

    // The old block is released only now, when the new one is complete and nothing can fail any
    // more.
    zu_free(bip->data, "binunif data");
    bip->data = bytes;
    size_t size = db5_type_sizeof_h_binu((int)bip->type);
    // Only whole elements are counted: 10 bytes under a 4-byte type give a count of 2, and the
    // last 2 bytes stay in the block uncounted. The type in force at this moment decides, so a T
    // key has to come before D to affect this division.
    bip->count = size ? nbytes / size : 0;
    return 0;
}

}  // namespace

// Builds a new record from the body bytes in `ep`, which are in network order, and hands it to
// `ip`. Whatever ip->idb_ptr held before is overwritten and not released. Returns 0, or -1 for
// 64-bit types.
int rt_binunif_import5_minor_type(struct rt_db_internal *ip, const struct zu_external *ep,
                                  int minor) {
    ip->idb_major_type = DB5_MAJORTYPE_BINARY_UNIF;
    ip->idb_minor_type = minor;
    ip->idb_functab = &OBJ[ID_BINUNIF];

    auto *bip =
        (rt_binunif_internal *)zu_malloc(sizeof(rt_binunif_internal), "rt_binunif_internal");
    bip->magic = RT_BINUNIF_INTERNAL_MAGIC;
    bip->type = (uint32_t)minor;
    bip->count = 0;
    bip->data = nullptr;
    ip->idb_ptr = bip;

    if (is_64bit((uint32_t)minor)) {
        zu_log("rt_binunif_import5_minor_type() Can't handle 64-bit integers yet\n");
        rt_binunif_free(bip);
        // Cleared so that `ip` does not keep a pointer to the record just released.
        ip->idb_ptr = nullptr;
        return -1;
    }
    // Minors that are not element types (0, 1, 8 to 11 and above 15) keep an empty record.
    size_t size = db5_type_sizeof_n_binu(minor);
    if (size == 0) return 0;

    // Bytes after the last whole element are ignored: 20 bytes of 8-byte doubles give 2 elements.
    // A body shorter than one element leaves the record empty and is still a success.
    size_t count = ep->ext_nbytes / size;
    if (count == 0) return 0;
    bip->count = count;
    // The count comes from the stored element size, but the block is sized by the host element
    // size because it receives converted values.
    bip->data = zu_malloc(count * db5_type_sizeof_h_binu(minor), "rt_binunif_internal data");
    switch (minor) {
        case DB5_MINORTYPE_BINU_FLOAT:
            zu_cv_ntohf((float *)bip->data, ep->ext_buf, count);
            break;
        case DB5_MINORTYPE_BINU_DOUBLE:
            zu_cv_ntohd((double *)bip->data, ep->ext_buf, count);
            break;
        case DB5_MINORTYPE_BINU_8BITINT_U:
        case DB5_MINORTYPE_BINU_8BITINT:
            memcpy(bip->data, ep->ext_buf, count);
            break;
        case DB5_MINORTYPE_BINU_16BITINT_U:
        case DB5_MINORTYPE_BINU_16BITINT: {
            // The capacity passed here is in bytes, two for each element, while the result is a
            // number of elements.
            size_t got = zu_cv_ntohus((uint16_t *)bip->data, count * 2, ep->ext_buf, count);
            if (got != count) {
                struct zu_vls msg = {ZU_VLS_MAGIC, nullptr, 0, 0, 0};
                zu_vls_sprintf(&msg, "%s:%d: Tried to convert %zu, did %zu", __FILE__, __LINE__,
                               count, got);
                zu_bomb(zu_vls_cstr(&msg));
            }
            break;
        }
        default: {  // 32-bit integers
            uint32_t *out = (uint32_t *)bip->data;
            // The input is read four bytes at a time from a byte offset, so ext_buf needs no
            // particular alignment.
            for (size_t i = 0; i < count; i++) out[i] = zu_glong(ep->ext_buf + 4 * i);
            break;
        }
    }
    return 0;
}

// Returns a static string that the caller must not free, or null when the object is not a uniform
// binary one or its minor number has no name.
extern "C" const char *rt_binunif_typestr(const struct rt_db_internal *ip) {
    static const char *const kNames[16] = {
        nullptr,
        nullptr,
        "binary(float)",
        "binary(double)",
        "binary(u_8bit_int)",
        "binary(u_16bit_int)",
        "binary(u_32bit_int)",
        "binary(u_64bit_int)",
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        "binary(8bit_int)",
        "binary(16bit_int)",
        "binary(32bit_int)",
        "binary(64bit_int)",
    };
    if (!ip || ip->idb_major_type != DB5_MAJORTYPE_BINARY_UNIF) return nullptr;
    // The range test protects the index into the 16-entry table. Numbers within range that name no
    // type find a null entry there.
    if (ip->idb_minor_type < 0 || ip->idb_minor_type >= 16) return nullptr;
    return kNames[ip->idb_minor_type];
}

extern "C" void rt_binunif_dump(const struct rt_binunif_internal *bip) {
    RT_CK_BINUNIF(bip);
    // Shows the first byte as it lies in memory, whatever the element type. The byte is read only
    // when the record has data; otherwise 0 is printed.
    unsigned first = (bip->count > 0 && bip->data) ? *(const uint8_t *)bip->data : 0;
    zu_log("rt_binunif_internal <%p>...\n", (const void *)bip);
    zu_log("  type = x%x = %d", bip->type, bip->type);
    zu_log("  count = %zu  first = 0x%02x", (size_t)bip->count, first);
    zu_log("- - - - -\n");
}

// Releases a record that stands alone. A container that points to it keeps its pointer, so the
// caller must clear that, as the import does on failure; rt_binunif_ifree does both.
extern "C" void rt_binunif_free(struct rt_binunif_internal *bip) {
    RT_CK_BINUNIF(bip);
    zu_free(bip->data, "binunif free uint8");
    bip->data = nullptr;
    bip->magic = 0;
    zu_free(bip, "binunif free");
}

// The unit factor is ignored because the numbers are stored unscaled. `dbip` may be null and is
// otherwise only checked. Returns 0 or -1, with the buffer rules of export_body.
extern "C" int rt_binunif_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                                  double local2mm, const struct db_i *dbip) {
    (void)local2mm;
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    if (dbip) RT_CK_DBI(dbip);
    return export_body(ep, binunif_of(ip));
}

// Releases the record through its container and clears the container's pointer, so `ip` can be
// given a new record afterwards.
extern "C" void rt_binunif_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *bip = static_cast<rt_binunif_internal *>(ip->idb_ptr);
    RT_CK_BINUNIF(bip);
    zu_free(bip->data, "binunif ifree");
    bip->data = nullptr;
    bip->magic = 0;
    zu_free(bip, "binunif ifree");
    ip->idb_ptr = nullptr;
}

extern "C" int rt_binunif_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                                   double mm2local) {
    (void)verbose;
    (void)mm2local;
    ZU_CK_MAGIC(str, ZU_VLS_MAGIC, "zu_vls");
    const rt_binunif_internal *bip = binunif_of(ip);

    // The low three bits name the element width; bit 3 marks the signed integer types.
    static const char *const kUnsignedWords[8] = {
        nullptr,
        nullptr,
        "floats\n",
        "doubles\n",
        "unsigned 8-bit ints\n",
        "unsigned 16-bit ints\n",
        "unsigned 32-bit ints\n",
        "unsigned 64-bit ints\n",
    };
    static const char *const kSignedWords[8] = {
        nullptr,        nullptr,         "floats\n",      "doubles\n",
        "8-bit ints\n", "16-bit ints\n", "32-bit ints\n", "64-bit ints\n",
    };
    unsigned width = bip->type & 7;
    // Widths 0 and 1 have no words in either table. Returning here leaves `str` unchanged.
    if (width < 2) {
        zu_log("%s:%d: This shouldn't happen", __FILE__, __LINE__);
        return 1;
    }
    zu_vls_strcat(str, "uniform-array binary object (BINUNIF)\n");
    zu_vls_printf(str, "%llu ", (unsigned long long)bip->count);
    // Type 13 has width 13 & 7 = 5 and bit 3 set, so it is described as "16-bit ints"; type 5 has
    // the same width and gives "unsigned 16-bit ints". Widths 2 and 3 are floating types, for
    // which bit 3 is disregarded.
    bool is_signed = (bip->type & 8) != 0 && width >= 4;
    zu_vls_strcat(str, is_signed ? kSignedWords[width] : kUnsignedWords[width]);
    return 0;
}

// A null `attr` asks for the whole object, "T" for the type number and "D" for the data in
// hexadecimal. Returns 0, or 1 with a message in `logstr`.
extern "C" int rt_binunif_get(struct zu_vls *logstr, const struct rt_db_internal *ip,
                              const char *attr) {
    ZU_CK_MAGIC(logstr, ZU_VLS_MAGIC, "zu_vls");
    const rt_binunif_internal *bip = binunif_of(ip);

    bool want_type = attr && strcmp(attr, "T") == 0;
    bool want_data = attr && strcmp(attr, "D") == 0;
    if (attr && !want_type && !want_data) {
        zu_vls_printf(logstr, "Binary object has no attribute '%s'", attr);
        return 1;
    }
    // Answered before the export, so the type can be read even for 64-bit data, which the export
    // refuses.
    if (want_type) {
        zu_vls_printf(logstr, "%d", (int)bip->type);
        return 0;
    }

    // The data is exported first so that the digits show network order, the same on every host. A
    // 16-bit value of 1 prints as 0001.
    zu_external body = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    if (export_body(&body, bip) != 0) {
        zu_vls_strcpy(logstr, "Failed to export binary object!!\n");
        return 1;
    }
    if (want_data) {
        append_hex(logstr, body.ext_buf, body.ext_nbytes, false);
    } else {
        // This form replaces what `logstr` held, whereas the T and D answers are appended.
        // Unsigned bytes 1 and 255 give "binunif T 4 D {", a newline and "01ff}"; with no data the
        // braces are empty.
        zu_vls_strcpy(logstr, "binunif");
        zu_vls_printf(logstr, " T %d D {", (int)bip->type);
        append_hex(logstr, body.ext_buf, body.ext_nbytes, true);
        zu_vls_strcat(logstr, "}");
    }
    zu_free_external(&body);
    return 0;
}

extern "C" int rt_binunif_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                                 const char **argv) {
    ZU_CK_MAGIC(logstr, ZU_VLS_MAGIC, "zu_vls");
    RT_CK_DB_INTERNAL(ip);
    auto *bip = static_cast<rt_binunif_internal *>(ip->idb_ptr);
    RT_CK_BINUNIF(bip);

    // Pairs are applied in order, and the first failure stops the loop with the earlier pairs
    // already in effect. A key other than T or D is skipped without a message, and so is a last
    // key that has no value.
    for (; argc >= 2; argc -= 2, argv += 2) {
        int ret = 0;
        if (strcmp(argv[0], "T") == 0) {
            ret = adjust_type(logstr, ip, bip, argv[1]);
        } else if (strcmp(argv[0], "D") == 0) {
            ret = adjust_data(logstr, bip, argv[1]);
        }
        if (ret != 0) return ret;
    }
    return 0;
}

// Gives `ip` an empty record of signed 8-bit integers; rt_binunif_adjust can then set the type and
// data. The diameter has no meaning here, and an earlier idb_ptr is overwritten without being
// released.
extern "C" void rt_binunif_make(const struct rt_functab *ftp, struct rt_db_internal *ip,
                                double diameter) {
    (void)diameter;
    ZU_ASSERT(&OBJ[ID_BINUNIF] == ftp);
    RT_CK_DB_INTERNAL(ip);
    ip->idb_major_type = DB5_MAJORTYPE_BINARY_UNIF;
    ip->idb_type = DB5_MINORTYPE_BINU_8BITINT;
    ip->idb_functab = ftp;
    auto *bip =
        (rt_binunif_internal *)zu_malloc(sizeof(rt_binunif_internal), "rt_binunif_internal");
    bip->magic = RT_BINUNIF_INTERNAL_MAGIC;
    bip->type = DB5_MINORTYPE_BINU_8BITINT;
    bip->count = 0;
    bip->data = nullptr;
    ip->idb_ptr = bip;
}

// Stores the content of a file as a new named object, taking its bytes as elements in host order.
// A `max_count` of 0 means no limit. Returns 0, or -1 after releasing what was allocated here.
extern "C" int rt_mk_binunif(struct rt_wdb *wdbp, const char *name, const char *filename,
                             unsigned int minor, size_t max_count) {
    RT_CK_WDB(wdbp);
    // Leaves 2 to 7 and 12 to 15, the numbers that name element types, so the division by the
    // element size below cannot be by zero. The 64-bit types pass here and fail at the export,
    // before the database is changed.
    if (minor < 2 || minor > 15 || (minor >= 8 && minor <= 11)) {
        zu_log("Unrecognized minor type (%d)!\n", (int)minor);
        return -1;
    }
    struct stat st;
    if (!filename || stat(filename, &st) != 0) {
        zu_log("Cannot stat input file (%s)", filename ? filename : "(null)");
        return -1;
    }
    zu_mapped_file *mf = zu_open_mapped_file(filename, nullptr);
    if (!mf) {
        zu_log("Cannot open input file (%s) for reading", filename);
        return -1;
    }

    // Copy whole elements of the file into a new record.
    size_t size = db5_type_sizeof_h_binu((int)minor);
    // A 10-byte file of 4-byte elements gives 2 elements and its last 2 bytes are left out; a
    // max_count of 1 would cut that to one element.
    size_t count = mf->buflen / size;
    if (max_count != 0 && max_count < count) count = max_count;
    size_t nbytes = count * size;
    auto *bip =
        (rt_binunif_internal *)zu_malloc(sizeof(rt_binunif_internal), "rt_binunif_internal");
    bip->magic = RT_BINUNIF_INTERNAL_MAGIC;
    bip->type = minor;
    bip->count = count;
    bip->data = zu_malloc(nbytes > 0 ? nbytes : 1, "binary uniform object");
    memcpy(bip->data, mf->buf, nbytes);
    // The mapping can be closed because the record now has its own copy of the bytes.
    zu_close_mapped_file(mf);

    rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    intern.idb_major_type = DB5_MAJORTYPE_BINARY_UNIF;
    intern.idb_type = (int)minor;
    intern.idb_functab = &OBJ[ID_BINUNIF];
    intern.idb_ptr = bip;

    zu_external body = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    int ret = rt_binunif_export5(&body, &intern, 1.0, wdbp->wdb_dbip);
    // The record is released before the result is tested, so neither outcome leaks it. `body` has
    // a buffer of its own and stays valid.
    rt_db_free_internal(&intern);
    if (ret != 0) {
        zu_log("Error while attempting to export %s\n", name);
        return -1;
    }
    zu_external whole = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    db5_export_object3(&whole, DB5HDR_HFLAGS_DLI_APPLICATION_DATA_OBJECT, name, 0, nullptr, &body,
                       DB5_MAJORTYPE_BINARY_UNIF, (int)minor, DB5_ZZZ_UNCOMPRESSED,
                       DB5_ZZZ_UNCOMPRESSED);
    zu_free_external(&body);

    db_i *dbip = wdbp->wdb_dbip;
    // The directory must be built before a name is added to it. From here on, each exit has to
    // release `whole`.
    if (!dbip->i->dbi_dirbuilt && db_dirbuild(dbip) != 0) {
        zu_free_external(&whole);
        return -1;
    }
    directory *dp = db_diradd5(dbip, name, RT_DIR_PHONY_ADDR, DB5_MAJORTYPE_BINARY_UNIF,
                               (unsigned char)minor, 0, 0, nullptr);
    if (!dp) {
        zu_log("Error while attempting to add new name (%s) to the database", name);
        zu_free_external(&whole);
        return -1;
    }
    // Through an in-memory handle the object's bytes live in its entry, not in a file.
    if (wdbp->wdb_type == RT_WDB_TYPE_DB_INMEM ||
        wdbp->wdb_type == RT_WDB_TYPE_DB_INMEM_APPEND_ONLY) {
        // The entry is marked before db_put_external5 is called, since that call receives `dp` and
        // has to find the flag and the empty pointer and length already in place.
        dp->d_flags |= RT_DIR_INMEM;
        dp->d_un.ptr = nullptr;
        dp->d_len = 0;
    }
    if (db_put_external5(&whole, dp, dbip) != 0) {
        zu_log("Error while adding new binary object (%s) to the database", name);
        zu_free_external(&whole);
        return -1;
    }
    zu_free_external(&whole);
    return 0;
}

// On success `ip` holds the record and the caller must release it. Each failure returns -1, and
// those after the read release `ip` first.
extern "C" int rt_retrieve_binunif(struct rt_db_internal *ip, const struct db_i *dbip,
                                   const char *name) {
    RT_CK_DBI(dbip);
    directory *dp = db_lookup(dbip, name, 1);
    if (!dp) return -1;
    // Anything but a binary object is refused before it is read: reading an object whose data
    // is itself fetched by name (a displacement map naming itself, or two naming each other)
    // would never end.
    if (dp->d_major_type != 0 && dp->d_major_type != DB5_MAJORTYPE_BINARY_UNIF) return -1;

    // An entry whose major type is 0 passes the test above, so the type found by the read itself
    // decides here.
    if (rt_db_get_internal5(ip, dp, dbip, nullptr) != ID_BINUNIF) {
        rt_db_free_internal(ip);
        return -1;
    }

    // Read the raw object again to learn its major and minor type.
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    db5_raw_internal raw;
    if (db_get_external(&ext, dp, dbip) != 0 ||
        !db5_get_raw_internal_ptr_len(&raw, ext.ext_buf, ext.ext_nbytes)) {
        zu_log("%s:%d\n", __FILE__, __LINE__);
        zu_free_external(&ext);
        rt_db_free_internal(ip);
        return -1;
    }
    // Both codes are copied out before `ext` is released, because `raw` was filled from that
    // buffer.
    int major = raw.major_type;
    int minor = raw.minor_type;
    zu_free_external(&ext);

    if (rt_debug & kDebugVol) {
        const char *tag = nullptr;
        // The tag is printed with %s, so a pair of codes without a description gets an empty
        // string in place of a null pointer.
        if (db5_type_descrip_from_codes(&tag, major, minor) != 0) tag = "";
        zu_log("get_body() sees type (%d, %d)='%s'\n", major, minor, tag);
    }
    if (major != DB5_MAJORTYPE_BINARY_UNIF) {
        rt_db_free_internal(ip);
        return -1;
    }

    auto *bip = static_cast<rt_binunif_internal *>(ip->idb_ptr);
    if (rt_debug & kDebugHf) rt_binunif_dump(bip);
    // From here to the end the code only writes to the log; the record and the return value stay
    // the same whether the bit is set or not.
    if (rt_debug & kDebugVol) {
        zu_log("rt_retrieve_binunif thinks bip->count=%zu\n", (size_t)bip->count);
        const char *word;
        switch (bip->type) {
            case DB5_MINORTYPE_BINU_FLOAT:
                word = "float";
                break;
            case DB5_MINORTYPE_BINU_DOUBLE:
                word = "double";
                break;
            case DB5_MINORTYPE_BINU_8BITINT_U:
                word = "8bituint";
                break;
            case DB5_MINORTYPE_BINU_16BITINT_U:
                word = "16bitint";
                break;
            case DB5_MINORTYPE_BINU_32BITINT_U:
            case DB5_MINORTYPE_BINU_32BITINT:
                word = "32bitint";
                break;
            case DB5_MINORTYPE_BINU_64BITINT_U:
            case DB5_MINORTYPE_BINU_64BITINT:
                word = "64bitint";
                break;
            case DB5_MINORTYPE_BINU_8BITINT:
                word = "8bitint";
                break;
            case DB5_MINORTYPE_BINU_16BITINT:
                word = "16bituint";
                break;
            default:
                word = "default";
                break;
        }
        zu_log("bip->type switch... %s", word);
    }
    return 0;
}
