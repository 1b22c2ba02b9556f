#pragma once
// Quality check of a B-rep as a closed solid: duplicate vertices, degenerate edges and trims,
// edges not shared by two opposite trims, slab-like faces and overlapping non-adjacent faces.
#include <brepkit/brep.h>
#include <nurbsolid/export.h>
#include <zu/vls.h>

#include <cstdint>

struct NS_EXPORT brep_quality_options {
    double min_tolerance;          // floor of the working tolerance
    double vertex_tolerance;       // floor of the duplicate-vertex distance
    double edge_length_tolerance;  // floor of the degenerate-edge length and the smallest box extent
    double trim_length_tolerance;  // floor of the degenerate-trim length
    double max_face_aspect_ratio;  // largest allowed face box aspect ratio
    int32_t face_pair_samples;     // the face-pair test runs only when this is at least 1
    bool check_face_pairs;         // the face-pair test runs only when this is true
};

/// Fills the options with the defaults; null gives null.
NS_EXPORT brep_quality_options *ON_Brep_Quality_Defaults(brep_quality_options *options);
/// Writes one line per finding into msgs (may be null) and returns the number of errors
/// (warnings are not counted). Null options mean the defaults.
NS_EXPORT int ON_Brep_Quality_Check(const ON_Brep *brep, struct zu_vls *msgs, const brep_quality_options *options);
/// Appends "BREP quality <severity>: ", the formatted message and a newline; nothing for null msgs.
NS_EXPORT void brep_quality_message(struct zu_vls *msgs, const char *severity, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
