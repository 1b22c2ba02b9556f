// The edit command: resolves a geometry specifier (or the current selection) to the object to
// edit and runs a generic subcommand or one of the object type's own operations on it; it also
// lists the operations of one type or of all types as text or JSON.

#include <geocmd/dbi_state.h>
#include <geocmd/edit.h>
#include <geocmd/ged.h>
#include <geocmd/subcmd.h>
#include <tracer/db.h>
#include <tracer/edit.h>
#include <tracer/internal.h>
#include <zn/rand.h>
#include <zu/opt.h>
#include <zu/vls.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "edit_private.h"
#include "ged_checks_private.h"
#include "ged_private.h"

namespace {

// Turns a command line into one edit call on resolved targets. ged_edit_core first answers
// listings for a type name, then scans for the first generic subcommand word or valid specifier;
// the words before that mark are parsed as options into the run's context. Targets come from the
// specifier or the default selection, and the word after them goes to a generic subcommand or,
// failing that, to the operations of the first target's type. edit_parse_specifier serves the
// scan, the targets and the selection alike, so all of them accept the same forms.
constexpr const char *kUsage = "[options] <geometry_specifier> subcommand [args]";

// ---- Geometry specifiers ----

// The parts of a specifier read as the URI "g:" followed by the text; false when it is not one.
bool split_uri(std::string_view s, std::string *path, std::string *query, std::string *fragment) {
    // The path ends at the first ? or #; what follows is split into query and fragment further
    // down.
    const size_t stop = s.find_first_of("?#");
    std::string_view content = s.substr(0, stop);
    // Two slashes open an authority part, which is checked for form and then dropped: "//host/a/b"
    // leaves the path "a/b".
    if (content.substr(0, 2) == "//") {
        std::string_view rest = content.substr(2);
        const size_t at = rest.find('@');
        if (at != std::string_view::npos) {
            // Something before an @ must contain a colon, as in "u:p@host"; without one the text
            // is no URI.
            if (rest.substr(0, at).find(':') == std::string_view::npos) return false;
            rest = rest.substr(at + 1);
        }
        size_t host_end;
        // A bracketed host may hold colons itself, so it ends at the closing bracket and not at
        // the first colon.
        if (!rest.empty() && rest[0] == '[') {
            const size_t close = rest.find(']');
            if (close == std::string_view::npos) return false;
            host_end = close + 1;
        } else {
            host_end = std::min(rest.find_first_of("/:"), rest.size());
        }
        rest = rest.substr(host_end);
        if (!rest.empty() && rest[0] == ':') {
            const size_t port_end = std::min(rest.find('/'), rest.size());
            std::string_view port = rest.substr(1, port_end - 1);
            if (port.empty() || port.size() > 20) return false;
            uint64_t value = 0;
            for (char c : port) {
                if (c < '0' || c > '9') return false;
                const uint64_t digit = static_cast<uint64_t>(c - '0');
                // Tests for overflow before multiplying. After 1844674407370955161 the digit 5
                // still fits and gives the largest 64-bit value, while 6 is refused. The number
                // itself is not used later.
                if (value > (UINT64_MAX - digit) / 10) return false;
                value = value * 10 + digit;
            }
            rest = rest.substr(port_end);
        }
        const size_t slash = rest.find('/');
        *path =
            slash == std::string_view::npos ? std::string() : std::string(rest.substr(slash + 1));
    } else {
        // One leading slash is dropped, so "/a/b" and "a/b" give the same path.
        if (!content.empty() && content[0] == '/') content.remove_prefix(1);
        *path = std::string(content);
    }
    query->clear();
    fragment->clear();
    if (stop != std::string_view::npos) {
        std::string_view tail = s.substr(stop);
        // For "x?k=v#f" the tail is "?k=v#f" and the hash is at 4, so the query is the three
        // characters "k=v" and the fragment is "f". When the tail starts with #, a later ? belongs
        // to the fragment.
        const size_t hash = tail.find('#');
        if (tail[0] == '?')
            *query = std::string(
                tail.substr(1, hash == std::string_view::npos ? std::string_view::npos : hash - 1));
        if (hash != std::string_view::npos) *fragment = std::string(tail.substr(hash + 1));
    }
    // The query's keys must be distinct
    std::vector<std::string> keys;
    // The outputs are already filled at this point, so a caller that gets false for a repeated
    // key, as in "a=1&a=2", must reset them. The view refers to the query string, which must not
    // change during the loop.
    std::string_view q = *query;
    while (!query->empty()) {
        const size_t amp = q.find('&');
        std::string_view pair = q.substr(0, amp);
        std::string key(pair.substr(0, pair.find('=')));
        for (const std::string &k : keys)
            if (k == key) return false;
        keys.push_back(key);
        if (amp == std::string_view::npos) break;
        q = q.substr(amp + 1);
    }
    return true;
}

// ---- The -O converter ----

constexpr uint32_t kOptListMagic = 0x6564694fu;  // "ediO"

// The target of -O: the run's option list behind a magic number, so that a call on anything
// else (the option parser probes converters with scratch memory) changes nothing.
struct OptList {
    uint32_t magic = kOptListMagic;
    std::vector<std::pair<std::string, std::string>> *pairs = nullptr;
};

int edit_opt_callback(struct zu_vls *, size_t argc, const char **argv, void *target) {
    // The result is the number of words used: none when no word is there, otherwise one, even if
    // the target is not accepted.
    if (argc < 1 || !argv || !argv[0]) return 0;
    auto *list = static_cast<OptList *>(target);
    if (!list || list->magic != kOptListMagic || !list->pairs) return 1;
    const std::string arg = argv[0];
    const size_t eq = arg.find('=');
    // Splits at the first equals sign, so "k=a=b" stores "a=b" under k. A bare key gets the value
    // "1".
    if (eq == std::string::npos)
        list->pairs->emplace_back(arg, "1");
    else
        list->pairs->emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
    return 1;
}

// The descriptor of a type name, or null.
const rt_edit_prim_desc *desc_of_type(int id) {
    // The id is checked before it indexes the table. Types without a descriptor function give null
    // as well.
    if (id < 0 || id > ID_MAXIMUM || !EDOBJ[id].ft_edit_desc) return nullptr;
    return EDOBJ[id].ft_edit_desc();
}

// The type's JSON document or text listing; GED_OK, or GED_ERROR when the document cannot be
// written.
int list_type(struct ged *gedp, int id, const char *name, bool json) {
    if (!json) {
        edit_print_prim_ops(gedp, desc_of_type(id), nullptr);
        return GED_OK;
    }
    if (rt_edit_type_to_json(gedp->ged_result, id) != 0) {
        zu_vls_printf(gedp->ged_result, "edit: no JSON descriptor for type '%s'\n", name);
        return GED_ERROR;
    }
    return GED_OK;
}

bool is_any(const char *a, std::initializer_list<const char *> words) {
    // A null word matches nothing.
    for (const char *w : words)
        if (a && std::strcmp(a, w) == 0) return true;
    return false;
}

// The valid specifiers among the default selection's paths.
std::vector<ged_geom_spec> selection_targets(struct ged *gedp, DbiState *ds) {
    std::vector<ged_geom_spec> out;
    for (ZSelectState *ss : ds->get_selected_states("default")) {
        if (!ss) continue;
        for (const std::string &p : ss->list_selected_paths()) {
            ged_geom_spec spec;
            // A selected path that cannot be resolved is left out without a message, so the list
            // can be empty although something is selected.
            if (edit_parse_specifier(&spec, p.c_str(), gedp, ds)) out.push_back(std::move(spec));
        }
    }
    return out;
}

}  // namespace

