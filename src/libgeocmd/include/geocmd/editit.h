#pragma once
// The editor round trip: choosing a text editor (and a terminal emulator for a console editor
// under a graphical host), and running it on a file while the caller waits.

#include <geocmd/defines.h>

struct ged;

ZU_EXTERN_C_BEGIN

/// Chooses an editor (console editors only when non_gui is set) into ged_editor and its
/// options into ged_editor_args, with a terminal into ged_terminal where one is needed; 1 when
/// an editor was chosen, else 0.
GED_EXPORT int ged_set_editor(struct ged *gedp, int non_gui);

/// Forgets the chosen editor and terminal and their options.
GED_EXPORT void ged_clear_editor(struct ged *gedp);

/// Runs the editor on file and waits for it: from the edit string ("terminal terminal-option
/// editor editor-option", "(null)" for an absent word) when it is not empty, else the chosen
/// editor, else any editor found. 1 when the editor ran, else 0.
GED_EXPORT int _ged_editit(struct ged *gedp, const char *editstring, const char *file);

ZU_EXTERN_C_END
