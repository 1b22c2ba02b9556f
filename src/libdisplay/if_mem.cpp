// The memory framebuffer: an image in memory, optionally in front of an attached framebuffer
// named by the rest of the device name ("/dev/mem /dev/debug"). Options after "/dev/mem": 'w'
// writes through to the attached framebuffer, 'r' pre-reads it; a number sets the whole mode.
// Without write-through the attached framebuffer sees the image at flush and close.

#include <display/fb.h>
#include <zu/bomb.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fb_private.h"

namespace {

// Longest option text and attached device name taken from a device name.
constexpr size_t kMaxText = 79;

// The modes are separate bits, so a number in the device name can combine them: "/dev/mem6" is 2 +
// 4, both write-through and pre-read.
constexpr int kModeWriteThru = 2;
constexpr int kModePreRead = 4;

// One option letter: parse_mode clears the mask bits in the mode and then sets value, and mem_help
// prints the help text.
struct mem_option {
    char letter;
    int mask;
    int value;
    const char *help;
};

const mem_option kOptions[] = {
    {'w', kModeWriteThru, kModeWriteThru,
     "Write thru mode - pass writes directly to attached frame buffer"},
    {'r', kModePreRead, kModePreRead, "Pre-Read attached frame buffer data - else assumes clear"},
};

// State of one open framebuffer, kept in private_data from mem_open to mem_close. It comes from
// calloc, so the flags and pointers start at zero.
struct mem_info {
    struct fb *fbp;           // attached framebuffer, or null
    unsigned char *mem;       // width * height * 3 bytes, row 0 first
    fb_colormap cmap;
    int mem_dirty;            // the buffer holds pixels the attached framebuffer has not seen
    int cmap_dirty;           // likewise for the map
    int write_thru;
};

// Null before a successful open and again after close, which is what the "never opened" tests rely
// on.
mem_info *MI(struct fb *ifp) { return static_cast<mem_info *>(ifp->i->private_data); }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The mode the option text after "/dev/mem" gives.
int parse_mode(const std::string &opts) {
    int mode = 0;
    // Starts false for empty text, so plain "/dev/mem" goes through the loop below and gives mode
    // 0.
    bool digits_only = !opts.empty();
    for (char c : opts) digits_only = digits_only && std::isdigit(static_cast<unsigned char>(c));
    // A pure number replaces the whole mode.
    if (digits_only) return std::atoi(opts.c_str());
    for (char c : opts) {
        bool known = false;
        for (const mem_option &o : kOptions) {
            if (o.letter != c) continue;
            // Letters add up: "rw" gives 4 and then 4 | 2 = 6. Digits mixed with letters are
            // skipped silently, so "w6" gives 2.
            mode = (mode & ~o.mask) | o.value;
            known = true;
        }
        if (!known && c != '-' && !std::isdigit(static_cast<unsigned char>(c)))
            fb_log("if_mem: unknown option '%c' ignored\n", c);
    }
    return mode;
}

// Builds the state step by step: options, mem_info, attached framebuffer, pixel buffer, then the
// starting image and map. A step that fails undoes the earlier ones and sets private_data back to
// null, so no half-built state remains.
int mem_open(struct fb *ifp, const char *file, int width, int height) {
    FB_CK_FB(ifp);
    if (!file) return -1;
    fb_impl *f = ifp->i;
    int mode = 0;
    // The prefix is 8 characters long and the options run from there to the first blank. Any other
    // name has mode 0.
    if (std::strncmp(file, "/dev/mem", 8) == 0) {
        std::string opts;
        for (const char *p = file + 8; *p && !is_blank(*p) && opts.size() < kMaxText; ++p)
            opts.push_back(*p);
        mode = parse_mode(opts);
    }
    auto *mi = static_cast<mem_info *>(std::calloc(1, sizeof(mem_info)));
    if (!mi) {
        fb_log("mem_open:  mem_info malloc failed\n");
        return -1;
    }
    f->private_data = mi;

    const char *rest = file;
    while (*rest && !is_blank(*rest)) ++rest;
    while (*rest && (is_blank(*rest) || *rest == ';')) ++rest;
    // The first word, blanks and semicolons have been skipped, so "/dev/mem /dev/debug" leaves
    // "/dev/debug" here. An empty rest means memory only.
    if (*rest) {
        const std::string attached(rest, std::min(std::strlen(rest), kMaxText));
        mi->fbp = fb_open(attached.c_str(), width, height);
        if (!mi->fbp) {
            std::free(mi);
            f->private_data = nullptr;
            return -1;
        }
        // The attached framebuffer's real size replaces the requested one, because write_back
        // hands it the buffer as one rectangle of this size.
        f->width = mi->fbp->i->width;
        f->height = mi->fbp->i->height;
        f->selfd = mi->fbp->i->selfd;
        // Set only once an attached framebuffer is open, so write_thru being 1 implies that fbp is
        // not null.
        if (mode & kModeWriteThru) mi->write_thru = 1;
    } else {
        if (width > 0) f->width = width;
        if (height > 0) f->height = height;
    }

    // Widened to size_t before multiplying. An empty image still asks for one byte, as calloc may
    // return null for a size of zero and that would look like a failure.
    const size_t bytes = static_cast<size_t>(f->width) * f->height * 3;
    mi->mem = static_cast<unsigned char *>(std::calloc(bytes ? bytes : 1, 1));
    if (!mi->mem) {
        fb_log("mem_open:  memory buffer malloc failed\n");
        if (mi->fbp) fb_close(mi->fbp);
        std::free(mi);
        f->private_data = nullptr;
        return -1;
    }
    // Without pre-read the buffer stays black from calloc. Neither dirty flag is set, so closing
    // without any change sends nothing to the attached framebuffer.
    if (!mi->fbp || !(mode & kModePreRead)) {
        fb_make_linear_cmap(&mi->cmap);
        return 0;
    }
    const int want = f->width * f->height;
    const int got = fb_readrect(mi->fbp, 0, 0, f->width, f->height, mi->mem);
    if (got != want)
        fb_log("if_mem:  WARNING: pre-read of %d only got %d, your image is truncated.\n", want,
               got);
    // An attached framebuffer that cannot supply a map, such as a disk file without one, gets a
    // linear map here.
    if (fb_rmap(mi->fbp, &mi->cmap) < 0) fb_make_linear_cmap(&mi->cmap);
    return 0;
}

// Hands a changed map and image to the attached framebuffer.
void write_back(struct fb *ifp) {
    // Needs an attached framebuffer; mem_close and mem_flush both check for one first. The flags
    // are cleared afterwards, so a close right after a flush does not send the same data twice.
    mem_info *mi = MI(ifp);
    if (mi->cmap_dirty) fb_wmap(mi->fbp, &mi->cmap);
    if (mi->mem_dirty) fb_writerect(mi->fbp, 0, 0, ifp->i->width, ifp->i->height, mi->mem);
    mi->cmap_dirty = mi->mem_dirty = 0;
}

// Changes go out before the attached framebuffer is closed, and the memory is released last
// because write_back reads from it. A second call finds private_data null and returns 0.
int mem_close(struct fb *ifp) {
    FB_CK_FB(ifp);
    mem_info *mi = MI(ifp);
    if (!mi) return 0;
    if (mi->fbp) {
        write_back(ifp);
        fb_close(mi->fbp);
    }
    std::free(mi->mem);
    std::free(mi);
    ifp->i->private_data = nullptr;
    return 0;
}

ssize_t mem_read(struct fb *ifp, int x, int y, unsigned char *pp, size_t count) {
    FB_CK_FB(ifp);
    if (!MI(ifp)) return -1;  // never opened
    const int64_t left = fb_pixels_left(ifp->i, x, y);
    if (left < 0) return -1;
    // A run may continue over the following rows but is cut at the end of the image.
    const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), left));
    // With a width of 512, pixel (3, 1) is at (512 + 3) * 3 = 1545.
    std::memcpy(pp, MI(ifp)->mem + (int64_t{y} * ifp->i->width + x) * 3, n * 3);
    return static_cast<ssize_t>(n);
}

