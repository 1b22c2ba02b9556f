// The FASTGEN4 plug-in's one export.

#include "fastgen4.h"

namespace {
const gcv_filter *const filters[] = {&gcv_conv_fastgen4_read, &gcv_conv_fastgen4_write, nullptr};
const gcv_plugin plugin = {filters};
}  // namespace

GCV_PLUGIN_EXPORT const gcv_plugin *gcv_plugin_info() {
    return &plugin;
}
