// Unit tables, values with units, unit choices, the option scanner and plot-file creation of
// the grid analysis commands.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <zu/vls.h>

#include "ged_analysis_private.h"

// The base unit is the millimetre: multiplying by a factor converts to it, dividing converts back.
// Searches stop at the empty name, not at the zero factor, so new rows go before that last row,
// and the row in front stays first because it is the default.
const ged_analysis_unit ged_length_units[] = {
    {1.0, "mm"},
    {1.0e-7, "angstrom"},
    {1.0e-7, "decinanometer"},
    {1.0e-6, "nm"},
    {1.0e-6, "nanometer"},
    {1.0e-3, "um"},
    {1.0e-3, "micrometer"},
    {1.0e-3, "micron"},
    {1.0, "millimeter"},
    {10.0, "cm"},
    {10.0, "centimeter"},
    {1000.0, "m"},
    {1000.0, "meter"},
    {1.0e6, "km"},
    {1.0e6, "kilometer"},
    {25.4, "in"},
    {25.4, "inch"},
    {25.4, "inches"},
    {304.8, "ft"},
    {304.8, "foot"},
    {304.8, "feet"},
    {456.2, "cubit"},
    {914.4, "yd"},
    {914.4, "yard"},
    {5029.2, "rd"},
    {5029.2, "rod"},
    {1609344.0, "mi"},
    {1609344.0, "mile"},
    {1852000.0, "nmile"},
    {1852000.0, "nautical mile"},
    {1.495979e+14, "AU"},
    {1.495979e+14, "astronomical unit"},
    {9.46073e+18, "lightyear"},
    {3.085678e+19, "pc"},
    {3.085678e+19, "parsec"},
    {0.0, ""},
};

// The same word may stand in several tables with different factors: "in" is 25.4 as a length but
// 16387.064, its cube, here. The caller's choice of table settles the meaning.
const ged_analysis_unit ged_volume_units[] = {
    {1.0, "cu mm"},
    {1.0, "mm"},
    {1.0, "mm^3"},
    {1.0e3, "cm"},
    {1.0e3, "cm^3"},
    {1.0e3, "cu cm"},
    {1.0e3, "cc"},
    {1.0e6, "l"},
    {1.0e6, "liter"},
    {1.0e6, "litre"},
    {1.0e9, "m"},
    {1.0e9, "m^3"},
    {1.0e9, "cu m"},
    {16387.064, "in"},
    {16387.064, "in^3"},
    {16387.064, "cu in"},
    {28316846.592, "ft"},
    {28316846.592, "ft^3"},
    {28316846.592, "cu ft"},
    {764554857.984, "yds"},
    {764554857.984, "yards"},
    {764554857.984, "cu yards"},
    {0.0, ""},
};

// Grams are the base unit. The rounded factors agree with each other: 16 oz at 28.35 make exactly
// one lb at 453.6.
const ged_analysis_unit ged_mass_units[] = {
    {1.0, "grams"},
    {1.0, "g"},
    {0.0648, "gr"},
    {0.0648, "grains"},
    {1000.0, "kg"},
    {1000.0, "kilos"},
    {1000.0, "kilograms"},
    {28.35, "oz"},
    {28.35, "ounce"},
    {453.6, "lb"},
    {453.6, "lbs"},
    {0.0, ""},
};

// The match is case-sensitive, and an empty name finds nothing because the loop ends before
// comparing the last row.
const ged_analysis_unit *ged_analysis_unit_find(const ged_analysis_unit *table, const char *name) {
    if (!name) return nullptr;
    for (const ged_analysis_unit *u = table; u->name[0]; u++)
        if (std::strcmp(u->name, name) == 0) return u;
    return nullptr;
}

bool ged_read_value_with_units(struct zu_vls *msgs, double *out, const char *text,
                               const ged_analysis_unit *table, const char *where) {
    if (!text) return false;
    double value = 0;
    char word[257] = {0};
    // The width 256 leaves room for the terminator in word. Blanks between number and unit are
    // skipped, so "2ft" and "2 ft" read alike.
    const int got = std::sscanf(text, "%lg%256s", &value, word);
    // Empty or blank text ends here without a message.
    if (got == EOF) return false;
    // A bare number is taken to be in the table's base unit already.
    if (got == 1) {
        *out = value;
        return true;
    }
    // For example, "2.5 ft" with the length table gives 2.5 * 304.8 = 762 mm.
    if (got == 2) {
        const ged_analysis_unit *u = ged_analysis_unit_find(table, word);
        if (!u) {
            zu_vls_printf(msgs, "Bad units specifier \"%s\" on value \"%s\"\n", word, text);
            return false;
        }
        *out = value * u->factor;
        return true;
    }
    zu_vls_printf(msgs, "%s sscanf problem on \"%s\" got %d\n", where, text, got);
    return false;
}

