// A child program for the tests of the back-end scan, which runs once per process: each test
// starts it with its own ZARVIK_ROOT tree and reads what it prints. Every argument is
// one request, "what" or "what:argument"; each prints one line (or the raw text for msgs and
// record).

#include <display/dm.h>
#include <display/fb.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Opens the "rec" back-end, drives a few slots through the generic calls and prints the record
// and what came back.
void drive_rec() {
    const char *argv[] = {"-W", "4", "-N", "2"};
    struct dm *dmp = dm_open(nullptr, nullptr, "REC", 4, argv);
    if (!dmp) {
        std::printf("no rec\n");
        return;
    }
    mat_t m = {3};
    dm_loadmatrix(dmp, m, 1);
    dm_set_fg(dmp, 1, 2, 3, 0, 0.5);
    dm_draw_string_2d(dmp, "hi", 0.25, -0.5, 12, 1);
    dm_draw_dlist(dmp, 9);
    const fastf_t bound = dm_get_bound(dmp);
    const int first = dm_gen_dlists(dmp, 3);
    const int event = dm_event_cmp(dmp, 1, 4);
    std::printf("bound %g genlists %d event %d\n", bound, first, event);
    struct fb *f = dm_get_fb(dmp);
    struct fb *again = dm_get_fb(dmp);
    std::printf("fb %s %dx%d same %d\n", fb_gettype(f), fb_getwidth(f), fb_getheight(f),
                f == again ? 1 : 0);
    const unsigned char row0[12] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    const unsigned char row1[12] = {9, 9, 9, 8, 8, 8, 7, 7, 7, 6, 6, 6};
    fb_write(f, 0, 0, row0, 4);
    fb_write(f, 0, 1, row1, 4);
    unsigned char *img = nullptr;
    dm_get_display_image(dmp, &img, 1, 0);
    std::printf("image");
    for (int k = 0; k < 24 && img; k += 3) std::printf(" %d", img[k]);
    std::printf("\n");
    if (img) zu_free(img, "rec image");
    struct zu_vls rec = ZU_VLS_EMPTY;
    dm_internal_var(&rec, dmp, "record");
    std::printf("%s", zu_vls_cstr(&rec));
    zu_vls_free(&rec);
    dm_close(dmp);
}

}  // namespace

int main(int argc, char **argv) {
    for (int k = 1; k < argc; k++) {
        const std::string req = argv[k];
        const size_t colon = req.find(':');
        const std::string what = req.substr(0, colon);
        const std::string arg = colon == std::string::npos ? "" : req.substr(colon + 1);
        if (what == "msgs") {
            std::printf("%s", dm_init_msgs());
        } else if (what == "list") {
            struct zu_vls v = ZU_VLS_EMPTY;
            dm_list_types(&v, " ");
            std::printf("%s\n", zu_vls_cstr(&v));
            zu_vls_free(&v);
        } else if (what == "open") {
            struct dm *dmp = dm_open(nullptr, nullptr, arg.c_str(), 0, nullptr);
            std::printf("%s\n", dmp ? dm_get_dm_lname(dmp) : "null");
            dm_close(dmp);
        } else if (what == "valid") {
            std::printf("%d\n", dm_validXType(":0", arg.c_str()));
        } else if (what == "best") {
            std::printf("%s\n", dm_bestXType(":0"));
        } else if (what == "default") {
            std::printf("%s\n", dm_default_type());
        } else if (what == "graphics") {
            std::printf("%d\n", dm_have_graphics());
        } else if (what == "gsys") {
            const char *g = dm_graphics_system(arg.c_str());
            std::printf("%s\n", g ? g : "null");
        } else if (what == "fbtype") {
            struct fb *f = fb_open(arg.c_str(), 0, 0);
            std::printf("%s\n", f ? fb_gettype(f) : "null");
            if (f) fb_close(f);
        } else if (what == "fbraw") {
            struct fb *f = fb_raw(arg.c_str());
            std::printf("%s\n", f ? fb_get_name(f) : "null");
            fb_put(f);
        } else if (what == "platform") {
            struct fb_platform_specific *p = fb_get_platform_specific(0x52454342);
            std::printf("%s\n", p ? "record" : "null");
            fb_put_platform_specific(p);
        } else if (what == "loaded") {
            // Whether the library at that path is in the process yet, without loading it
            void *h = dlopen(arg.c_str(), RTLD_NOW | RTLD_NOLOAD);
            std::printf("%d\n", h ? 1 : 0);
            if (h) dlclose(h);
        } else if (what == "root") {
            setenv("ZARVIK_ROOT", arg.c_str(), 1);
        } else if (what == "rec") {
            drive_rec();
        } else {
            std::printf("unknown request %s\n", req.c_str());
        }
    }
    return 0;
}
