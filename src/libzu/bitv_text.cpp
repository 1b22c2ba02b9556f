// Bit vectors from hexadecimal and binary text, and binary/hexadecimal digit-string converters.

#include <ctype.h>
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <zu/bitv.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/vls.h>

#include <string>

namespace {

// Parses hex and binary digit strings into bit vectors and converts between the two notations.
// Input is first reduced to bare digits, padded with leading zeros where the format allows it,
// then cut into groups of one byte each that convert_group turns into numbers. The vector parsers
// return a vector the caller must free, while the string converters return 0 or 1 and write into
// the caller's string. Bytes of 0x80 and above are never hex digits here, whatever the locale.
bool is_hex_digit(char c) {
    unsigned char u = (unsigned char)c;
    return u < 0x80 && isxdigit(u);
}

// Converts one group of digits in `base`; logs and answers false when the C library fails.
bool convert_group(const std::string &digits, int base, unsigned long *out) {
    char *end = NULL;
    // strtoul leaves errno alone on success, so an old value would otherwise look like a failure.
    errno = 0;
    unsigned long v = strtoul(digits.c_str(), &end, base);
    if (errno == ERANGE || (errno != 0 && v == 0)) {
        zu_log("ERROR: strtoul: %s\n", strerror(errno));
        return false;
    }
    if (end == digits.c_str()) {
        zu_log("ERROR: no digits were found in '%s'\n", digits.c_str());
        return false;
    }
    *out = v;
    return true;
}

// Fills a vector of digits.size() * bits_per_digit bits from digit groups of `group` characters,
// the first group being the most significant byte.
struct zu_bitv *bitv_from_digits(const std::string &digits, size_t group, int base,
                                 size_t bits_per_digit) {
    // The caller must pass a digit count that is a multiple of group, and group * bits_per_digit
    // must be 8, as in 2 hex or 8 binary digits.
    struct zu_bitv *bv = zu_bitv_new(digits.size() * bits_per_digit);
    size_t nbytes = digits.size() / group;
    for (size_t g = 0; g < nbytes; g++) {
        unsigned long byte = 0;
        if (!convert_group(digits.substr(g * group, group), base, &byte)) {
            zu_bitv_free(bv);
            return NULL;
        }
        // Text starts with the highest byte while word 0 holds the lowest. For "12ab", 0x12 goes
        // to byte 1 and 0xab to byte 0, so word 0 is 0x12ab.
        size_t j = nbytes - 1 - g;
        bv->bits[j / 8] |= (uint64_t)(byte & 0xff) << (8 * (j % 8));
    }
    return bv;
}

// Trimmed copy of the text; tells whether it starts with "0" and one of the two prefix letters.
std::string trimmed(const char *text, char lower, char upper, bool *has_prefix) {
    struct zu_vls tmp = ZU_VLS_EMPTY;
    zu_vls_strcpy(&tmp, text);
    zu_vls_trimspace(&tmp);
    std::string s(zu_vls_cstr(&tmp));
    zu_vls_free(&tmp);
    *has_prefix = s.size() >= 2 && s[0] == '0' && (s[1] == lower || s[1] == upper);
    // The prefix has to go before digits are collected, or its '0' would count as a digit.
    if (*has_prefix) s.erase(0, 2);
    return s;
}

}  // namespace

struct zu_bitv *zu_hex_to_bitv(const char *str) {
    // A null text reads as an empty one and fails the length test.
    const char *p = str ? str : "";
    while (*p && isspace((unsigned char)*p)) p++;
    size_t ndigits = 0;
    while (is_hex_digit(p[ndigits])) ndigits++;
    // Digits end at the first other character and later text is ignored. A "0x" prefix is not
    // accepted: "0x1f" stops after one digit and gives null.
    if (ndigits < 2 || ndigits % 2) {
        zu_log("ERROR: bitv length is not a multiple of two.\nIllegal hex bitv: [%s]\n", p);
        return NULL;
    }
    return bitv_from_digits(std::string(p, ndigits), 2, 16, 4);
}

struct zu_bitv *zu_binary_to_bitv2(const char *str, int nbytes) {
    const char *text = str ? str : "";
    bool has_prefix = false;
    std::string rest = trimmed(text, 'b', 'B', &has_prefix);
    // A missing prefix ends the process (status 1) rather than returning null: callers rely on it.
    if (!has_prefix)
        zu_exit(1, "Incorrect binary format '%s' (should be '0b<binary digits>').\n", text);

