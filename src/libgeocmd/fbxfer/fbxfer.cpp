// fb2pix, fbclear, pix2fb and png2fb: pixels between the framebuffer of the current view's
// display manager and raw pix or PNG files. The framebuffer library does the pixel work; the
// commands parse their options and show the result.

#include <display/dm.h>
#include <display/fb.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zu/getopt.h>
#include <zu/log.h>
#include <zu/parallel.h>
#include <zu/vls.h>
#include <zv/view.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ged_display_cmds_private.h"
#include "ged_private.h"

namespace {

const char *kFb2pixUsage =
    "Usage: fb-pix [-h -i -c] \n\t[-s squaresize] [-w width] [-n height] [file.pix]\n";
const char *kPix2fbUsage =
    "Usage: pix-fb [-a -h -i -c -z -1] [-m #lines] [-F framebuffer]\n"
    "\t[-s squarefilesize] [-w file_width] [-n file_height]\n"
    "\t[-x file_xoff] [-y file_yoff] [-X scr_xoff] [-Y scr_yoff]\n"
    "\t[-S squarescrsize] [-W scr_width] [-N scr_height] [-p seconds]\n"
    "\t[file.pix]\n";
const char *kPng2fbUsage =
    "Usage: png2fb [-H -i -c -v -z -1] [-m #lines]\n\t[-g screen_gamma]\n"
    "\t[-x file_xoff] [-y file_yoff] [-X scr_xoff] [-Y scr_yoff]\n"
    "\t[-S squarescrsize] [file.png]\n";
const char *kFbclearUsage = "\nUsage: fbclear [rgb]";

// One text for each link that can be missing between the command and its framebuffer. The commands
// fill it by position, so the order of the members must not change.
struct Messages {
    const char *no_view, *no_dm, *no_fb;
};

// The framebuffer of the current view's display manager; null with the message.
struct fb *find_fb(struct ged *gedp, const Messages &m, struct dm **dmpp) {
    // Follows view, display manager and framebuffer in turn and stops at the first that is
    // missing, leaving its message in the result. The display manager is handed out only once it
    // is found, so callers start with a null pointer and use it only when the framebuffer is not
    // null.
    struct zview *v = gedp->ged_current_view;
    if (!v) {
        zu_vls_printf(gedp->ged_result, "%s", m.no_view);
        return nullptr;
    }
    // The view keeps its display as an untyped pointer, so the cast relies on it being a display
    // manager.
    auto *dmp = static_cast<struct dm *>(v->gv_display);
    if (!dmp) {
        zu_vls_printf(gedp->ged_result, "%s", m.no_dm);
        return nullptr;
    }
    struct fb *fbp = dm_get_fb(dmp);
    if (!fbp) zu_vls_printf(gedp->ged_result, "%s", m.no_fb);
    *dmpp = dmp;
    return fbp;
}

// Returns the code it is given, so a command can end with one statement: GED_HELP when help is
// due, GED_ERROR when fbclear gets too many words.
int usage(struct ged *gedp, const char *name, const char *text, int ret) {
    zu_vls_printf(gedp->ged_result, "Usage: %s %s", name, text);
    return ret;
}

// Shows the whole framebuffer on the display.
void refresh(struct dm *dmp, struct fb *fbp) {
    // The refresh has to stand between begin and end, which bracket the drawing on the display.
    dm_draw_begin(dmp);
    fb_refresh(fbp, 0, 0, fb_getwidth(fbp), fb_getheight(fbp));
    dm_draw_end(dmp);
}

// The common start: the command name, then the view, display manager and framebuffer.
struct fb *start(struct ged *gedp, int argc, const Messages &m, struct dm **dmpp, int *ret) {
    *ret = GED_OK;
    // Drops text left by an earlier command. A null return means the command must stop and return
    // the code in ret: the missing-name code when there is not even a command name, otherwise
    // GED_ERROR.
    zu_vls_trunc(gedp->ged_result, 0);
    // Checked before anything else because the commands use argv[0] in their usage texts without a
    // test of their own.
    if (argc < 1) {
        *ret = GED_CMD_NAME_MISSING(gedp);
        return nullptr;
    }
    struct fb *fbp = find_fb(gedp, m, dmpp);
    if (!fbp) {
        *ret = GED_ERROR;
        return nullptr;
    }
    zu_vls_trunc(gedp->ged_result, 0);
    return fbp;
}

}  // namespace

