// The lexer: cuts one integer, real, symbol, keyword or name off the front of a text.

#include <zu/bomb.h>
#include <zu/lex.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Whether the scan is inside a /* */ comment; kept from one call to the next (one lexer at a
// time in a process, no lock).
bool in_comment = false;

bool is_word_char(char c) {
    return isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal(char c) { return c >= '0' && c <= '7'; }

// States of the token scanner.
enum State { kName = 0, kStart, kInteger, kPoint, kFraction, kExpLetter, kExpSign, kExpDigits };

// Length of the token starting at s (n characters available), at least 1.
size_t token_length(const char *s, size_t n) {
    State st = kStart;
    size_t j = 0;
    for (; j < n; ++j) {
        char c = s[j];
        if (st == kName) {
            if (is_word_char(c)) continue;
            break;
        }
        if (is_digit(c)) {
            if (st == kStart) st = kInteger;
            else if (st == kPoint) st = kFraction;
            else if (st == kExpLetter || st == kExpSign) st = kExpDigits;
            continue;
        }
        if (c == '.' && st == kInteger) {
            st = kPoint;
            continue;
        }
        if ((c == 'e' || c == 'E') && st == kFraction) {
            st = kExpLetter;
            continue;
        }
        if ((c == '+' || c == '-') && st == kExpLetter) {
            st = kExpSign;
            continue;
        }
        if (st == kPoint) {
            --j;  // the token ends before the point
            break;
        }
        if (is_word_char(c)) {
            st = kName;
            continue;
        }
        break;
    }
    if (j == n && (st == kPoint || st == kExpSign)) --j;
    return j == 0 ? 1 : j;
}

bool all_of(std::string_view t, bool (*pred)(char)) {
    for (char c : t) {
        if (!pred(c)) return false;
    }
    return true;
}

bool is_hex(char c) { return isxdigit(static_cast<unsigned char>(c)) != 0; }

// Digits, '.', digits, and optionally e or E, an optional sign and digits.
bool is_real_form(std::string_view t) {
    size_t i = 0;
    auto digits = [&]() {
        size_t start = i;
        while (i < t.size() && is_digit(t[i])) ++i;
        return i > start;
    };
    if (!digits()) return false;
    if (i >= t.size() || t[i] != '.') return false;
    ++i;
    if (!digits()) return false;
    if (i == t.size()) return true;
    if (t[i] != 'e' && t[i] != 'E') return false;
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    return digits() && i == t.size();
}

// Classifies a token that starts with a digit; false when it fits no number form.
bool classify_number(const std::string &t, struct zu_lex_token *token) {
    std::string_view v(t);
    if (v[0] == '0' && all_of(v, is_octal)) {
        token->type = ZU_LEX_INTEGER;
        token->value = static_cast<int>(strtoull(t.c_str(), nullptr, 8));
        return true;
    }
    if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X') && all_of(v.substr(2), is_hex)) {
        token->type = ZU_LEX_INTEGER;
        token->value = static_cast<int>(strtoull(t.c_str() + 2, nullptr, 16));
        return true;
    }
    if (all_of(v, is_digit)) {
        token->type = ZU_LEX_INTEGER;
        token->value = static_cast<int>(strtoull(t.c_str(), nullptr, 10));
        return true;
    }
    if (is_real_form(v)) {
        token->type = ZU_LEX_REAL;
        token->value = 0;
        token->real = strtod(t.c_str(), nullptr);
        return true;
    }
    return false;
}

}  // namespace

extern "C" {

ZU_EXPORT int zu_lex(struct zu_lex_token *token, const struct zu_vls *text,
                     const struct zu_lex_key *keywords, const struct zu_lex_key *symbols) {
    ZU_CK_MAGIC(text, ZU_VLS_MAGIC, "zu_vls");
    const char *s = zu_vls_cstr(text);
    size_t n = zu_vls_strlen(text);
    size_t pos = 0;

    // Skip white space and comments before the token
    for (;;) {
        if (in_comment) {
            const char *close = nullptr;
            for (size_t k = pos; k + 1 < n; ++k) {
                if (s[k] == '*' && s[k + 1] == '/') {
                    close = s + k;
                    break;
                }
            }
            if (!close) return 0;  // the comment goes on in the caller's next text
            pos = static_cast<size_t>(close - s) + 2;
            in_comment = false;
        }
        while (pos < n && isspace(static_cast<unsigned char>(s[pos]))) ++pos;
        if (pos + 1 < n && s[pos] == '/' && s[pos + 1] == '*') {
            in_comment = true;
            pos += 2;
            continue;
        }
        break;
    }
    if (pos >= n || s[pos] == '#') return 0;
    if (!token) return 0;

    size_t len = token_length(s + pos, n - pos);
    std::string t(s + pos, len);
    int used = static_cast<int>(pos + len);

    if (is_digit(t[0]) && classify_number(t, token)) return used;

    if (len == 1 && symbols) {
        for (const struct zu_lex_key *k = symbols; k->value != 0; ++k) {
            if (k->text && k->text[0] == t[0]) {
                token->type = ZU_LEX_SYMBOL;
                token->value = k->value;
                return used;
            }
        }
    }
    if (keywords) {
        for (const struct zu_lex_key *k = keywords; k->value != 0; ++k) {
            if (t == (k->text ? k->text : "")) {
                token->type = ZU_LEX_KEYWORD;
                token->value = k->value;
                return used;
            }
        }
    }
    token->type = ZU_LEX_NAME;
    token->value = 0;
    token->text = static_cast<char *>(zu_malloc(len + 1, "zu_lex name"));
    memcpy(token->text, t.data(), len);
    token->text[len] = '\0';
    return used;
}

}  // extern "C"
