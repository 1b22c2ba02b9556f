// view faceplate: the overlays drawn on the face of the current view (centre dot, framebuffer
// mode, parameter text, scale bar) and the model and view axes with their fifteen settings.
// The commands only store values in the view's active settings; the display draws them.

#include <string.h>

#include <vector>

#include <geocmd/util.h>
#include <zu/color.h>
#include <zu/opt.h>
#include <zu/vls.h>
#include <zv/view.h>

#include "../../ged_view_cmds_private.h"
#include "settings_private.h"

using namespace view_settings;

namespace {

struct zv_settings *current_settings(FaceplateCtx *fp) {
    struct zview *v = fp->gedp->ged_current_view;
    return v ? v->gv_settings : nullptr;
}

// ---- Centre dot and scale bar ----

int overlay_cmd(FaceplateCtx *fp, struct zv_overlay_state *o, const char *usage,
                const char *purpose, int argc, const char **argv) {
    struct ged *gedp = fp->gedp;
    if (help_words(gedp, argc, argv, usage, purpose)) return GED_OK;
    if (argc == 2) {
        if (!strcmp(argv[1], "1") || !strcmp(argv[1], "0")) {
            o->draw = argv[1][0] == '1' ? 1 : 0;
            return GED_OK;
        }
        zu_vls_printf(gedp->ged_result, "value %s is invalid - valid values are 0 or 1\n",
                      argv[1]);
        return GED_ERROR;
    }
    if (argc == 1) {
        if (!fp->verbosity)
            zu_vls_printf(gedp->ged_result, "%d", o->draw);
        else
            zu_vls_printf(gedp->ged_result, "%d (%d/%d/%d)", o->draw, o->color[0], o->color[1],
                          o->color[2]);
        return GED_OK;
    }
    if (strcmp(argv[1], "color") != 0) {
        zu_vls_printf(gedp->ged_result, "unknown subcommand %s\n", argv[1]);
        return GED_ERROR;
    }
    struct zu_color c;
    struct zu_vls msg = ZU_VLS_EMPTY;
    const int used = zu_opt_color(&msg, (size_t)(argc - 2), argv + 2, &c);
    zu_vls_free(&msg);
    if (used < 0) {
        zu_vls_printf(gedp->ged_result, "invalid color specification\n");
        return GED_ERROR;
    }
    zu_color_to_rgb_ints(&c, &o->color[0], &o->color[1], &o->color[2]);
    return GED_OK;
}

int fp_center_dot(void *ds, int argc, const char **argv) {
    auto *fp = static_cast<FaceplateCtx *>(ds);
    struct zv_settings *s = current_settings(fp);
    static const char *usage = "faceplate [options] center_dot [0|1] [color r/g/b]";
    static const char *purpose = "Enable/disable center dot and set its color.";
    if (!s) return help_words(fp->gedp, argc, argv, usage, purpose) ? GED_OK : GED_ERROR;
    return overlay_cmd(fp, &s->center_dot, usage, purpose, argc, argv);
}

int fp_scale(void *ds, int argc, const char **argv) {
    auto *fp = static_cast<FaceplateCtx *>(ds);
    struct zv_settings *s = current_settings(fp);
    static const char *usage = "faceplate [options] scale [0|1] [color r/g/b]";
    static const char *purpose = "Enable/disable scale and set its color.";
    if (!s) return help_words(fp->gedp, argc, argv, usage, purpose) ? GED_OK : GED_ERROR;
    return overlay_cmd(fp, &s->scale_bar, usage, purpose, argc, argv);
}

// ---- Framebuffer mode ----

int fp_fb(void *ds, int argc, const char **argv) {
    auto *fp = static_cast<FaceplateCtx *>(ds);
    struct ged *gedp = fp->gedp;
    if (help_words(gedp, argc, argv, "faceplate [options] fb [0|1|2]",
                   "Report/set framebuffer mode"))
        return GED_OK;
    struct zv_settings *s = current_settings(fp);
    if (!s) return GED_ERROR;
    if (argc == 2) {
        if (!strcmp(argv[1], "2") || !strcmp(argv[1], "1") || !strcmp(argv[1], "0")) {
            s->fb_mode = argv[1][0] - '0';
            return GED_OK;
        }
        zu_vls_printf(gedp->ged_result, "value %s is invalid - valid values are 0, 1 and 2\n",
                      argv[1]);
        return GED_ERROR;
    }
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "%d", s->fb_mode);
        return GED_OK;
    }
    zu_vls_printf(gedp->ged_result, "invalid command\n");
    return GED_ERROR;
}

