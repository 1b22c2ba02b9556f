// The exported command entry points vud_odov_<name>: thin forwarders into the executor.

#include <geocmd/commands.h>
#include <geocmd/ged.h>

namespace {

// The shared body of every entry point; `name` is the entry point's own command name.
inline int forward(const char *name, struct ged *gedp, int argc, const char *argv[]) {
    if (!argv) return GED_ERROR;
    // A set argv[0] is not checked: the executor runs the command it names.
    if (!argv[0]) argv[0] = name;
    return vud_odov(gedp, argc, argv);
}

}  // namespace

#define GED_DEFINE_ENTRY_POINT(name)                                                    \
    extern "C" int vud_odov_##name(struct ged *gedp, int argc, const char *argv[]) {    \
        return forward(#name, gedp, argc, argv);                                        \
    }
GED_ENTRY_POINT_NAMES(GED_DEFINE_ENTRY_POINT)
#undef GED_DEFINE_ENTRY_POINT
