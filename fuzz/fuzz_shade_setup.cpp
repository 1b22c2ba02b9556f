// Fuzz target: the input is the shader string of a ball in a small scene; the ball is bound to it
// (name, parameters, fallback to the default material), the lights are prepared, one ray is shaded
// through viewshade, and the ball is released again.

#include <stdint.h>
#include <string.h>

#include <string>

#include "fuzz_shade_scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_shade::Scene &s = fuzz_shade::scene();
    struct region *rp = fuzz_shade::find_region(s.rtip, "ball.r");
    std::string text(reinterpret_cast<const char *>(data), size > 4096 ? 4096 : size);
    text = text.substr(0, strlen(text.c_str()));
    // The ball is no air region and the instance keeps none: the shaders for air regions end the
    // program on it by design (fuzz_shade_volumes covers them).
    const std::string word = text.substr(0, text.find(' '));
    for (const char *fatal : {"airtest", "air", "fog", "emist", "tmist", "gauss", "grass", "scloud", "tsplat"})
        if (word == fatal) return 0;

    char *saved = rp->reg_mater.ma_shader;
    rp->reg_mater.ma_shader = text.data();
    mlib_free(rp);
    const int bound = mlib_setup(&s.shaders, rp, s.rtip);
    rp->reg_mater.ma_shader = saved;

    // A program renders only when every region was set up; a failed one ends its set-up.
    if (bound >= 0) {
        const double from[3] = {30, -500, 40}, dir[3] = {0, 1, 0};
        struct application init = fuzz_shade::app(s, from, dir);
        s.rtip->rti_light_count = light_init(&init);
        struct application ap = fuzz_shade::app(s, from, dir);
        rt_shootray(&ap);
    }

    mlib_free(rp);
    light_cleanup();
    mlib_setup(&s.shaders, rp, s.rtip);
    return 0;
}
