// The display back-end "ps": every frame drawn on it is written to its output file as
// PostScript line drawing in a 4096 x 4096 space, scaled to a square page (4.5 inches by
// default). Wireframes only; colours are ignored and text uses one font. The matrices and the
// pen are kept per display, so two PostScript displays never share their transformation.

#include <display/dm.h>
#include <tcl.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "interp_result.h"
#include "output_slots.h"
#include "vlist_walk.h"

namespace {

// One record per display, allocated zero-filled by ps_open and reached through
// dmp->i->backend_vars. ps_fp stays null until the options have been accepted and the file is
// open.
struct ps_vars {
    FILE *ps_fp;
    // Stdio buffer of ps_fp, so the record must outlive the open stream.
    char ttybuf[1024];
    struct zu_vls fname;
    struct zu_vls font;
    struct zu_vls title;
    struct zu_vls creator;
    // Points per drawing unit, written into NEWPG as the factor for both axes.
    double scale;
    // The width written once into the file's prologue; it is separate from dmp->i->linewidth,
    // which ps_setLineAttr changes.
    int linewidth;
    dm_out::WalkState walk;
};

int ps_count = 0;

ps_vars *pv(struct dm *dmp) {
    return dmp && dmp->i ? static_cast<ps_vars *>(dmp->i->backend_vars) : nullptr;
}

// Doubles as the test for a usable display: null covers a missing display, a missing record and a
// file that is not open.
FILE *out(struct dm *dmp) {
    ps_vars *p = pv(dmp);
    return p ? p->ps_fp : nullptr;
}

// A normalised value in the 0..4096 space.
int dev(double v) { return dm_out::to_int(v * 2047.0 + 2048.0); }

// Does not close the file. ps_close has done that already, and the failed opens get here with no
// file open.
void free_display(struct dm *dmp) {
    if (ps_vars *p = pv(dmp)) {
        zu_vls_free(&p->fname);
        zu_vls_free(&p->font);
        zu_vls_free(&p->title);
        zu_vls_free(&p->creator);
        zu_free(p, "ps_vars");
    }
    dm_out::free_display(dmp);
}

int ps_close(struct dm *dmp) {
    FILE *fp = out(dmp);
    if (!fp) return 1;
    // The trailer matches the %begin(plot) line that ps_open writes.
    std::fputs("%end(plot)\n", fp);
    // Has to precede free_display, because fclose still writes out the buffer that lies in the
    // record.
    std::fclose(fp);
    pv(dmp)->ps_fp = nullptr;
    free_display(dmp);
    return 0;
}

int ps_drawEnd(struct dm *dmp) {
    FILE *fp = out(dmp);
    if (!fp) return 1;
    // The leading percent sign makes showpage a comment, so no page is ejected unless a user edits
    // the file. fputs takes the sign literally, whereas the fprintf calls in ps_open need it
    // doubled.
    std::fputs("% showpage\t% uncomment to use raw file\n", fp);
    std::fflush(fp);
    return 0;
}

int ps_loadMatrix(struct dm *dmp, fastf_t *mat, int) {
    ps_vars *p = pv(dmp);
    // A null matrix leaves the loaded one in force.
    if (!p || !mat) return 1;
    MAT_COPY(p->walk.mod_mat, mat);
    MAT_COPY(p->walk.cur_mat, mat);
    return 0;
}

// PostScript string text: parentheses and backslashes are escaped.
std::string ps_string(const char *s) {
    std::string o;
    for (; *s; ++s) {
        // An unbalanced parenthesis would end the PostScript string too early or too late. For
        // example, a(b is written as a\(b.
        if (*s == '(' || *s == ')' || *s == '\\') o += '\\';
        o += *s;
    }
    return o;
}

int ps_drawString2D(struct dm *dmp, const char *str, fastf_t x, fastf_t y, int size, int) {
    FILE *fp = out(dmp);
    if (!fp || !str) return 1;
    // Sizes other than 1, 2 and 3 fall to DFntS, zero and negative ones included.
    const char *sel = size == 1 ? "DFntM " : size == 2 ? "DFntL " : size == 3 ? "FntH " : "DFntS ";
    std::fputs(sel, fp);
    // The order of the operands matters: moveto takes the two numbers off the stack and leaves the
    // string for show.
    std::fprintf(fp, "(%s) %d %d moveto show\n", ps_string(str).c_str(), dev(x), dev(y));
    return 0;
}

int ps_drawLine2D(struct dm *dmp, fastf_t x1, fastf_t y1, fastf_t x2, fastf_t y2) {
    FILE *fp = out(dmp);
    if (!fp) return 1;
    // dev maps -1 to 1, 0 to 2048 and 1 to 4095. Each segment is a complete path of its own, so no
    // current point has to survive between calls.
    std::fprintf(fp, "newpath %d %d moveto %d %d lineto stroke\n", dev(x1), dev(y1), dev(x2), dev(y2));
    return 0;
}

int ps_drawPoint2D(struct dm *dmp, fastf_t x, fastf_t y) { return ps_drawLine2D(dmp, x, y, x, y); }

int ps_drawVList(struct dm *dmp, struct zv_vlist *vp) {
    FILE *fp = out(dmp);
    if (!fp || !vp) return 1;
    const bool wrote = dm_out::walk(
        dmp, &pv(dmp)->walk, reinterpret_cast<struct zu_list *>(vp), dm_out::DisplayBlock::kPostScript,
        [&](const point_t a, const point_t b) {
            // Only x and y are written; the page is the projection along z. The return value is 1
            // when the walk wrote no segment.
            std::fprintf(fp, "newpath %d %d moveto %d %d lineto stroke\n", dev(a[0]), dev(a[1]),
                         dev(b[0]), dev(b[1]));
        });
    return wrote ? 0 : 1;
}

int ps_setFGColor(struct dm *dmp, unsigned char r, unsigned char g, unsigned char b, int strict,
                  fastf_t transparency) {
    // Accepts any colour for a real display and writes nothing; a null display is logged and gives
    // 1.
    return dmp ? 0 : dm_out::warn_null_fg(r, g, b, strict, transparency);
}

int ps_setLineAttr(struct dm *dmp, int width, int style) {
    if (!dmp) return 1;
    dmp->i->linewidth = width;
    dmp->i->linestyle = style;
    // DDV and NV are procedures defined in the prologue of ps_open, so the names must agree with
    // it. The blank separates the name from whatever is written next. The width is recorded but
    // not written.
    if (FILE *fp = out(dmp)) std::fputs(style == 1 ? "DDV " : "NV ", fp);
    return 0;
}

int ps_setWinBounds(struct dm *dmp, fastf_t *w) {
    if (!dmp || !w) return 1;
    // Reads zclip at the time of the call, so a -z given at the open is already in effect for the
    // first bounds.
    dm_out::set_win_bounds(dmp, w, dm_out::mvars(dmp)->zclip);
    return 0;
}

struct Names {
    static constexpr const char *kSetZClip = "ps_setZClip", *kGetZClip = "ps_getZClip",
                                *kSetBound = "ps_setBound", *kGetBound = "ps_getBound",
                                *kSetBoundFlag = "ps_setBoundFlag", *kGetBoundFlag = "ps_getBoundFlag";
};

const char kUsage[] = "Usage: ps [-f font] [-t title] [-c creator] [-s size in inches] [-l linewidth] file";

// Declared ahead because make_template stores its address, while its body needs ps_impl.
struct dm *ps_open(void *ctx, void *interp, int argc, const char **argv);

dm_impl make_template() {
    dm_impl d = dm_out::base_template<Names>();
    d.open = ps_open;
    d.close = ps_close;
    d.drawEnd = ps_drawEnd;
    d.loadMatrix = ps_loadMatrix;
    d.drawString2D = ps_drawString2D;
    d.drawLine2D = ps_drawLine2D;
    d.drawPoint2D = ps_drawPoint2D;
    d.drawVList = ps_drawVList;
    // Wireframe output for both slots; hidden lines are not removed.
    d.drawVListHiddenLine = ps_drawVList;
    d.draw = dm_out::draw<ps_drawVList>;
    d.setFGColor = ps_setFGColor;
    d.setLineAttr = ps_setLineAttr;
    d.setWinBounds = ps_setWinBounds;
    d.dm_debug = [](struct dm *dmp, int lvl) {
        if (!dmp) return 1;
        dmp->i->debug = lvl;
        return 0;
    };
    d.dm_logfile = [](struct dm *dmp, const char *name) {
        if (!dmp) return 1;
        zu_vls_sprintf(&dmp->i->logfile, "%s", name ? name : "");
        return 0;
    };
    d.name = "ps";
    d.lname = "Screen to PostScript";
    return d;
}

// Only copied from: new_display gives every display its own dm_impl, so its debug level or line
// style stays private to it.
dm_impl ps_impl = make_template();
struct dm dm_ps = {DM_MAGIC, &ps_impl, 0};
const struct dm_plugin plugin = {DM_API, &dm_ps};

// Reads the options; the file name, or an empty string after appending the reason.
bool parse_options(ps_vars *p, dm_out::OutputMVars *m, int argc, const char **argv, dm_out::InterpResult &res) {
    // Returns true as soon as p->fname is set, and arguments after the file name are not read. On
    // false a message has been appended and the caller releases the display.
    for (int k = 1; k < argc; k++) {
        const char *a = argv[k];
        if (!a) break;
        if (a[0] != '-') {
            zu_vls_strcpy(&p->fname, a);
            return true;
        }
        const char opt = a[1];
        // -z takes no value, and anything after the letter is ignored.
        if (opt == 'z') {
            m->zclip = 1;
            continue;
        }
        // strchr also finds the terminating zero of its string, so a lone "-" needs the second
        // test to be rejected.
        if (std::strchr("cftls", opt) == nullptr || opt == '\0') {
            res.append(kUsage);
            return false;
        }
        // The value may be attached, as in -l8, or be the next argument, as in -l 8. A separate
        // value must not begin with a dash, but an attached one may.
        const char *val = a + 2;
        if (!*val) {
            if (k + 1 >= argc || !argv[k + 1] || argv[k + 1][0] == '-') {
                res.append(kUsage);
                return false;
            }
            // Advancing k keeps the value from being taken for the file name in the next round.
            val = argv[++k];
        }
        switch (opt) {
            case 'c': zu_vls_strcpy(&p->creator, val); break;
            case 'f': zu_vls_strcpy(&p->font, val); break;
            case 't': zu_vls_strcpy(&p->title, val); break;
            case 'l':
                if (std::sscanf(val, "%d", &p->linewidth) != 1) {
                    res.append(kUsage);
                    return false;
                }
                break;
            case 's': {
                double inches = 0.0;
                if (std::sscanf(val, "%lf", &inches) != 1) {
                    res.append(kUsage);
                    return false;
                }
                // The factor is 72 points per inch divided by 4096 units. 4.5 inches gives
                // 0.0791015625, and 9 inches gives 0.158203125.
                p->scale = inches * 0.017578125;
                break;
            }
        }
    }
    res.append("no filename specified\n");
    return false;
}

// Text for a comment line: line ends would end the comment and are written as blanks.
std::string comment_text(const char *s) {
    std::string o(s);
    for (char &c : o)
        if (c == '\n' || c == '\r') c = ' ';
    return o;
}

// One PostScript name: the font goes into the file as a literal name.
bool plain_name(const char *s) {
    // Blanks and PostScript delimiters would split the name or start another token after the slash
    // in "/%s findfont".
    for (; *s; ++s)
        if (std::strchr(" \t\r\n()<>[]{}/%", *s)) return false;
    return true;
}

struct dm *ps_open(void *, void *interp_v, int argc, const char **argv) {
    auto *interp = static_cast<Tcl_Interp *>(interp_v);
    if (!interp) return nullptr;
    struct dm *dmp = dm_out::new_display(ps_impl, interp, "ps", &ps_count);
    auto *p = static_cast<ps_vars *>(zu_calloc(1, sizeof(ps_vars), "ps_vars"));
    dmp->i->backend_vars = p;
    dm_out::OutputMVars *m = dm_out::mvars(dmp);
    // Its destructor passes the collected text to the interpreter on each return below, failures
    // included.
    dm_out::InterpResult res(interp);