    std::string digits;
    // Other characters are dropped, so digits may be separated by spaces or underscores.
    for (char c : rest)
        if (c == '0' || c == '1') digits += c;

    // nbytes is a minimum, not a limit: longer input widens the vector to the next whole byte.
    // "0b101" with nbytes 2 gives 16 bits, padded with 13 zeros, and nine digits with nbytes 0
    // also give 16. A bare "0b" becomes 8 zero bits.
    size_t nbits = nbytes > 0 ? 8 * (size_t)nbytes : 0;
    if (digits.size() > nbits) nbits = digits.size();
    nbits = (nbits + 7) / 8 * 8;
    if (nbits < 8) nbits = 8;
    digits.insert(0, nbits - digits.size(), '0');
    return bitv_from_digits(digits, 8, 2, 1);
}

struct zu_bitv *zu_binary_to_bitv(const char *str) {
    return zu_binary_to_bitv2(str, 0);
}

int zu_binstr_to_hexstr(const char *bstr, struct zu_vls *h) {
    if (!bstr) {
        zu_log("ERROR:  NULL 'bstr'\n");
        return 1;
    }
    if (!h) {
        zu_log("ERROR:  NULL 'h'\n");
        return 1;
    }
    ZU_CK_MAGIC(h, ZU_VLS_MAGIC, "zu_vls");

    bool has_prefix = false;
    std::string rest = trimmed(bstr, 'b', 'B', &has_prefix);
    std::string digits;
    for (char c : rest)
        if (c == '0' || c == '1') digits += c;

    size_t len = digits.size();
    if (len < 8 || len % 8) {
        zu_log("WARNING:  Incoming string length (%zu) not an integral number of bytes.\n", len);
        zu_log("          Padding with leading zeros to ensure.\n");
        // Padding on the left keeps the value: "101" becomes "00000101" and comes out as "05".
        // Input without digits comes out as "00".
        size_t padded = len < 8 ? 8 : (len + 7) / 8 * 8;
        digits.insert(0, padded - len, '0');
    }

    // Cleared only once the input has been copied into digits. A failed conversion below returns 1
    // with h already emptied or partly filled.
    zu_vls_trunc(h, 0);
    for (size_t g = 0; g < digits.size(); g += 8) {
        unsigned long byte = 0;
        if (!convert_group(digits.substr(g, 8), 2, &byte)) return 1;
        zu_vls_printf(h, "%1lx", (byte >> 4) & 0xf);
        zu_vls_printf(h, "%1lx", byte & 0xf);
    }
    // The result has a prefix only if the input had one.
    if (has_prefix) zu_vls_prepend(h, "0x");
    return 0;
}

int zu_hexstr_to_binstr(const char *hstr, struct zu_vls *b) {
    if (!hstr) {
        zu_log("ERROR:  NULL 'hstr'\n");
        return 1;
    }
    if (!b) {
        zu_log("ERROR:  NULL 'b'\n");
        return 1;
    }
    ZU_CK_MAGIC(b, ZU_VLS_MAGIC, "zu_vls");

    bool has_prefix = false;
    std::string rest = trimmed(hstr, 'x', 'X', &has_prefix);
    std::string digits;
    for (char c : rest)
        if (is_hex_digit(c)) digits += c;

    size_t len = digits.size();
    if (len < 2 || len % 2) {
        zu_log("WARNING:  Incoming string length (%zu) not an integral number of bytes.\n", len);
        zu_log("          Padding with leading zeros.\n");
        // In this branch a length of 2 or more is odd, so one zero completes the byte. "0xf"
        // becomes "0f" and comes out as "0b00001111".
        size_t padded = len < 2 ? 2 : len + 1;
        digits.insert(0, padded - len, '0');
    }

    zu_vls_trunc(b, 0);
    for (size_t g = 0; g < digits.size(); g += 2) {
        unsigned long byte = 0;
        if (!convert_group(digits.substr(g, 2), 16, &byte)) return 1;
        // Writes the highest bit first and always 8 digits per byte, so leading zeros survive.
        for (int bit = 7; bit >= 0; bit--) zu_vls_printf(b, "%1lx", (byte >> bit) & 1);
    }
    if (has_prefix) zu_vls_prepend(b, "0b");
    return 0;
}
