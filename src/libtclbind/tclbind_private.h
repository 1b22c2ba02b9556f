#pragma once
// Helpers shared by the binding's sources.

#include <tcl.h>

#include <string>

#include <tclbind/tclbind.h>

struct zu_vls;

namespace riravu {

/// Set by the first riravu_init that registers the commands, and by Ged_Init.
extern int riravu_initialised;

/// Evaluates a list of words as one command (no substitution of the words).
int eval_words(Tcl_Interp *interp, std::initializer_list<const char *> words, int flags = 0);

/// Appends text to the interpreter's result.
void append_result(Tcl_Interp *interp, const std::string &text);

/// Runs the host's help procedure "helplib_alias <topic> <word>"; the result code is not used.
void help_alias(Tcl_Interp *interp, const char *topic, const char *word);
/// Runs the host's help procedure "helplib <topic>".
void help_lib(Tcl_Interp *interp, const char *topic);

/// Reads exactly three integers "%d %d %d" each 0..255; false otherwise.
bool parse_rgb(const char *text, int rgb[3]);

/// Installs the eight framebuffer-server hooks that run the server from the Tcl event loop.
void fbs_install_hooks(struct zurodo_obj *fbsp);
/// Remembers (or, with a null interpreter, forgets) the interpreter of a server.
void fbs_set_interp(struct zurodo_obj *fbsp, Tcl_Interp *interp);
/// Installs only the IPC client hooks (7 and 8).
void fbs_install_ipc_hooks(struct zurodo_obj *fbsp);
/// True when the server listens or has clients.
bool fbs_active(const struct zurodo_obj *fbsp);
/// The address after "=" of the server's IPC child entry, or empty.
std::string fbs_ipc_addr(struct zurodo_obj *fbsp);

/// Drawing subcommands of the display-manager object (word counts include the object's name).
int dmo_draw_center_dot(dm_obj *o, int argc, const char **argv);
int dmo_draw_scale(dm_obj *o, int argc, const char **argv);
int dmo_draw_slist(dm_obj *o, int argc, const char **argv);
int dmo_draw_vlist(dm_obj *o, int argc, const char **argv);
int dmo_draw_data_axes(dm_obj *o, int argc, const char **argv);
int dmo_draw_view_axes(dm_obj *o, int argc, const char **argv);
int dmo_draw_model_axes(dm_obj *o, int argc, const char **argv);

/// The display-manager type lister "dm_list".
int dm_list_tcl(ClientData, Tcl_Interp *interp, int argc, const char **argv);

}  // namespace riravu
