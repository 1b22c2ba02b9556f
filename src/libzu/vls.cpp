// Variable-length strings: the zu_vls record, its growth rule and the operations on its text.

#include <ctype.h>
#include <string.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include "vls_private.h"

namespace {

// Shared text of every zu_vls that owns no buffer; never written.
char empty_text[1] = {'\0'};

// Free bytes still needed past the text for n more characters and the terminator.
bool needs_room(const struct zu_vls *vp, size_t n) {
    return vp->vls_offset + vp->vls_len + n + 1 >= vp->vls_max;
}

// Releases the buffer as zu_vls_free does, without the magic check.
void release(struct zu_vls *vp) {
    if (vp->vls_str != nullptr && vp->vls_max != 0) {
        vp->vls_str[0] = '?';
        zu_free(vp->vls_str, "zu_vls_free");
    }
    vp->vls_str = nullptr;
    vp->vls_offset = 0;
    vp->vls_len = 0;
    vp->vls_max = 0;
}

// Replaces the text with the n characters at s; shared by strcpy and strncpy.
void copy_in(struct zu_vls *vp, const char *s, size_t n) {
    vp->vls_offset = 0;
    if (n + 1 >= vp->vls_max) zu_vls_extend(vp, n + 1);
    if (n == 0) {
        vp->vls_len = 0;
        if (zu_vls_detail::has_buffer(vp)) vp->vls_str[0] = '\0';
        return;
    }
    // s may point into our own text, which lies at or after the buffer start.
    memmove(vp->vls_str, s, n);
    vp->vls_str[n] = '\0';
    vp->vls_len = n;
}

}  // namespace

namespace zu_vls_detail {

void append(struct zu_vls *vp, const char *s, size_t n) {
    if (needs_room(vp, n)) {
        // Text taken from our own buffer (a %s of our own text) must survive the resize.
        const char *buf = vp->vls_str;
        if (buf != nullptr && s >= buf && s < buf + vp->vls_max) {
            size_t at = static_cast<size_t>(s - buf);
            zu_vls_extend(vp, n + 1);
            s = vp->vls_str + at;
        } else {
            zu_vls_extend(vp, n + 1);
        }
    }
    char *end = vp->vls_str + vp->vls_offset + vp->vls_len;
    memmove(end, s, n);
    end[n] = '\0';
    vp->vls_len += n;
}

void append_fill(struct zu_vls *vp, char c, size_t n) {
    if (needs_room(vp, n)) zu_vls_extend(vp, n + 1);
    char *end = vp->vls_str + vp->vls_offset + vp->vls_len;
    memset(end, c, n);
    end[n] = '\0';
    vp->vls_len += n;
}

}  // namespace zu_vls_detail

using zu_vls_detail::has_buffer;

void zu_vls_init(struct zu_vls *vp) {
    if (vp == nullptr) zu_bomb("zu_vls_init() passed NULL pointer");
    vp->vls_magic = ZU_VLS_MAGIC;
    vp->vls_str = nullptr;
    vp->vls_offset = 0;
    vp->vls_len = 0;
    vp->vls_max = 0;
}

struct zu_vls *zu_vls_vlsinit(void) {
    auto *vp = static_cast<struct zu_vls *>(zu_calloc(1, sizeof(struct zu_vls), "zu_vls_vlsinit"));
    zu_vls_init(vp);
    return vp;
}

char *zu_vls_addr(const struct zu_vls *vp) {
    ZU_VLS_CK(vp);
    if (!has_buffer(vp)) return empty_text;
    if (vp->vls_offset + vp->vls_len >= vp->vls_max) {
        zu_log("zu_vls_addr: bad VLS.  max=%zu, len=%zu, offset=%zu\n", vp->vls_max, vp->vls_len,
               vp->vls_offset);
        zu_bomb("zu_vls_addr\n");
    }
    return vp->vls_str + vp->vls_offset;
}

const char *zu_vls_cstr(const struct zu_vls *vp) {
    return zu_vls_addr(vp);
}

void zu_vls_extend(struct zu_vls *vp, size_t extra) {
    ZU_VLS_CK(vp);
    size_t want = extra < 32 ? 32 : extra;
    if (!has_buffer(vp)) {
        // The first allocation is exact, so small embedded strings stay small.
        vp->vls_str = static_cast<char *>(zu_malloc(want, "zu_vls_str"));
        vp->vls_max = want;
        vp->vls_len = 0;
        vp->vls_offset = 0;
        vp->vls_str[0] = '\0';
        return;
    }
    size_t step = extra < 128 ? 128 : (want + 127) / 128 * 128;
    if (vp->vls_offset + vp->vls_len + step < vp->vls_max) return;
    vp->vls_str = static_cast<char *>(zu_realloc(vp->vls_str, vp->vls_max + step, "zu_vls_str"));
    vp->vls_max += step;
}

