#pragma once
// Helpers shared by the spectral-table sources: record allocation, the validity rule and tracing.
#include <stddef.h>
#include <zn/tabdata.h>
#include <zu/bomb.h>

#include <initializer_list>

namespace zn_tab {

// True when the TABDATA bit of zu_debug asks for trace lines.
inline bool tracing() {
    return (zu_debug & ZU_DEBUG_TABDATA) != 0;
}

// New zero-filled table of nx samples (nx + 1 values); nx of 0 is fatal.
zn_table *table_alloc(size_t nx);

// New zero-filled value set over tabp, one value per sample.
zn_tabdata *values_alloc(const zn_table *tabp);

// Null when x[0] .. x[nx] of a table of nx samples are a valid axis, else the fatal message.
const char *table_fault(size_t nx, const fastf_t *x);

// Ends the process unless every record of same_table shares first's table and every record of
// same_len has first's length; name leads the message.
void ck_match(const char *name, const zn_tabdata *first,
              std::initializer_list<const zn_tabdata *> same_table,
              std::initializer_list<const zn_tabdata *> same_len);

}  // namespace zn_tab