// On false the specifier may be partly filled, so it must not be used. A lone "." succeeds with
// is_dot set and with no path or object resolved.
bool edit_parse_specifier(ged_geom_spec *spec, const char *text, struct ged *gedp, DbiState *dbis) {
    if (!spec) return false;
    *spec = ged_geom_spec();
    if (!text) return false;
    if (std::strcmp(text, ".") == 0) {
        spec->is_dot = true;
        return true;
    }
    spec->text = text;
    // Text that fails as a URI is not rejected: all of it becomes the path, so that an object name
    // with unusual characters can still be looked up.
    if (!split_uri(text, &spec->path, &spec->query, &spec->fragment)) {
        spec->path = text;
        spec->query.clear();
        spec->fragment.clear();
    }
    // A text such as "?x" has no path part, so the whole of it is tried as a name.
    if (spec->path.empty()) spec->path = text;

    if (dbis) {
        spec->hpath = dbis->digest_path(spec->path.c_str());
        if (spec->hpath.empty()) return false;
        // The directory entry is filled in here for a path of one element alone. A deeper path
        // such as "a/b" succeeds on its hashes, so callers must be ready for a specifier without
        // dp.
        if (spec->hpath.size() == 1) {
            spec->dp = dbis->get_hdp(spec->hpath[0]);
            return spec->dp != nullptr;
        }
        return true;
    }
    if (!gedp || !gedp->dbip) return false;
    // Without the state object the last component decides: "a/b/c" looks up c, and the parents are
    // not checked.
    const size_t slash = spec->path.rfind('/');
    const std::string leaf = slash == std::string::npos ? spec->path : spec->path.substr(slash + 1);
    spec->dp = db_lookup(gedp->dbip, leaf.c_str(), 0);
    if (!spec->dp) return false;
    // The entry is the directory pointer as a number, not a hash from digest_path, so the two
    // kinds must not be compared.
    spec->hpath.push_back(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(spec->dp)));
    return true;
}

