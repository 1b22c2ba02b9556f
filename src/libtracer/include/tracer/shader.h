#pragma once
// The two text forms of a shader: the list form kept in combinations and the key=value form.

#include <tracer/export.h>

struct zu_vls;

ZU_EXTERN_C_BEGIN

/** Appends the list form of a key=value shader text; 0, or 1 on failure. */
RT_EXPORT int rt_shader_to_list(const char *in, struct zu_vls *vls);
/** Appends the key=value form of a list-form shader text; 0, or 1 on failure. */
RT_EXPORT int rt_shader_to_key_eq(const char *in, struct zu_vls *vls);

ZU_EXTERN_C_END