ssize_t mem_write(struct fb *ifp, int x, int y, const unsigned char *pp, size_t count) {
    FB_CK_FB(ifp);
    const int64_t left = fb_pixels_left(ifp->i, x, y);
    if (left < 0) return -1;
    mem_info *mi = MI(ifp);
    if (!mi) return -1;  // never opened
    const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), left));
    std::memcpy(mi->mem + (int64_t{y} * ifp->i->width + x) * 3, pp, n * 3);
    // In write-through mode the attached framebuffer gets the same cut count and its result is
    // returned. mem_dirty stays clear, since nothing is left to send later.
    if (mi->write_thru) return mi->fbp ? fb_write(mi->fbp, x, y, pp, n) : 0;
    mi->mem_dirty = 1;
    return static_cast<ssize_t>(n);
}

int mem_clear(struct fb *ifp, unsigned char *pp) {
    FB_CK_FB(ifp);
    mem_info *mi = MI(ifp);
    if (!mi) return -1;  // never opened
    // A null pp means black.
    const unsigned char c[3] = {pp ? pp[0] : uint8_t{0}, pp ? pp[1] : uint8_t{0},
                                pp ? pp[2] : uint8_t{0}};
    const size_t n = static_cast<size_t>(ifp->i->width) * ifp->i->height;
    // A grey has three equal bytes, so one memset can fill the image; other colours are copied
    // pixel by pixel.
    if (c[0] == c[1] && c[1] == c[2]) {
        std::memset(mi->mem, c[0], n * 3);
    } else {
        for (size_t k = 0; k < n; k++) std::memcpy(mi->mem + 3 * k, c, 3);
    }
    // pp is passed on as given, so a null colour stays null for the attached framebuffer.
    if (mi->write_thru) return mi->fbp ? fb_clear(mi->fbp, pp) : 0;
    mi->mem_dirty = 1;
    return 0;
}

int mem_rmap(struct fb *ifp, fb_colormap *cmp) {
    FB_CK_FB(ifp);
    if (!MI(ifp)) return -1;  // never opened
    *cmp = MI(ifp)->cmap;
    return 0;
}

