// The ray-query engine's life cycle, its line grammar and command dispatch, the three text
// channels and their hooks, the two ray-tracing instances with the preparation step, and the
// text utilities.

#include "vedu/vedu_private.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sstream>

#include <tracer/overlap.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/dir.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>

// Runs text commands against a state object and keeps the ray-tracing instances those commands
// shoot with. A line enters through vedu_exec, which resets the change flags and output texts,
// cuts the line into commands and arguments, dispatches them through the command table, and then
// fires the hooks whose flags were raised. Instances are made on first need from the attached
// database and the active paths, while need_reprep records that their trees must be loaded before
// a shot. The shared state is vedu_state_impl, so vedu_init must come first and vedu_destroy last,
// with vedu_init_dbip and vedu_clear_dbip in between.
uint32_t analyze_debug = 0;

namespace {

constexpr const char *kBlanks = "\t\n\v\f\r ";

// A quote mark directly after a backslash is plain text, so say \"hi\" holds no quote marks at
// all. The test for p == 0 comes first so that t[p - 1] is never read before the start.
bool is_quote_mark(const std::string &t, size_t p) {
    return t[p] == '"' && (p == 0 || t[p - 1] != '\\');
}

long next_quote_mark(const std::string &t, long from) {
    // A negative start is taken as 0, and a start at or past the end finds nothing and gives -1.
    for (size_t p = from < 0 ? 0 : (size_t)from; p < t.size(); p++)
        if (is_quote_mark(t, p)) return (long)p;
    return -1;
}

// The first quoted region of a text: (first quote mark, the next one), or false.
bool quoted_region(const std::string &t, long *q1, long *q2) {
    *q1 = next_quote_mark(t, 0);
    if (*q1 < 0) return false;
    *q2 = next_quote_mark(t, *q1 + 1);
    return *q2 >= 0;
}

void trim_blanks(std::string *t) {
    const size_t b = t->find_first_not_of(kBlanks);
    // Text made only of blanks has no first kept character, so it is cleared here; past this point
    // the search for the last one must succeed.
    if (b == std::string::npos) {
        t->clear();
        return;
    }
    const size_t e = t->find_last_not_of(kBlanks);
    *t = t->substr(b, e - b + 1);
}

// Cuts the text at its first '#' that no backslash escapes.
void cut_comment(std::string *t) {
    for (size_t p = 0; p < t->size(); p++) {
        // Quotes do not protect a '#': the text "a#b" is cut after the a even inside quote marks.
        // An escaping backslash stays in the text.
        if ((*t)[p] == '#' && (p == 0 || (*t)[p - 1] != '\\')) {
            t->resize(p);
            return;
        }
    }
}

void channel_print(vedu_state *ns, zu_vls *text, vedu_hook_t hook, const char *fmt, va_list ap) {
    // Without a hook the message is dropped before it is formatted; nothing is kept for a hook
    // installed later.
    if (!hook) return;
    zu_vls_vprintf(text, fmt, ap);
    // The hook finds the message in the channel's text, for example through vedu_log. That text is
    // emptied as soon as the hook returns, so a hook that needs it longer must copy it.
    hook(ns, ns->i->u_data);
    zu_vls_trunc(text, 0);
}

// Runs one command that exec_line has already separated from its neighbours. Text that is empty
// after trimming counts as success and returns 0.
int exec_cmd(vedu_state *ns, const std::string &cmd_text) {
    std::string t = cmd_text;
    cut_comment(&t);
    trim_blanks(&t);
    if (t.empty()) return 0;

    // Tokens: blanks separate, except inside the first quoted region of what remains.
    std::vector<std::string> tokens;
    for (;;) {
        long q1, q2;
        // The region is searched again on each pass because the text shrinks from the front. With
        // f "a b" c, the blank at 1 ends f; then "a b" c has its region from 0 to 4, the blank at
        // 2 is passed over and the one at 5 separates. The tokens are f, "a b" with its quote
        // marks, and c.
        const bool region = quoted_region(t, &q1, &q2);
        long sep = -1;
        for (size_t p = 0; p < t.size(); p++) {
            if (t[p] != ' ' && t[p] != '\t') continue;
            if (!region || (long)p <= q1 || (long)p >= q2) {
                sep = (long)p;
                break;
            }
        }
        if (sep < 0) break;
        const std::string tok = t.substr(0, (size_t)sep);
        // Several blanks in a row produce empty pieces, which are dropped here so that they do not
        // become arguments.
        if (tok.find_first_not_of(" \t") != std::string::npos) tokens.push_back(tok);
        t.erase(0, (size_t)sep + 1);
    }
    if (!t.empty()) tokens.push_back(t);
    if (tokens.empty()) return 0;

    std::vector<const char *> argv;
    // The pointers refer into the strings of tokens, so tokens must not change from here until the
    // command has returned.
    for (const std::string &s : tokens) argv.push_back(s.c_str());
    argv.push_back(nullptr);
    int result = -1;
    // A nonzero return from the dispatcher becomes -1; otherwise the command's own result, stored
    // through the last argument, is passed on.
    if (zu_cmd(vedu_cmds, (int)tokens.size(), argv.data(), 0, ns, &result)) return -1;
    return result;
}

// Runs the commands of a line from left to right, separated by ';', and stops at the first nonzero
// result, so later commands are skipped after a failure. An empty or comment-only line returns 0.
int exec_line(vedu_state *ns, const std::string &line) {
    std::string t = line;
    cut_comment(&t);
    trim_blanks(&t);
    if (t.empty()) return 0;
    for (;;) {
        long q1, q2;
        const bool region = quoted_region(t, &q1, &q2);
        long b = vedu_find_unquoted(t.c_str(), ";", 0);
        if (region && q1 < b && b < q2) b = vedu_find_unquoted(t.c_str(), ";", (size_t)q2 + 1);
        if (b < 0) break;
        std::string part = t.substr(0, (size_t)b);
        trim_blanks(&part);
        if (!part.empty()) {
            // A part can still hold a ';' inside quotes, and then goes through exec_line again. In
            // a "x;y" ; b, the cut falls at 8, the part a "x;y" finds no unquoted ';' on the
            // second pass and runs whole. The recursion ends because a part is shorter than the
            // text it was cut from.
            const int r = part.find(';') != std::string::npos ? exec_line(ns, part)
                                                               : exec_cmd(ns, part);
            if (r) return r;
        }
        t.erase(0, (size_t)b + 1);
    }
    trim_blanks(&t);
    // What follows the last ';' is a command too; a line that ends in ';' leaves nothing here and
    // succeeds.
    return t.empty() ? 0 : exec_cmd(ns, t);
}

// Loads the value-key table: trimmed comma-separated (key, type, description) triples.
void load_value_keys(vedu_state_impl *i) {
    std::vector<std::string> fields;
    std::string cur;
    for (const char *p = vedu_value_keys;; p++) {
        // The terminating null closes the last field just as a comma does. Since each comma
        // separates, a description in the table cannot contain one.
        if (*p == ',' || !*p) {
            const size_t b = cur.find_first_not_of(" \t");
            const size_t e = cur.find_last_not_of(" \t");
            fields.push_back(b == std::string::npos ? std::string() : cur.substr(b, e - b + 1));
            cur.clear();
            if (!*p) break;
        } else {
            cur += *p;
        }
    }
    // An incomplete group at the end is ignored: with 7 fields the loop takes the groups at 0 and
    // 3 and stops at 6, as 6 + 2 is not below 7.
    for (size_t k = 0; k + 2 < fields.size(); k += 3) {
        zu_avs_add(i->val_types, fields[k].c_str(), fields[k + 1].c_str());
        // A key with an empty description gets a type but no entry in val_docs.
        if (!fields[k + 2].empty()) zu_avs_add(i->val_docs, fields[k].c_str(), fields[k + 2].c_str());
    }
}

void set_color(zu_color *c, double r, double g, double b) {
    c->zuc_rgb[0] = r;
    c->zuc_rgb[1] = g;
    c->zuc_rgb[2] = b;
}

void release_instance(rt_i **rtip, resource *res) {
    if (!*rtip) return;
    rt_i_destroy(*rtip);
    rt_clean_resource_basic(nullptr, res);
    // The resource block itself stays allocated and is only zeroed, so that vedu_get_rtip can
    // initialize it again for the next instance. vedu_destroy frees it.
    memset(res, 0, sizeof(*res));
    *rtip = nullptr;
}

// The engine's use of the database ends, and with it both instances, which were bound to it.
void release_database(vedu_state_impl *i) {
    release_instance(&i->rtip, i->res);
    release_instance(&i->rtip_air, i->res_air);
    if (i->ap) {
        // The application keeps its own copies of these pointers, which would dangle once the
        // instances are destroyed.
        i->ap->a_rt_i = nullptr;
        i->ap->a_resource = nullptr;
    }
    db_close(i->dbip);
    i->dbip = nullptr;
    i->need_reprep = 1;
}

}  // namespace