int ged_fb2pix_core(struct ged *gedp, int argc, const char *argv[]) {
    if (!gedp) return GED_ERROR;
    struct dm *dmp = nullptr;
    int ret = GED_OK;
    struct fb *fbp = start(gedp, argc,
                           {": no current view set\n", ": no current display manager set\n",
                            "display manager does not have a framebuffer"},
                           &dmp, &ret);
    if (!fbp) return ret;
    // A bare command name shows the help, so writing to standard output takes at least one option.
    if (argc == 1) return usage(gedp, argv[0], kFb2pixUsage, GED_HELP);

    int crunch = 0, inverse = 0, width = 512, height = 512;
    // zu_getopt() keeps its place in a global variable. Without this reset the scan would start
    // where the last command in the same process stopped.
    zu_optind = 1;
    int c;
    while ((c = zu_getopt(argc, const_cast<char *const *>(argv), "ciF:s:w:n:h?")) != -1) {
        switch (c) {
            case 'c':
                crunch = 1;
                break;
            case 'i':
                inverse = 1;
                break;
            case 's':
                // Options apply in the order given: "-s 256 -n 100" gives 256 by 100, while "-n
                // 100 -s 256" gives 256 by 256. atoi() turns a word that is no number into 0
                // without an error.
                width = height = std::atoi(zu_optarg);
                break;
            case 'w':
                width = std::atoi(zu_optarg);
                break;
            case 'n':
                height = std::atoi(zu_optarg);
                break;
            default:
                return usage(gedp, argv[0], kFb2pixUsage, GED_HELP);
        }
    }
    FILE *fp = nullptr;
    // After the scan zu_optind points at the first word that is not an option, which is the file
    // name.
    if (zu_optind < argc) {
        const char *file = argv[zu_optind++];
        fp = std::fopen(file, "wb");
        if (!fp) {
            std::fprintf(stderr, "fb-pix: cannot open \"%s\" for writing\n", file);
            return usage(gedp, argv[0], kFb2pixUsage, GED_HELP);
        }
        // The mode makes the file read-only for later opens. The descriptor is already open for
        // writing, so the pixels below still go through.
        fchmod(fileno(fp), 0444);
    } else {
        // Raw pixels are not sent to a terminal; standard output must lead to a file or a pipe.
        if (isatty(fileno(stdout))) return usage(gedp, argv[0], kFb2pixUsage, GED_HELP);
        fp = stdout;
    }
    if (zu_optind < argc) std::fprintf(stderr, "fb-pix: excess argument(s) ignored\n");

    const int r = fb_write_fp(fbp, fp, width, height, crunch, inverse, gedp->ged_result);
    // Closed before the result is looked at, so a failed write does not leave the file open.
    // Standard output belongs to the host process and stays open.
    if (fp != stdout) std::fclose(fp);
    if (r) return GED_ERROR;
    refresh(dmp, fbp);
    return GED_OK;
}

int ged_fbclear_core(struct ged *gedp, int argc, const char *argv[]) {
    if (!gedp) return GED_ERROR;
    struct dm *dmp = nullptr;
    int ret = GED_OK;
    struct fb *fbp =
        start(gedp, argc,
              {"no display manager currently active", "no display manager currently active",
               "display manager does not have a framebuffer"},
              &dmp, &ret);
    if (!fbp) return ret;
    // The colour is a single word holding three numbers, as in fbclear "255 0 0". Three separate
    // words make argc 4 and end here.
    if (argc > 2) return usage(gedp, argv[0], kFbclearUsage, GED_ERROR);

    // Black, used when no colour is given.
    unsigned char colour[3] = {0, 0, 0};
    if (argc == 2) {
        int rgb[3];
        // All three numbers must be read; "255 0" stops the command before anything is cleared.
        if (std::sscanf(argv[1], "%d %d %d", &rgb[0], &rgb[1], &rgb[2]) != 3) {
            zu_log("fb_clear: bad color spec - %s", argv[1]);
            return GED_ERROR;
        }
        // Values outside a byte are clamped and do not wrap: "300 -5 128" becomes 255, 0, 128.
        for (int k = 0; k < 3; k++)
            colour[k] = static_cast<unsigned char>(rgb[k] < 0 ? 0 : rgb[k] > 255 ? 255 : rgb[k]);
    }
    if (fb_clear(fbp, colour)) return GED_ERROR;
    refresh(dmp, fbp);
    // Marks the display for redrawing; of the four commands only this one does so in addition to
    // the refresh.
    dm_set_dirty(dmp, 1);
    return GED_OK;
}

