#pragma once
// Fixed-size bit vectors stored in 64-bit words, with hexadecimal, binary and list text forms.

#include <stddef.h>
#include <stdint.h>
#include <zu/export.h>
#include <zu/list.h>

ZU_EXTERN_C_BEGIN

struct zu_vls;

/// A vector of nbits bits, bit n at position n % 64 of word n / 64; record and words are one block.
struct zu_bitv {
    struct zu_list link;  ///< list link; its magic is ZU_BITV_MAGIC
    size_t nbits;         ///< number of bits, fixed for the vector's life
    uint64_t bits[];      ///< max(1, ceil(nbits / 64)) words
};
typedef struct zu_bitv zu_bitv;

/// Callback of zu_bitv_foreach: called with a set bit's index and the client data.
typedef void (*zu_bitv_func_t)(size_t bit, void *data);

/// New zero vector of nbits bits.
ZU_EXPORT struct zu_bitv *zu_bitv_new(size_t nbits);

/// Frees a vector (take it off any list first).
ZU_EXPORT void zu_bitv_free(struct zu_bitv *bv);

/// Clears every word.
ZU_EXPORT void zu_bitv_clear(struct zu_bitv *bv);

/// ORs the input's words into the output over the shorter vector's words.
ZU_EXPORT void zu_bitv_or(struct zu_bitv *ov, const struct zu_bitv *iv);

/// ANDs the input's words into the output; output words past the input's are cleared.
ZU_EXPORT void zu_bitv_and(struct zu_bitv *ov, const struct zu_bitv *iv);

/// XORs the input's words into the output over the shorter vector's words.
ZU_EXPORT void zu_bitv_xor(struct zu_bitv *ov, const struct zu_bitv *iv);

/// Complements every bit of the vector, surplus bits staying zero.
ZU_EXPORT void zu_bitv_not(struct zu_bitv *bv);

/// Moves every bit n to n + amount in place; bits moved out of range are lost.
ZU_EXPORT void zu_bitv_shift_vector(struct zu_bitv *bv, int amount);

/// Base-2 logarithm of the bits per word (6).
ZU_EXPORT int zu_bitv_shift(void);

/// Sets bit `bit` (no bounds check).
ZU_EXPORT void zu_bitv_set(struct zu_bitv *bv, size_t bit);

/// Clears bit `bit` (no bounds check).
ZU_EXPORT void zu_bitv_clear_bit(struct zu_bitv *bv, size_t bit);

/// Bit `bit` as 0 or 1 (no bounds check).
ZU_EXPORT int zu_bitv_test(const struct zu_bitv *bv, size_t bit);

/// Number of bits of the vector.
ZU_EXPORT size_t zu_bitv_length(const struct zu_bitv *bv);

/// Number of one bits in all words; 0 for a null vector.
ZU_EXPORT size_t zu_bitv_count_set(const struct zu_bitv *bv);

/// Calls fn(index, data) for every one bit, ascending.
ZU_EXPORT void zu_bitv_foreach(const struct zu_bitv *bv, zu_bitv_func_t fn, void *data);

/// New copy of the vector; a new 0-bit vector for null.
ZU_EXPORT struct zu_bitv *zu_bitv_dup(const struct zu_bitv *bv);

/// 1 when both have the same length and equal bits, else 0.
ZU_EXPORT int zu_bitv_compare_equal(const struct zu_bitv *a, const struct zu_bitv *b);

/// 1 when both hold the same number (extra bits of the longer one zero), else 0.
ZU_EXPORT int zu_bitv_compare_equal2(const struct zu_bitv *a, const struct zu_bitv *b);

/// Appends the list form "(i, j, ...)" of the set bits.
ZU_EXPORT void zu_bitv_vls(struct zu_vls *v, const struct zu_bitv *bv);

/// Logs the title, ": " and the list form, without a line end.
ZU_EXPORT void zu_pr_bitv(const char *title, const struct zu_bitv *bv);

/// Appends the hexadecimal form, most significant byte first, lowercase.
ZU_EXPORT void zu_bitv_to_hex(struct zu_vls *v, const struct zu_bitv *bv);

/// New vector from a hexadecimal form, or null after logging an error.
ZU_EXPORT struct zu_bitv *zu_hex_to_bitv(const char *str);

/// Replaces the string's text by the binary form "0b...".
ZU_EXPORT void zu_bitv_to_binary(struct zu_vls *v, const struct zu_bitv *bv);

/// New vector from a binary form "0b..." of at least nbytes bytes; a missing prefix exits with 1.
ZU_EXPORT struct zu_bitv *zu_binary_to_bitv2(const char *str, int nbytes);

/// zu_binary_to_bitv2 with no minimum size.
ZU_EXPORT struct zu_bitv *zu_binary_to_bitv(const char *str);

/// Converts a binary digit string into hexadecimal digits in h: 0, or 1 on failure.
ZU_EXPORT int zu_binstr_to_hexstr(const char *bstr, struct zu_vls *h);

/// Converts a hexadecimal digit string into binary digits in b: 0, or 1 on failure.
ZU_EXPORT int zu_hexstr_to_binstr(const char *hstr, struct zu_vls *b);

ZU_EXTERN_C_END