// ---- Parameter text ----

// The item flag named by word, or null.
int *params_item(struct zv_params_state *p, const char *word) {
    if (!strcmp(word, "size")) return &p->draw_size;
    if (!strcmp(word, "center")) return &p->draw_center;
    if (!strcmp(word, "az")) return &p->draw_az;
    if (!strcmp(word, "el")) return &p->draw_el;
    if (!strcmp(word, "tw")) return &p->draw_tw;
    if (!strcmp(word, "fps")) return &p->draw_fps;
    return nullptr;
}

int fp_params(void *ds, int argc, const char **argv) {
    auto *fp = static_cast<FaceplateCtx *>(ds);
    struct ged *gedp = fp->gedp;
    if (help_words(gedp, argc, argv,
                   "faceplate [options] params [0|1] [size 0/1] [center 0/1] [az 0/1] [el 0/1] "
                   "[tw 0/1] [fps 0/1] [color r/g/b] [font_size [#]",
                   "Enable/disable params and set color/font size."))
        return GED_OK;
    struct zv_settings *s = current_settings(fp);
    if (!s) return GED_ERROR;
    struct zv_params_state *p = &s->params;
    if (argc == 2) {
        if (!strcmp(argv[1], "1") || !strcmp(argv[1], "0")) {
            p->draw = argv[1][0] == '1' ? 1 : 0;
            return GED_OK;
        }
        if (int *item = params_item(p, argv[1])) {
            zu_vls_printf(gedp->ged_result, "%d", *item);
            return GED_OK;
        }
        if (!strcmp(argv[1], "font_size")) {
            zu_vls_printf(gedp->ged_result, "%d", p->font_size);
            return GED_OK;
        }
        zu_vls_printf(gedp->ged_result, "input %s is invalid\n", argv[1]);
        return GED_ERROR;
    }
    if (argc == 1) {
        if (!fp->verbosity)
            zu_vls_printf(gedp->ged_result, "%d", p->draw);
        else
            zu_vls_printf(gedp->ged_result, "%d[%d] (%d/%d/%d) [%d %d %d %d %d %d]", p->draw,
                          p->font_size, p->color[0], p->color[1], p->color[2], p->draw_size,
                          p->draw_center, p->draw_az, p->draw_el, p->draw_tw, p->draw_fps);
        return GED_OK;
    }
    if (!strcmp(argv[1], "color")) {
        struct zu_color c;
        struct zu_vls msg = ZU_VLS_EMPTY;
        const int used = zu_opt_color(&msg, (size_t)(argc - 2), argv + 2, &c);
        zu_vls_free(&msg);
        if (used < 0) {
            zu_vls_printf(gedp->ged_result, "invalid color specification\n");
            return GED_ERROR;
        }
        zu_color_to_rgb_ints(&c, &p->color[0], &p->color[1], &p->color[2]);
        return GED_OK;
    }
    if (int *item = params_item(p, argv[1])) {
        *item = strcmp(argv[2], "0") == 0 ? 0 : 1;
        return GED_OK;
    }
    if (!strcmp(argv[1], "font_size")) {
        int fs = 0;
        struct zu_vls msg = ZU_VLS_EMPTY;
        const int used = zu_opt_int(&msg, (size_t)(argc - 2), argv + 2, &fs);
        zu_vls_free(&msg);
        if (used < 0) {
            zu_vls_printf(gedp->ged_result, "invalid font size specification\n");
            return GED_ERROR;
        }
        p->font_size = fs;
        return GED_OK;
    }
    zu_vls_printf(gedp->ged_result, "unknown subcommand %s\n", argv[1]);
    return GED_ERROR;
}

// ---- Axes settings ----

