#pragma once
// A ray and one crossing of a surface along it (declared with the non-manifold library, which
// embeds them in its own ray records).

#include <topomesh/ray.h>
