// The conversion modes of facetize that this build does not have yet (NMG output, -B and -r):
// each reports that conversion is not available and fails.

#include "facetize_pipeline.h"

namespace {

int not_available(struct _ged_facetize_state *s) {
    if (s && s->ged)
        zu_vls_printf(s->ged->ged_result, "facetize: conversion not available in this build\n");
    return 1;
}

}  // namespace

int nmg_output(struct _ged_facetize_state *s, int, const char **, const char *) {
    return not_available(s);
}

int brep_nonovlp_mode(struct _ged_facetize_state *s, int, const char **) {
    return not_available(s);
}

int facetize_regions(struct _ged_facetize_state *s, int, const char **) {
    return not_available(s);
}
