// Loading and releasing vfont bitmap fonts.

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <zu/dir.h>
#include <zu/malloc.h>
#include <zu/vfont.h>

#include <algorithm>
#include <string>

namespace {

constexpr uint16_t kVfontMagic = 0436;
constexpr size_t kHeaderBytes = 10;
constexpr size_t kDispatchBytes = 256 * 10;
constexpr size_t kPathMax = 128;  // built paths are cut at 127 characters
constexpr const char *kDefaultFont = "nonie.r.12";
constexpr const char *kBitsLabel = "vfont bits";

// Host-order 16-bit values from the file image (the format is written in the host's order).
uint16_t get_u16(const unsigned char *p) {
    uint16_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

int16_t get_s8(const unsigned char *p) {
    return (int16_t)(int8_t)*p;
}

// "dir/name" in `path`, cut at 127 characters.
void join_path(char path[kPathMax], const char *dir, const char *name) {
    std::string joined = std::string(dir) + "/" + name;
    joined.resize(std::min(joined.size(), kPathMax - 1));
    memcpy(path, joined.c_str(), joined.size() + 1);
}

// Opens the font as named, then in the data directory, then in the system's vfont directory;
// `path` receives the name that opened.
FILE *open_font(const char *name, char path[kPathMax]) {
    snprintf(path, kPathMax, "%s", name);
    FILE *fp = fopen(name, "rb");
    if (fp) return fp;

    char data[1024];
    if (zu_dir(data, sizeof data, ZU_DIR_DATA, "vfont", nullptr)) {
        join_path(path, data, name);
        fp = fopen(path, "rb");
        if (fp) return fp;
    }

    join_path(path, "/usr/lib/vfont", name);
    return fopen(path, "rb");
}

}  // namespace

struct vfont *vfont_get(const char *font) {
    if (!font) font = kDefaultFont;

    char path[kPathMax];
    FILE *fp = open_font(font, path);
    if (!fp) return nullptr;

    unsigned char head[kHeaderBytes + kDispatchBytes];
    if (fread(head, 1, sizeof head, fp) != sizeof head) {
        fprintf(stderr, "vfont_get(%s):  header read error\n", path);
        fclose(fp);
        return nullptr;
    }
    const uint16_t magic = get_u16(head);
    if (magic != kVfontMagic) {
        fprintf(stderr, "vfont_get(%s):  bad magic number 0%o\n", path, (unsigned)magic);
        fclose(fp);
        return nullptr;
    }
    const size_t nbits = get_u16(head + 2);

    struct vfont *vfp = static_cast<struct vfont *>(zu_calloc(1, sizeof(struct vfont), "vfont"));

    // A font without bitmaps keeps a null block rather than asking for zero bytes.
    if (nbits > 0) {
        vfp->vf_bits = static_cast<char *>(zu_malloc(nbits, kBitsLabel));
        if (fread(vfp->vf_bits, 1, nbits, fp) != nbits) {
            fprintf(stderr, "vfont_get(%s):  bitmap read error\n", path);
            fclose(fp);
            vfont_free(vfp);
            return nullptr;
        }
    }

    vfp->vf_maxx = (int16_t)get_u16(head + 4);
    vfp->vf_maxy = (int16_t)get_u16(head + 6);
    vfp->vf_xtend = (int16_t)get_u16(head + 8);
    for (int c = 0; c < 256; c++) {
        const unsigned char *d = head + kHeaderBytes + 10 * c;
        const uint16_t addr = get_u16(d);
        const uint16_t nbytes = get_u16(d + 2);
        // A glyph whose bitmap would reach past the block is refused with the whole font, so
        // that no caller reads outside the bitmaps.
        if ((size_t)addr + nbytes > nbits) {
            fprintf(stderr, "vfont_get(%s):  glyph %d bitmap out of range\n", path, c);
            fclose(fp);
            vfont_free(vfp);
            return nullptr;
        }
        struct vfont_dispatch *vd = &vfp->vf_dispatch[c];
        vd->vd_addr = addr;
        vd->vd_nbytes = (int16_t)nbytes;
        vd->vd_up = get_s8(d + 4);
        vd->vd_down = get_s8(d + 5);
        vd->vd_left = get_s8(d + 6);
        vd->vd_right = get_s8(d + 7);
        vd->vd_width = (int16_t)get_u16(d + 8);
    }
    fclose(fp);
    return vfp;
}

void vfont_free(struct vfont *font) {
    if (!font) return;
    if (font->vf_bits) zu_free(font->vf_bits, kBitsLabel);
    zu_free(font, "vfont");
}
