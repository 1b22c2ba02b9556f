/*
 * Gives every wrapper and view subcommand handler one common signature, so that a command table
 * row can hold any of them and the dispatcher can call them all in the same way. A general wrapper
 * runs the library command passed to it as func and adds work around it, such as a refresh, a view
 * lookup or a prompt for missing arguments. Declaring them with one macro keeps the signatures
 * identical, and C linkage covers the whole set.
 */
#pragma once
// The wrappers of the command tables and the handlers of the view subcommands.

#include <tclbind/tclbind.h>

// The dispatcher passes the row's func, usage and max_args as the last three parameters, and
// argv[0] is the subcommand's name rather than the object's. A change here must be matched in each
// definition and in the dispatcher's call.
#define TO_HANDLER(name) \
    int name(struct ged *gedp, int argc, const char *argv[], to_ged_func_t func, \
             const char *usage, int maxargs)

extern "C" {
TO_HANDLER(to_wrap_plain);
TO_HANDLER(to_wrap_refresh);
TO_HANDLER(to_wrap_autoview);
TO_HANDLER(to_more_args_func);
TO_HANDLER(to_wrap_view_refresh);
TO_HANDLER(to_wrap_view_callback);
TO_HANDLER(to_wrap_view_both);
TO_HANDLER(to_wrap_dm);
TO_HANDLER(to_wrap_dplot);
TO_HANDLER(to_wrap_lod);
TO_HANDLER(to_wrap_draw_after);
TO_HANDLER(to_wrap_mouse_add);
TO_HANDLER(to_wrap_mouse_move);
// Fills a table row that has no handler of its own, so that its name still resolves and answers
// with a message.
TO_HANDLER(to_not_built);
TO_HANDLER(to_configure);
TO_HANDLER(to_autoview);
TO_HANDLER(to_redraw);
TO_HANDLER(to_delete_view);
TO_HANDLER(to_dlist_on);
TO_HANDLER(to_edit_motion_delta_callback);
TO_HANDLER(to_handle_expose);
TO_HANDLER(to_hide_view);
TO_HANDLER(to_init_view_bindings);
TO_HANDLER(to_list_views);
TO_HANDLER(to_listen);
TO_HANDLER(to_more_args_callback);
TO_HANDLER(to_new_view);
TO_HANDLER(to_refresh);
TO_HANDLER(to_refresh_all);
TO_HANDLER(to_refresh_on);
TO_HANDLER(to_rt_end_callback);
TO_HANDLER(to_set_fb_mode);
TO_HANDLER(to_view_callback);
TO_HANDLER(to_view_win_size);
TO_HANDLER(to_data_set);
TO_HANDLER(to_data_lines);
TO_HANDLER(to_axes);
TO_HANDLER(to_faceplate);
TO_HANDLER(to_prim_label);
TO_HANDLER(data_polygons);
TO_HANDLER(to_mode);
TO_HANDLER(to_rect_mode);
TO_HANDLER(to_data_move_mode);
TO_HANDLER(to_idle_mode);
TO_HANDLER(to_data_pick);
TO_HANDLER(to_data_move);
TO_HANDLER(to_get_prev_mouse);
TO_HANDLER(to_mouse_constrain_rot);
TO_HANDLER(to_mouse_constrain_trans);
TO_HANDLER(to_mouse_data_scale);
TO_HANDLER(to_mouse_orotate);
TO_HANDLER(to_mouse_oscale);
TO_HANDLER(to_mouse_otranslate);
TO_HANDLER(to_mouse_ray);
TO_HANDLER(to_mouse_rect);
TO_HANDLER(to_mouse_rot);
TO_HANDLER(to_mouse_scale);
TO_HANDLER(to_mouse_trans);
TO_HANDLER(to_sketch);
TO_HANDLER(to_mouse_find);
TO_HANDLER(to_mouse_move_arb);
TO_HANDLER(to_mouse_move_bot_pnt);
TO_HANDLER(to_mouse_move_bot_pnts);
TO_HANDLER(to_mouse_select);
TO_HANDLER(to_mouse_selection_translate);
TO_HANDLER(to_base2local);
TO_HANDLER(to_bg);
TO_HANDLER(to_blast);
TO_HANDLER(to_bot_move);
TO_HANDLER(to_bot_split);
TO_HANDLER(to_bounds);
TO_HANDLER(to_cp);
TO_HANDLER(to_data_vZ);
TO_HANDLER(to_fit_png_image);
TO_HANDLER(to_fontsize);
TO_HANDLER(to_light);
TO_HANDLER(to_local2base);
TO_HANDLER(to_make);
TO_HANDLER(to_mirror);
TO_HANDLER(to_paint_rect_area);
TO_HANDLER(to_rt_gettrees);
TO_HANDLER(to_screen2model);
TO_HANDLER(to_screen2view);
TO_HANDLER(to_set_coord);
TO_HANDLER(to_snap_view);
TO_HANDLER(to_transparency);
TO_HANDLER(to_view2screen);
TO_HANDLER(to_vmake);
TO_HANDLER(to_vslew);
TO_HANDLER(to_zbuffer);
TO_HANDLER(to_zclip);
}
