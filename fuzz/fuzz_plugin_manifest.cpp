// Arbitrary manifest fields through the plug-in loader's manifest check and, when the check
// passes, the registration of its commands. The input sets struct_size, abi_version, the name
// (null, or a length up to beyond the limit), cmd_count (the command array always has exactly
// that many entries, as a plug-in's own static table would), a null command array, and each
// entry's name (from a four-letter alphabet, or null) and function (or null).

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <geocmd/plugin.h>

#include "fuzz_input.h"
#include "plugin_manifest.h"

namespace {

int fuzz_noop(struct ged *, int, const char **) {
    return GED_OK;
}

// Reads little-endian fields from the input, zero past its end.
struct Reader {
    const uint8_t *data;
    size_t size;
    size_t pos = 0;
    uint64_t bytes(size_t n) {
        uint64_t v = 0;
        for (size_t k = 0; k < n; k++) {
            uint64_t b = pos < size ? data[pos] : 0;
            pos++;
            v |= b << (8 * k);
        }
        return v;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    static const bool quiet = (zu_plugin_set_logger([](int, const char *) {}), true);
    (void)quiet;

    Reader in{data, size};
    uint64_t struct_size = in.bytes(4);
    uint64_t abi_version = in.bytes(8);
    uint64_t name_len = in.bytes(2) % 1100;
    uint8_t flags = static_cast<uint8_t>(in.bytes(1));
    uint32_t cmd_count = static_cast<uint32_t>(in.bytes(2)) % 9000;

    std::string name(name_len, 'p');
    std::vector<std::string> names(cmd_count);
    std::vector<ged_plugin_cmd> cmds(cmd_count);
    for (uint32_t k = 0; k < cmd_count; k++) {
        uint8_t b = static_cast<uint8_t>(in.bytes(1));
        size_t len = b & 3;
        for (size_t j = 0; j < len; j++) names[k].push_back("ab c"[(b >> (2 + 2 * j)) & 3]);
        cmds[k].name = (b & 0x80) && len == 0 ? nullptr : names[k].c_str();
        cmds[k].func = (b & 0x40) && len == 3 ? nullptr : fuzz_noop;
    }

    ged_plugin_manifest m;
    m.name = (flags & 1) ? nullptr : name.c_str();
    m.version = 1;
    m.cmd_count = cmd_count;
    m.cmds = (flags & 2) || cmds.empty() ? nullptr : cmds.data();
    m.abi_version = abi_version;
    m.struct_size = struct_size;

    if (_ged_plugin_manifest_valid(&m) && m.cmds && m.cmd_count > 0)
        _ged_plugin_manifest_register("fuzz_plugin_manifest", &m);
    return 0;
}
