#pragma once
// The records of a B-rep boolean evaluation's debug log and its reader: a scanner of the log's
// keywords and integers and an LALR(1) parser over the statement grammar.

#include <zu/list.h>

#include <cstdint>
#include <cstdio>

/// One isocurve-surface pair of a surface pair.
struct isocsx {
    struct zu_list l;
    int32_t event_count;
};

/// One intersecting surface pair.
struct ssx {
    struct zu_list l;
    int32_t brep1_surface;
    int32_t brep2_surface;
    int32_t event_count;
    int32_t brep1_clipped_curves;
    int32_t brep2_clipped_curves;
    int32_t brep1_isocsx_count;
    int32_t isocsx_count;
    struct zu_list isocsx_list;
    int32_t *isocsx_events;
};

/// One split face of the result.
struct split_face {
    int32_t outer_curves;
    int32_t inner_curves;
};

/// What one reading of a log holds.
struct dplot_data {
    int32_t token_value;
    int32_t brep1_surface_count;
    int32_t brep2_surface_count;
    int32_t linked_curve_count;
    int32_t ssx_count;
    int32_t split_face_count;
    struct zu_list ssx_list;
    struct ssx *ssx;
    struct zu_list isocsx_list;
    struct split_face *split_faces;
};

/// Token codes handed from the scanner to the parser.
enum dplot_token {
    DPLOT_END = 0,
    DPLOT_NEWLINE = 1,
    DPLOT_SURFACES = 2,
    DPLOT_SSX = 3,
    DPLOT_LINKEDCURVES = 4,
    DPLOT_SPLITFACES = 5,
    DPLOT_SPLITFACE = 6,
    DPLOT_INT = 7
};

/// A new parser (its state record and a stack of 100 entries).
void *dplot_parse_alloc();
/// Hands one token and its value to the parser; the rules' actions fill data.
void Parse(void *parser, int token, int32_t value, struct dplot_data *data);
/// Releases a parser.
void dplot_parse_free(void *parser);

struct dplot_scanner;
/// A scanner over an open stream.
struct dplot_scanner *dplot_scanner_create(FILE *fp);
/// The next token's code; an integer's value goes into data->token_value.
int dplot_scan(struct dplot_scanner *s, struct dplot_data *data);
void dplot_scanner_free(struct dplot_scanner *s);

/// Reads a whole log from the stream's position into data and converts the lists into arrays;
/// the stream stays open. Records of an earlier reading must have been released.
void dplot_read_log(FILE *fp, struct dplot_data *data);
/// Turns the record lists into the ssx array and each pair's isocsx_events.
void dplot_convert_lists(struct dplot_data *data);
/// Releases the ssx array, the event arrays and the split-face array, and zeroes the counts.
void dplot_free_records(struct dplot_data *data);
