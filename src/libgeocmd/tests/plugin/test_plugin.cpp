// A command plug-in for the loader tests. The manifest's layout fields and its commands are
// chosen at build time, one library per variant (see the library's CMakeLists.txt).

#include <cstdint>

#include <geocmd/plugin.h>

#ifndef TP_STRUCT_SIZE
#define TP_STRUCT_SIZE sizeof(ged_plugin_manifest)
#endif
#ifndef TP_ABI_VERSION
#define TP_ABI_VERSION GED_PLUGIN_ABI_VERSION
#endif
#ifndef TP_NAME
#define TP_NAME "libgeocmd_test"
#endif

namespace {

#ifndef TP_NO_COMMANDS
int tp_hello(struct ged *, int, const char **) {
    return GED_OK;
}

int tp_bye(struct ged *, int, const char **) {
    return GED_HELP;
}

#endif

#if defined(TP_NO_COMMANDS)
#elif defined(TP_DUPLICATE)
const ged_plugin_cmd kCmds[] = {{"tp_dup", tp_hello}, {"  tp_dup ", tp_bye}, {nullptr, tp_bye}};
#elif defined(TP_CLASH)
const ged_plugin_cmd kCmds[] = {{"ls", tp_hello}, {"tp_clash_new", tp_bye}};
#else
const ged_plugin_cmd kCmds[] = {{TP_CMD1, tp_hello}, {TP_CMD2, tp_bye}};
#endif

#ifdef TP_NO_COMMANDS
const ged_plugin_manifest kManifest = {TP_NAME, 1, 0, nullptr, TP_ABI_VERSION, TP_STRUCT_SIZE};
#else
const ged_plugin_manifest kManifest = {TP_NAME, 1, sizeof(kCmds) / sizeof(kCmds[0]), kCmds,
                                       TP_ABI_VERSION, TP_STRUCT_SIZE};
#endif

}  // namespace

#ifndef TP_NO_SYMBOL
extern "C" __attribute__((visibility("default"))) const ged_plugin_manifest *ged_plugin_info() {
#ifdef TP_NULL_MANIFEST
    return nullptr;
#else
    return &kManifest;
#endif
}
#endif
