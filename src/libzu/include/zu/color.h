#pragma once
// Colours: RGB values in 0..1, conversions to and from bytes and HSV, colour texts, random colours.

#include <zu/export.h>

// Index names of the three components of zu_color::zuc_rgb.
#ifndef RED
#define RED 0
#endif
#ifndef GRN
#define GRN 1
#endif
#ifndef BLU
#define BLU 2
#endif

ZU_EXTERN_C_BEGIN

// A colour: red, green and blue, each in the closed range 0 to 1.
struct zu_color {
    double zuc_rgb[3];
};
typedef struct zu_color zu_color;

// Modes of zu_color_rand.
enum zu_color_rand_t
#ifdef __cplusplus
    : int  // any int may be passed; unknown values are refused at run time
#endif
{
    ZU_COLOR_RANDOM_RGB = 0,  // each component drawn uniformly
    ZU_COLOR_RANDOM_HUE = 1   // only the hue drawn; fixed saturation 0.5 and value 0.95
};

// Parses a colour text ("#rrggbb", "#rgb", "r/g/b" bytes or "r g b" in 0..1); 1, or 0 unchanged.
ZU_EXPORT int zu_color_from_str(struct zu_color *cp, const char *str);

// Parses a colour text as zu_color_from_str and stores its bytes in rgb; 1, or 0.
ZU_EXPORT int zu_str_to_rgb(const char *str, unsigned char *rgb);

// Sets the colour from three bytes (each / 255); 1, or 0 for a null argument.
ZU_EXPORT int zu_color_from_rgb_chars(struct zu_color *cp, const unsigned char *rgb);

// Stores the colour as three bytes (rounded to nearest, ties to even); 1, or 0 for a null argument.
ZU_EXPORT int zu_color_to_rgb_chars(const struct zu_color *cp, unsigned char *rgb);

// Stores the colour as three integers 0..255; 1, or 0 for a null argument.
ZU_EXPORT int zu_color_to_rgb_ints(const struct zu_color *cp, int *r, int *g, int *b);

// Sets the colour from three doubles in 0..1; 1, or 0 (unchanged) for a null or bad argument.
ZU_EXPORT int zu_color_from_rgb_floats(struct zu_color *cp, const double *rgb);

// Copies the three components into rgb; 1, or 0 for a null argument.
ZU_EXPORT int zu_color_to_rgb_floats(const struct zu_color *cp, double *rgb);

// Converts three bytes to hue (degrees), saturation and value.
ZU_EXPORT void zu_rgb_to_hsv(const unsigned char *rgb, double *hsv);

// Converts hue (degrees), saturation and value to three bytes; 1, or -1 for a null argument.
ZU_EXPORT int zu_hsv_to_rgb(const double *hsv, unsigned char *rgb);

// Sets a random colour drawn from "/dev/urandom" in the given mode; 0, or -1 on failure.
ZU_EXPORT int zu_color_rand(struct zu_color *cp, enum zu_color_rand_t type);

ZU_EXTERN_C_END
