#pragma once
// MIME types: file extensions to type codes and back, per context (top-level type): 0
// application, 1 audio, 2 chemical, 3 image, 4 message, 5 model, 6 text, 7 video, 8 x-conference.

#include <zu/export.h>
#include <zu/mime_types.h>

ZU_EXTERN_C_BEGIN

/// The code of the type of `context` that lists the extension (any ASCII case; lowest code
/// wins), or -1.
ZU_EXPORT int zu_file_mime(const char *ext, int context);

/// A new copy (free with zu_free) of the enumerator name of `t` in `context`; the context's
/// UNKNOWN name for codes out of range; null for code 0 or a bad context.
ZU_EXPORT char *zu_file_mime_str(int t, int context);

/// The code of the type with exactly this enumerator name, in any context, or -1.
ZU_EXPORT int zu_file_mime_int(const char *str);

/// A new copy (free with zu_free) of the type's extensions joined with ',', or null.
ZU_EXPORT char *zu_file_mime_ext(int t, int context);

ZU_EXTERN_C_END
