// The conversion modes of facetize. This build has the front end and the worker only: every
// mode reports that conversion is not available and fails.

#include "facetize_private.h"

namespace {

int not_available(struct _ged_facetize_state *s) {
    if (s && s->ged)
        zu_vls_printf(s->ged->ged_result, "facetize: conversion not available in this build\n");
    return 1;
}

}  // namespace

int convert_objects(struct _ged_facetize_state *s, int, const char **) {
    return not_available(s);
}

int brep_nonovlp_mode(struct _ged_facetize_state *s, int, const char **) {
    return not_available(s);
}

int facetize_regions(struct _ged_facetize_state *s, int, const char **) {
    return not_available(s);
}
