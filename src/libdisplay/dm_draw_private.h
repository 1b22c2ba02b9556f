#pragma once
// Helpers shared by the drawing routines of the display library.

#include <display/dm.h>
#include <zn/defines.h>

/// Sets the foreground colour from integer components (truncated to bytes), strict, opaque.
void dm_draw_set_color(struct dm *dmp, const int color[3]);

/// Draws an arrowhead at `head`, reached from `tail`, `length` long and `half_width` wide.
void dm_draw_arrowhead(struct dm *dmp, const point_t head, const point_t tail, fastf_t length,
                       fastf_t half_width);

/// Reads the display's line width and style and gives them back to setLineAttr at the end.
class LineAttrs {
  public:
    explicit LineAttrs(struct dm *dmp)
        : dmp_(dmp), width_(dm_get_linewidth(dmp)), style_(dm_get_linestyle(dmp)) {}
    ~LineAttrs() { dm_set_line_attr(dmp_, width_, style_); }
    LineAttrs(const LineAttrs &) = delete;
    LineAttrs &operator=(const LineAttrs &) = delete;

  private:
    struct dm *dmp_;
    int width_;
    int style_;
};
