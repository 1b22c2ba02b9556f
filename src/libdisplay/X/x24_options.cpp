// The option letters of "/dev/X" device names and the nearest entry of the "X" display's
// six-level colour cube, kept with the rendering so that they run without a server.

#include <cstdlib>
#include <cstring>
#include <string>

#include "x24_private.h"

namespace x24 {

// The second field is the mask of bits a letter clears, the third the bits it then sets. As 'l'
// and 't' share a bit, the later one in the name wins.
const ModeOption kModeOptions[10] = {
    {'l', 0x2, 0x2, "Lingering window"},
    {'t', 0x2, 0x0, "Transient window"},
    {'s', 0x400, 0x400, "Use shared memory backing store"},
    {'z', 0x800, 0x800, "Zap (free) shared memory and exit"},
    {'D', 0xE, 0x2, "Select 24-bit DirectColor display if available"},
    {'T', 0xE, 0x4, "Select 24-bit TrueColor display if available"},
    {'P', 0xE, 0xA, "Select 8-bit PseudoColor display if available"},
    {'S', 0xE, 0xC, "Select 8-bit StaticGray display if available"},
    {'G', 0xE, 0xE, "Select 8-bit GrayScale display if available"},
    {'M', 0xE, 0x10, "Select 1-bit StaticGray display if available"},
};

// A null name gives the default mode, a name with another prefix gives 0. Options end at the first
// white space, and letters without an entry are reported if a callback is given, then skipped.
unsigned long parse_mode(const char *name, void (*unknown)(char c)) {
    static const char kDevice[] = "/dev/X";
    const size_t n = sizeof(kDevice) - 1;
    if (!name) return MODE1_LINGERING;
    if (std::strncmp(name, kDevice, n) != 0) return 0;
    unsigned long mode = MODE1_LINGERING;
    std::string digits;
    bool other = false;
    for (const char *cp = name + n; *cp && !std::strchr(" \t\n\r\f\v", *cp); cp++) {
        const char c = *cp;
        if (c >= '0' && c <= '9') {
            digits += c;
            continue;
        }
        other = true;
        if (c == '-') continue;
        const ModeOption *opt = nullptr;
        for (const ModeOption &o : kModeOptions)
            if (o.letter == c) opt = &o;
        if (!opt) {
            if (unknown) unknown(c);
            continue;
        }
        mode = (mode & ~opt->mask) | opt->value;
    }
    // A number counts only when it stands alone: "/dev/X7" ORs 7 into the default, while the 7 in
    // "/dev/X7s" or "/dev/X-7" is dropped.
    if (!digits.empty() && !other) mode |= std::strtoul(digits.c_str(), nullptr, 10);
    return mode;
}

unsigned long dm_cube_pixel(unsigned r, unsigned g, unsigned b) {
    // Adding 127 rounds to the nearest of levels 0 to 5. Pixels thus run from 40 for black to 40 +
    // 180 + 30 + 5 = 255 for white, which still fits 8 bits.
    auto level = [](unsigned c) { return ((c & 255U) * 5U + 127U) / 255U; };
    return 40UL + 36UL * level(r) + 6UL * level(g) + level(b);
}

}  // namespace x24