struct zv_axes *axes_of(void *ds) {
    return static_cast<struct zv_axes *>(static_cast<GroupCtx *>(ds)->rec);
}
struct ged *gedp_of(void *ds) { return static_cast<GroupCtx *>(ds)->fp->gedp; }

int ax_size(void *ds, int argc, const char **argv) {
    return float_setting(gedp_of(ds), argc, argv, "view faceplate [model|view]_axes size [#]",
                         "adjust axes size", &axes_of(ds)->axes_size, "%f\n", false, 0, nullptr,
                         nullptr);
}
int ax_line_width(void *ds, int argc, const char **argv) {
    return int_setting(gedp_of(ds), argc, argv, "view faceplate [model|view]_axes linewidth [#]",
                       "adjust axes line width", &axes_of(ds)->line_width, false, 1, nullptr);
}
int ax_pos_only(void *ds, int argc, const char **argv) {
    return int_setting(gedp_of(ds), argc, argv, "view faceplate [model|view]_axes pos_only [0|1]",
                       "enable/disable axes decorations", &axes_of(ds)->pos_only, true, 0,
                       nullptr);
}
int ax_axes_color(void *ds, int argc, const char **argv) {
    return color_setting(gedp_of(ds), argc, argv, "view faceplate [model|view]_axes color [r/g/b]",
                         "get/set color of axes", axes_of(ds)->axes_color, nullptr);
}
int ax_label(void *ds, int argc, const char **argv) {
    return int_setting(gedp_of(ds), argc, argv, "view faceplate [model|view]_axes label [0|1]",
                       "enable/disable text labels for axes", &axes_of(ds)->label_flag, true, 0,
                       nullptr);
}
int ax_label_color(void *ds, int argc, const char **argv) {
    return color_setting(gedp_of(ds), argc, argv,
                         "view faceplate [model|view]_axes label_color [r/g/b]",
                         "get/set color of text labels for axes", axes_of(ds)->label_color,
                         nullptr);
}
int ax_triple_color(void *ds, int argc, const char **argv) {
    return int_setting(gedp_of(ds), argc, argv,
                       "view faceplate [model|view]_axes triple_color [0|1]",
                       "enable/disable tri-color mode for axes coloring",
                       &axes_of(ds)->triple_color, true, 0, nullptr);
}
int ax_tick(void *ds, int argc, const char **argv) {
    return int_setting(gedp_of(ds), argc, argv, "view faceplate [model|view]_axes tick [0|1]",
                       "enable/disable axes tick drawing", &axes_of(ds)->tick_enabled, true, 0,
                       nullptr);
}
int ax_tick_length(void *ds, int argc, const char **argv) {
    return int_setting(gedp_of(ds), argc, argv, "view faceplate [model|view]_axes tick_length [#]",
                       "get/set tick length", &axes_of(ds)->tick_length, false, 1, nullptr);
}
int ax_tick_major_length(void *ds, int argc, const char **argv) {
    return int_setting(gedp_of(ds), argc, argv,
                       "view faceplate [model|view]_axes tick_major_length [#]",
                       "get/set tick major length", &axes_of(ds)->tick_major_length, false, 1,
                       nullptr);
}
int ax_tick_interval(void *ds, int argc, const char **argv) {
    return float_setting(gedp_of(ds), argc, argv,
                         "view faceplate [model|view]_axes tick_interval [#]",
                         "get/set tick interval", &axes_of(ds)->tick_interval, "%f\n", false, 0,
                         nullptr, nullptr);
}
int ax_ticks_per_major(void *ds, int argc, const char **argv) {
    return int_setting(gedp_of(ds), argc, argv,
                       "view faceplate [model|view]_axes ticks_per_major [#]",
                       "get/set ticks per major", &axes_of(ds)->ticks_per_major, false, 0,
                       nullptr);
}
int ax_tick_threshold(void *ds, int argc, const char **argv) {
    return int_setting(gedp_of(ds), argc, argv,
                       "view faceplate [model|view]_axes tick_threshold [#]",
                       "get/set tick threshold", &axes_of(ds)->tick_threshold, false, 0, nullptr);
}
int ax_tick_color(void *ds, int argc, const char **argv) {
    return color_setting(gedp_of(ds), argc, argv,
                         "view faceplate [model|view]_axes tick_color [r/g/b]",
                         "get/set color of ticks", axes_of(ds)->tick_color, nullptr);
}
int ax_tick_major_color(void *ds, int argc, const char **argv) {
    return color_setting(gedp_of(ds), argc, argv,
                         "view faceplate [model|view]_axes tick_major_color [r/g/b]",
                         "get/set tick_major_color", axes_of(ds)->tick_major_color, nullptr);
}

