#pragma once
// Private helpers shared by the option parser and the option help.

#include <zu/opt.h>

namespace zu_opt_detail {

// The entry that ends a table: every field empty.
inline bool is_end_entry(const struct zu_opt_desc &d) {
    return !d.short_opt && !d.long_opt && !d.arg_help && !d.converter && !d.target && !d.help;
}

inline bool has_text(const char *s) {
    return s && *s;
}

}  // namespace zu_opt_detail
