// Variable-length strings: reading and writing their text through streams and file descriptors.

#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <zu/bomb.h>
#include <zu/malloc.h>
#include <zu/semaphore.h>
#include <zu/vls.h>

#include "vls_private.h"

namespace {

// Moves the text of a zu_vls to and from streams and file descriptors. Output goes out in a single
// call, and a short write ends in zu_bomb, while input is appended behind the text already held.
// The direct fwrite, write and read calls run while ZU_SEM_SYSCALL is held; line input goes from
// zu_vls_gets through zu_fgets, which reads by getc without it.
constexpr size_t kReadStep = 4096;  // growth of the buffer per read in zu_vls_read
constexpr int kLineChunk = 1024;    // characters read per chunk of a line in zu_vls_gets

}  // namespace

void zu_vls_fwrite(FILE *fp, const struct zu_vls *vp) {
    ZU_VLS_CK(vp);
    if (vp->vls_len == 0) return;
    const char *text = zu_vls_cstr(vp);
    zu_semaphore_acquire(ZU_SEM_SYSCALL);
    // The whole text is written as one item, so the result is 1 only if every byte was accepted.
    size_t written = fwrite(text, vp->vls_len, 1, fp);
    zu_semaphore_release(ZU_SEM_SYSCALL);
    if (written != 1) {
        perror("fwrite");
        zu_bomb("zu_vls_fwrite() write error\n");
    }
}

void zu_vls_write(int fd, const struct zu_vls *vp) {
    ZU_VLS_CK(vp);
    if (vp->vls_len == 0) return;
    const char *text = zu_vls_cstr(vp);
    zu_semaphore_acquire(ZU_SEM_SYSCALL);
    ssize_t written = write(fd, text, vp->vls_len);
    zu_semaphore_release(ZU_SEM_SYSCALL);
    if (written < 0 || static_cast<size_t>(written) < vp->vls_len) {
        perror("write");
        zu_bomb("zu_vls_write() write error\n");
    }
}

int zu_vls_read(struct zu_vls *vp, int fd) {
    ZU_VLS_CK(vp);
    int total = 0;
    for (;;) {
        if (!zu_vls_detail::has_buffer(vp)) {
            vp->vls_str = static_cast<char *>(zu_malloc(kReadStep, "zu_vls_read"));
            vp->vls_max = kReadStep;
            vp->vls_offset = 0;
            vp->vls_len = 0;
            vp->vls_str[0] = '\0';
        } else if (vp->vls_offset + vp->vls_len + kReadStep >= vp->vls_max) {
            vp->vls_str = static_cast<char *>(
                zu_realloc(vp->vls_str, vp->vls_max + kReadStep, "zu_vls_read"));
            vp->vls_max += kReadStep;
        }
        char *end = vp->vls_str + vp->vls_offset + vp->vls_len;
        // One byte is kept back for the terminator. A new buffer offers 4095 bytes; once those are
        // filled it grows to 8192 and offers 4096.
        size_t room = vp->vls_max - vp->vls_len - vp->vls_offset - 1;
        zu_semaphore_acquire(ZU_SEM_SYSCALL);
        ssize_t got = read(fd, end, room);
        zu_semaphore_release(ZU_SEM_SYSCALL);
        // Text from earlier rounds stays in vp, still terminated, when a later read fails.
        if (got < 0) return -1;
        end[got > 0 ? got : 0] = '\0';
        if (got == 0) return total;
        vp->vls_len += static_cast<size_t>(got);
        total += static_cast<int>(got);
    }
}

char *zu_fgets(char *buf, int size, FILE *fp) {
    if (buf == nullptr || size <= 0) return buf;
    if (size == 1) {
        buf[0] = '\0';
        return buf;
    }
    if (fp == nullptr || feof(fp) || ferror(fp)) return nullptr;
    int n = 0;
    bool hit_eof = false;
    while (n < size - 1) {
        int c = getc(fp);
        if (c == EOF) {
            hit_eof = true;
            break;
        }
        buf[n++] = static_cast<char>(c);
        if (c == '\n') break;
        if (c == '\r') {
            // A CR LF pair ends the line as one: the LF is consumed but not stored.
            int next = getc(fp);
            // A lone CR ends the line too, so the character after it goes back to start the next
            // line.
            if (next != '\n' && next != EOF) ungetc(next, fp);
            break;
        }
    }
    buf[n] = '\0';
    if (hit_eof && n == 0) return nullptr;
    return buf;
}

int zu_vls_gets(struct zu_vls *vp, FILE *fp) {
    ZU_VLS_CK(vp);
    char chunk[kLineChunk + 1];
    bool goes_on = true;
    while (goes_on) {
        if (zu_fgets(chunk, kLineChunk + 1, fp) == nullptr) return -1;
        size_t n = strlen(chunk);
        if (n == 0) break;
        char last = chunk[n - 1];
        // Only a full chunk without a line end calls for another: a line of 2500 characters
        // arrives as 1024, 1024 and 452.
        goes_on = n == static_cast<size_t>(kLineChunk) && last != '\n' && last != '\r';
        if (last == '\n' || last == '\r') chunk[--n] = '\0';
        zu_vls_strcat(vp, chunk);
    }
    // The result is the length of all the text in vp, including what it held before the call.
    return static_cast<int>(zu_vls_strlen(vp));
}
