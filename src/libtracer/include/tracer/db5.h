#pragma once
// The v5 database file format: object header layout, length encodings, the raw-object decoders,
// the object builder, free-storage objects and the major/minor type table.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <tracer/export.h>
#include <zu/external.h>

// First and last byte of every v5 object.
#define DB5HDR_MAGIC1 0x76
#define DB5HDR_MAGIC2 0x35

// Bytes in the fixed part of the header (magic1, three flag bytes, major and minor).
#define DB5HDR_FIXED_SIZE 6

// hflags: width code of the object length (bits 7-6).
#define DB5HDR_HFLAGS_OBJECT_WIDTH_MASK 0xC0
#define DB5HDR_HFLAGS_OBJECT_WIDTH_SHIFT 6
// hflags: a name part follows the object length.
#define DB5HDR_HFLAGS_NAME_PRESENT 0x20
// hflags: width code of the name length (bits 4-3).
#define DB5HDR_HFLAGS_NAME_WIDTH_MASK 0x18
#define DB5HDR_HFLAGS_NAME_WIDTH_SHIFT 3
// hflags: the object is hidden from listings.
#define DB5HDR_HFLAGS_HIDDEN_OBJECT 0x04
// hflags: directory-level indicator (bits 1-0) and its values.
#define DB5HDR_HFLAGS_DLI_MASK 0x03
#define DB5HDR_HFLAGS_DLI_APPLICATION_DATA_OBJECT 0
#define DB5HDR_HFLAGS_DLI_HEADER_OBJECT 1
#define DB5HDR_HFLAGS_DLI_FREE_STORAGE 2

// aflags: width code (bits 7-6), present bit, compression code (bits 2-0).
#define DB5HDR_AFLAGS_WIDTH_MASK 0xC0
#define DB5HDR_AFLAGS_WIDTH_SHIFT 6
#define DB5HDR_AFLAGS_PRESENT 0x20
#define DB5HDR_AFLAGS_ZZZ_MASK 0x07

// bflags: width code (bits 7-6), present bit, compression code (bits 2-0).
#define DB5HDR_BFLAGS_WIDTH_MASK 0xC0
#define DB5HDR_BFLAGS_WIDTH_SHIFT 6
#define DB5HDR_BFLAGS_PRESENT 0x20
#define DB5HDR_BFLAGS_ZZZ_MASK 0x07

// Width codes of the length fields: 1, 2, 4 and 8 bytes.
#define DB5HDR_WIDTHCODE_8BIT 0
#define DB5HDR_WIDTHCODE_16BIT 1
#define DB5HDR_WIDTHCODE_32BIT 2
#define DB5HDR_WIDTHCODE_64BIT 3

// Bytes taken by a length field of width code w (0..3).
#define DB5_ENC_LEN(w) (1 << (w))

// Compression codes of the attribute and body parts; only "none" is written.
#define DB5_ZZZ_UNCOMPRESSED 0

// Major types.
#define DB5_MAJORTYPE_RESERVED 0
#define DB5_MAJORTYPE_ZARVIK 1
#define DB5_MAJORTYPE_ATTRIBUTE_ONLY 2
#define DB5_MAJORTYPE_BINARY_UNIF 9

// Minor types of binary uniform arrays (element types).
#define DB5_MINORTYPE_BINU_FLOAT 2
#define DB5_MINORTYPE_BINU_DOUBLE 3
#define DB5_MINORTYPE_BINU_8BITINT_U 4
#define DB5_MINORTYPE_BINU_16BITINT_U 5
#define DB5_MINORTYPE_BINU_32BITINT_U 6
#define DB5_MINORTYPE_BINU_64BITINT_U 7
#define DB5_MINORTYPE_BINU_8BITINT 12
#define DB5_MINORTYPE_BINU_16BITINT 13
#define DB5_MINORTYPE_BINU_32BITINT 14
#define DB5_MINORTYPE_BINU_64BITINT 15

// Name of the hidden attribute-only object that holds the database's global attributes.
#define DB5_GLOBAL_OBJECT_NAME "_GLOBAL"

ZU_EXTERN_C_BEGIN

