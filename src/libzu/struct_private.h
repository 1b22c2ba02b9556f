#pragma once
// Private helpers shared by the structure-description sources.

#include <string.h>
#include <zu/struct.h>

#include <string>

namespace zu_struct_detail {

// The notice given once per function for a chained table described by an "i" entry.
inline constexpr const char *kDeprecation =
    "DEVELOPER DEPRECATION NOTICE: Use of \"i\" is replaced by \"%%p\" for chained zu_structparse "
    "tables.\n";

// The format field as text; the field need not be terminated when all four bytes are used.
inline std::string format_text(const zu_structparse *sdp) {
    return std::string(sdp->format, strnlen(sdp->format, sizeof(sdp->format)));
}

// The table that a "%p" or "i" entry chains to; both keep its address in `offset`.
inline const zu_structparse *chained_table(const zu_structparse *sdp) {
    return reinterpret_cast<const zu_structparse *>(sdp->offset);
}

}  // namespace zu_struct_detail
