#pragma once
// Angle-distance cursor: keeps its model, view and grid positions consistent.
#include <zn/defines.h>
#include <zv/export.h>

ZU_EXTERN_C_BEGIN

struct zv_adc_state;

/** pos_view = pos_model through m; x, y = scale × pos_view, truncated toward zero. */
ZV_EXPORT void adc_model_to_adc_view(struct zv_adc_state *adc, const mat_t m, fastf_t scale);
/** pos_view = origin through m + pos_grid; x, y = scale × pos_view, truncated toward zero. */
ZV_EXPORT void adc_grid_to_adc_view(struct zv_adc_state *adc, const mat_t m, fastf_t scale);
/** pos_grid = pos_view - origin through m. */
ZV_EXPORT void adc_view_to_adc_grid(struct zv_adc_state *adc, const mat_t m);
/** Puts the cursor back to the view centre with 45-degree angles and its default distance. */
ZV_EXPORT void adc_reset(struct zv_adc_state *adc, const mat_t view2model, const mat_t model2view);

ZU_EXTERN_C_END
