#pragma once
// Text helpers: bounded copies, null-safe comparisons, escaping, list quoting, booleans, edit
// distance.

#include <stddef.h>
#include <zu/export.h>

struct zu_vls;

ZU_EXTERN_C_BEGIN

// Copies src into dst of size bytes, always terminated; warns (with label) instead of overflowing.
ZU_EXPORT size_t zu_strlcpym(char *dst, const char *src, size_t size, const char *label);

// Appends src to the text in dst of size bytes, always terminated; warns instead of overflowing.
ZU_EXPORT size_t zu_strlcatm(char *dst, const char *src, size_t size, const char *label);

// Returns a zu_malloc copy of s labelled with label; null for a null s.
ZU_EXPORT char *zu_strdupm(const char *s, const char *label);

// strcmp that reads a null pointer as the empty string.
ZU_EXPORT int zu_strcmp(const char *s1, const char *s2);

// strncmp that reads a null pointer as the empty string.
ZU_EXPORT int zu_strncmp(const char *s1, const char *s2, size_t n);

// strcasecmp that reads a null pointer as the empty string.
ZU_EXPORT int zu_strcasecmp(const char *s1, const char *s2);

// strncasecmp that reads a null pointer as the empty string; 0 when n is 0.
ZU_EXPORT int zu_strncasecmp(const char *s1, const char *s2, size_t n);

// Backslash-escapes the characters of input listed in expression ('^' first inverts the set).
ZU_EXPORT char *zu_str_escape(const char *input, const char *expression, char *output, size_t size);

// Removes escaping backslashes from input, taking each escaped character literally.
ZU_EXPORT char *zu_str_unescape(const char *input, char *output, size_t size);

// Appends s to vls, quoted and escaped when it holds list-special characters; returns the appended
// text.
ZU_EXPORT const char *zu_vls_encode(struct zu_vls *vls, const char *s);

// Appends s to vls with the quoting of zu_vls_encode undone; returns the appended text.
ZU_EXPORT const char *zu_vls_decode(struct zu_vls *vls, const char *s);

// Reads a yes/no word or number as a boolean; other text gives its first character's code.
ZU_EXPORT int zu_str_true(const char *s);

// 1 when zu_str_true gives 0, else 0.
ZU_EXPORT int zu_str_false(const char *s);

// 1 when s is not empty and every character is printable.
ZU_EXPORT int zu_str_isprint(const char *s);

// Optimal-string-alignment edit distance between s1 and s2.
ZU_EXPORT size_t zu_editdist(const char *s1, const char *s2);

ZU_EXTERN_C_END

// Bounded copy labelled with the caller's source location.
#define zu_strlcpy(dst, src, size) \
    zu_strlcpym((dst), (src), (size), __FILE__ ":" ZU_STR_LINE_(__LINE__))
// Bounded concatenation labelled with the caller's source location.
#define zu_strlcat(dst, src, size) \
    zu_strlcatm((dst), (src), (size), __FILE__ ":" ZU_STR_LINE_(__LINE__))
// Duplicate labelled with the caller's source location.
#define zu_strdup(s) zu_strdupm((s), __FILE__ ":" ZU_STR_LINE_(__LINE__))
// Helpers that turn a line number into text for the labels above.
#define ZU_STR_LINE_(line) ZU_STR_LINE2_(line)
#define ZU_STR_LINE2_(line) #line
