#pragma once
// The scene text of a PNG: the render information as a compact JSON object with sorted keys.

#include <icv/image.h>

// Builds the scene text of `info` into a new C string (zu_free, label "png_write scene text").
// Text that is not valid UTF-8 is written with U+FFFD in its place. Never throws; false (and
// *text null) when the text cannot be made.
bool icv_scene_json_text(const icv_render_info *info, char **text);
