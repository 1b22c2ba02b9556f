#pragma once
// Animations: an ordered list of frames, each an image with its display time, read from and
// written to animated PNG and AVI (one JPEG picture a frame) files.

#include <stddef.h>
#include <stdint.h>

#include <icv/image.h>

/** Containers of an animation (the `format` field). */
#define ICV_ANIM_APNG 1
#define ICV_ANIM_AVI 2

/** One frame: its picture (owned by the animation) and how long it is shown. */
typedef struct icv_anim_frame {
    icv_image *image;
    int32_t delay_us;
} icv_anim_frame;

#ifdef __cplusplus
#include <vector>
/** An animation; the frames' images belong to it. */
struct icv_anim {
    int32_t format;   /**< ICV_ANIM_APNG or ICV_ANIM_AVI */
    uint32_t width;   /**< frame width; 0: not set */
    uint32_t height;  /**< frame height; 0: not set */
    int32_t fps;      /**< frames per second */
    std::vector<icv_anim_frame> frames;
};
#else
typedef struct icv_anim icv_anim;
#endif

ZU_EXTERN_C_BEGIN

/** New animation without frames; an fps of 0 or less becomes 10. */
ICV_EXPORT struct icv_anim *icv_anim_create(int32_t format, int32_t width, int32_t height,
                                            int32_t fps);
/** Destroys every frame image and the animation; 0. */
ICV_EXPORT int icv_anim_destroy(struct icv_anim *anim);
ICV_EXPORT size_t icv_anim_num_frames(const struct icv_anim *anim);
/** Stores fps and sets every delay to 1000000 / fps (at least 1); 0, or -1. */
ICV_EXPORT int icv_anim_set_fps(struct icv_anim *anim, int32_t fps);
ICV_EXPORT int icv_anim_set_frame_delay(struct icv_anim *anim, size_t index, int32_t delay_us);
/** Appends a copy of the image, shown 1000000 / fps microseconds; 0, or -1. */
ICV_EXPORT int icv_anim_add_frame(struct icv_anim *anim, const icv_image *img);
ICV_EXPORT int icv_anim_insert_frame(struct icv_anim *anim, size_t index, const icv_image *img);
/** Replaces the frame's picture by a copy of the image, keeping its delay; 0, or -1. */
ICV_EXPORT int icv_anim_replace_frame(struct icv_anim *anim, size_t index, const icv_image *img);
ICV_EXPORT int icv_anim_remove_frame(struct icv_anim *anim, size_t index);
/** A new copy of the frame's picture (icv_destroy); or null. */
ICV_EXPORT icv_image *icv_anim_get_frame(const struct icv_anim *anim, size_t index);
/** Reads an animated or plain PNG, or an AVI of JPEG frames; or null. */
ICV_EXPORT struct icv_anim *icv_anim_read(const char *filename);
/** Writes the animation in the container of its format; 0, or -1. */
ICV_EXPORT int icv_anim_write(const struct icv_anim *anim, const char *filename);

ZU_EXTERN_C_END
