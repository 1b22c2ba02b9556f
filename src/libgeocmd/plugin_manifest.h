#pragma once
// Checking a command plug-in's manifest and registering its commands: the part of plug-in
// loading that reads what a plug-in hands over, kept apart from opening the library.

#include <geocmd/plugin.h>

/// True when the manifest's layout fields pass the loader's checks: struct_size 40..65536, the
/// low 32 bits of abi_version 1, cmd_count at most 8192, cmds set when cmd_count is above 0,
/// and a name of 1 to 1024 characters.
bool _ged_plugin_manifest_valid(const struct ged_plugin_manifest *m);

/// Reports duplicate names inside a valid manifest and registers every entry with a name and
/// a function; the number newly registered. `path` names the plug-in in messages.
int _ged_plugin_manifest_register(const char *path, const struct ged_plugin_manifest *m);
