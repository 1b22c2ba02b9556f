// Linked into every test program: the ray-tracing preparation cache starts switched off, so that
// no test writes into the user's own cache (or one named in the caller's environment). Tests of
// the cache point LIBTRACER_CACHE at a temporary folder of their own.

#include <stdlib.h>

namespace {

const bool kCacheOff = (setenv("LIBTRACER_CACHE", "0", 1), true);

}  // namespace
