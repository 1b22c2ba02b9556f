// zu_external: release, copy, write and hexadecimal dump of the serialised byte buffer.

#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

extern "C" {

ZU_EXPORT void zu_free_external(struct zu_external *ep) {
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    if (ep->ext_buf) {
        zu_free(ep->ext_buf, "zu_external ext_buf");
        ep->ext_buf = nullptr;
    }
}

ZU_EXPORT void zu_copy_external(struct zu_external *op, const struct zu_external *ip) {
    ZU_CK_MAGIC(ip, ZU_EXTERNAL_MAGIC, "zu_external");
    if (op == ip) return;

    op->ext_magic = ZU_EXTERNAL_MAGIC;
    // An empty source (no bytes, or a released buffer) gives an empty record: the allocator
    // treats a zero-size request as fatal.
    if (ip->ext_nbytes == 0 || !ip->ext_buf) {
        op->ext_nbytes = 0;
        op->ext_buf = nullptr;
        return;
    }
    op->ext_nbytes = ip->ext_nbytes;
    op->ext_buf = static_cast<uint8_t *>(zu_malloc(ip->ext_nbytes, "zu_copy_external"));
    memcpy(op->ext_buf, ip->ext_buf, ip->ext_nbytes);
}

ZU_EXPORT int zu_fwrite_external(FILE *fp, const struct zu_external *ep) {
    if (!fp) {
        zu_log("INTERNAL ERROR: NULL file pointer encountered in %s:%d\n", __FILE__, __LINE__);
        return -1;
    }
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");

    // A released buffer has nothing to write: reported like a short write.
    size_t written = 0;
    if (ep->ext_buf) {
        written = fwrite(ep->ext_buf, 1, ep->ext_nbytes, fp);
    } else if (ep->ext_nbytes > 0) {
        errno = EFAULT;
    }
    if (written != ep->ext_nbytes) {
        perror("fwrite");
        zu_log("ERROR: attempted to write %ld, only wrote %ld\n", static_cast<long>(ep->ext_nbytes),
               static_cast<long>(written));
        return -1;
    }
    return 0;
}

ZU_EXPORT void zu_hexdump_external(FILE *fp, const struct zu_external *ep, const char *label) {
    if (!fp) {
        zu_log("INTERNAL ERROR: NULL file pointer encountered in %s:%d\n", __FILE__, __LINE__);
        return;
    }
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    if (!label) return;

    fprintf(fp, "%s:\n", label);
    // A released buffer is dumped as an empty one.
    const size_t nbytes = ep->ext_buf ? ep->ext_nbytes : 0;
    if (nbytes == 0) {
        fprintf(fp, "\tWarning: 0 length external buffer\n");
        return;
    }

    constexpr size_t kPerLine = 16;
    for (size_t line = 0; line < nbytes; line += kPerLine) {
        const size_t count = nbytes - line < kPerLine ? nbytes - line : kPerLine;
        const uint8_t *bytes = ep->ext_buf + line;
        for (size_t slot = 0; slot < kPerLine; ++slot) {
            if (slot < count) {
                fprintf(fp, "%2.2x ", bytes[slot]);
            } else {
                fputs("   ", fp);
            }
            if (slot % 4 == 3) fputc(' ', fp);
        }
        fputs(" |", fp);
        for (size_t i = 0; i < count; ++i) fputc(isprint(bytes[i]) ? bytes[i] : '.', fp);
        fputs("|\n", fp);
    }
}

}  // extern "C"
