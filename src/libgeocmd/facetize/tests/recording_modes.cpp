// The recording modes that the tests link in place of the conversion modes.

#include "recording_modes.h"

#include "facetize_private.h"

namespace facetize_test {
namespace {

// One record, result and action serve the three modes, so a later call overwrites an earlier one.
ModeCall g_call;
int g_result = 0;
std::function<void(_ged_facetize_state *)> g_action;

int record(const char *mode, struct _ged_facetize_state *s, int argc, const char **argv) {
    g_call.mode = mode;
    // Words and strings are copied, not kept as pointers, so a test can read the record after the
    // front end has released its state.
    g_call.args.assign(argv, argv + argc);
    g_call.verbosity = s->verbosity;
    g_call.no_perturb = s->no_perturb;
    g_call.in_place = s->in_place;
    g_call.prefix = zu_vls_cstr(s->prefix);
    g_call.suffix = zu_vls_cstr(s->suffix);
    g_call.output_suffix = zu_vls_cstr(s->output_suffix);
    g_call.wdir = s->wdir ? s->wdir : "";
    g_call.bname = zu_vls_cstr(s->bname);
    g_call.log_file = zu_vls_cstr(s->log_file);
    g_call.log_open = s->lfile != nullptr;
    g_call.max_time = s->method_opts->max_time;
    g_call.options = s->method_opts->options;
    // Runs after the copying, so what the action changes in the state does not show in the record.
    if (g_action) g_action(s);
    return g_result;
}

}  // namespace

ModeCall &last_call() {
    return g_call;
}

void reset(int result, std::function<void(_ged_facetize_state *)> action) {
    g_call = ModeCall();
    g_result = result;
    // With the default empty function, record() skips the action, and one left by an earlier test
    // is dropped.
    g_action = std::move(action);
}

}  // namespace facetize_test

int convert_objects(struct _ged_facetize_state *s, int argc, const char **argv) {
    return facetize_test::record("convert", s, argc, argv);
}
int brep_nonovlp_mode(struct _ged_facetize_state *s, int argc, const char **argv) {
    return facetize_test::record("brep", s, argc, argv);
}
int facetize_regions(struct _ged_facetize_state *s, int argc, const char **argv) {
    return facetize_test::record("regions", s, argc, argv);
}