bool ged_analysis_read_long(const char *text, long *out) {
    if (!text || !*text) return false;
    char *end = nullptr;
    // strtol reports overflow only through errno, so an older value must be cleared first.
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0') return false;
    *out = v;
    return true;
}

std::vector<std::string> ged_analysis_unit_words(const char *text) {
    std::vector<std::string> words;
    std::string cur;
    for (const char *p = text ? text : ""; *p; p++) {
        if (*p == ',' || *p == '\'') {
            if (!cur.empty()) words.push_back(cur);
            cur.clear();
        } else {
            cur += *p;
        }
    }
    if (!cur.empty()) words.push_back(cur);
    return words;
}

bool ged_analysis_pick_units(const char *text, const ged_analysis_unit *sel[3], std::string *bad) {
    static const ged_analysis_unit *const tables[3] = {ged_length_units, ged_volume_units,
                                                       ged_mass_units};
    // Starting from the current choice lets a short list keep the later units, and working on a
    // copy keeps a failed lookup from changing sel halfway.
    const ged_analysis_unit *picked[3] = {sel[0], sel[1], sel[2]};
    const std::vector<std::string> words = ged_analysis_unit_words(text);
    // Position decides the table: "in,cu ft,lb" picks 25.4, 28316846.592 and 453.6. Words after
    // the third are ignored.
    for (size_t k = 0; k < words.size() && k < 3; k++) {
        picked[k] = ged_analysis_unit_find(tables[k], words[k].c_str());
        if (!picked[k]) {
            if (bad) *bad = words[k];
            return false;
        }
    }
    for (int k = 0; k < 3; k++) sel[k] = picked[k];
    return true;
}

// The fixed names of the plot files lie in the working directory, which others may write to:
// a link planted there must not redirect the output, and the file is the user's alone.
FILE *ged_open_plot_file(const char *name) {
    if (!name || !*name) return nullptr;
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    // The mode given to open applies only to a newly created file, hence the fchmod below for one
    // that already existed.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    (void)fchmod(fd, 0600);
    FILE *fp = fdopen(fd, "wb");
    // Until fdopen succeeds the descriptor is still ours to close; afterwards fclose on the stream
    // releases it.
    if (!fp) close(fd);
    return fp;
}

int GedOptions::next() {
    arg_ = nullptr;
    // pos_ is 0 between words and otherwise the place of the next letter in a cluster. With "vn:"
    // and "-vn5", the first call returns v and leaves pos_ at 2; the second returns n with
    // argument "5" and moves index_ on.
    if (pos_ == 0) {
        if (index_ >= argc_ || !argv_[index_]) return -1;
        const char *w = argv_[index_];
        // A lone "-" counts as an ordinary word and is left for the caller.
        if (w[0] != '-' || w[1] == '\0') return -1;
        if (std::strcmp(w, "--") == 0) {
            index_++;
            return -1;
        }
        pos_ = 1;
    }
    const char *w = argv_[index_];
    const char c = w[pos_++];
    // A colon is only a marker in optstring, so it must not match as a letter.
    const char *spec = (c == ':') ? nullptr : std::strchr(optstring_, c);
    const bool last = w[pos_] == '\0';
    if (!spec) {
        if (last) {
            index_++;
            pos_ = 0;
        }
        return '?';
    }
    if (spec[1] != ':') {
        if (last) {
            index_++;
            pos_ = 0;
        }
        return c;
    }
    // An option with an argument: the rest of this word, else the next word.
    if (!last) {
        arg_ = w + pos_;
        index_++;
    } else if (index_ + 1 < argc_ && argv_[index_ + 1]) {
        arg_ = argv_[index_ + 1];
        index_ += 2;
    } else {
        // Stepping past the word makes the next call return -1 instead of reporting the same
        // option again.
        index_++;
        pos_ = 0;
        return '?';
    }
    pos_ = 0;
    return c;
}
