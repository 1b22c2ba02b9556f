// The query-ray settings of a context's drawing record: their defaults and the output formats
// read from the installation's format file; the qray command that shows and changes them, and
// the drawing of a query ray's hits as coloured segments.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <geocmd/ged.h>
#include <tracer/db.h>
#include <zu/dir.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/vlist.h>

#include "ged_private.h"
#include "ged_rt_private.h"

const ged_qray_color def_qray_odd_color = {0, 255, 255};
const ged_qray_color def_qray_even_color = {255, 255, 0};
const ged_qray_color def_qray_void_color = {255, 0, 255};
const ged_qray_color def_qray_overlap_color = {255, 255, 255};

namespace {

// Reads "fmt <type> <text>" lines; empty lines and '#' comments are skipped.
std::vector<std::pair<char, std::string>> read_formats() {
    std::vector<std::pair<char, std::string>> fmts;
    char dir[1024];
    if (!zu_dir(dir, sizeof(dir), ZU_DIR_DATA, "vedu", nullptr)) return fmts;
    std::string path = std::string(dir) + "/ged.nrt";
    FILE *fp = std::fopen(path.c_str(), "r");
    if (!fp) return fmts;
    struct zu_vls line = ZU_VLS_EMPTY;
    while (zu_vls_gets(&line, fp) >= 0) {
        const char *s = zu_vls_cstr(&line);
        size_t len = zu_vls_strlen(&line);
        // A kept line too short to hold a type character is skipped as well.
        if (len > 0 && s[0] != '#' && len >= 5) {
            // "fmt " is dropped, then the type, then its blank.
            fmts.emplace_back(s[4], len > 6 ? std::string(s + 6) : std::string());
        }
        zu_vls_trunc(&line, 0);
    }
    zu_vls_free(&line);
    std::fclose(fp);
    return fmts;
}

}  // namespace

extern "C" void qray_init(struct ged_drawable *gdp) {
    if (!gdp) return;
    zu_vls_init(&gdp->gd_qray_basename);
    zu_vls_strcpy(&gdp->gd_qray_basename, "query_ray");
    zu_vls_init(&gdp->gd_qray_script);
    gdp->gd_qray_effects = 'b';
    gdp->gd_qray_cmd_echo = 0;
    gdp->gd_qray_odd_color = def_qray_odd_color;
    gdp->gd_qray_even_color = def_qray_even_color;
    gdp->gd_qray_void_color = def_qray_void_color;
    gdp->gd_qray_overlap_color = def_qray_overlap_color;

    auto fmts = read_formats();
    gdp->gd_qray_fmts = static_cast<ged_qray_fmt *>(
        zu_calloc(fmts.size() + 1, sizeof(ged_qray_fmt), "qray_fmts"));
    for (size_t k = 0; k < fmts.size(); k++) {
        gdp->gd_qray_fmts[k].type = fmts[k].first;
        zu_vls_init(&gdp->gd_qray_fmts[k].fmt);
        zu_vls_strcpy(&gdp->gd_qray_fmts[k].fmt, fmts[k].second.c_str());
    }
    gdp->gd_qray_fmts[fmts.size()].type = '\0';
    zu_vls_init(&gdp->gd_qray_fmts[fmts.size()].fmt);
}

extern "C" void qray_free(struct ged_drawable *gdp) {
    if (!gdp) return;
    zu_vls_free(&gdp->gd_qray_basename);
    zu_vls_free(&gdp->gd_qray_script);
    if (gdp->gd_qray_fmts) {
        for (ged_qray_fmt *f = gdp->gd_qray_fmts; f->type != '\0'; f++) zu_vls_free(&f->fmt);
        zu_free(gdp->gd_qray_fmts, "qray_fmts");
        gdp->gd_qray_fmts = nullptr;
    }
}

