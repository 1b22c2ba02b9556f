#pragma once
// The object text commands: parameters as key/value text (get, put, form), attributes (attr)
// and the hidden flag (hide, unhide).

#include <geocmd/ged.h>

int ged_attr_core(struct ged *gedp, int argc, const char *argv[]);
int ged_get_core(struct ged *gedp, int argc, const char *argv[]);
int ged_put_core(struct ged *gedp, int argc, const char *argv[]);
int ged_form_core(struct ged *gedp, int argc, const char *argv[]);
int ged_hide_core(struct ged *gedp, int argc, const char *argv[]);
int ged_unhide_core(struct ged *gedp, int argc, const char *argv[]);
