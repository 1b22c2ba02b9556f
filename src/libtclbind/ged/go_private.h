#pragma once
// The geometry object's internals shared by its dispatcher, its command tables and its views.

#include <tcl.h>

#include <string>

#include "tclbind_private.h"
#include <geocmd/ged.h>
#include <zv/view.h>

namespace riravu {

/// The binding's data of a context, or null.
inline riravu_ged_data *ged_data(ged *gedp) {
    return gedp ? static_cast<riravu_ged_data *>(gedp->ged_app_ctx) : nullptr;
}
/// The binding's data of a view, or null.
inline riravu_view_data *view_data(zview *v) {
    return v ? static_cast<riravu_view_data *>(v->gv_binding_data) : nullptr;
}
/// The interpreter of the object whose subcommand runs, or null.
Tcl_Interp *current_interp();
/// The Tcl name of the object whose subcommand runs, or empty.
std::string current_name();

/// Refreshes a view unless refresh_on is off or its window is not viewable.
void refresh_view(zview *v);
/// Refreshes every view of the context.
void refresh_all_views(ged *gedp);
/// Fits every view with the library's autoview, runs its callback and refreshes it.
void autoview_all_views(ged *gedp);
/// True when the view's window is mapped on the screen.
bool is_viewable(zview *v);
/// Lets every viewable view take its size from its display manager.
void size_views_from_dm(ged *gedp);
/// Evaluates the view's callback script (when set), keeping the context's result.
void run_view_callback(ged *gedp, zview *v);

/// Evaluates a list of words built from a prefix script and extra words; the Tcl code.
int eval_prefix(Tcl_Interp *interp, const char *prefix, std::initializer_list<std::string> extra);

/// Words as one Tcl list with each "%" doubled, for a binding script.
std::string bind_words_pct(std::initializer_list<std::string> words);

/// Installs the default bindings on a view's window; 0, or 1 when it has none.
int init_default_bindings(zview *v);
/// Frees a view's binding data.
void free_view_data(zview *v);

}  // namespace riravu
