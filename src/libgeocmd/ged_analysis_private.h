#pragma once
// The analysis commands (the static table names them), and the shared pieces of the grid
// analysis commands check and gqa: the unit tables for lengths, volumes and masses, values
// typed with units, the unit choice of -u, a re-entrant option scanner and the creation of
// plot files in the working directory.

#include <cstdio>
#include <string>
#include <vector>

#include <geocmd/ged.h>

struct zu_vls;

int ged_check_core(struct ged *gedp, int argc, const char *argv[]);
int ged_gqa_core(struct ged *gedp, int argc, const char *argv[]);

// The analysis commands that work inside the library: analyze, gdiff, voxelize and bb.
int ged_analyze_core(struct ged *gedp, int argc, const char *argv[]);
int ged_gdiff_core(struct ged *gedp, int argc, const char *argv[]);
int ged_voxelize_core(struct ged *gedp, int argc, const char *argv[]);
int ged_bb_core(struct ged *gedp, int argc, const char *argv[]);

/// One unit: the size of one unit in millimetres, cubic millimetres or grams, and its name.
struct ged_analysis_unit {
    double factor;
    char name[32];
};

/// The unit tables, each ended by a row with an empty name; the first row is the default.
GED_EXPORT extern const ged_analysis_unit ged_length_units[];
GED_EXPORT extern const ged_analysis_unit ged_volume_units[];
GED_EXPORT extern const ged_analysis_unit ged_mass_units[];

/// The row of table named exactly name, or null.
GED_EXPORT const ged_analysis_unit *ged_analysis_unit_find(const ged_analysis_unit *table, const char *name);

/// Reads "number [unit]" with the unit looked up in table; false on failure, with the
/// messages (bad unit word, or no number with the location text where) appended to msgs.
GED_EXPORT bool ged_read_value_with_units(struct zu_vls *msgs, double *out, const char *text,
                               const ged_analysis_unit *table, const char *where);

/// Reads a decimal integer that fills the whole text; false (out untouched) otherwise.
GED_EXPORT bool ged_analysis_read_long(const char *text, long *out);

/// Splits a -u argument into its parts at commas and apostrophes (no empty parts).
GED_EXPORT std::vector<std::string> ged_analysis_unit_words(const char *text);

/// Looks the -u parts up in the length, volume and mass tables, in that order, and stores the
/// rows found in sel; false (sel untouched) when a part names no row, with the part in bad.
GED_EXPORT bool ged_analysis_pick_units(const char *text, const ged_analysis_unit *sel[3], std::string *bad);

/// Creates (or truncates) the plot file name for binary writing, private to the user and never
/// through a symbolic link; null when it cannot be opened.
GED_EXPORT FILE *ged_open_plot_file(const char *name);

/// A classic single-letter option scanner whose state belongs to the caller, so that
/// commands of several contexts can scan at once. argv[0] is skipped; scanning stops at the
/// first word that is not an option, after "--", or at the end.
class GED_EXPORT GedOptions {
  public:
    GedOptions(int argc, const char *const *argv, const char *optstring)
        : argc_(argc), argv_(argv), optstring_(optstring) {}
    /// The next option letter, '?' for an unknown letter or a missing argument, -1 at the end.
    int next();
    /// The argument of the option just returned, or null.
    const char *arg() const { return arg_; }
    /// The index of the first word after the options.
    int index() const { return index_; }

  private:
    int argc_;
    const char *const *argv_;
    const char *optstring_;
    int index_ = 1;
    int pos_ = 0;
    const char *arg_ = nullptr;
};
