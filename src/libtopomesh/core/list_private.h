#pragma once
// Small list helpers shared inside the library.

#include <zu/list.h>

namespace nmgcore {

// True when the list behind head hd holds at least n members; stops counting at n, so asking
// about a long list costs no more than asking about a short one.
inline bool list_has_at_least(const struct zu_list *hd, int n) {
    int k = 0;
    for (const struct zu_list *p = hd->forw; p != hd && k < n; p = p->forw) k++;
    return k >= n;
}

}  // namespace nmgcore
