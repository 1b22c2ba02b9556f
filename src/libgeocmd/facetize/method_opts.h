#pragma once
// The tessellation method options store that the facetize command and its worker share: the
// active method list, the key=value options given per method and the time limits per method,
// with the converters of the --methods and --method-opts options.

#include <stddef.h>
#include <zu/export.h>

#include <map>
#include <string>
#include <vector>

struct db_i;
struct zu_vls;

/// Method list, per-method options and time limits of one facetize run or one worker run.
struct facetize_method_opts {
    facetize_method_opts();
    /// Active methods in the order given; empty names are kept.
    std::vector<std::string> methods;
    /// Method name to its options (key to value), both ordered byte-wise.
    std::map<std::string, std::map<std::string, std::string>> options;
    /// Time limit per method in seconds.
    std::map<std::string, int> max_time;
    /// Time limit of the plate-mode conversion in seconds.
    int plate_max_time = 1200;
};

ZU_EXTERN_C_BEGIN

/// Converter of --methods: appends the comma-separated names of argv[0] to the store's list.
int parse_active_methods(struct zu_vls *msgs, size_t argc, const char **argv, void *set_var);
/// Converter of --method-opts: stores the key=value pieces of "METHOD k=v ..." for METHOD.
int parse_method_opts(struct zu_vls *msgs, size_t argc, const char **argv, void *set_var);

ZU_EXTERN_C_END

struct zu_opt_desc;
/// zu_opt_parse of the words before the first "--"; the words after it are no options whatever
/// they look like. The words that are no options come first in argv, in order; their count, or
/// -1 with the reason in msgs.
int facetize_opt_parse(struct zu_vls *msgs, int argc, const char **argv,
                       const struct zu_opt_desc *desc);

/// The --method-opts text that the worker receives for one method: the name, then " key=value"
/// for each stored option; NMG also gets its debug bits and, with a database, the database's
/// tessellation tolerances unless given. Creates an empty option set for the method.
std::string method_opts_string(const std::string &method, facetize_method_opts *store,
                               struct db_i *dbip);