int ged_pix2fb_core(struct ged *gedp, int argc, const char *argv[]) {
    if (!gedp) return GED_ERROR;
    struct dm *dmp = nullptr;
    int ret = GED_OK;
    struct fb *fbp = start(gedp, argc,
                           {": no current view set\n", ": no current display manager set\n",
                            "display manager does not have a framebuffer"},
                           &dmp, &ret);
    if (!fbp) return ret;
    if (argc == 1) return usage(gedp, argv[0], kPix2fbUsage, GED_HELP);

    int one_line = 0, multiple_lines = 0, autosize = 0, inverse = 0, clear = 0, zoom = 0;
    int pause_sec = 0;
    int file_width = 512, file_height = 512, file_xoff = 0, file_yoff = 0;
    // A screen size that is not given goes to the library as 0.
    int scr_xoff = 0, scr_yoff = 0, scr_width = 0, scr_height = 0;
    zu_optind = 1;
    int c;
    while ((c = zu_getopt(argc, const_cast<char *const *>(argv),
                          "1m:aiczF:p:s:w:n:x:y:X:Y:S:W:N:h?")) != -1) {
        switch (c) {
            case '1':
                one_line = 1;
                break;
            case 'm':
                multiple_lines = std::atoi(zu_optarg);
                break;
            case 'a':
                // The last word on size wins: -s, -w and -n each clear this flag. "-a -s 256"
                // reads a 256 by 256 file, and "-s 256 -a" leaves autosize on.
                autosize = 1;
                break;
            case 'i':
                inverse = 1;
                break;
            case 'c':
                clear = 1;
                break;
            case 'z':
                zoom = 1;
                break;
            case 'p':
                pause_sec = std::atoi(zu_optarg);
                break;
            case 's':
                // Sets both sides; a later -w or -n still replaces one of them.
                file_width = file_height = std::atoi(zu_optarg);
                autosize = 0;
                break;
            case 'w':
                file_width = std::atoi(zu_optarg);
                autosize = 0;
                break;
            case 'n':
                file_height = std::atoi(zu_optarg);
                autosize = 0;
                break;
            case 'x':
                file_xoff = std::atoi(zu_optarg);
                break;
            case 'y':
                file_yoff = std::atoi(zu_optarg);
                break;
            case 'X':
                scr_xoff = std::atoi(zu_optarg);
                break;
            case 'Y':
                scr_yoff = std::atoi(zu_optarg);
                break;
            case 'S':
                scr_width = scr_height = std::atoi(zu_optarg);
                break;
            case 'W':
                scr_width = std::atoi(zu_optarg);
                break;
            case 'N':
                scr_height = std::atoi(zu_optarg);
                break;
            default:
                return usage(gedp, argv[0], kPix2fbUsage, GED_HELP);
        }
    }
    // Descriptor 0 is standard input, the source when no file is named; the name "-" and fileinput
    // 0 tell the library the same.
    int fd = 0;
    const char *file_name = "-";
    int fileinput = 0;
    if (zu_optind < argc) {
        file_name = argv[zu_optind++];
        fd = open(file_name, O_RDONLY);
        if (fd < 0) {
            // A source that cannot be opened fails the command; the host process goes on.
            std::perror(file_name);
            std::fprintf(stderr, "pix-fb: cannot open \"%s\" for reading\n", file_name);
            // Unlike fb2pix and png2fb, which show their usage when the file cannot be opened,
            // this returns a plain error.
            return GED_ERROR;
        }
        fileinput = 1;
    } else if (isatty(fileno(stdin))) {
        // With no file and a terminal as input there is no pixel data to wait for, so the help is
        // shown.
        return usage(gedp, argv[0], kPix2fbUsage, GED_HELP);
    }
    if (zu_optind < argc) std::fprintf(stderr, "pix-fb: excess argument(s) ignored\n");

    // Most of these arguments are plain integers, so the compiler would not notice two that are
    // swapped. The flags come in the order one_line, multiple_lines, autosize, inverse, clear,
    // zoom, which differs from fb_read_png().
    const int r = fb_read_fd(fbp, fd, file_width, file_height, file_xoff, file_yoff, scr_width,
                             scr_height, scr_xoff, scr_yoff, fileinput, file_name, one_line,
                             multiple_lines, autosize, inverse, clear, zoom, gedp->ged_result);
    // Standard input is left open for the host process.
    if (fd != 0) close(fd);
    // zu_snooze() takes microseconds. The cast comes before the multiplication because in 32 bits
    // the product would overflow from 2148 seconds on. The pause also happens after a failed read,
    // and before the refresh.
    if (pause_sec > 0) zu_snooze(static_cast<int64_t>(pause_sec) * 1000000);
    if (r) return GED_ERROR;
    refresh(dmp, fbp);
    return GED_OK;
}

