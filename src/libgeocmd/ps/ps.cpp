// ps (postscript): the display list's wireframe as a PostScript page of stroked segments, one
// colour per scene object, inside a fixed 4.5-inch square.

#include <zu/getopt.h>
#include <zu/vls.h>
#include <zv/view.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "../png/capture_walk.h"
#include "ged_checks_private.h"
#include "ged_display_cmds_private.h"
#include "ged_private.h"

namespace {

const char *kUsage =
    "[-a author] [-b] [-c r/g/b] [-f font] [-s size] [-t title] [-x offset] [-y offset] file";

// Outlives a single command: each run hands this same object to the display-list walk, so its
// contents carry over from one run to the next.
ged_capture::Projection projection;

// Text that lands inside the page's comments and font names: control characters could end
// a comment line and smuggle PostScript into the page.
std::string page_text(const char *s) {
    std::string out(s);
    for (char &ch : out) {
        // The cast matters because iscntrl is undefined for negative values, which plain char can
        // hold for bytes above 127. The replacement keeps the length of the text.
        if (std::iscntrl(static_cast<unsigned char>(ch))) ch = '?';
    }
    return out;
}

// A font name is a PostScript name: letters, digits and a few marks only.
bool valid_font(const char *s) {
    // An empty name would leave a bare slash in front of findfont.
    if (!*s) return false;
    for (const char *p = s; *p; p++) {
        const unsigned char ch = static_cast<unsigned char>(*p);
        if (!std::isalnum(ch) && ch != '-' && ch != '_' && ch != '.') return false;
    }
    return true;
}

inline int to_ps(fastf_t v) {
    // Maps view coordinates from -1..1 to the page's 0..4096 grid: -1 gives 1, 0 gives 2048 and 1
    // gives 4095. The fraction is dropped.
    return static_cast<int>(v * 2047 + 2048);
}

}  // namespace

