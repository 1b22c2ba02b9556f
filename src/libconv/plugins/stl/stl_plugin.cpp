// The STL plug-in's one export.

#include "stl.h"

namespace {
const gcv_filter *const filters[] = {&gcv_conv_stl_read, &gcv_conv_stl_write, nullptr};
const gcv_plugin plugin = {filters};
}  // namespace

GCV_PLUGIN_EXPORT const gcv_plugin *gcv_plugin_info() {
    return &plugin;
}