void nout(vedu_state *ns, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    channel_print(ns, ns->i->out, ns->i->h_out, fmt, ap);
    va_end(ap);
}

void nmsg(vedu_state *ns, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    channel_print(ns, ns->i->msg, ns->i->h_msg, fmt, ap);
    va_end(ap);
}

void nerr(vedu_state *ns, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    channel_print(ns, ns->i->err, ns->i->h_err, fmt, ap);
    va_end(ap);
}

void ndbg(vedu_state *ns, uint32_t flag, const char *fmt, ...) {
    // One bit shared between flag and analyze_debug is enough to let the message through. Debug
    // text has no channel of its own and goes to the error hook.
    if (!(analyze_debug & flag)) return;
    va_list ap;
    va_start(ap, fmt);
    channel_print(ns, ns->i->err, ns->i->h_err, fmt, ap);
    va_end(ap);
}

// Returns the instance for the current use_air setting and creates it on the first call. The two
// settings have separate instances and resources, so switching between them does not destroy
// either. The result is null without a database, without active paths, or when the database file
// cannot be opened, so callers must check it.
struct rt_i *vedu_get_rtip(struct vedu_state *ns) {
    vedu_state_impl *i = ns->i;
    if (!i->dbip || i->active_paths.empty()) return nullptr;
    rt_i **slot = i->use_air ? &i->rtip_air : &i->rtip;
    resource *res = i->use_air ? i->res_air : i->res;
    if (*slot) return *slot;