extern "C" void qray_data_to_vlist(struct ged *gedp, struct zv_vlblock *vbp,
                                   struct qray_dataList *headp, const fastf_t *dir,
                                   int do_overlaps) {
    if (!gedp || !gedp->dbip || !gedp->i || !gedp->i->ged_gdp || !vbp || !headp || !dir) return;
    const struct ged_drawable *gdp = gedp->i->ged_gdp;
    const fastf_t scale = gedp->dbip->dbi_local2base;
    const auto chain = [vbp](const ged_qray_color &c) { return zv_vlblock_find(vbp, c.r, c.g, c.b); };
    point_t last_out = {0, 0, 0};
    int i = 1;
    struct qray_dataList *ndlp;
    ZU_LIST_FOR(ndlp, qray_dataList, &headp->l) {
        const ged_qray_color &c = do_overlaps ? gdp->gd_qray_overlap_color
                                  : (i % 2) ? gdp->gd_qray_odd_color
                                            : gdp->gd_qray_even_color;
        struct zu_list *vhead = chain(c);
        point_t in_pt, out_pt;
        const fastf_t in[3] = {ndlp->x_in, ndlp->y_in, ndlp->z_in};
        for (int k = 0; k < 3; ++k) {
            out_pt[k] = (in[k] + ndlp->los * dir[k]) * scale;
            in_pt[k] = in[k] * scale;
        }
        zv_vlist_append(vbp->free_vlist_hd, vhead, in_pt, ZV_VLIST_LINE_MOVE);
        zv_vlist_append(vbp->free_vlist_hd, vhead, out_pt, ZV_VLIST_LINE_DRAW);

        // The gap between the previous hit's exit and this entry.
        if (!do_overlaps && i > 1) {
            bool apart = false;
            for (int k = 0; k < 3; ++k) apart |= std::fabs(last_out[k] - in_pt[k]) >= 1e-39;
            if (apart) {
                struct zu_list *vvhead = chain(gdp->gd_qray_void_color);
                zv_vlist_append(vbp->free_vlist_hd, vvhead, last_out, ZV_VLIST_LINE_MOVE);
                zv_vlist_append(vbp->free_vlist_hd, vvhead, in_pt, ZV_VLIST_LINE_DRAW);
            }
        }
        for (int k = 0; k < 3; ++k) last_out[k] = out_pt[k];
        ++i;
    }
}

// ---- The qray command ----

