// The Rhino plug-in's one export.

#include "rhino.h"

// Hands the host a null-terminated table of one filter, which pairs the check of a 3dm file with
// its import.
const gcv_filter gcv_conv_rhino_read = {
    "Rhino Reader", GCV_FILTER_READ, 23 /* ZU_MIME_MODEL_VND_RHINO */, rhino_can_read, nullptr, nullptr,
    rhino_read_file};

namespace {
const gcv_filter *const filters[] = {&gcv_conv_rhino_read, nullptr};
const gcv_plugin plugin = {filters};
}  // namespace

GCV_PLUGIN_EXPORT const gcv_plugin *gcv_plugin_info() {
    return &plugin;
}