const struct zu_cmdtab axes_cmds[] = {{"size", ax_size},
                                      {"line_width", ax_line_width},
                                      {"pos_only", ax_pos_only},
                                      {"axes_color", ax_axes_color},
                                      {"label", ax_label},
                                      {"label_color", ax_label_color},
                                      {"triple_color", ax_triple_color},
                                      {"tick", ax_tick},
                                      {"tick_length", ax_tick_length},
                                      {"tick_major_length", ax_tick_major_length},
                                      {"tick_interval", ax_tick_interval},
                                      {"ticks_per_major", ax_ticks_per_major},
                                      {"tick_threshold", ax_tick_threshold},
                                      {"tick_color", ax_tick_color},
                                      {"tick_major_color", ax_tick_major_color},
                                      {nullptr, nullptr}};

int axes_dispatch(void *ds, int argc, const char **argv, bool model) {
    auto *fp = static_cast<FaceplateCtx *>(ds);
    struct zview *v = fp->gedp->ged_current_view;
    struct zv_axes *a = nullptr;
    if (v && v->gv_settings) a = model ? &v->gv_settings->model_axes : &v->gv_settings->view_axes;
    GroupCtx g = {fp, a};
    GroupDesc desc = {axes_cmds,
                      model ? "view faceplate model_axes subcmd [args]"
                            : "view faceplate view_axes subcmd [args]",
                      "manipulate view axes",
                      model ? "view faceplate model_axes" : "view faceplate view_axes",
                      ": no view current in GED", a ? &a->draw : nullptr, false};
    return group_dispatch(fp->gedp, a ? v : nullptr, &g, &fp->gopts, desc, argc, argv);
}

int fp_model_axes(void *ds, int argc, const char **argv) {
    return axes_dispatch(ds, argc, argv, true);
}
int fp_view_axes(void *ds, int argc, const char **argv) {
    return axes_dispatch(ds, argc, argv, false);
}

const struct zu_cmdtab faceplate_cmds[] = {{"center_dot", fp_center_dot},
                                           {"fb", fp_fb},
                                           {"grid", ged_faceplate_grid},
                                           {"irect", ged_faceplate_irect},
                                           {"model_axes", fp_model_axes},
                                           {"params", fp_params},
                                           {"scale", fp_scale},
                                           {"view_axes", fp_view_axes},
                                           {nullptr, nullptr}};

}  // namespace

int ged_faceplate_core(struct ged *gedp, int argc, const char *argv[]) {
    if (!gedp || argc < 1 || !argv) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);

    int help = 0;
    FaceplateCtx fp = {gedp, 0, faceplate_cmds, nullptr};
    struct zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &help, "Print help"},
        {"v", "verbose", "", zu_opt_incr_long, &fp.verbosity, "Verbose output"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    fp.gopts = d;

    std::vector<const char *> words(argv + 1, argv + argc);
    int left = words.empty() ? 0 : zu_opt_parse(nullptr, words.size(), words.data(), d);
    if (left < 0) left = 0;
    if (left == 0 || help) {
        _ged_subcmd_help(gedp, d, faceplate_cmds, "view faceplate", "[options] subcommand [args]",
                         &fp, 0, nullptr);
        return GED_OK;
    }
    if (!gedp->ged_current_view) {
        zu_vls_printf(gedp->ged_result, ": no current view set");
        return GED_ERROR;
    }
    words.push_back(nullptr);
    int ret = GED_ERROR;
    if (zu_cmd(faceplate_cmds, left, words.data(), 0, &fp, &ret) != 0) {
        zu_vls_printf(gedp->ged_result, "subcommand %s not defined", words[0]);
        return GED_ERROR;
    }
    return ret;
}