/// One decoded v5 object; the three views point into the object's bytes.
struct db5_raw_internal {
    uint32_t magic;  ///< DB5_RAW_INTERNAL_MAGIC
    unsigned char h_object_width;  ///< width code of the object length
    unsigned char h_name_hidden;   ///< 0 or DB5HDR_HFLAGS_HIDDEN_OBJECT
    unsigned char h_name_present;  ///< 0 or DB5HDR_HFLAGS_NAME_PRESENT
    unsigned char h_name_width;    ///< width code of the name length
    unsigned char h_dli;           ///< directory-level indicator
    unsigned char a_width;         ///< width code of the attribute length
    unsigned char a_present;       ///< 0 or DB5HDR_AFLAGS_PRESENT
    unsigned char a_zzz;           ///< attribute compression code
    unsigned char b_width;         ///< width code of the body length
    unsigned char b_present;       ///< 0 or DB5HDR_BFLAGS_PRESENT
    unsigned char b_zzz;           ///< body compression code
    unsigned char major_type;
    unsigned char minor_type;
    size_t object_length;          ///< whole object in bytes
    struct zu_external name;       ///< name bytes with the NUL; empty when absent
    struct zu_external body;       ///< body bytes; empty when absent
    struct zu_external attributes; ///< attribute block; empty when absent
    unsigned char *buf;            ///< own copy of the object when read from a stream, else null
};
typedef struct db5_raw_internal db5_raw_internal;

/// One row of the major/minor type table.
struct db5_type {
    int major_code;
    int minor_code;
    int heed_minor;          ///< 1: the row names one minor; 0: catch-all row of its major
    const char *tag;
    const char *description;
};

/// The major/minor type table, ended by a row with major 0.
RT_EXPORT extern const struct db5_type db5_type_table[];

/// 1 when the 8 bytes at hp are a valid v5 file header object, else 0.
RT_EXPORT int db5_header_is_valid(const unsigned char *hp);

/// Width code (0..3) that can hold the unsigned value len.
RT_EXPORT int db5_select_length_encoding(size_t len);

/// Reads an unsigned big-endian length of width code `format`; returns the bytes consumed.
RT_EXPORT size_t db5_decode_length(size_t *lenp, const unsigned char *cp, int format);

/// Reads a signed big-endian value of width code `format`, sign-extended; returns the bytes consumed.
RT_EXPORT size_t db5_decode_signed(int64_t *lenp, const unsigned char *cp, int format);

/// Writes val big-endian in the width of `format`; returns the pointer after it.
RT_EXPORT unsigned char *db5_encode_length(unsigned char *cp, size_t val, int format);

/// Decodes the object at ip without copying; returns the address past it, or null on failure.
RT_EXPORT const unsigned char *db5_get_raw_internal_ptr(struct db5_raw_internal *rip,
                                                        const unsigned char *ip);

/// As db5_get_raw_internal_ptr, but the object and each of its parts must lie within the nbytes
/// available at ip.
RT_EXPORT const unsigned char *db5_get_raw_internal_ptr_len(struct db5_raw_internal *rip,
                                                            const unsigned char *ip, size_t nbytes);

/// Reads the next object of fp into a new buffer (rip->buf) and decodes it: 0, -1 end of stream
/// or impossible length, -2 other errors.
RT_EXPORT int db5_get_raw_internal_fp(struct db5_raw_internal *rip, FILE *fp);

/// Builds a complete object into out (initialised here with a new buffer).
RT_EXPORT void db5_export_object3(struct zu_external *out, int dli, const char *name,
                                  unsigned char hidden, const struct zu_external *attrib,
                                  const struct zu_external *body, int major, int minor, int a_zzz,
                                  int b_zzz);

/// Fills ep with the 16-byte header of a free-storage object of `length` bytes.
RT_EXPORT void db5_make_free_object_hdr(struct zu_external *ep, size_t length);

/// Fills ep with a whole zeroed free-storage object of `length` bytes.
RT_EXPORT void db5_make_free_object(struct zu_external *ep, size_t length);

/// Tag of the catch-all row of a major: 0 found, 1 not found.
RT_EXPORT int db5_type_tag_from_major(const char **tag, int major);

/// Description of the catch-all row of a major: 0 found, 1 not found.
RT_EXPORT int db5_type_descrip_from_major(const char **descrip, int major);

/// Tag of a major/minor pair: 0 found, 1 not found.
RT_EXPORT int db5_type_tag_from_codes(const char **tag, int major, int minor);

/// Description of a major/minor pair: 0 found, 1 not found.
RT_EXPORT int db5_type_descrip_from_codes(const char **descrip, int major, int minor);

/// Major and minor of the first row with this tag: 0 found, 1 not found.
RT_EXPORT int db5_type_codes_from_tag(int *major, int *minor, const char *tag);

/// Major and minor of the first row with this description: 0 found, 1 not found.
RT_EXPORT int db5_type_codes_from_descrip(int *major, int *minor, const char *descrip);

/// Element size in bytes of a binary-uniform minor type; 0 outside 2..15.
RT_EXPORT size_t db5_type_sizeof_h_binu(int minor);

/// Element size in bytes of a binary-uniform minor type in the file; 0 outside 2..15.
RT_EXPORT size_t db5_type_sizeof_n_binu(int minor);

ZU_EXTERN_C_END
