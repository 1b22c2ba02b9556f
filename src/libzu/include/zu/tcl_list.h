#pragma once
// Splitting text in Tcl list syntax into an argument vector.

#include <zu/export.h>

ZU_EXTERN_C_BEGIN

// Splits list into elements stored as one null-terminated vector (freed with one zu_free) in
// *argv, with their count in *argc; 0, or 1 when list is not a well-formed list.
ZU_EXPORT int zu_argv_from_tcl_list(const char *list, int *argc, char ***argv);

ZU_EXTERN_C_END