// A null map stores a linear one here, while write-through passes the null itself on.
int mem_wmap(struct fb *ifp, const fb_colormap *cmp) {
    FB_CK_FB(ifp);
    mem_info *mi = MI(ifp);
    if (!mi) return -1;  // never opened
    if (cmp)
        mi->cmap = *cmp;
    else
        fb_make_linear_cmap(&mi->cmap);
    if (mi->write_thru) return mi->fbp ? fb_wmap(mi->fbp, cmp) : 0;
    mi->cmap_dirty = 1;
    return 0;
}

// The simulated view is set even when nothing is open. The attached framebuffer follows only in
// write-through mode; write_back sends the map and pixels but not the view.
int mem_view(struct fb *ifp, int xc, int yc, int xz, int yz) {
    fb_sim_view(ifp, xc, yc, xz, yz);
    mem_info *mi = MI(ifp);
    if (!mi) return 0;  // never opened
    if (mi->write_thru && mi->fbp) return fb_view(mi->fbp, xc, yc, xz, yz);
    return 0;
}

int mem_getview(struct fb *ifp, int *xc, int *yc, int *xz, int *yz) {
    FB_CK_FB(ifp);
    mem_info *mi = MI(ifp);
    if (!mi) return 0;  // never opened
    // In write-through mode the attached framebuffer answers, and otherwise the simulated view
    // does.
    if (mi->write_thru) return mi->fbp ? fb_getview(mi->fbp, xc, yc, xz, yz) : 0;
    return fb_sim_getview(ifp, xc, yc, xz, yz);
}

// Same scheme as mem_view: the simulated cursor is always set, the attached one only in
// write-through mode.
int mem_cursor(struct fb *ifp, int mode, int x, int y) {
    fb_sim_cursor(ifp, mode, x, y);
    mem_info *mi = MI(ifp);
    if (!mi) return 0;  // never opened
    if (mi->write_thru && mi->fbp) return fb_cursor(mi->fbp, mode, x, y);
    return 0;
}

int mem_getcursor(struct fb *ifp, int *mode, int *x, int *y) {
    FB_CK_FB(ifp);
    mem_info *mi = MI(ifp);
    if (!mi) return 0;  // never opened
    if (mi->write_thru) return mi->fbp ? fb_getcursor(mi->fbp, mode, x, y) : 0;
    return fb_sim_getcursor(ifp, mode, x, y);
}

int mem_setcursor(struct fb *ifp, const unsigned char *bits, int xb, int yb, int xo, int yo) {
    FB_CK_FB(ifp);
    mem_info *mi = MI(ifp);
    if (!mi) return 0;  // never opened
    // fbp needs no test, because mem_open sets write_thru only after the attached framebuffer has
    // opened.
    return mi->write_thru ? fb_setcursor(mi->fbp, bits, xb, yb, xo, yo) : 0;
}

int mem_poll(struct fb *ifp) {
    FB_CK_FB(ifp);
    mem_info *mi = MI(ifp);
    if (!mi) return 0;  // never opened
    return mi->write_thru ? fb_poll(mi->fbp) : 0;
}

int mem_flush(struct fb *ifp) {
    FB_CK_FB(ifp);
    mem_info *mi = MI(ifp);
    if (!mi) return 0;  // never opened
    // With nothing attached there is nobody to send to, so the changes just count as seen.
    if (!mi->fbp) {
        mi->cmap_dirty = mi->mem_dirty = 0;
        return 0;
    }
    // The buffer goes out first, so that the attached framebuffer's own flush covers it.
    write_back(ifp);
    return fb_flush(mi->fbp);
}

int mem_help(struct fb *ifp) {
    FB_CK_FB(ifp);
    fb_describe(memory_interface.i, ifp->i->name);
    fb_log("Usage: /dev/mem[options] [attached_framebuffer]\n");
    for (const mem_option &o : kOptions) fb_log("   %c   %s\n", o.letter, o.help);
    return 0;
}

fb_impl make_mem() {
    fb_impl t = fb_builtin_template(FB_MEMORY_MAGIC, "Memory Buffer", "/dev/mem");
    t.open = mem_open;
    t.close = mem_close;
    t.clear = mem_clear;
    t.read = mem_read;
    t.write = mem_write;
    t.rmap = mem_rmap;
    t.wmap = mem_wmap;
    t.view = mem_view;
    t.getview = mem_getview;
    t.setcursor = mem_setcursor;
    t.cursor = mem_cursor;
    t.getcursor = mem_getcursor;
    t.readrect = fb_sim_readrect;
    t.writerect = fb_sim_writerect;
    t.bwreadrect = fb_sim_bwreadrect;
    t.bwwriterect = fb_sim_bwwriterect;
    t.poll = mem_poll;
    t.flush = mem_flush;
    // Freeing is the same as closing; whichever comes second finds private_data null and does
    // nothing.
    t.free = mem_close;
    t.help = mem_help;
    return t;
}

fb_impl mem_impl = make_mem();

}  // namespace

struct fb memory_interface = {&mem_impl};
