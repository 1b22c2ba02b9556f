#pragma once
// The view-script command tables of loadview and preview, and the helpers both use.

#include <geocmd/ged.h>
#include <zn/defines.h>

#include <string>
#include <vector>

/// One script command: name, usage and help texts, handler, and the word counts it accepts
/// (the command word included; a maximum of 999 accepts any number).
struct ged_script_cmd {
    const char *name;
    const char *usage;
    const char *help;
    int (*handler)(struct ged *gedp, fastf_t *eye, fastf_t *rot, int argc, const char **argv);
    int min_args;
    int max_args;
};

/// The loadview script command table (ended by a null name).
GED_EXPORT extern const struct ged_script_cmd ged_loadview_cmdtab[];
/// The preview script command table (ended by a null name).
GED_EXPORT extern const struct ged_script_cmd ged_preview_cmdtab[];

namespace ged_script {

constexpr int kAnyCount = 999;

int cm_viewsize(struct ged *gedp, fastf_t *eye, fastf_t *rot, int argc, const char **argv);
int cm_eyept(struct ged *gedp, fastf_t *eye, fastf_t *rot, int argc, const char **argv);
int cm_lookat_pt(struct ged *gedp, fastf_t *eye, fastf_t *rot, int argc, const char **argv);
int cm_vrot(struct ged *gedp, fastf_t *eye, fastf_t *rot, int argc, const char **argv);
int cm_orientation(struct ged *gedp, fastf_t *eye, fastf_t *rot, int argc, const char **argv);
int cm_fail(struct ged *gedp, fastf_t *eye, fastf_t *rot, int argc, const char **argv);
/// True when the matrix is finite and its rotation part can be inverted.
bool usable_rotation(const fastf_t *rot);
/// True when a view of the rotation, centred at the model point, at the scale can be inverted.
bool view_invertible(const fastf_t *rot, const fastf_t *centre, fastf_t scale);
int cm_null(struct ged *gedp, fastf_t *eye, fastf_t *rot, int argc, const char **argv);

/// Runs a command through the executor as part of another command: its result text is
/// dropped and the text that was in the result string before stays.
int run_inner(struct ged *gedp, const std::vector<std::string> &words);

}  // namespace ged_script
