// Voxelization: the fraction of each voxel of a model's box that each region fills, measured by
// a small square grid of rays along +x through every column of voxels.

#include <measure/mesh.h>

#include <math.h>
#include <string.h>
#include <tracer/shoot.h>
#include <zu/bomb.h>
#include <zu/malloc.h>
#include <zn/vmath.h>
#include <zu/str.h>

namespace {

// One region's share of one voxel; a head without a name means no region met yet.
struct voxelRegion {
    char *regionName;
    fastf_t totalDistance;
    voxelRegion *nextRegion;
};

struct VoxelHits {
    fastf_t sizeX;
    voxelRegion *voxelArray;
    int numVoxelsX;
};

char *copy_name(const char *s) {
    char *c = static_cast<char *>(zu_malloc(strlen(s) + 1, "voxel region name"));
    strcpy(c, s);
    return c;
}

void add_length(voxelRegion *head, const char *name, fastf_t len) {
    ZU_ASSERT(name != NULL);
    if (!head->regionName) {
        head->regionName = copy_name(name);
        head->totalDistance = len;
        return;
    }
    voxelRegion *v = head;
    for (;;) {
        if (zu_strcmp(v->regionName, name) == 0) {
            v->totalDistance += len;
            return;
        }
        if (!v->nextRegion) break;
        v = v->nextRegion;
    }
    auto *n = static_cast<voxelRegion *>(zu_calloc(1, sizeof(voxelRegion), "voxelRegion"));
    n->regionName = copy_name(name);
    n->totalDistance = len;
    v->nextRegion = n;
}

int voxel_hit(struct application *ap, struct partition *part_head, struct seg *) {
    auto *vh = static_cast<VoxelHits *>(ap->a_uptr);
    const fastf_t size = vh->sizeX;
    const int last_voxel = vh->numVoxelsX - 1;
    for (partition *pp = part_head->pt_forw; pp != part_head; pp = pp->pt_forw) {
        const char *name = pp->pt_regionp->reg_name;
        ZU_ASSERT(name != NULL);
        const fastf_t b = pp->pt_inhit->hit_dist - 1;
        const fastf_t d = pp->pt_outhit->hit_dist - 1;
        int first = (int)(b / size);
        const fastf_t t = d / size;
        int last = (int)t;
        if (fabs(t - floor(t)) < 1e-77) last = (int)t - 1 > first ? (int)t - 1 : first;
        // Rounding can put an end just past the last voxel: it counts in the last one.
        if (first < 0) first = 0;
        if (first > last_voxel) first = last_voxel;
        if (last > last_voxel) last = last_voxel;
        if (last < first) last = first;
        if (first == last) {
            add_length(&vh->voxelArray[first], name, d - b);
        } else {
            add_length(&vh->voxelArray[first], name, (first + 1) * size - b);
            for (int j = first + 1; j < last; j++) add_length(&vh->voxelArray[j], name, size);
            add_length(&vh->voxelArray[last], name, d - last * size);
        }
    }
    return 0;
}

int voxel_count(fastf_t extent, fastf_t size) {
    const double q = extent / size;
    int n = (int)q;
    if (!(fabs((double)n - q) < 1e-77)) n++;
    return n;
}

}  // namespace

extern "C" void voxelize(struct rt_i *rtip, fastf_t voxelSize[3], int levelOfDetail,
                         voxelize_report_t report, void *callBackData) {
    rt_prep_parallel(rtip, 1);
    // A size at or below zero, or not finite, lays no voxels.
    for (int i = 0; i < 3; i++)
        if (!(voxelSize[i] > 0) || !isfinite(voxelSize[i])) return;
    const double *mn = rtip->rti_model_min, *mx = rtip->rti_model_max;
    int n[3];
    for (int i = 0; i < 3; i++) {
        const double q = (mx[i] - mn[i]) / voxelSize[i];
        n[i] = isfinite(q) && q < 2147483647.0 ? voxel_count(mx[i] - mn[i], voxelSize[i]) : 0;
    }

    VoxelHits vh;
    vh.sizeX = voxelSize[0];
    vh.numVoxelsX = n[0];
    vh.voxelArray = static_cast<voxelRegion *>(
        zu_calloc((size_t)(n[0] > 0 ? n[0] : 1), sizeof(voxelRegion), "voxel column"));

    ZU_ASSERT(levelOfDetail > 0);
    if (n[1] < 1 || n[2] < 1) {
        zu_free(vh.voxelArray, "voxel column");
        return;
    }
    const int L = levelOfDetail;
    const double y0 = (double)(long)mn[1];
    const double z0 = (double)(long)mn[2];
    const double x0 = mn[0] - 1;

    for (int z = 0; z < n[2]; z++) {
        for (int y = 0; y < n[1]; y++) {
            struct application ap;
            memset(&ap, 0, sizeof(ap));
            ap.a_magic = RT_APPLICATION_MAGIC;
            ap.a_rt_i = rtip;
            ap.a_hit = voxel_hit;
            ap.a_uptr = &vh;
            VSET(ap.a_ray.r_dir, 1, 0, 0);
            if (n[0] >= 1) {
                for (int i = 0; i < L; i++) {
                    for (int j = 0; j < L; j++) {
                        VSET(ap.a_ray.r_pt, x0, y0 + (y + (j + 0.5) / L) * voxelSize[1],
                             z0 + (z + (i + 0.5) / L) * voxelSize[2]);
                        (void)rt_shootray(&ap);
                    }
                }
            }
            for (int x = 0; x < n[0]; x++) {
                voxelRegion *head = &vh.voxelArray[x];
                if (head->regionName) {
                    const double full = voxelSize[0] * L * L;
                    report(callBackData, x, y, z, head->regionName, head->totalDistance / full);
                    zu_free(head->regionName, "voxel region name");
                    for (voxelRegion *v = head->nextRegion; v;) {
                        report(callBackData, x, y, z, v->regionName, v->totalDistance / full);
                        voxelRegion *nx = v->nextRegion;
                        zu_free(v->regionName, "voxel region name");
                        zu_free(v, "voxelRegion");
                        v = nx;
                    }
                } else {
                    report(callBackData, x, y, z, nullptr, 0.0);
                }
                memset(head, 0, sizeof(*head));
            }
        }
    }
    zu_free(vh.voxelArray, "voxel column");
}
