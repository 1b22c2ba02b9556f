// The Asset Importer plug-in's one export.

#include "assetimport.h"

namespace {
const gcv_filter *const filters[] = {&gcv_conv_assetimport_read, &gcv_conv_assetimport_write, nullptr};
const gcv_plugin plugin = {filters};
}  // namespace

GCV_PLUGIN_EXPORT const gcv_plugin *gcv_plugin_info() {
    return &plugin;
}