// The order of the steps matters. Type listings come before the scan, so a type name wins over an
// object of the same name; options are parsed before targets are collected, because -S, -F and the
// like decide where those come from.
int ged_edit_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    struct zu_vls *result = gedp->ged_result;
    zu_vls_trunc(result, 0);
    if (argc < 1 || !argv) return GED_CMD_NAME_MISSING(gedp);
    // A vector that ends early is read up to its end
    for (int i = 1; i < argc; ++i) {
        // Shortening argc also ends the loop, so the words before the first null remain and later
        // code can read them without testing.
        if (!argv[i]) argc = i;
    }

    // The tables and the run's record
    std::map<std::string, ged_subcmd *> subcmds = edit_generic_subcmds();
    ged_edit_ctx ctx;
    ctx.gedp = gedp;
    {
        // Adding 0.5 moves a table value between -0.5 and 0.5 into 0 to 1, which is scaled to an
        // index. The start comes from the table and not from a clock, so it does not vary from run
        // to run. The test after it keeps the cursor inside the table.
        long start = static_cast<long>((zn_rand_halftab[0] + 0.5) * (zn_randhalftabsize - 1));
        if (start < 0 || start >= zn_randhalftabsize) start = 0;
        ctx.rand_cursor = zn_rand_halftab + start;
    }
    int help = 0, list_all = 0, list_json = 0;
    OptList opt_list;
    // Pairs given with -O land directly in the context, where the search for "type" and the
    // subcommands find them.
    opt_list.pairs = &ctx.opts;
    // The rows hold pointers to the locals and to fields of ctx, so parsing writes straight into
    // them and both must outlive the table.
    struct zu_opt_desc table[] = {
        {"h", "help", "", nullptr, &help, "Print help"},
        {"v", "verbose", "", nullptr, &ctx.verbose, "Verbose output"},
        {"S", "selection", "", nullptr, &ctx.use_selection,
         "Operate on selection (ignore cmd-line specifier)"},
        {"f", "force", "", nullptr, &ctx.force, "Force: apply op, write to disk, clear conflict"},
        {"F", "abandon", "", nullptr, &ctx.abandon,
         "Abandon: discard intermediate state, use on-disk"},
        {"i", "intermediate", "", nullptr, &ctx.intermediate,
         "Intermediate: apply to temp buffer only (no disk write)"},
        {"", "list-all-prim-ops", "", nullptr, &list_all,
         "List all available primitive edit operations"},
        {"", "list-all-prim-ops=json", "", nullptr, &list_json,
         "List all primitive edit operations as JSON"},
        {"O", "option", "key=value", edit_opt_callback, &opt_list,
         "Pass dynamic option to edit session"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    auto print_help = [&](const char *name) {
        _ged_subcmd2_help(gedp, table, subcmds, name, kUsage, 0, nullptr);
    };
    // The parser splits a long option at "=", so the JSON form is taken here, and "-O" is
    // parted from a value written against it; the rest go to zu_opt_parse. The number of
    // remaining option words, or -1 on a parse error.
    auto parse_options = [&](std::vector<const char *> words, struct zu_vls *msgs) {
        std::vector<const char *> rest;
        for (const char *w : words) {
            if (w && std::strcmp(w, "--list-all-prim-ops=json") == 0) {
                list_json = 1;
            } else if (w && std::strncmp(w, "-O", 2) == 0 && w[2]) {
                // "-Okey=value": the parser would take the value after the "=" alone
                rest.push_back("-O");
                // "-Okey=value" goes on as the two words "-O" and "key=value", which keeps the key
                // together with its value for the callback.
                rest.push_back(w + 2);
            } else {
                rest.push_back(w);
            }
        }
        // With no words left the parser is not called, and the result is 0 as for a clean parse.
        return rest.empty() ? 0 : zu_opt_parse(msgs, rest.size(), rest.data(), table);
    };

    // The command name alone
    if (argc == 1) {
        print_help("edit");
        return GED_OK;
    }

    // Listings of one type
    const int type_id = edit_prim_type_index(argv[1]);
    if (type_id >= 0 && argc == 2) return list_type(gedp, type_id, argv[1], false);
    // From here argc is at least 3 when the first word is a type, because the shorter form has
    // just returned; reading argv[2] relies on that.
    if (type_id >= 0 && is_any(argv[2], {"--list-ops", "--list-ops=json", "-h", "--help", "?"}))
        return list_type(gedp, type_id, argv[1], std::strcmp(argv[2], "--list-ops=json") == 0);

    // Scan for the subcommand word or the first valid specifier
    DbiState *ds = gedp->dbi_state;
    // Zero means not found, which works because position 0 is the command name.
    int subcmd_pos = 0, spec_pos = 0;
    for (int i = 1; i < argc && !subcmd_pos && !spec_pos; ++i) {
        // The subcommand table is asked first, so an object named like a generic subcommand is not
        // taken as the specifier.
        if (subcmds.count(argv[i])) {
            subcmd_pos = i;
            break;
        }
        ged_geom_spec probe;
        if (edit_parse_specifier(&probe, argv[i], gedp, ds)) spec_pos = i;
    }

    // Nothing marked: options alone, or a type name
    if (!subcmd_pos && !spec_pos) {
        if (argv[1][0] == '-') {
            // These two spellings are answered before the option parser runs, whatever words
            // follow.
            if (is_any(argv[1], {"--list-all-prim-ops", "--list-all-prim-ops=json"})) {
                edit_list_all_prim_ops(gedp, std::strcmp(argv[1], "--list-all-prim-ops") != 0);
                return GED_OK;
            }
            (void)parse_options(std::vector<const char *>(argv + 1, argv + argc), nullptr);
            if (help) {
                print_help("edit");
                return GED_OK;
            }
            if (list_all || list_json) {
                edit_list_all_prim_ops(gedp, list_json);
                return GED_OK;
            }
            // Options without a target or a listing leave nothing to do, so the help is printed
            // but the status is an error.
            print_help("edit");
            return GED_ERROR;
        }
        if (type_id < 0) {
            zu_vls_printf(result, "Invalid geometry specifier: %s\n", argv[1]);
            return GED_ERROR;
        }
        if (!desc_of_type(type_id)) {
            zu_vls_printf(result, "edit: no descriptor available for primitive type '%s'\n",
                          argv[1]);
            return GED_ERROR;
        }
        return list_type(gedp, type_id, argv[1],
                         argc > 2 && std::strcmp(argv[2], "--list-ops=json") == 0);
    }

    // Options before the marked argument
    const int pos = subcmd_pos ? subcmd_pos : spec_pos;
    {
        struct zu_vls msgs = ZU_VLS_EMPTY;
        // Words from the marked argument on are not parsed here, so a negative number such as -5
        // among a subcommand's values is not mistaken for an option.
        const int n = parse_options(std::vector<const char *>(argv + 1, argv + pos), &msgs);
        if (n < 0) {
            zu_vls_printf(result, "%s", zu_vls_cstr(&msgs));
            zu_vls_free(&msgs);
            print_help("edit");
            return GED_ERROR;
        }
        zu_vls_free(&msgs);
    }
    // Rebuilds the vector without the options. "edit -f ball op 1 2" has its mark at 2 and becomes
    // "edit ball op 1 2", so the marked word is at index 1 from here on.
    std::vector<const char *> av{argv[0]};
    av.insert(av.end(), argv + pos, argv + argc);
    const int ac = static_cast<int>(av.size());
    // Added after the count was taken: the null ends the vector but is not part of ac.
    av.push_back(nullptr);

    if (help) {
        // With a subcommand marked, its own help is shown instead of the general one.
        print_help(subcmd_pos ? av[1] : "edit");
        return GED_OK;
    }
    if (list_all || list_json) {
        edit_list_all_prim_ops(gedp, list_json);
        return GED_OK;
    }

    // The targets
    if (spec_pos) {
        ged_geom_spec spec;
        // Parsed again because the scan threw its result away.
        if (edit_parse_specifier(&spec, av[1], gedp, ds)) ctx.targets.push_back(std::move(spec));
    }
    // Without an explicit target the selection stands in, except with -F.
    if (ds && ctx.targets.empty() && !ctx.abandon) {
        ctx.targets = selection_targets(gedp, ds);
        if (!ctx.targets.empty()) ctx.from_selection = true;
    }
    // Runs only for an explicit target with none of -S, -f, -F or -i, since these options are the
    // answers to the conflict.
    if (ds && !ctx.targets.empty() && !ctx.from_selection && !ctx.use_selection && !ctx.force &&
        !ctx.abandon && !ctx.intermediate) {
        std::vector<std::string> selected;
        for (ZSelectState *ss : ds->get_selected_states("default")) {
            if (!ss) continue;
            for (const std::string &p : ss->list_selected_paths()) selected.push_back(p);
        }
        for (const ged_geom_spec &t : ctx.targets) {
            bool hit = false;
            // The texts must be equal: a selected "a/b" does not conflict with the target "a".
            for (const std::string &p : selected) hit = hit || p == t.path;
            if (!hit) continue;
            ctx.conflict = true;
            zu_vls_printf(result,
                          "Conflict: \"%s\" has both an explicit command-line specifier and an "
                          "active selection.\nUse -S to operate on the selection, -f to force a "
                          "disk write, -F to abandon the intermediate state, or -i to edit the "
                          "temp buffer.\n",
                          t.path.c_str());
            return GED_ERROR;
        }
    }
    // -S replaces even an explicit target. The flag is set although the selection may be empty, so
    // later steps still have to test the targets.
    if (ds && ctx.use_selection) {
        ctx.targets = selection_targets(gedp, ds);
        ctx.from_selection = true;
    }
    // Type, operations and filter follow the first target. This stays null for an empty list or a
    // first target without a directory entry.
    ctx.dp = ctx.targets.empty() ? nullptr : ctx.targets[0].dp;

    // The subcommand word and its arguments
    const int word_at = spec_pos ? 2 : 1;
    if (word_at >= ac) {
        if (ctx.targets.empty() && !ctx.from_selection) {
            print_help("edit");
            return GED_ERROR;
        }
        zu_vls_printf(result, "No subcommand specified for \"%s\"\n",
                      spec_pos ? av[1] : "(selection)");
        return GED_ERROR;
    }
    const char *word = av[word_at];
    // Points into av, which must not grow after this, as a reallocation would leave the pointer
    // dangling.
    const char **sub_argv = av.data() + word_at;
    const int sub_argc = ac - word_at;

    // The sub-type filter
    std::string filter;
    bool have_filter = false;
    // The first "type" pair wins, even with an empty value, and spares reading the object.
    for (const auto &kv : ctx.opts) {
        if (kv.first == "type") {
            filter = kv.second;
            have_filter = true;
            break;
        }
    }
    if (!have_filter && ctx.dp) {
        struct rt_db_internal intern;
        // A failed read is not an error: the filter stays empty, and it serves just the operation
        // listings below.
        if (rt_db_get_internal(&intern, ctx.dp, gedp->dbip, nullptr) >= 0) {
            filter = edit_subtype_of(&intern);
            rt_db_free_internal(&intern);
        }
    }

    // Dispatch
    if (auto it = subcmds.find(word); it != subcmds.end()) {
        if (ctx.targets.empty()) {
            zu_vls_printf(result, "No valid geometry specifier found; nothing to edit.\n");
            print_help("edit");
            return GED_ERROR;
        }
        return it->second->exec(gedp, &ctx, sub_argc, sub_argv);
    }
    // Without a directory entry there is no type whose operations could be searched, so a word
    // that is not generic is unknown.
    if (!ctx.dp) {
        zu_vls_printf(result, "Unknown subcommand: %s\n", word);
        print_help("edit");
        return GED_ERROR;
    }
    const rt_edit_prim_desc *desc = desc_of_type(edit_dp_type_index(ctx.dp, gedp->dbip));
    // Asks for help on the object given, with the listing narrowed by the sub-type filter.
    if (is_any(word, {"-h", "--help", "?"})) {
        if (!desc) {
            zu_vls_printf(result, "No descriptor help available for this primitive type.\n");
            return GED_ERROR;
        }
        edit_print_prim_ops(gedp, desc, filter.c_str());
        return GED_OK;
    }
    if (!desc) {
        zu_vls_printf(result, "Unknown subcommand: %s\n", word);
        print_help("edit");
        return GED_ERROR;
    }
    const rt_edit_cmd_desc *op = edit_find_prim_op(desc, word);
    if (!op) {
        zu_vls_printf(result, "Unknown operation '%s' for %s.\n", word,
                      desc->prim_label ? desc->prim_label : "");
        // After an unknown operation the valid ones are listed, but the status remains an error.
        edit_print_prim_ops(gedp, desc, filter.c_str());
        return GED_ERROR;
    }
    // The operation's name stays as the first word of the arguments, just as for a generic
    // subcommand.
    return _exec_desc_cmd(gedp, &ctx, op, sub_argc, sub_argv);
}
