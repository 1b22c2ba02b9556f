#pragma once
// Helpers of the image and data-file shader tests: raw files written into a scratch folder, the
// working folder moved there for the length of a test, and the shading record a shot leaves.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "volume_fixture.h"

inline void write_bytes(const std::string &path, const std::vector<unsigned char> &bytes) {
    FILE *fp = fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr) << path;
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), fp);
    fclose(fp);
}

inline void write_text(const std::string &path, const std::string &text) {
    write_bytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

// An RGB raster of w x h pixels whose pixel (column, row) is f(column, row).
template <typename F>
std::vector<unsigned char> raster(int w, int h, F f) {
    std::vector<unsigned char> out;
    for (int r = 0; r < h; r++)
        for (int c = 0; c < w; c++) {
            const std::vector<unsigned char> p = f(c, r);
            out.insert(out.end(), p.begin(), p.end());
        }
    return out;
}

// Moves the working folder into a scratch folder until the end of the scope.
class InScratch {
  public:
    InScratch() {
        char buf[4096];
        old_ = getcwd(buf, sizeof(buf)) ? buf : "/";
        EXPECT_EQ(chdir(dir_.dir().c_str()), 0);
    }
    ~InScratch() { (void)!chdir(old_.c_str()); }
    std::string path(const std::string &name) const { return dir_.path(name); }

  private:
    ScratchDir dir_;
    std::string old_;
};

inline int file_mode(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return -1;
    return (int)(st.st_mode & 0777);
}

// Calls the region's own render once on a fresh shading record that `prepare` fills in (hit
// point, normal, texture coordinates, lights), the way viewshade hands it over; the record as the
// render left it.
template <typename Prepare>
struct shadework render_region(struct region *rp, struct rt_i *rtip, Prepare prepare) {
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_APPLICATION_MAGIC;
    ap.a_rt_i = rtip;
    ap.a_ray.magic = RT_RAY_MAGIC;
    ap.a_ray.r_dir[2] = -1;
    struct hit inhit;
    memset(&inhit, 0, sizeof(inhit));
    struct partition pt;
    memset(&pt, 0, sizeof(pt));
    pt.pt_magic = PT_MAGIC;
    pt.pt_regionp = rp;
    pt.pt_inhit = &inhit;
    struct shadework sw;
    memset(&sw, 0, sizeof(sw));
    sw.sw_refract_index = 1.0;
    for (int k = 0; k < 3; k++) sw.sw_color[k] = sw.sw_basecolor[k] = 1.0;
    prepare(ap, sw);
    const auto *mfp = static_cast<const struct mfuncs *>(rp->reg_mfuncs);
    mfp->mf_render(&ap, &pt, &sw, rp->reg_udata);
    return sw;
}

inline std::string shader_name(struct region *rp) {
    const auto *mfp = static_cast<const struct mfuncs *>(rp->reg_mfuncs);
    return mfp && mfp->mf_name ? mfp->mf_name : "";
}