int ged_png2fb_core(struct ged *gedp, int argc, const char *argv[]) {
    if (!gedp) return GED_ERROR;
    struct dm *dmp = nullptr;
    int ret = GED_OK;
    struct fb *fbp = start(gedp, argc,
                           {"no current view set\n", "no display manager currently active",
                            "display manager does not have a framebuffer"},
                           &dmp, &ret);
    if (!fbp) return ret;
    if (argc == 1) return usage(gedp, argv[0], kPng2fbUsage, GED_HELP);

    int one_line = 0, multiple_lines = 0, header_only = 0, inverse = 0, clear = 0, verbose = 0;
    int zoom = 0, file_xoff = 0, file_yoff = 0, scr_xoff = 0, scr_yoff = 0;
    // A gamma of 1 is the neutral exponent; -g replaces it through atof(), which gives 0 for a
    // word that is no number.
    double gamma = 1.0;
    zu_optind = 1;
    int c;
    while ((c = zu_getopt(argc, const_cast<char *const *>(argv), "1m:g:HicvzF:x:y:X:Y:S:W:N:h?")) !=
           -1) {
        switch (c) {
            case '1':
                one_line = 1;
                break;
            case 'm':
                multiple_lines = std::atoi(zu_optarg);
                break;
            case 'g':
                gamma = std::atof(zu_optarg);
                break;
            case 'H':
                header_only = 1;
                break;
            case 'i':
                inverse = 1;
                break;
            case 'c':
                clear = 1;
                break;
            case 'v':
                verbose = 1;
                break;
            case 'z':
                zoom = 1;
                break;
            case 'x':
                file_xoff = std::atoi(zu_optarg);
                break;
            case 'y':
                file_yoff = std::atoi(zu_optarg);
                break;
            case 'X':
                scr_xoff = std::atoi(zu_optarg);
                break;
            case 'Y':
                scr_yoff = std::atoi(zu_optarg);
                break;
            default:
                return usage(gedp, argv[0], kPng2fbUsage, GED_HELP);
        }
    }
    // Replaced only when a file is named, and compared with stdin again below to decide whether to
    // close it.
    FILE *fp = stdin;
    if (zu_optind < argc) {
        const char *file = argv[zu_optind++];
        fp = std::fopen(file, "rb");
        if (!fp) {
            std::perror(file);
            std::fprintf(stderr, "png-fb: cannot open \"%s\" for reading\n", file);
            return usage(gedp, argv[0], kPng2fbUsage, GED_HELP);
        }
    } else if (isatty(fileno(stdin))) {
        return usage(gedp, argv[0], kPng2fbUsage, GED_HELP);
    }
    if (zu_optind < argc) std::fprintf(stderr, "png-fb: excess argument(s) ignored\n");

    // Here clear, zoom and inverse come before one_line and multiple_lines, so the argument list
    // cannot be copied from the fb_read_fd() call.
    const int r =
        fb_read_png(fbp, fp, file_xoff, file_yoff, scr_xoff, scr_yoff, clear, zoom, inverse,
                    one_line, multiple_lines, verbose, header_only, gamma, gedp->ged_result);
    if (fp != stdin) std::fclose(fp);
    // Done before the result is tested, so the display is refreshed after a failed read too;
    // pix2fb refreshes only after success.
    refresh(dmp, fbp);
    return r ? GED_ERROR : GED_OK;
}
