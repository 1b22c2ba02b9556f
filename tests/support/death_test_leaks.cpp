// Linked into every test program. The child of a death test ends the process on purpose with
// its memory still live (a fatal error exits from deep inside a call), so the leak checker run
// at its exit would only report what the test meant to abandon. The checker asks this hook
// before it looks: it stays on in the parent and in every other test.

#include <gtest/gtest.h>

extern "C" __attribute__((visibility("default"), used)) int __lsan_is_turned_off() {
    return testing::internal::InDeathTestChild() ? 1 : 0;
}
