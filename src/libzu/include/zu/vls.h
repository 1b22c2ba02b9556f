#pragma once
// Variable-length strings (zu_vls) and the library's own printf engine that appends to them.

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <zu/export.h>

ZU_EXTERN_C_BEGIN

/** Growable, always-terminated text buffer; the text may start at an offset inside the buffer. */
struct zu_vls {
    uint32_t vls_magic; /* 0x89333bbb (ZU_VLS_MAGIC) while the record is valid */
    char *vls_str;      /* the buffer, or null while none is owned */
    size_t vls_offset;  /* index in vls_str where the text begins */
    size_t vls_len;     /* number of characters of text */
    size_t vls_max;     /* size of the buffer in bytes; 0 while there is none */
};
typedef struct zu_vls zu_vls;

/** Initialiser of an empty zu_vls that owns no buffer (the magic is that of ZU_VLS_MAGIC). */
#define ZU_VLS_EMPTY {0x89333bbbU, NULL, 0, 0, 0}

/** Sets the empty form; a null pointer is fatal. */
ZU_EXPORT void zu_vls_init(struct zu_vls *vp);
/** Allocates a new empty zu_vls record, released with zu_vls_vlsfree. */
ZU_EXPORT struct zu_vls *zu_vls_vlsinit(void);
/** Writable pointer to the text, or to shared static empty text when nothing is allocated. */
ZU_EXPORT char *zu_vls_addr(const struct zu_vls *vp);
/** The same pointer as zu_vls_addr, read only. */
ZU_EXPORT const char *zu_vls_cstr(const struct zu_vls *vp);
/** Makes room for at least extra more bytes after the text. */
ZU_EXPORT void zu_vls_extend(struct zu_vls *vp, size_t extra);
/** Raises the length to newlen (never shortens) without writing a terminator. */
ZU_EXPORT void zu_vls_setlen(struct zu_vls *vp, size_t newlen);
/** Number of characters of text. */
ZU_EXPORT size_t zu_vls_strlen(const struct zu_vls *vp);
/** Keeps the first len characters; a negative len keeps all but the last -len. */
ZU_EXPORT void zu_vls_trunc(struct zu_vls *vp, int len);
/** Drops len characters from the front; a negative len takes dropped characters back. */
ZU_EXPORT void zu_vls_nibble(struct zu_vls *vp, int64_t len);
/** Releases the buffer and leaves the empty form. */
ZU_EXPORT void zu_vls_free(struct zu_vls *vp);
/** Releases a record made by zu_vls_vlsinit together with its buffer. */
ZU_EXPORT void zu_vls_vlsfree(struct zu_vls *vp);
/** New zu_malloc copy of the text. */
ZU_EXPORT char *zu_vls_strdup(const struct zu_vls *vp);
/** Hands the text over as a zu_malloc block and leaves the zu_vls empty. */
ZU_EXPORT char *zu_vls_strgrab(struct zu_vls *vp);
/** Replaces the text with s; a null s changes nothing. */
ZU_EXPORT void zu_vls_strcpy(struct zu_vls *vp, const char *s);
/** Replaces the text with at most n characters of s; a null s changes nothing. */
ZU_EXPORT void zu_vls_strncpy(struct zu_vls *vp, const char *s, size_t n);
/** Appends s; a null s changes nothing. */
ZU_EXPORT void zu_vls_strcat(struct zu_vls *vp, const char *s);
/** Appends at most n characters of s; a null s changes nothing. */
ZU_EXPORT void zu_vls_strncat(struct zu_vls *vp, const char *s, size_t n);
/** Appends the text of src to dest. */
ZU_EXPORT void zu_vls_vlscat(struct zu_vls *dest, const struct zu_vls *src);
/** Appends the text of src to dest, then empties src (keeping its buffer). */
ZU_EXPORT void zu_vls_vlscatzap(struct zu_vls *dest, struct zu_vls *src);
/** Replaces dest with up to nchars characters of src starting at begin. */
ZU_EXPORT void zu_vls_substr(struct zu_vls *dest, const struct zu_vls *src, size_t begin,
                             size_t nchars);
/** Appends one character. */
ZU_EXPORT void zu_vls_putc(struct zu_vls *vp, int c);
/** strcmp of the two texts; operands without a buffer get an empty one. */
ZU_EXPORT int zu_vls_strcmp(struct zu_vls *s1, struct zu_vls *s2);
/** strncmp of the two texts over n characters; operands without a buffer get an empty one. */
ZU_EXPORT int zu_vls_strncmp(struct zu_vls *s1, struct zu_vls *s2, size_t n);
/** Appends the argc strings of argv separated by single spaces. */
ZU_EXPORT void zu_vls_from_argv(struct zu_vls *vp, int argc, const char *argv[]);
/** Writes the text to a stream; a write error is fatal. */
ZU_EXPORT void zu_vls_fwrite(FILE *fp, const struct zu_vls *vp);
/** Writes the text to a file descriptor; a write error is fatal. */
ZU_EXPORT void zu_vls_write(int fd, const struct zu_vls *vp);
/** Appends everything readable from fd up to end of file; bytes read, or -1. */
ZU_EXPORT int zu_vls_read(struct zu_vls *vp, int fd);
/** Appends one line without its line end; the new length, or -1 at end of file. */
ZU_EXPORT int zu_vls_gets(struct zu_vls *vp, FILE *fp);
/** Reads one line (ended by LF, CR or CR LF) into buf of size bytes; buf, or null at end of file. */
ZU_EXPORT char *zu_fgets(char *buf, int size, FILE *fp);
/** Removes leading and trailing white space. */
ZU_EXPORT void zu_vls_trimspace(struct zu_vls *vp);
/** Appends n spaces. */
ZU_EXPORT void zu_vls_spaces(struct zu_vls *vp, size_t n);
/** Print positions used by the last line of the text, tabs counted to multiples of 8. */
ZU_EXPORT size_t zu_vls_print_positions_used(const struct zu_vls *vp);
/** Replaces each tab by spaces up to the next multiple of 8. */
ZU_EXPORT void zu_vls_detab(struct zu_vls *vp);
/** Inserts s before the text; a null s changes nothing. */
ZU_EXPORT void zu_vls_prepend(struct zu_vls *vp, const char *s);

/** Appends formatted text (C printf conversions plus %V for a zu_vls *); null vls or format: nothing. */
ZU_EXPORT void zu_vls_vprintf(struct zu_vls *vls, const char *fmt, va_list ap);
/** Checks vls and appends formatted text as zu_vls_vprintf. */
ZU_EXPORT void zu_vls_printf(struct zu_vls *vls, const char *fmt, ...);
/** Checks vls, empties it, then appends formatted text as zu_vls_vprintf. */
ZU_EXPORT void zu_vls_sprintf(struct zu_vls *vls, const char *fmt, ...);
/** Appends the label, the bits and the names of the set bits as described by a bit-field format. */
ZU_EXPORT void zu_vls_printb(struct zu_vls *vls, const char *label, unsigned long bits,
                             const char *format);
/** Formats as zu_vls_printb and logs the text with zu_log, without a newline. */
ZU_EXPORT void zu_printb(const char *label, unsigned long bits, const char *format);

ZU_EXTERN_C_END
