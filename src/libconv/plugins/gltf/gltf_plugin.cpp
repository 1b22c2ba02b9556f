// The glTF plug-in's one export.

#include "gltf.h"

namespace {
const gcv_filter *const filters[] = {&gcv_conv_gltf_read, nullptr};
const gcv_plugin plugin = {filters};
} // namespace

GCV_PLUGIN_EXPORT const gcv_plugin *gcv_plugin_info() {
    return &plugin;
}