namespace {

void qray_help(struct ged *gedp, const char *name) {
    struct zu_vls *r = gedp->ged_result;
    zu_vls_printf(r, "Usage: %s\n", name);
    zu_vls_printf(r, " qray vars\t\t\tprint a list of all variables (i.e. var = val)\n");
    zu_vls_printf(r, " qray basename [str]\t\tset or get basename for query ray primitives\n");
    zu_vls_printf(r, " qray effects [t|g|b]\t\tset or get effects (i.e. text, graphical or both)\n");
    zu_vls_printf(r, " qray echo [0|1]\t\tset or get command echo\n");
    zu_vls_printf(r, " qray oddcolor [r g b]\t\tset or get color of odd partitions\n");
    zu_vls_printf(r, " qray evencolor [r g b]\t\tset or get color of even partitions\n");
    zu_vls_printf(r, " qray voidcolor [r g b]\t\tset or get color of void areas\n");
    zu_vls_printf(r, " qray overlapcolor [r g b]\tset or get color of overlap areas\n");
    zu_vls_printf(r, " qray fmt [r|h|p|f|m|o|g [str]]\tset or get format string(s)\n");
    zu_vls_printf(r, " qray script [str]\t\tset or get the vedu script string\n");
    zu_vls_printf(r, " qray [help]\t\t\tprint this help message\n");
}

struct ged_qray_fmt *find_fmt(struct ged_drawable *gdp, const char *type) {
    for (struct ged_qray_fmt *f = gdp->gd_qray_fmts; f && f->type != '\0'; ++f) {
        if (f->type == type[0]) return f;
    }
    return nullptr;
}

void print_formats(struct ged *gedp, struct ged_drawable *gdp) {
    for (struct ged_qray_fmt *f = gdp->gd_qray_fmts; f && f->type != '\0'; ++f)
        zu_vls_printf(gedp->ged_result, "%s\n", zu_vls_cstr(&f->fmt));
}

void print_color(struct ged *gedp, const char *format, const ged_qray_color &c) {
    zu_vls_printf(gedp->ged_result, format, c.r, c.g, c.b);
}

ged_qray_color *color_of(struct ged_drawable *gdp, const std::string &sub) {
    if (sub == "oddcolor") return &gdp->gd_qray_odd_color;
    if (sub == "evencolor") return &gdp->gd_qray_even_color;
    if (sub == "voidcolor") return &gdp->gd_qray_void_color;
    if (sub == "overlapcolor") return &gdp->gd_qray_overlap_color;
    return nullptr;
}

int qray_fmt(struct ged *gedp, struct ged_drawable *gdp, int argc, const char *argv[]) {
    if (argc == 2) {
        print_formats(gedp, gdp);
        return GED_OK;
    }
    if (argc > 4) {
        zu_vls_printf(gedp->ged_result, "The 'qray fmt' command accepts 0, 1 or 2 arguments\n");
        return GED_ERROR;
    }
    struct ged_qray_fmt *f = find_fmt(gdp, argv[2]);
    if (!f) {
        zu_vls_printf(gedp->ged_result, "qray: unrecognized format type: '%s'\n", argv[2]);
        qray_help(gedp, argv[0]);
        return GED_ERROR;
    }
    if (argc == 3)
        zu_vls_printf(gedp->ged_result, "%s", zu_vls_cstr(&f->fmt));
    else
        zu_vls_strcpy(&f->fmt, argv[3]);
    return GED_OK;
}

// basename and script: a text shown or set.
int qray_text(struct ged *gedp, struct zu_vls *value, const char *what, int argc,
              const char *argv[]) {
    if (argc == 2) {
        zu_vls_printf(gedp->ged_result, "%s", zu_vls_cstr(value));
        return GED_OK;
    }
    if (argc == 3) {
        zu_vls_strcpy(value, argv[2]);
        return GED_OK;
    }
    zu_vls_printf(gedp->ged_result, "The 'qray %s' command accepts 0 or 1 argument\n", what);
    return GED_ERROR;
}

int qray_effects(struct ged *gedp, struct ged_drawable *gdp, int argc, const char *argv[]) {
    if (argc == 2) {
        zu_vls_printf(gedp->ged_result, "%c", gdp->gd_qray_effects);
        return GED_OK;
    }
    if (argc != 3) {
        zu_vls_printf(gedp->ged_result, "The 'qray effects' command accepts 0 or 1 argument\n");
        return GED_ERROR;
    }
    const char c = argv[2][0];
    if (c != 't' && c != 'g' && c != 'b') {
        zu_vls_printf(gedp->ged_result, "qray effects: bad value - %s", argv[2]);
        return GED_ERROR;
    }
    gdp->gd_qray_effects = c;
    return GED_OK;
}

int qray_echo(struct ged *gedp, struct ged_drawable *gdp, int argc, const char *argv[]) {
    if (argc == 2) {
        zu_vls_printf(gedp->ged_result, "%s", gdp->gd_qray_cmd_echo ? "1" : "0");
        return GED_OK;
    }
    if (argc != 3) {
        zu_vls_printf(gedp->ged_result, "The 'qray echo' command accepts 0 or 1 argument\n");
        return GED_ERROR;
    }
    int value = 0;
    if (sscanf(argv[2], "%d", &value) != 1) {
        zu_vls_printf(gedp->ged_result, "qray echo: bad value - %s", argv[2]);
        return GED_ERROR;
    }
    gdp->gd_qray_cmd_echo = value ? 1 : 0;
    return GED_OK;
}

int qray_color(struct ged *gedp, ged_qray_color *color, int argc, const char *argv[]) {
    if (argc == 2) {
        print_color(gedp, "%d %d %d", *color);
        return GED_OK;
    }
    if (argc != 5) {
        zu_vls_printf(gedp->ged_result, "The 'qray %s' command accepts 0 or 3 arguments\n", argv[1]);
        return GED_ERROR;
    }
    int rgb[3];
    for (int k = 0; k < 3; ++k) {
        if (sscanf(argv[2 + k], "%d", &rgb[k]) != 1 || rgb[k] < 0 || rgb[k] > 255) {
            zu_vls_printf(gedp->ged_result, "qray %s %s %s %s - bad value", argv[1], argv[2],
                          argv[3], argv[4]);
            return GED_ERROR;
        }
    }
    *color = {static_cast<unsigned char>(rgb[0]), static_cast<unsigned char>(rgb[1]),
              static_cast<unsigned char>(rgb[2])};
    return GED_OK;
}

void qray_vars(struct ged *gedp, struct ged_drawable *gdp) {
    struct zu_vls *r = gedp->ged_result;
    zu_vls_printf(r, "basename = %s\n", zu_vls_cstr(&gdp->gd_qray_basename));
    zu_vls_printf(r, "script = %s\n", zu_vls_cstr(&gdp->gd_qray_script));
    zu_vls_printf(r, "effects = %c\n", gdp->gd_qray_effects);
    zu_vls_printf(r, "echo = %d\n", gdp->gd_qray_cmd_echo);
    print_color(gedp, "oddcolor = %d %d %d\n", gdp->gd_qray_odd_color);
    print_color(gedp, "evencolor = %d %d %d\n", gdp->gd_qray_even_color);
    print_color(gedp, "voidcolor = %d %d %d\n", gdp->gd_qray_void_color);
    print_color(gedp, "overlapcolor = %d %d %d\n", gdp->gd_qray_overlap_color);
    print_formats(gedp, gdp);
}

}  // namespace