// Reads all options first, then opens the file and writes the page from top to bottom: header
// comments, fonts and line styles, the page transform, an optional border, and the segments. The
// order within the page matters, since the border and the segments are drawn in the grid units
// that the transform sets up.
int ged_postscript_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_view(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_drawable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], kUsage);
        return GED_HELP;
    }

    std::string font = "Courier", title = "No Title", creator = "LIBGEOCMD ps";
    bool border = false;
    double border_colour[3] = {0, 0, 0};
    // This is 324 / 4096, which fits the 4096-unit grid into 4.5 inches at 72 points each.
    double scale = 0.0791015625;
    int xoffset = 0, yoffset = 0;

    // The option scanner keeps its position in a global, so it must be set back before each
    // command or it would continue where the last scan ended.
    zu_optind = 1;
    int c;
    while ((c = zu_getopt(argc, const_cast<char *const *>(argv), "a:bc:f:s:t:x:y:")) != -1) {
        switch (c) {
            case 'a':
                creator = page_text(zu_optarg);
                break;
            case 'b':
                border = true;
                break;
            case 'c': {
                int rgb[3];
                // Any single character may separate the numbers, so 255/128/0 and 255,128,0 both
                // work. All three must be read.
                if (std::sscanf(zu_optarg, "%d%*c%d%*c%d", &rgb[0], &rgb[1], &rgb[2]) != 3) {
                    zu_vls_printf(gedp->ged_result, "%s: bad color - %s", argv[0], zu_optarg);
                    return GED_ERROR;
                }
                for (int k = 0; k < 3; k++) {
                    // Out-of-range values are clamped rather than refused: 300 becomes 255 and is
                    // stored as 1.0, the top of PostScript's colour range.
                    const int v = rgb[k] < 0 ? 0 : rgb[k] > 255 ? 255 : rgb[k];
                    border_colour[k] = v / 255.0;
                }
                break;
            }
            case 'f':
                // The name is written into the page as PostScript code, not as a comment, so a bad
                // one is refused instead of being patched like the title.
                if (!valid_font(zu_optarg)) {
                    zu_vls_printf(gedp->ged_result, "%s: bad font - %s", argv[0], zu_optarg);
                    return GED_ERROR;
                }
                font = zu_optarg;
                break;
            case 's': {
                double inches;
                if (std::sscanf(zu_optarg, "%lf", &inches) != 1) {
                    zu_vls_printf(gedp->ged_result, "%s: bad size - %s", argv[0], zu_optarg);
                    return GED_ERROR;
                }
                if (inches < 0.1) {
                    zu_vls_printf(gedp->ged_result,
                                  "%s: bad size - %s, must be greater than 0.1 inches\n", argv[0],
                                  zu_optarg);
                    return GED_ERROR;
                }
                // Converts inches to points per grid unit. A size of 2 gives 144 / 4096 =
                // 0.03515625.
                scale = inches * 72 / 4096;
                break;
            }
            case 't':
                title = page_text(zu_optarg);
                break;
            case 'x':
            // Offsets are turned into whole points, 72 to the inch, with the fraction dropped: 0.5
            // gives 36. Negative offsets are accepted.
            case 'y': {
                double inches;
                if (std::sscanf(zu_optarg, "%lf", &inches) != 1) {
                    zu_vls_printf(gedp->ged_result, "%s: bad %c offset - %s", argv[0], c,
                                  zu_optarg);
                    return GED_ERROR;
                }
                (c == 'x' ? xoffset : yoffset) = static_cast<int>(inches * 72);
                break;
            }
            default:
                zu_vls_printf(gedp->ged_result, "%s: Unrecognized option - %s", argv[0],
                              argv[zu_optind - 1]);
                return GED_ERROR;
        }
    }
    if (argc - zu_optind != 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], kUsage);
        return GED_ERROR;
    }
    // Opening empties an existing file, so it waits until all options have been accepted. A
    // mistyped option leaves the old file as it was.
    FILE *fp = std::fopen(argv[zu_optind], "wb");
    if (!fp) {
        zu_vls_printf(gedp->ged_result, "%s: Error opening file - %s\n", argv[0], argv[zu_optind]);
        return GED_ERROR;
    }

    const char *f = font.c_str();
    // Each doubled percent sign in these formats prints as one, so four of them give the two that
    // start a PostScript structure comment.
    std::fprintf(fp, "%%!PS-Adobe-1.0\n%%begin(plot)\n%%%%DocumentFonts:  %s\n", f);
    std::fprintf(fp, "%%%%Title: %s\n", title.c_str());
    std::fprintf(fp,
                 "%%%%Creator: %s\n%%%%BoundingBox: 0 0 324 324    %% 4.5in square, for TeX\n"
                 "%%%%EndComments\n\n",
                 creator.c_str());
    // PostScript applies the scale in force at the time of stroking, so this width is in grid
    // units. At the default size 4 units are about 0.32 points.
    std::fprintf(fp, "%d setlinewidth\n\n", 4);
    std::fprintf(fp,
                 "%% Sizes, made functions to avoid scaling if not needed\n"
                 "/FntH /%s findfont 80 scalefont def\n"
                 "/DFntL { /FntL /%s findfont 73.4 scalefont def } def\n"
                 "/DFntM { /FntM /%s findfont 50.2 scalefont def } def\n"
                 "/DFntS { /FntS /%s findfont 44 scalefont def } def\n\n",
                 f, f, f, f);
    // The translation comes before the scaling, so the offsets are in points and do not change
    // with the chosen size. NEWPG is only defined here; the last line of the text runs it.
    std::fprintf(fp,
                 "%% line styles\n"
                 "/NV { [] 0 setdash } def        %% normal vectors\n"
                 "/DV { [8] 0 setdash } def       %% dotted vectors\n"
                 "/DDV { [8 8 32 8] 0 setdash } def       %% dot-dash vectors\n"
                 "/SDV { [32 8] 0 setdash } def   %% short-dash vectors\n"
                 "/LDV { [64 8] 0 setdash } def   %% long-dash vectors\n\n"
                 "/NEWPG {\n"
                 "        %d %d translate\n"
                 "        %f %f scale     %% 0-4096 to 324 units (4.5 inches)\n"
                 "} def\n\n"
                 "FntH setfont\n"
                 "NEWPG\n",
                 xoffset, yoffset, scale, scale);
    // Drawn after NEWPG has run, so the frame follows the page's size and offset. Its colour does
    // not need resetting, as a scene object sets its own.
    if (border) {
        std::fprintf(fp, "%f %f %f setrgbcolor\n", border_colour[0], border_colour[1],
                     border_colour[2]);
        std::fprintf(fp, "newpath 0 0 moveto 4096 0 lineto stroke\n");
        std::fprintf(fp, "newpath 4096 0 moveto 4096 4096 lineto stroke\n");
        std::fprintf(fp, "newpath 4096 4096 moveto 0 4096 lineto stroke\n");
        std::fprintf(fp, "newpath 0 4096 moveto 0 0 lineto stroke\n");
    }

    mat_t m;
    const bool perspective = ged_capture::capture_matrix(gedp->ged_current_view, m, true);
    // Sideways the limits are the view square that to_ps maps onto the page. The depth limits are
    // so wide that they cut nothing off in practice.
    static const fastf_t clip_min[3] = {-1.0, -1.0, -1e73};
    static const fastf_t clip_max[3] = {1.0, 1.0, 1e73};
    // The first function writes an object's colour and the second writes one line segment. A
    // PostScript colour stays in force until the next one is set, so it is written once per object
    // rather than with each segment.
    ged_capture::walk_display_list(
        gedp->i->ged_gdp->gd_headDisplay, m, perspective, projection, clip_min, clip_max,
        [&](struct zv_scene_obj *s) {
            std::fprintf(fp, "%f %f %f setrgbcolor\n", s->color[0] / 255.0, s->color[1] / 255.0,
                         s->color[2] / 255.0);
        },
        [&](const fastf_t *a, const fastf_t *b) {
            // Each segment is a complete path with its own stroke, so no segment depends on the
            // one before it.
            std::fprintf(fp, "newpath %d %d moveto %d %d lineto stroke\n", to_ps(a[X]), to_ps(a[Y]),
                         to_ps(b[X]), to_ps(b[Y]));
        });

    // Comes out as a comment, so the page does not eject itself when it is placed inside another
    // document.
    std::fprintf(fp, "%% showpage   %% uncomment to use raw file\n");
    std::fprintf(fp, "%%end(plot)\n");
    std::fclose(fp);
    return GED_OK;
}