    // All four strings are initialised before the options are read, because free_display frees
    // them after any failure.
    zu_vls_init(&p->fname);
    zu_vls_init(&p->font);
    zu_vls_init(&p->title);
    zu_vls_init(&p->creator);
    // Defaults go in ahead of parse_options, which overwrites those the user names.
    zu_vls_strcpy(&p->font, "Courier");
    zu_vls_strcpy(&p->title, "No Title");
    zu_vls_strcpy(&p->creator, "LIBDISPLAY dm-ps");
    // 324 points over 4096 units, rounded to four decimals.
    p->scale = 0.0791;
    p->linewidth = 4;
    dm_out::reset(&p->walk);

    if (!parse_options(p, m, argc, argv, res)) {
        free_display(dmp);
        return nullptr;
    }
    // Checked before the file is opened, so a bad font name does not empty an existing file.
    if (!plain_name(zu_vls_addr(&p->font))) {
        res.append(kUsage);
        free_display(dmp);
        return nullptr;
    }
    p->ps_fp = std::fopen(zu_vls_addr(&p->fname), "wb");
    if (!p->ps_fp) {
        res.append("f_ps: Error opening file - ", zu_vls_addr(&p->fname), "\n");
        free_display(dmp);
        return nullptr;
    }
    // Must come before the first write to the stream.
    std::setvbuf(p->ps_fp, p->ttybuf, _IOFBF, sizeof(p->ttybuf));
    FILE *fp = p->ps_fp;
    const char *font = zu_vls_addr(&p->font);
    // Each doubled percent sign in the format prints as one, so the %%%% lines come out as %%
    // comments.
    std::fprintf(fp, "%%!PS-Adobe-1.0\n%%begin(plot)\n%%%%DocumentFonts:  %s\n", font);
    std::fprintf(fp, "%%%%Title: %s\n", comment_text(zu_vls_addr(&p->title)).c_str());
    std::fprintf(fp,
                 "%%%%Creator: %s\n%%%%BoundingBox: 0 0 324 324\t%% 4.5in square, for TeX\n"
                 "%%%%EndComments\n\n",
                 comment_text(zu_vls_addr(&p->creator)).c_str());
    // The font name is used four times. FntH is defined at once, whereas the other three are
    // procedures that look up and scale their font when called.
    std::fprintf(fp,
                 "%d setlinewidth\n\n%% Sizes, made functions to avoid scaling if not needed\n"
                 "/FntH /%s findfont 80 scalefont def\n"
                 "/DFntL { /FntL /%s findfont 73.4 scalefont def } def\n"
                 "/DFntM { /FntM /%s findfont 50.2 scalefont def } def\n"
                 "/DFntS { /FntS /%s findfont 44 scalefont def } def\n",
                 p->linewidth, font, font, font, font);
    // Defines the dash patterns that ps_setLineAttr selects by name, then runs FntH setfont and
    // NEWPG. The scaling has to be in force before the first frame, since all later coordinates
    // are in 0..4096 units. %f keeps six decimals, so 0.0791015625 is written as 0.079102.
    std::fprintf(fp,
                 "\n%% line styles\n/NV { [] 0 setdash } def\t%% normal vectors\n"
                 "/DV { [8] 0 setdash } def\t%% dotted vectors\n"
                 "/DDV { [8 8 32 8] 0 setdash } def\t%% dot-dash vectors\n"
                 "/SDV { [32 8] 0 setdash } def\t%% short-dash vectors\n"
                 "/LDV { [64 8] 0 setdash } def\t%% long-dash vectors\n\n"
                 "/NEWPG {\n\t%f %f scale\t%% 0-4096 to 324 units (4.5 inches)\n} def\n\n"
                 "FntH setfont\nNEWPG\n",
                 p->scale, p->scale);
    dm_out::reset(&p->walk);
    return dmp;
}

}  // namespace

// Exported under its unmangled name for the plugin loader; the returned record is static and must
// not be freed.
extern "C" __attribute__((visibility("default"))) const struct dm_plugin *dm_plugin_info(void) {
    return &plugin;
}
