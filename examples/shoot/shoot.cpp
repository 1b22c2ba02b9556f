// shoot: fires one ray into objects of a database and prints the regions it passes through,
// with the distances (in millimetres) at which it enters and leaves each.
//
//   shoot database.g object x y z dx dy dz

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <tracer/application.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>

namespace {

int print_partitions(struct application *, struct partition *phead, struct seg *) {
    for (struct partition *pp = phead->pt_forw; pp != phead; pp = pp->pt_forw)
        std::printf("%s in %g out %g\n", pp->pt_regionp->reg_name, pp->pt_inhit->hit_dist,
                    pp->pt_outhit->hit_dist);
    return 1;
}

int print_miss(struct application *) {
    std::printf("missed\n");
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 9) {
        std::fprintf(stderr, "Usage: %s database.g object x y z dx dy dz\n", argv[0]);
        return 2;
    }
    char title[128];
    struct rt_i *rtip = rt_dirbuild(argv[1], title, sizeof(title));
    if (!rtip || rt_gettree(rtip, argv[2]) < 0) {
        std::fprintf(stderr, "%s: cannot load %s from %s\n", argv[0], argv[2], argv[1]);
        return 1;
    }
    rt_prep_parallel(rtip, 1);

    struct resource res;
    std::memset(&res, 0, sizeof(res));
    rt_init_resource(&res, 0, rtip);
    struct application ap;
    std::memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_APPLICATION_MAGIC;
    ap.a_rt_i = rtip;
    ap.a_resource = &res;
    ap.a_hit = print_partitions;
    ap.a_miss = print_miss;
    ap.a_ray.magic = RT_RAY_MAGIC;
    for (int k = 0; k < 3; k++) {
        ap.a_ray.r_pt[k] = std::atof(argv[3 + k]);
        ap.a_ray.r_dir[k] = std::atof(argv[6 + k]);
    }
    rt_shootray(&ap);

    rt_free_rti(rtip);
    rt_clean_resource_basic(nullptr, &res);
    return 0;
}
