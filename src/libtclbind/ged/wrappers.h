#pragma once
// The wrappers of the command tables and the handlers of the view subcommands.

#include <tclbind/tclbind.h>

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
}
