// Splitting text in Tcl list syntax into one-block argument vectors.

#include <zu/malloc.h>
#include <zu/tcl_list.h>

#include <cstring>

namespace {

bool is_list_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Length of the backslash sequence at p (p[0] is the backslash), never past end.
size_t backslash_length(const char *p, const char *end) {
    if (p + 1 >= end) return 1;
    if (p[1] != '\n') return 2;
    const char *q = p + 2;
    while (q < end && (*q == ' ' || *q == '\t')) ++q;
    return static_cast<size_t>(q - p);
}

// Writes a character value as one to three bytes of UTF-8; 0 takes the two-byte form.
char *put_utf8(char *out, unsigned int v) {
    if (v >= 1 && v < 0x80) {
        *out++ = static_cast<char>(v);
    } else if (v < 0x800) {
        *out++ = static_cast<char>(0xC0 | (v >> 6));
        *out++ = static_cast<char>(0x80 | (v & 0x3F));
    } else {
        *out++ = static_cast<char>(0xE0 | (v >> 12));
        *out++ = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (v & 0x3F));
    }
    return out;
}

// Copies [p, end) to out with backslash substitution; returns the end of what was written.
char *substitute(const char *p, const char *end, char *out) {
    while (p < end) {
        if (*p != '\\') {
            *out++ = *p++;
            continue;
        }
        if (p + 1 >= end) {  // a backslash at the very end stays
            *out++ = '\\';
            ++p;
            continue;
        }
        char c = p[1];
        p += 2;
        switch (c) {
            case 'a': *out++ = 7; break;
            case 'b': *out++ = 8; break;
            case 'f': *out++ = 12; break;
            case 'n': *out++ = 10; break;
            case 'r': *out++ = 13; break;
            case 't': *out++ = 9; break;
            case 'v': *out++ = 11; break;
            case '\n':
                while (p < end && (*p == ' ' || *p == '\t')) ++p;
                *out++ = ' ';
                break;
            case 'x': {
                // All hexadecimal digits are taken; the last two give the value
                unsigned int v = 0;
                const char *start = p;
                while (p < end && hex_value(*p) >= 0) v = ((v << 4) | hex_value(*p++)) & 0xFF;
                if (p == start)
                    *out++ = 'x';
                else
                    out = put_utf8(out, v);
                break;
            }
            case 'u': {
                unsigned int v = 0;
                int count = 0;
                while (count < 4 && p < end && hex_value(*p) >= 0) {
                    v = (v << 4) | hex_value(*p++);
                    ++count;
                }
                if (count == 0)
                    *out++ = 'u';
                else
                    out = put_utf8(out, v);
                break;
            }
            default:
                if (c >= '0' && c <= '7') {
                    unsigned int v = static_cast<unsigned int>(c - '0');
                    for (int count = 1; count < 3 && p < end && *p >= '0' && *p <= '7'; ++count)
                        v = v * 8 + static_cast<unsigned int>(*p++ - '0');
                    out = put_utf8(out, v & 0xFF);
                } else {
                    *out++ = c;  // continuation bytes of a multi-byte character follow as they are
                }
                break;
        }
    }
    return out;
}

}  // namespace

extern "C" {

ZU_EXPORT int zu_argv_from_tcl_list(const char *list, int *argc, char ***argv) {
    if (!list || !argc || !argv) return 1;
    size_t len = strlen(list);
    const char *end = list + len;

    // Room for one element more than there are runs of white space, the null pointer, and a
    // copy of the text (substitution never lengthens an element, and each element's terminator
    // takes the place of a separator or of the list's own terminator).
    size_t runs = 0;
    for (size_t i = 0; i < len; ++i) {
        if (is_list_space(list[i]) && (i == 0 || !is_list_space(list[i - 1]))) ++runs;
    }
    size_t slots = runs + 2;
    size_t bytes = slots * sizeof(char *) + len + 1;
    void *block = zu_malloc(bytes, "zu_argv_from_tcl_list");
    char **vec = static_cast<char **>(block);
    char *text = reinterpret_cast<char *>(vec + slots);

    size_t count = 0;
    const char *p = list;
    for (;;) {
        while (p < end && is_list_space(*p)) ++p;
        if (p >= end) break;

        char *out_start = text;
        if (*p == '{') {
            // Braced: copied unchanged up to the matching brace
            int depth = 1;
            const char *q = p + 1;
            while (q < end) {
                if (*q == '\\') {
                    q += backslash_length(q, end);
                    continue;
                }
                if (*q == '{') ++depth;
                if (*q == '}' && --depth == 0) break;
                ++q;
            }
            if (q >= end || (q + 1 < end && !is_list_space(q[1]))) {
                zu_free(block, "zu_argv_from_tcl_list");
                return 1;
            }
            size_t n = static_cast<size_t>(q - (p + 1));
            memcpy(text, p + 1, n);
            text += n;
            p = q + 1;
        } else if (*p == '"') {
            const char *q = p + 1;
            while (q < end && *q != '"') q += (*q == '\\') ? backslash_length(q, end) : 1;
            if (q >= end || (q + 1 < end && !is_list_space(q[1]))) {
                zu_free(block, "zu_argv_from_tcl_list");
                return 1;
            }
            text = substitute(p + 1, q, text);
            p = q + 1;
        } else {
            const char *q = p;
            while (q < end && !is_list_space(*q)) q += (*q == '\\') ? backslash_length(q, end) : 1;
            text = substitute(p, q, text);
            p = q;
        }
        *text++ = '\0';
        vec[count++] = out_start;
    }
    vec[count] = nullptr;
    *argc = static_cast<int>(count);
    *argv = vec;
    return 0;
}

}  // extern "C"