    rt_i *rtip = rt_i_create(i->dbip);
    FILE *fp = i->dbip->dbi_filename ? fopen(i->dbip->dbi_filename, "rb") : nullptr;
    if (!fp) {
        rt_i_destroy(rtip);
        return nullptr;
    }
    // The reopened stream takes the place of the database's stream, which is closed here so
    // that instances made one after the other do not leave streams open.
    if (i->dbip->i->dbi_fp) fclose(i->dbip->i->dbi_fp);
    i->dbip->i->dbi_fp = fp;
    i->dbip->dbi_read_only = 1;
    rt_init_resource(res, 0, rtip);
    // The air setting is a property of the instance and has to be in place before the trees are
    // loaded.
    if (i->use_air) rtip->rti_use_air = 1;
    *slot = rtip;
    // A new instance holds no trees yet, and the ray tracer cannot shoot an instance without
    // solids: the trees are loaded before its first shot.
    i->need_reprep = 1;
    return rtip;
}

struct resource *vedu_get_resource(struct vedu_state *ns) {
    // Getting the instance first ensures that the resource returned has been initialized for it.
    if (!vedu_get_rtip(ns)) return nullptr;
    return ns->i->use_air ? ns->i->res_air : ns->i->res;
}

// Loads the trees of the active paths into the current instance and prepares it for shooting. It
// also points the application at that instance and its resource, so it is needed after use_air or
// the paths change. With no instance available it returns 0 and leaves need_reprep as it was.
int vedu_raytrace_prep(struct vedu_state *ns) {
    vedu_state_impl *i = ns->i;
    i->ap->a_rt_i = vedu_get_rtip(ns);
    i->ap->a_resource = vedu_get_resource(ns);
    rt_i *rtip = i->ap->a_rt_i;
    if (!rtip) return 0;

    std::vector<const char *> objs, attrs;
    for (const std::string &s : i->active_paths) objs.push_back(s.c_str());
    // The lists borrow the strings of active_paths and attrs, and the closing null is not included
    // in the path count passed below.
    objs.push_back(nullptr);
    for (const std::string &s : i->attrs) attrs.push_back(s.c_str());
    attrs.push_back(nullptr);

    nmsg(ns, "Get trees...\n");
    // Clears what an earlier preparation loaded, so that the new trees do not add to the old ones.
    rt_clean(rtip);
    if (rt_gettrees_and_attrs(rtip, attrs.data(), (int)i->active_paths.size(), objs.data(), 1)) {
        nerr(ns, "rt_gettrees() failed\n");
        // need_reprep is still set on this path, so the failed load is not mistaken for a prepared
        // instance.
        return -1;
    }
    nmsg(ns, "Prepping the geometry...\n");
    rt_prep(rtip);
    std::string names = i->active_paths.size() == 1 ? "Object " : "Objects ";
    for (size_t k = 0; k < i->active_paths.size(); k++)
        names += (k ? " '" : "'") + i->active_paths[k] + "'";
    nmsg(ns, "%s processed\n", names.c_str());
    i->need_reprep = 0;
    return 0;
}

