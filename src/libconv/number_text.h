#pragma once
// Numbers of text mesh formats that read back as the very doubles written.

#include <stdio.h>
#include <stdlib.h>

#include <charconv>

// Text of v for a text mesh file, in buf: printed with fmt (a one-number format such as "%f")
// when that text reads back as v, else the shortest text that does. A sliver triangle stays a
// sliver through the file instead of losing its corners' last digits and its area.
template <size_t N>
const char *gcv_number_text(double v, const char *fmt, char (&buf)[N]) {
    static_assert(N >= 32, "room for the shortest text of any double");
    const int n = snprintf(buf, N, fmt, v);
    if (n > 0 && static_cast<size_t>(n) < N && strtod(buf, nullptr) == v) return buf;
    const std::to_chars_result r = std::to_chars(buf, buf + N - 1, v);
    *r.ptr = '\0';
    return buf;
}
