#pragma once
// Steps shared by the shell classifiers: vertex and edge classification against a shell, and
// the printable names of the element statuses.

#include <topomesh/nmg_class.h>
#include <zu/list.h>

#ifndef V3ARGS
#define V3ARGS(a) (a)[0], (a)[1], (a)[2]
#endif

namespace nmgclass {

// Printable name of an element status: "INSIDE", "ON_SURF", "OUTSIDE" or "BOGUS_CLASS_STATUS".
inline const char *status_name(int status) {
    switch (status) {
        case INSIDE:
            return "INSIDE";
        case ON_SURF:
            return "ON_SURF";
        case OUTSIDE:
            return "OUTSIDE";
        default:
            return "BOGUS_CLASS_STATUS";
    }
}

}  // namespace nmgclass

// Classifies the vertex of vu against shell s into the four class lists classlist[0..3];
// returns INSIDE, ON_SURF or OUTSIDE.
int class_vu_vs_s(const struct vertexuse *vu, const struct shell *s, char **classlist,
                  struct zu_list *vlfree, const struct zn_tol *tol);

// Classifies the edge of eu against shell s into the four class lists classlist[0..3];
// returns INSIDE, ON_SURF or OUTSIDE.
int class_eu_vs_s(const struct edgeuse *eu, const struct shell *s, char **classlist,
                  struct zu_list *vlfree, const struct zn_tol *tol);