int ged_qray_core(struct ged *gedp, int argc, const char *argv[]) {
    if (!gedp || argc < 1 || !argv) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    struct ged_drawable *gdp = gedp->i ? gedp->i->ged_gdp : nullptr;
    if (!gdp) {
        zu_vls_printf(gedp->ged_result, "A drawable does not exist.");
        return GED_ERROR;
    }
    if (argc == 1) {
        qray_help(gedp, argv[0]);
        return GED_HELP;
    }

    // A saved line that holds an error text instead of values.
    const char *const kNotOpen[] = {"A", "database", "is", "not", "open!"};
    bool corrupt = argc >= 4 && std::strcmp(argv[3], "A database is not open!") == 0;
    if (argc == 7) {
        bool words = true;
        for (int k = 0; k < 5; ++k) words = words && std::strcmp(argv[2 + k], kNotOpen[k]) == 0;
        corrupt = corrupt || words;
    }
    if (corrupt) {
        zu_vls_printf(gedp->ged_result, "WARNING: Corrupt qray line encountered.\n");
        return GED_ERROR;
    }
    if (argc >= 7) {
        qray_help(gedp, argv[0]);
        return GED_ERROR;
    }

    const std::string sub = argv[1];
    if (sub == "fmt") return qray_fmt(gedp, gdp, argc, argv);
    if (sub == "basename") return qray_text(gedp, &gdp->gd_qray_basename, "basename", argc, argv);
    if (sub == "script") return qray_text(gedp, &gdp->gd_qray_script, "scripts", argc, argv);
    if (sub == "effects") return qray_effects(gedp, gdp, argc, argv);
    if (sub == "echo") return qray_echo(gedp, gdp, argc, argv);
    if (ged_qray_color *color = color_of(gdp, sub)) return qray_color(gedp, color, argc, argv);
    if (sub == "vars") {
        qray_vars(gedp, gdp);
        return GED_OK;
    }
    if (sub == "help") {
        qray_help(gedp, argv[0]);
        return GED_HELP;
    }
    zu_vls_printf(gedp->ged_result, "qray: unrecognized command: '%s'\n", argv[1]);
    qray_help(gedp, argv[0]);
    return GED_ERROR;
}
