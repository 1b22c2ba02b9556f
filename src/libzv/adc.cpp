// Angle-distance cursor: conversions between its model, view and grid positions.
#include <string.h>
#include <zn/vmath.h>
#include <zv/adc.h>
#include <zv/view.h>

namespace {

// p transformed by m with the homogeneous divide.
void xform_pnt(point_t out, const mat_t m, const point_t p) {
    // The arrays out and p must be different: out[0] is stored before p[0] is read for the next
    // rows.
    fastf_t w = m[12] * p[0] + m[13] * p[1] + m[14] * p[2] + m[15];
    out[0] = (m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3]) / w;
    out[1] = (m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7]) / w;
    out[2] = (m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11]) / w;
}

// The view position in screen units, truncated toward zero.
void view_to_screen(zv_adc_state *adc, fastf_t scale) {
    // With scale 2047, a view position of 0.5 gives 1023 and -0.5 gives -1023.
    adc->x = (int)(scale * adc->pos_view[0]);
    adc->y = (int)(scale * adc->pos_view[1]);
}

const point_t kOrigin = {0.0, 0.0, 0.0};

}  // namespace

ZU_EXTERN_C_BEGIN

void adc_model_to_adc_view(zv_adc_state *adc, const mat_t m, fastf_t scale) {
    xform_pnt(adc->pos_view, m, adc->pos_model);
    view_to_screen(adc, scale);
}

// pos_grid is an offset in view units from where m puts the model origin, so adding that image
// gives the view position.
void adc_grid_to_adc_view(zv_adc_state *adc, const mat_t m, fastf_t scale) {
    point_t origin_view;
    xform_pnt(origin_view, m, kOrigin);
    VADD2(adc->pos_view, origin_view, adc->pos_grid);
    view_to_screen(adc, scale);
}

// Undoes adc_grid_to_adc_view, provided both are given the same matrix.
void adc_view_to_adc_grid(zv_adc_state *adc, const mat_t m) {
    point_t origin_view;
    xform_pnt(origin_view, m, kOrigin);
    VSUB2(adc->pos_grid, adc->pos_view, origin_view);
}

void adc_reset(zv_adc_state *adc, const mat_t view2model, const mat_t model2view) {
    adc->x = adc->y = 0;
    adc->a1_screen = adc->a2_screen = 0;
    adc->odst = 0;
    VSETALL(adc->pos_view, 0.0);
    // The cursor sits at the view's origin, so its model position is that point taken back through
    // view2model.
    xform_pnt(adc->pos_model, view2model, kOrigin);
    // Screen value 0 of the distance and of both angles
    adc->dst = 0.7071067811865476;
    adc->a1 = adc->a2 = 45.0;
    point_t origin_view;
    xform_pnt(origin_view, model2view, kOrigin);
    // With pos_view at zero, the subtraction in adc_view_to_adc_grid reduces to this negation.
    VREVERSE(adc->pos_grid, origin_view);
    adc->anchor_pos = adc->anchor_a1 = adc->anchor_a2 = adc->anchor_dst = 0;
    VSETALL(adc->anchor_pt_a1, 0.0);
    VSETALL(adc->anchor_pt_a2, 0.0);
    VSETALL(adc->anchor_pt_dst, 0.0);
}

ZU_EXTERN_C_END
