#pragma once
// The record of a running overlap check and its stream handlers: the display-list variant
// (overlaps drawn as "OVERLAPS" objects) and the drawing-state variant (the view object
// "rtcheck::").

#include <stdio.h>

#include <geocmd/ged.h>
#include <zn/defines.h>

struct zu_list;
struct zv_vlblock;

/// One running check, owned by its handlers and freed by the cleanup.
struct ged_rtcheck {
    struct ged_subprocess *rrtp;  ///< the child's record
    FILE *fp;                     ///< the child's standard output: the plot stream
    struct zv_vlblock *vbp;       ///< the overlap vectors, 32 colour slots from rt_vlfree
    struct zu_list *vhead;        ///< the chain of the colour in use
    fastf_t csize;                ///< plot text size: 0.01 of the view scale
    int read_failed;              ///< 1 once the standard-error text has ended
    int draw_read_failed;         ///< 1 once the plot stream has ended
};

ZU_EXTERN_C_BEGIN

/// Display-list variant: the plot stream (one plot command per call) and the text stream.
GED_EXPORT void rtcheck_vector_handler(void *clientdata, int mask);
GED_EXPORT void rtcheck_output_handler(void *clientdata, int mask);
/// Drawing-state variant; a mask of -1 asks for the final cleanup.
GED_EXPORT void rtcheck2_vector_handler(void *clientdata, int mask);
GED_EXPORT void rtcheck2_output_handler(void *clientdata, int mask);

ZU_EXTERN_C_END

/// One read of the text stream, shared by both variants: false while the text has not ended
/// or the plot is still running; true when both have ended (the caller then cleans up).
bool _ged_rtcheck_read_text(struct ged_rtcheck *rtcp);

/// Reads one plot command; false when the plot stream has ended.
bool _ged_rtcheck_read_plot(struct ged_rtcheck *rtcp);

/// Closes the plot stream, waits for the child, reports an abnormal end in the result and
/// frees the child's record, the block (when still held) and the check's record.
void _ged_rtcheck_finish(struct ged_rtcheck *rtcp);
