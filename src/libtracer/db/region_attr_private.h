#pragma once
// Private helpers of the region-data readers: the standard attributes of a set found in one pass.

#include <tracer/comb.h>
#include <zu/avs.h>

// What zu_avs_get gives for every standard name of a set (the value of the last pair of that
// exact name, null when there is none), found in one pass over the set.
struct db5_standard_values {
    const char *value[ATTR_NULL] = {};

    explicit db5_standard_values(const struct zu_attribute_value_set *avs);
    const char *get(int idx) const { return value[idx]; }
};

// The index of the standard name `name` is, compared exactly as zu_avs_get compares; ATTR_NULL
// for any other name.
int db5_exact_standard_index(const char *name);

// zu_str_true(text) != 0, without asking it for a single character.
bool db5_text_true(const char *text);
