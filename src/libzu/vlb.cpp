// Variable-length byte buffers.

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/vlb.h>
#include <zu/vls.h>

namespace {

// Keeps a growable byte buffer, with its capacity and used count, in a record the caller supplies.
// An initialiser must run first, because it allocates the buffer and sets the magic number that
// the other operations check. Writes then append at the used count, and the accessors expose the
// bytes until a growing write moves the buffer or it is freed.
constexpr size_t kStep = 512;

// The magic check of every operation but the initialisers, naming this module as its source.
void check(const struct zu_vlb *vlb, int line) {
    if (!vlb || ((uintptr_t)vlb & 7) != 0 || vlb->vlb_magic != ZU_VLB_MAGIC) {
        zu_badmagic(vlb, ZU_VLB_MAGIC, "magic for zu_vlb", "src/libzu/vlb", line);
    }
}

}  // namespace

void zu_vlb_init(struct zu_vlb *vlb) {
    zu_vlb_initialize(vlb, kStep);
}

void zu_vlb_initialize(struct zu_vlb *vlb, size_t size) {
    if (size == 0) {
        zu_log("zu_vlb_initialize: WARNING - illegal initial size (%zu), ignored\n", size);
        size = kStep;
    }
    vlb->vlb_buf = static_cast<unsigned char *>(zu_calloc(1, size, "zu_vlb"));
    vlb->vlb_capacity = size;
    vlb->vlb_used = 0;
    vlb->vlb_magic = ZU_VLB_MAGIC;
}

void zu_vlb_write(struct zu_vlb *vlb, const void *data, size_t len) {
    check(vlb, __LINE__);
    const size_t need = vlb->vlb_used + len;
    // The capacity stays strictly above the used count: with 512 bytes of capacity and 500 used,
    // writing 12 more gives need 512 and grows the buffer to 1024.
    if (vlb->vlb_capacity <= need) {
        size_t cap = vlb->vlb_capacity;
        while (cap <= need) cap += kStep;
        vlb->vlb_buf = static_cast<unsigned char *>(zu_realloc(vlb->vlb_buf, cap, "enlarging vlb"));
        vlb->vlb_capacity = cap;
    }
    // A zero length skips the copy, so data may be null then. Otherwise data must not point into
    // this buffer, which the resize may have moved.
    if (len > 0) memcpy(vlb->vlb_buf + vlb->vlb_used, data, len);
    vlb->vlb_used += len;
}

void zu_vlb_reset(struct zu_vlb *vlb) {
    check(vlb, __LINE__);
    vlb->vlb_used = 0;
}

unsigned char *zu_vlb_addr(struct zu_vlb *vlb) {
    check(vlb, __LINE__);
    return vlb->vlb_buf;
}

size_t zu_vlb_buflen(struct zu_vlb *vlb) {
    check(vlb, __LINE__);
    return vlb->vlb_used;
}

void zu_vlb_free(struct zu_vlb *vlb) {
    check(vlb, __LINE__);
    zu_free(vlb->vlb_buf, "vlb");
    vlb->vlb_buf = nullptr;
    vlb->vlb_capacity = 0;
    // The cleared magic makes a later operation on the record fail its check until it is
    // initialised again. The record itself stays with the caller.
    vlb->vlb_used = SIZE_MAX;
    vlb->vlb_magic = 0;
}

void zu_vlb_print(struct zu_vlb *vlb, FILE *fd) {
    check(vlb, __LINE__);
    const size_t n = fwrite(vlb->vlb_buf, 1, vlb->vlb_used, fd);
    if (n < vlb->vlb_used) {
        perror("fwrite failed");
        return;
    }
}

void zu_pr_vlb(const char *title, struct zu_vlb *vlb) {
    check(vlb, __LINE__);
    struct zu_vls line = ZU_VLS_EMPTY;
    if (title) zu_vls_printf(&line, "%s: ", title);
    for (size_t i = 0; i < vlb->vlb_used; i++) zu_vls_printf(&line, "%02x ", vlb->vlb_buf[i]);
    zu_log("%s", zu_vls_cstr(&line));
    zu_vls_free(&line);
}