extern "C" {

// Returns the offset of s at or after f, or -1, skipping a match that lies between a quote mark
// and its closing one. The start f is taken to be outside quotes. In a "x;y" ; b the ';' at 4 lies
// between the marks at 2 and 6, so the search resumes at 7 and returns 8.
long vedu_find_unquoted(const char *text, const char *s, size_t f) {
    if (!text || !s) return -1;
    const std::string t = text;
    if (f > t.size()) return -1;
    long d = next_quote_mark(t, (long)f);
    long c = d < 0 ? -1 : next_quote_mark(t, d + 1);
    for (;;) {
        const size_t found = t.find(s, f);
        const long r = found == std::string::npos ? -1 : (long)found;
        // Without a complete quoted region ahead there is nothing to skip, so an unclosed quote
        // mark hides no match.
        if (r < 0 || d < 0 || c < 0 || r <= d) return r;
        f = (size_t)c + 1;
        if (r >= c) return r;
        d = next_quote_mark(t, (long)f);
        c = -1;
        if (d >= 0) {
            for (size_t p = (size_t)d + 1; p < t.size(); p++) {
                if ((t[p] == '"' || t[p] == '\'') && t[p - 1] != '\\') {
                    c = (long)p;
                    break;
                }
            }
        }
    }
}

void vedu_trim(struct zu_vls *text) {
    if (!text) return;
    std::string t = zu_vls_cstr(text);
    trim_blanks(&t);
    zu_vls_strcpy(text, t.c_str());
}

// Appends one separately allocated string per piece, so n separating commas give n + 1 entries.
// Empty pieces are kept, and an empty text adds one empty string. The entries are not freed here.
void vedu_split_unquoted(struct zu_ptbl *out, const char *text) {
    if (!out || !text) return;
    std::string rest = text;
    for (;;) {
        const long c = vedu_find_unquoted(rest.c_str(), ",", 0);
        if (c < 0) break;
        std::string piece = rest.substr(0, (size_t)c);
        trim_blanks(&piece);
        zu_ptbl_ins(out, zu_strdupm(piece.c_str(), "vedu split"));
        rest.erase(0, (size_t)c + 1);
    }
    zu_ptbl_ins(out, zu_strdupm(rest.c_str(), "vedu split"));
}

// Reads a leading number and ignores what follows it, so 2.5mm gives 2.5. Null, unreadable and
// out-of-range text gives 0, which a caller cannot tell from a real 0.
double vedu_parse_double(const char *text) {
    if (!text) return 0;
    std::istringstream in(text);
    double v = 0;
    if (!(in >> v)) return 0;
    return v;
}

// Works like vedu_parse_double, but stops at the first character that cannot belong to an integer:
// 3.7 gives 3. A value too large for int gives 0.
int vedu_parse_int(const char *text) {
    if (!text) return 0;
    std::istringstream in(text);
    int v = 0;
    if (!(in >> v)) return 0;
    return v;
}

// Builds the whole state before it runs the default formatting file, because the commands in that
// file go through vedu_exec and use it. A return of -1 for a missing file or a failed command
// leaves the state allocated, so vedu_destroy is still needed.
int vedu_init(struct vedu_state *ns) {
    if (!ns) return -1;
    zu_vls_init(&ns->spare_text);
    zu_vls_init(&ns->format_file);
    zu_vls_init(&ns->plot_file);
    set_color(&ns->hit_odd_color, 0, 1, 1);
    set_color(&ns->hit_even_color, 1, 1, 0);
    set_color(&ns->void_color, 1, 0, 1);
    set_color(&ns->overlap_color, 1, 1, 1);

    auto *i = new vedu_state_impl();
    ns->i = i;
    i->out = zu_vls_vlsinit();
    i->msg = zu_vls_vlsinit();
    i->err = zu_vls_vlsinit();
    ZU_LIST_INIT(&i->vlfree);
    i->segs = zv_vlblock_init(&i->vlfree, 32);
    i->plot_overlaps = 1;
    i->backout = 1;
    i->ap = static_cast<application *>(zu_calloc(1, sizeof(application), "vedu application"));
    i->res = static_cast<resource *>(zu_calloc(1, sizeof(resource), "vedu resource"));
    i->res_air = static_cast<resource *>(zu_calloc(1, sizeof(resource), "vedu resource air"));
    i->need_reprep = 1;
    i->val_types = static_cast<zu_attribute_value_set *>(
        zu_calloc(1, sizeof(zu_attribute_value_set), "vedu value types"));
    i->val_docs = static_cast<zu_attribute_value_set *>(
        zu_calloc(1, sizeof(zu_attribute_value_set), "vedu value docs"));
    zu_avs_init_empty(i->val_types);
    zu_avs_init_empty(i->val_docs);
    i->vals = static_cast<vedu_output_record *>(
        zu_calloc(1, sizeof(vedu_output_record), "vedu output record"));
    // An empty circular list points to itself in both directions; the nulls left by zu_calloc
    // would not be a valid list head.
    i->vals->ovlp_list.forw = i->vals->ovlp_list.backw = &i->vals->ovlp_list;
    i->diff_state = vedu_diff_create(ns);
    load_value_keys(i);
    i->u_data = nullptr;
    VSET(i->vals->dir, -1, 0, 0);

    char path[1024];
    zu_dir(path, sizeof(path), ZU_DIR_DATA, "vedu/default.nrt", nullptr);
    FILE *fp = fopen(path, "r");
    if (!fp) {
        zu_log("Error - could not load default VEDU formatting file: %s\n", path);
        return -1;
    }
    char *line = nullptr;
    size_t cap = 0;
    int ret = 0;
    while (getline(&line, &cap, fp) >= 0) {
        // Only negative results stop the loading; a positive result from a command is passed over.
        if (vedu_exec(ns, line) < 0) {
            zu_log("Error - could not load default VEDU formatting file: %s\n", path);
            ret = -1;
            break;
        }
    }
    // getline reuses and grows one buffer over all lines, so it is freed once, after the loop and
    // on the failure path as well.
    free(line);
    fclose(fp);
    return ret;
}

int vedu_exec(struct vedu_state *ns, const char *line) {
    if (!ns || !ns->i) return -1;
    vedu_state_impl *i = ns->i;
    // The flags describe this call alone. They are cleared before the commands run, so that a
    // change made by an earlier line does not fire its hook again.
    i->ret = 0;
    i->all_changed = i->segs_changed = i->objs_changed = i->frmts_changed = i->view_changed =
        false;
    if (!i->out_accumulate) zu_vls_trunc(i->out, 0);
    if (!i->err_accumulate) zu_vls_trunc(i->err, 0);
    // A null line still resets the flags and the output texts, but runs no command and fires no
    // hook.
    if (!line) return 0;
    i->ret = exec_line(ns, line);
    // The flags and hooks are copied before the first hook runs, so a hook that itself calls
    // vedu_exec does not cancel those still to come. Hooks fire even when the line failed, since
    // earlier commands on it may have changed something.
    const std::pair<bool, vedu_hook_t> fired[] = {{i->all_changed, i->h_all},
                                                  {i->segs_changed, i->h_segs},
                                                  {i->objs_changed, i->h_objs},
                                                  {i->frmts_changed, i->h_frmts},
                                                  {i->view_changed, i->h_view}};
    for (const auto &f : fired)
        if (f.first && f.second) f.second(ns, i->u_data);
    return i->ret;
}

int vedu_init_dbip(struct vedu_state *ns, struct db_i *dbip) {
    if (!ns || !dbip) return -1;
    RT_CK_DBI(dbip);
    vedu_state_impl *i = ns->i;
    // A database attached over another one replaces it: its use and its instances go.
    if (i->dbip) release_database(i);
    // This use of the database is held until release_database or vedu_destroy gives it up with
    // db_close.
    i->dbip = db_clone_dbi(dbip, nullptr);

    // Zeroing drops the old callbacks and pointers, so everything the ray tracer needs is set
    // again below, before any preparation.
    memset(i->ap, 0, sizeof(*i->ap));
    i->ap->a_magic = RT_APPLICATION_MAGIC;
    i->ap->a_hit = vedu_if_hit;
    i->ap->a_miss = vedu_if_miss;
    i->ap->a_overlap = vedu_if_overlap;
    i->ap->a_logoverlap = rt_silent_logoverlap;
    i->ap->a_purpose = "VEDU ray";
    // Gives the hit, miss and overlap callbacks a way back to this state.
    i->ap->a_uptr = ns;
    i->ap->a_rt_i = vedu_get_rtip(ns);
    i->ap->a_resource = vedu_get_resource(ns);

    // Active paths survive a change of database here, unlike in vedu_clear_dbip, so they are
    // loaded from the new one at once. With no paths there is nothing to prepare yet.
    if (i->need_reprep && !i->active_paths.empty() && vedu_raytrace_prep(ns)) {
        nerr(ns, "Error - raytrace prep failed during initialization!\n");
        return -1;
    }
    i->base2local = dbip->dbi_base2local;
    i->local2base = dbip->dbi_local2base;
    return 0;
}

int vedu_clear_dbip(struct vedu_state *ns) {
    if (!ns || !ns->i) return -1;
    vedu_state_impl *i = ns->i;
    // The two instances are bound to the database they were made on, so they are destroyed
    // with the engine's use of it and made again on the next need; the trees are then reloaded.
    release_database(i);
    // The paths name objects of the database just released, so they go with it; vedu_get_rtip then
    // returns null until new ones are set.
    i->active_paths.clear();
    i->base2local = 0;
    i->local2base = 0;
    return 0;
}

void vedu_destroy(struct vedu_state *ns) {
    if (!ns) return;
    zu_vls_free(&ns->spare_text);
    vedu_state_impl *i = ns->i;
    if (!i) return;
    zu_vls_vlsfree(i->out);
    zu_vls_vlsfree(i->msg);
    zu_vls_vlsfree(i->err);
    // The blocks were built on vlfree, so they are released before that list is cleaned up.
    zv_vlblock_free(i->segs);
    zv_vlist_cleanup(&i->vlfree);
    // Both instances go before db_close because they are bound to the database, and before their
    // resource blocks are freed further down.
    release_instance(&i->rtip, i->res);
    release_instance(&i->rtip_air, i->res_air);
    db_close(i->dbip);
    vedu_diff_destroy(i->diff_state);
    vedu_ovlp_clear(i->vals);
    vedu_seg_destroy(i->vals->seg);
    zu_free(i->vals, "vedu output record");
    zu_free(i->res, "vedu resource");
    zu_free(i->res_air, "vedu resource air");
    zu_free(i->ap, "vedu application");
    zu_avs_free(i->val_types);
    zu_avs_free(i->val_docs);
    zu_free(i->val_types, "vedu value types");
    zu_free(i->val_docs, "vedu value docs");
    delete i;
    // A null i makes later calls that check for it, including a second vedu_destroy, return early.
    ns->i = nullptr;
    zu_vls_free(&ns->format_file);
    zu_vls_free(&ns->plot_file);
}

void *vedu_udata(struct vedu_state *ns, void *u_data) {
    if (!ns || !ns->i) return nullptr;
    // Null only asks for the current pointer, so a stored pointer can be replaced but not reset to
    // null.
    if (u_data) ns->i->u_data = u_data;
    return ns->i->u_data;
}

void vedu_hook(struct vedu_state *ns, vedu_hook_t hook, int type) {
    // A null hook is ignored, so an installed hook can be replaced but not removed.
    if (!ns || !ns->i || !hook) return;
    vedu_state_impl *i = ns->i;
    switch (type) {
        case VEDU_ALL: i->h_all = hook; break;
        case VEDU_OUT: i->h_out = hook; break;
        case VEDU_MSG: i->h_msg = hook; break;
        case VEDU_ERR: i->h_err = hook; break;
        case VEDU_SEGS: i->h_segs = hook; break;
        case VEDU_OBJS: i->h_objs = hook; break;
        case VEDU_FRMTS: i->h_frmts = hook; break;
        case VEDU_VIEW: i->h_view = hook; break;
        default: zu_log("Error: unknown hook type %d\n", type);
    }
}

void vedu_clear(struct vedu_state *ns, int type) {
    if (!ns || !ns->i) return;
    const bool all = type & VEDU_ALL;
    // With VEDU_ALL set, naming a channel exempts it: VEDU_ALL alone empties both texts, VEDU_OUT
    // alone empties only the output, and VEDU_ALL with VEDU_ERR empties the output and keeps the
    // errors. The message text is not touched.
    if (all != (bool)(type & VEDU_OUT)) zu_vls_trunc(ns->i->out, 0);
    if (all != (bool)(type & VEDU_ERR)) zu_vls_trunc(ns->i->err, 0);
}

// Replaces the content of target rather than adding to it. An unknown type is logged and leaves
// target unchanged.
void vedu_log(struct zu_vls *target, struct vedu_state *ns, int type) {
    if (!target || !ns || !ns->i) return;
    switch (type) {
        case VEDU_OUT: zu_vls_strcpy(target, zu_vls_cstr(ns->i->out)); break;
        case VEDU_MSG: zu_vls_strcpy(target, zu_vls_cstr(ns->i->msg)); break;
        case VEDU_ERR: zu_vls_strcpy(target, zu_vls_cstr(ns->i->err)); break;
        case VEDU_ALL: zu_vls_strcpy(target, "VEDU_ALL: TODO\n"); break;
        case VEDU_SEGS: zu_vls_strcpy(target, "VEDU_SEGS: TODO\n"); break;
        case VEDU_OBJS: zu_vls_strcpy(target, "VEDU_OBJS: TODO\n"); break;
        case VEDU_FRMTS: zu_vls_strcpy(target, "VEDU_FRMTS: TODO\n"); break;
        case VEDU_VIEW: zu_vls_strcpy(target, "VEDU_VIEW: TODO\n"); break;
        default: zu_log("Error: unknown output type %d\n", type);
    }
}

int vedu_help(struct zu_vls *target, struct vedu_state *ns) { return target && ns ? 0 : -1; }

}  // extern "C"
