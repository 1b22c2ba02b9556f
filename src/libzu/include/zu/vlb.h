#pragma once
// Variable-length byte buffers: growable binary buffers that data is appended to.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

/// Growable byte buffer; `vlb_used` < `vlb_capacity` while the record is valid.
struct zu_vlb {
    uint32_t vlb_magic;     /* 0x5F564C42 (ZU_VLB_MAGIC) while valid; 0 after zu_vlb_free */
    unsigned char *vlb_buf; /* the buffer */
    size_t vlb_capacity;    /* size of the buffer in bytes */
    size_t vlb_used;        /* bytes written so far; the next write goes here */
};

/// Makes the buffer ready with 512 zeroed bytes.
ZU_EXPORT void zu_vlb_init(struct zu_vlb *vlb);

/// Makes the buffer ready with `size` zeroed bytes (0 is refused with a warning and gives 512).
ZU_EXPORT void zu_vlb_initialize(struct zu_vlb *vlb, size_t size);

/// Appends `len` bytes of `data`, growing the buffer in steps of 512 bytes.
ZU_EXPORT void zu_vlb_write(struct zu_vlb *vlb, const void *data, size_t len);

/// Forgets the written bytes; the buffer and its contents stay.
ZU_EXPORT void zu_vlb_reset(struct zu_vlb *vlb);

/// The buffer's address.
ZU_EXPORT unsigned char *zu_vlb_addr(struct zu_vlb *vlb);

/// The number of bytes written.
ZU_EXPORT size_t zu_vlb_buflen(struct zu_vlb *vlb);

/// Releases the buffer and marks the record freed.
ZU_EXPORT void zu_vlb_free(struct zu_vlb *vlb);

/// Writes the written bytes to `fd` with fwrite; a short write is reported with perror.
ZU_EXPORT void zu_vlb_print(struct zu_vlb *vlb, FILE *fd);

/// Logs the written bytes in hexadecimal after "title: " (when a title is given).
ZU_EXPORT void zu_pr_vlb(const char *title, struct zu_vlb *vlb);

ZU_EXTERN_C_END
