// The model-to-shader matrix of a prepared region: model space to region space, then the
// region's box onto the unit cube.

#include <math.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/raytrace.h>
#include <tracer/walk.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/malloc.h>
#include <zu/path.h>
#include <zu/semaphore.h>

namespace {

constexpr double kZeroExtent = 1e-77;  // a given box this thin on every axis is no box
constexpr double kTinyExtent = 1e-39;  // an axis this thin scales to infinity

// Loads the region's object alone into a temporary instance and takes its box.
void region_box(struct rt_i *rtip, const struct region *rp, const char *base, point_t p_min,
                point_t p_max) {
    struct rt_i *tmp = rt_new_rti(rtip->rti_db);
    // The one setting the temporary instance takes over: whether air regions are kept.
    tmp->rti_use_air = rtip->rti_use_air;
    const char *argv[1] = {base};
    zu_semaphore_acquire(RT_SEM_MODEL);
    const int ret = rt_gettrees_and_attrs(tmp, nullptr, 1, argv, 1);
    if (ret != 0 && ret != -2) zu_bomb(rp->reg_name);
    zu_semaphore_release(RT_SEM_MODEL);
    rt_rpp_region(tmp, base, p_min, p_max);
    rt_free_rti(tmp);
}

// o = a * b, where a product with an exact zero factor counts as zero even when the other
// factor is infinite: an axis of zero extent scales to infinity without turning the other
// entries of its row into NaN.
void mat_mul_zero_safe(mat_t o, const mat_t a, const mat_t b) {
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            double sum = 0.0;
            for (int k = 0; k < 4; k++) {
                const double x = a[i * 4 + k], y = b[k * 4 + j];
                if (x != 0.0 && y != 0.0) sum += x * y;
            }
            o[i * 4 + j] = sum;
        }
    }
}

}  // namespace

extern "C" {

int rt_shader_mat(mat_t model_to_shader, struct rt_i *rtip, const struct region *rp, point_t p_min,
                  point_t p_max) {
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    ZU_CK_MAGIC(rp, RT_REGION_MAGIC, "struct region");
    if (!rp->reg_name) return -1;
    char *base = zu_path_basename(rp->reg_name, nullptr);

    mat_t model_to_region;
    if (db_region_mat(model_to_region, rtip->rti_db, rp->reg_name) != 0) {
        zu_free(base, "basename");
        return -1;
    }

    if (fabs(p_max[X] - p_min[X]) < kZeroExtent && fabs(p_max[Y] - p_min[Y]) < kZeroExtent &&
        fabs(p_max[Z] - p_min[Z]) < kZeroExtent)
        region_box(rtip, rp, base, p_min, p_max);
    zu_free(base, "basename");

    mat_t translate, scale, tmp;
    MAT_IDN(translate);
    MAT_DELTAS(translate, -p_min[X], -p_min[Y], -p_min[Z]);
    MAT_IDN(scale);
    for (int k = 0; k < 3; k++) {
        const double extent = p_max[k] - p_min[k];
        scale[k * 5] = fabs(extent) > kTinyExtent ? 1.0 / extent : INFINITY;
    }
    mat_mul_zero_safe(tmp, scale, translate);
    mat_mul_zero_safe(model_to_shader, tmp, model_to_region);
    return 0;
}

}  // extern "C"