void zu_vls_setlen(struct zu_vls *vp, size_t newlen) {
    ZU_VLS_CK(vp);
    if (newlen <= vp->vls_len) return;
    size_t len = vp->vls_len;
    zu_vls_extend(vp, newlen - len);
    vp->vls_len = newlen;
}

size_t zu_vls_strlen(const struct zu_vls *vp) {
    ZU_VLS_CK(vp);
    return vp->vls_len;
}

void zu_vls_trunc(struct zu_vls *vp, int len) {
    ZU_VLS_CK(vp);
    // 32-bit arithmetic: a negative result wraps to a huge unsigned value and never shortens.
    int32_t newlen =
        len >= 0
            ? len
            : static_cast<int32_t>(static_cast<uint32_t>(vp->vls_len) + static_cast<uint32_t>(len));
    size_t target = static_cast<size_t>(static_cast<int64_t>(newlen));
    if (target >= vp->vls_len) return;
    if (target == 0) vp->vls_offset = 0;
    vp->vls_len = target;
    if (has_buffer(vp)) vp->vls_str[vp->vls_offset + target] = '\0';
}

void zu_vls_nibble(struct zu_vls *vp, int64_t len) {
    ZU_VLS_CK(vp);
    if (len == 0) return;
    if (len > 0) {
        size_t n = static_cast<size_t>(len);
        if (n < vp->vls_len) {
            vp->vls_offset += n;
            vp->vls_len -= n;
        } else if (vp->vls_len != 0) {
            vp->vls_len = 0;
            vp->vls_offset = 0;
            if (has_buffer(vp)) vp->vls_str[0] = '\0';
        }
        return;
    }
    // Take back characters dropped earlier; they are still in front of the text.
    uint64_t back = 0 - static_cast<uint64_t>(len);
    if (vp->vls_offset >= back) {
        vp->vls_offset -= back;
        vp->vls_len += back;
    } else {
        vp->vls_len += vp->vls_offset;
        vp->vls_offset = 0;
    }
}

void zu_vls_free(struct zu_vls *vp) {
    ZU_VLS_CK(vp);
    release(vp);
}

void zu_vls_vlsfree(struct zu_vls *vp) {
    if (vp == nullptr || vp->vls_magic != ZU_VLS_MAGIC) return;
    zu_vls_free(vp);
    zu_free(vp, "zu_vls_vlsfree");
}

char *zu_vls_strdup(const struct zu_vls *vp) {
    ZU_VLS_CK(vp);
    const char *text = zu_vls_cstr(vp);
    size_t len = has_buffer(vp) ? vp->vls_len : 0;
    auto *copy = static_cast<char *>(zu_malloc(len + 1, "zu_strdup string"));
    memcpy(copy, text, len);
    copy[len] = '\0';
    return copy;
}

char *zu_vls_strgrab(struct zu_vls *vp) {
    ZU_VLS_CK(vp);
    if (vp->vls_offset == 0 && has_buffer(vp)) {
        char *text = zu_vls_addr(vp);
        vp->vls_str = nullptr;
        vp->vls_offset = 0;
        vp->vls_len = 0;
        vp->vls_max = 0;
        return text;
    }
    char *copy = zu_vls_strdup(vp);
    release(vp);
    return copy;
}

void zu_vls_strcpy(struct zu_vls *vp, const char *s) {
    ZU_VLS_CK(vp);
    if (s == nullptr) return;
    copy_in(vp, s, strlen(s));
}

void zu_vls_strncpy(struct zu_vls *vp, const char *s, size_t n) {
    ZU_VLS_CK(vp);
    if (s == nullptr) return;
    copy_in(vp, s, strnlen(s, n));
}

void zu_vls_strcat(struct zu_vls *vp, const char *s) {
    ZU_VLS_CK(vp);
    if (s == nullptr || *s == '\0') return;
    zu_vls_detail::append(vp, s, strlen(s));
}

void zu_vls_strncat(struct zu_vls *vp, const char *s, size_t n) {
    ZU_VLS_CK(vp);
    if (s == nullptr) return;
    size_t len = strnlen(s, n);
    if (len == 0) return;
    zu_vls_detail::append(vp, s, len);
}

void zu_vls_vlscat(struct zu_vls *dest, const struct zu_vls *src) {
    ZU_VLS_CK(src);
    ZU_VLS_CK(dest);
    // The two may be the same record: append keeps text of dest's own buffer across a resize.
    zu_vls_detail::append(dest, zu_vls_cstr(src), src->vls_len);
}

void zu_vls_vlscatzap(struct zu_vls *dest, struct zu_vls *src) {
    zu_vls_vlscat(dest, src);
    zu_vls_trunc(src, 0);
}

void zu_vls_substr(struct zu_vls *dest, const struct zu_vls *src, size_t begin, size_t nchars) {
    ZU_VLS_CK(dest);
    ZU_VLS_CK(src);
    if (nchars == 0 || src->vls_len == 0 || begin > src->vls_len) return;
    zu_vls_trunc(dest, 0);
    // Lengths are read after the truncation, so a record copied into itself ends up empty.
    size_t srclen = src->vls_len;
    size_t take = nchars < srclen ? nchars : srclen;
    zu_vls_extend(dest, take + 1);
    size_t end = begin + take < srclen ? begin + take : srclen;
    size_t n = end > begin ? end - begin : 0;
    const char *text = zu_vls_cstr(src);
    zu_vls_detail::append(dest, text + begin, n);
}

void zu_vls_putc(struct zu_vls *vp, int c) {
    ZU_VLS_CK(vp);
    // Without a buffer this allocates 128 bytes; with one it grows by 128.
    if (vp->vls_offset + vp->vls_len + 1 >= vp->vls_max) zu_vls_extend(vp, 128);
    char *end = vp->vls_str + vp->vls_offset + vp->vls_len;
    end[0] = static_cast<char>(c);
    end[1] = '\0';
    vp->vls_len++;
}

int zu_vls_strcmp(struct zu_vls *s1, struct zu_vls *s2) {
    ZU_VLS_CK(s1);
    ZU_VLS_CK(s2);
    if (!has_buffer(s1)) zu_vls_extend(s1, 0);
    if (!has_buffer(s2)) zu_vls_extend(s2, 0);
    return strcmp(zu_vls_cstr(s1), zu_vls_cstr(s2));
}

int zu_vls_strncmp(struct zu_vls *s1, struct zu_vls *s2, size_t n) {
    ZU_VLS_CK(s1);
    ZU_VLS_CK(s2);
    if (n == 0) return 0;
    if (!has_buffer(s1)) zu_vls_extend(s1, 0);
    if (!has_buffer(s2)) zu_vls_extend(s2, 0);
    return strncmp(zu_vls_cstr(s1), zu_vls_cstr(s2), n);
}

void zu_vls_from_argv(struct zu_vls *vp, int argc, const char *argv[]) {
    ZU_VLS_CK(vp);
    for (int i = 0; i < argc; i++) {
        if (argv[i] != nullptr && argv[i][0] != '\0')
            zu_vls_detail::append(vp, argv[i], strlen(argv[i]));
        if (i + 1 < argc) zu_vls_detail::append(vp, " ", 1);
    }
}

void zu_vls_trimspace(struct zu_vls *vp) {
    ZU_VLS_CK(vp);
    if (vp->vls_len == 0) return;
    const char *text = zu_vls_cstr(vp);
    size_t len = vp->vls_len;
    while (len > 0 && isspace(static_cast<unsigned char>(text[len - 1]))) len--;
    if (len == 0) {
        zu_vls_trunc(vp, 0);
        return;
    }
    size_t lead = 0;
    while (isspace(static_cast<unsigned char>(text[lead]))) lead++;
    // Drop the tail by truncation and the head by moving the offset, so nothing is copied.
    vp->vls_len = len;
    vp->vls_str[vp->vls_offset + len] = '\0';
    vp->vls_offset += lead;
    vp->vls_len -= lead;
}

void zu_vls_spaces(struct zu_vls *vp, size_t n) {
    ZU_VLS_CK(vp);
    zu_vls_detail::append_fill(vp, ' ', n);
}

size_t zu_vls_print_positions_used(const struct zu_vls *vp) {
    ZU_VLS_CK(vp);
    const char *text = zu_vls_cstr(vp);
    // The last line starts after its newline, which is not a position of that line.
    const char *nl = strrchr(text, '\n');
    const char *p = nl != nullptr ? nl + 1 : text;
    size_t used = 0;
    for (; *p != '\0'; p++) {
        if (*p == '\t')
            used = (used & ~static_cast<size_t>(7)) + 8;
        else
            used++;
    }
    return used;
}

void zu_vls_detab(struct zu_vls *vp) {
    ZU_VLS_CK(vp);
    struct zu_vls src = ZU_VLS_EMPTY;
    zu_vls_vlscatzap(&src, vp);
    zu_vls_extend(vp, src.vls_len + 128);
    const char *text = zu_vls_cstr(&src);
    size_t column = 0;
    for (size_t i = 0; i < src.vls_len; i++) {
        char c = text[i];
        if (c == '\t') {
            size_t n = 8 - column % 8;
            zu_vls_detail::append_fill(vp, ' ', n);
            column += n;
        } else {
            zu_vls_detail::append(vp, &c, 1);
            column = c == '\n' ? 0 : column + 1;
        }
    }
    release(&src);
}

void zu_vls_prepend(struct zu_vls *vp, const char *s) {
    if (s == nullptr) return;
    size_t n = strlen(s);
    // One byte more than the inserted text: a first allocation is exact and must also hold
    // the terminator.
    zu_vls_extend(vp, n + 1);
    char *text = vp->vls_str + vp->vls_offset;
    memmove(text + n, text, vp->vls_len + 1);
    memcpy(text, s, n);
    vp->vls_len += n;
}
