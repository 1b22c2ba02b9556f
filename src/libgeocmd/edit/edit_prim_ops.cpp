// The per-primitive operations of the edit command: the editing framework's descriptors listed
// as text or JSON, looked up by the word a user types, bound to their command-line values and
// run on the edit target.

#include <geocmd/edit.h>
#include <geocmd/ged.h>
#include <tracer/edit.h>
#include <tracer/internal.h>
#include <zu/opt.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "edit_private.h"

namespace {

// The descriptor of an editing-table row, or null.
const rt_edit_prim_desc *row_desc(const rt_edit_functab &row) {
    return row.ft_edit_desc ? row.ft_edit_desc() : nullptr;
}

// Calls f(primitive id, descriptor) for every row of the editing table that has a descriptor.
template <class F>
void each_desc(F f) {
    // The walk ends at the first row whose magic does not match, even when higher ids follow, so a
    // gap in the table would hide the rows after it. The id handed to f is the row's index in
    // EDOBJ.
    for (int id = 0; id <= ID_MAXIMUM && EDOBJ[id].magic == RT_FUNCTAB_MAGIC; ++id) {
        if (const rt_edit_prim_desc *d = row_desc(EDOBJ[id])) f(id, d);
    }
}

// Explicit ranges keep the test independent of the locale. A byte beyond ASCII fails all three and
// so counts as a separator in canonical_name.
bool is_ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The canonical name of an operation: its label lowered, each run of other characters turned
// into one "_" (none at the start), trailing "_" removed.
std::string canonical_name(const rt_edit_cmd_desc &c) {
    // For example "Set H (move V)" becomes "set_h_move_v": the blank and the "(" after H yield one
    // "_", and the "_" left by the closing parenthesis is popped at the end. A null label gives an
    // empty name.
    std::string out;
    for (const char *p = c.label ? c.label : ""; *p; ++p) {
        if (is_ascii_alnum(*p)) {
            out += static_cast<char>((*p >= 'A' && *p <= 'Z') ? *p - 'A' + 'a' : *p);
        } else if (!out.empty() && out.back() != '_') {
            out += '_';
        }
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out;
}

// The alias of an operation (the name of its single parameter), or null.
const char *alias_of(const rt_edit_cmd_desc &c) {
    // With two or more parameters, one parameter's name could not stand for the whole operation,
    // so there is no alias then.
    return (c.nparam == 1 && c.params && c.params[0].name) ? c.params[0].name : nullptr;
}

// Number of e_para slots a parameter takes; 0 for a string.
int width_of(int type) {
    switch (type) {
        case RT_EDIT_PARAM_POINT:
        case RT_EDIT_PARAM_VECTOR:
        case RT_EDIT_PARAM_COLOR:
            return 3;
        case RT_EDIT_PARAM_MATRIX:
            return 16;
        case RT_EDIT_PARAM_STRING:
            return 0;
        // Scalars, integers, booleans and enums land here, as does a type this switch does not
        // know; bind_params drops types outside its range separately.
        default:
            return 1;
    }
}

bool read_number(const char *arg, fastf_t *out) {
    // The parser gets a vector of one word, and a result of 1 counts as success. The null first
    // argument leaves the wording of the error to bind_params, which knows the parameter.
    return zu_opt_fastf_t(nullptr, 1, &arg, out) == 1;
}

// Whether a sub-type is one of the elements of a comma-separated list.
bool list_names(const char *list, const std::string &name) {
    const std::string l = list;
    size_t start = 0;
    // Elements are compared whole: in "rcc,tec" the first spans 0 to 3, the second 4 to 7, and
    // start then becomes 8, past the size of 7, which ends the loop. "arb" therefore does not
    // match "arb8". Blanks are not trimmed, so a blank after a comma belongs to the element. The
    // "<=" lets an empty last element be examined too.
    while (start <= l.size()) {
        size_t end = l.find(',', start);
        if (end == std::string::npos) end = l.size();
        if (l.compare(start, end - start, name) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Binds the values after the operation word to the session's parameters; false (with the
// reason in the result) when a value is missing or not a number.
bool bind_params(struct ged *gedp, struct rt_edit *s, const rt_edit_cmd_desc &c, int argc,
                 const char **argv) {
    struct zu_vls *r = gedp->ged_result;
    const char *label = c.label ? c.label : "";
    // argv[0] is the operation word, so the values start at 1. From here on, next is the first
    // word not yet consumed, and each case moves it by the number of words it took.
    int next = 1;
    int count = 0;
    for (int k = 0; k < c.nparam && c.params; ++k) {
        const rt_edit_param_desc &p = c.params[k];
        const int width = width_of(p.type);
        // A type outside this range consumes no word and fills no slot, so the parameters after it
        // read the same words as if it were not listed.
        if (p.type < RT_EDIT_PARAM_SCALAR || p.type > RT_EDIT_PARAM_MATRIX) continue;
        // A descriptor slot outside the session's arrays would write past them.
        const int limit = (p.type == RT_EDIT_PARAM_STRING) ? RT_EDIT_MAXSTR : RT_EDIT_MAXPARA;
        // A string has width 0 in e_para but still needs one string slot, hence the max with 1. A
        // point at index 3 fills slots 3 to 5 and passes when 6 is not above the limit.
        if (p.index < 0 || p.index + std::max(width, 1) > limit) {
            zu_vls_printf(r, "edit: parameter '%s' of '%s' has no slot in the edit session\n",
                          p.name ? p.name : "value", label);
            return false;
        }
        const int left = argc - next;
        switch (p.type) {
            case RT_EDIT_PARAM_SCALAR:
            case RT_EDIT_PARAM_INTEGER:
            case RT_EDIT_PARAM_BOOLEAN:
            case RT_EDIT_PARAM_ENUM:
                if (left < 1) {
                    zu_vls_printf(r, "edit: '%s' requires parameter '%s'\n", label,
                                  p.name ? p.name : "value");
                    return false;
                }
                // The value goes straight into the session, so values bound before a later
                // parameter fails stay in e_para, while e_inpara is set only once every parameter
                // is bound.
                if (!read_number(argv[next], &s->e_para[p.index])) {
                    zu_vls_printf(r, "edit: cannot parse '%s' as a number for '%s'\n", argv[next],
                                  p.name ? p.name : "value");
                    return false;
                }
                next += 1;
                break;
            case RT_EDIT_PARAM_POINT:
            case RT_EDIT_PARAM_VECTOR:
            case RT_EDIT_PARAM_COLOR: {
                const bool color = p.type == RT_EDIT_PARAM_COLOR;
                // All three words are required before the first is parsed, so the loop below
                // cannot read past argc.
                if (left < 3) {
                    zu_vls_printf(r,
                                  color ? "edit: '%s' requires R G B for parameter '%s'\n"
                                        : "edit: '%s' requires X Y Z for parameter '%s'\n",
                                  label, p.name ? p.name : (color ? "color" : "vector"));
                    return false;
                }
                for (int j = 0; j < 3; ++j) {
                    if (!read_number(argv[next + j], &s->e_para[p.index + j])) {
                        zu_vls_printf(r,
                                      color ? "edit: cannot parse color component '%s'\n"
                                            : "edit: cannot parse '%s' as a number\n",
                                      argv[next + j]);
                        return false;
                    }
                }
                next += 3;
                break;
            }
            case RT_EDIT_PARAM_MATRIX:
                if (left < 16) {
                    zu_vls_printf(r, "edit: '%s' requires 16 matrix elements\n", label);
                    return false;
                }
                // The sixteen words fill consecutive slots in the order typed; no reordering or
                // transposing happens here.
                for (int j = 0; j < 16; ++j) {
                    if (!read_number(argv[next + j], &s->e_para[p.index + j])) {
                        zu_vls_printf(r, "edit: cannot parse matrix element '%s'\n",
                                      argv[next + j]);
                        return false;
                    }
                }
                next += 16;
                break;
            case RT_EDIT_PARAM_STRING:
                if (left < 1) {
                    zu_vls_printf(r, "edit: '%s' requires a string for parameter '%s'\n", label,
                                  p.name ? p.name : "string");
                    return false;
                }
                rt_edit_set_str(s, static_cast<unsigned int>(p.index), argv[next]);
                // The count is one past the slot just written, so a string in slot 0 gives 1.
                s->str_count = p.index + 1;
                next += 1;
                break;
        }
        // This tracks the end of the highest slot used, not the number of words: a scalar at index
        // 0 and a point at index 3 give max(1, 6) = 6, although four words were read.
        if (p.type != RT_EDIT_PARAM_STRING) count = std::max(count, p.index + width);
    }
    // Assigned even when it is 0, so an operation without numeric parameters does not inherit the
    // count of an earlier operation on a buffered session.
    s->e_inpara = count;
    return true;
}

// Collects what the framework reports while one edit step runs.
struct MessageCatch {
    struct rt_edit *s;
    std::string text;

    // The callback takes its object from the data pointer registered with it and copies the
    // session's message text at each call, so text reported in the middle of a step is kept.
    static int hook(int, const char **, void *data, void *) {
        auto *self = static_cast<MessageCatch *>(data);
        self->text += zu_vls_cstr(self->s->msgs);
        return 0;
    }
};

// Runs the edit step of the selected flag; the framework's report, empty when there was none.
std::string process_caught(struct rt_edit *s) {
    MessageCatch caught{s, {}};
    rt_edit_clbk old_f = nullptr;
    void *old_data = nullptr;
    // A registration with a null function is treated as no registration, so the restore below then
    // puts back null for both function and data.
    const bool had =
        rt_edit_map_clbk_get(&old_f, &old_data, s->callbacks, RT_EDIT_KEY_MESSAGE, 0) == 0 && old_f;
    rt_edit_map_clbk_set(s->callbacks, RT_EDIT_KEY_MESSAGE, 0, MessageCatch::hook, &caught);
    rt_edit_process(s);
    // The hook's data points at a local of this function, and a buffered session outlives the
    // call, so the previous callback must be back in place before returning.
    rt_edit_map_clbk_set(s->callbacks, RT_EDIT_KEY_MESSAGE, 0, had ? old_f : nullptr,
                         had ? old_data : nullptr);
    caught.text += zu_vls_cstr(s->msgs);
    // Cleared after copying, because the caller takes any text as a failure: a message left in a
    // buffered session would make its next operation fail as well.
    zu_vls_trunc(s->msgs, 0);
    return caught.text;
}

}  // namespace

extern "C" {

void edit_print_prim_ops(struct ged *gedp, const struct rt_edit_prim_desc *d, const char *filter) {
    if (!gedp || !d) return;
    struct zu_vls *r = gedp->ged_result;
    zu_vls_printf(r, "Per-primitive operations for %s (%s):\n\n",
                  d->prim_label ? d->prim_label : "", d->prim_type ? d->prim_type : "");
    const int n = d->cmds ? d->ncmd : 0;

    // The categories in the order of their first operation
    std::vector<std::string> categories;
    for (int i = 0; i < n; ++i) {
        const std::string cat = d->cmds[i].category ? d->cmds[i].category : "misc";
        if (std::find(categories.begin(), categories.end(), cat) == categories.end())
            categories.push_back(cat);
    }
    // A null or empty filter lists everything. Otherwise the filter is searched as a substring of
    // applies_to, so "arb" keeps an operation for "arb8", unlike the whole-element match made when
    // an operation is run. Operations without applies_to pass every filter.
    const bool filtered = filter && *filter;
    for (const std::string &cat : categories) {
        std::vector<const rt_edit_cmd_desc *> ops;
        for (int i = 0; i < n; ++i) {
            const rt_edit_cmd_desc &c = d->cmds[i];
            // The "misc" fallback must be the same as in the loop that collects the categories, or
            // operations without a category would drop out of the listing.
            if (cat != (c.category ? c.category : "misc")) continue;
            if (filtered && c.applies_to && !std::strstr(c.applies_to, filter)) continue;
            ops.push_back(&c);
        }
        // The sort is stable, so operations with equal display_order stay in table order.
        std::stable_sort(ops.begin(), ops.end(), [](const auto *a, const auto *b) {
            return a->display_order < b->display_order;
        });
        // The heading is printed even when the filter has removed all operations of the category.
        zu_vls_printf(r, "  [%s]\n", cat.c_str());
        for (const rt_edit_cmd_desc *c : ops) {
            const std::string name = canonical_name(*c);
            zu_vls_printf(r, "    %-24s %s", name.c_str(), c->label ? c->label : "");
            for (int k = 0; k < c->nparam && c->params; ++k) {
                const char *pn = c->params[k].name ? c->params[k].name : "value";
                // Each parameter after the first closes the bracket of the one before it, and the
                // last is closed after the loop, so two parameters A and B print as " <A> <B>".
                zu_vls_printf(r, k == 0 ? " <%s" : "> <%s", pn);
            }
            if (c->nparam > 0 && c->params) zu_vls_strcat(r, ">");
            const char *units = (c->nparam == 1 && c->params) ? c->params[0].units : nullptr;
            if (units) zu_vls_printf(r, " [%s]", units);
            zu_vls_strcat(r, "\n");
            const char *alias = alias_of(*c);
            // An alias equal to the canonical name would only repeat the line above, so it is left
            // out.
            if (alias && name != alias) {
                zu_vls_printf(r, "    %-24s %s <%s>", alias, "(alias)", alias);
                if (units) zu_vls_printf(r, " [%s]", units);
                zu_vls_strcat(r, "\n");
            }
        }
        zu_vls_strcat(r, "\n");
    }
}

void edit_list_all_prim_ops(struct ged *gedp, int json) {
    if (!gedp) return;
    struct zu_vls *r = gedp->ged_result;
    if (!json) {
        each_desc([&](int, const rt_edit_prim_desc *d) {
            edit_print_prim_ops(gedp, d, nullptr);
            zu_vls_strcat(r, "\n");
        });
        return;
    }
    zu_vls_strcat(r, "[\n");
    bool first = true;
    each_desc([&](int id, const rt_edit_prim_desc *) {
        struct zu_vls doc = ZU_VLS_EMPTY;
        // Each type is rendered into its own string and added only on success. The comma goes
        // before every element but the first one written, so a type that fails leaves neither
        // partial text nor a stray comma in the array.
        if (rt_edit_type_to_json(&doc, id) == 0) {
            if (!first) zu_vls_strcat(r, ",\n");
            zu_vls_vlscat(r, &doc);
            first = false;
        }
        zu_vls_free(&doc);
    });
    zu_vls_strcat(r, "]\n");
}

int edit_prim_type_index(const char *name) {
    if (!name) return -1;
    int found = -1;
    each_desc([&](int id, const rt_edit_prim_desc *d) {
        // each_desc has no early exit, so the test on found keeps the first match while the
        // remaining rows are still visited.
        if (found < 0 && zu_strcmp(d->prim_type, name) == 0) found = id;
    });
    return found;
}

int edit_dp_type_index(struct directory *dp, struct db_i *dbip) {
    if (!dp || !dbip) return -1;
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) return -1;
    // The type is read before the internal form is released. The object is loaded in full just for
    // this number, and -1 means that it could not be read.
    const int id = intern.idb_minor_type;
    rt_db_free_internal(&intern);
    return id;
}

const struct rt_edit_cmd_desc *edit_find_prim_op(const struct rt_edit_prim_desc *d,
                                                 const char *word) {
    if (!d || !word || !d->cmds) return nullptr;
    for (int i = 0; i < d->ncmd; ++i) {
        const rt_edit_cmd_desc &c = d->cmds[i];
        // Three spellings are tried per operation: canonical name, alias, then the label
        // regardless of case, so "Set H" is found as "set_h" or "set h". Table order comes first:
        // an earlier operation's alias wins over a later operation's canonical name.
        if (canonical_name(c) == word) return &c;
        const char *alias = alias_of(c);
        if (alias && zu_strcmp(alias, word) == 0) return &c;
        if (c.label && zu_strcasecmp(c.label, word) == 0) return &c;
    }
    return nullptr;
}

int _exec_desc_cmd(struct ged *gedp, void *ctx, const struct rt_edit_cmd_desc *cmd, int argc,
                   const char **argv) {
    auto *ec = static_cast<ged_edit_ctx *>(ctx);
    if (!gedp || !ec || !cmd || !argv || argc < 1 || !ec->dp) return GED_ERROR;
    // The lambda's result decides what edit_run_op does with the session. Nonzero destroys a
    // session created for this call and leaves a buffered one unwritten; 0 keeps the session in
    // the buffer or writes it out, depending on ctx->intermediate. Capturing by reference works
    // because the lambda is called before edit_run_op returns.
    return edit_run_op(ec, [&](struct rt_edit *s) -> int {
        // Applicability to the object's sub-type
        if (cmd->applies_to) {
            // A "type" option on the session takes precedence over the classification of the
            // geometry; edit_run_op has already copied the context's options into the session.
            const char *opt = rt_edit_get_opt(s, "type");
            const std::string sub = opt ? opt : edit_subtype_of(&s->internal);
            // An object without a sub-type name skips the check and may run any operation. With
            // applies_to "arb8,arb6", an "arb6" passes and an "arb5" is refused.
            if (!sub.empty() && !list_names(cmd->applies_to, sub)) {
                zu_vls_printf(gedp->ged_result,
                              "edit: command '%s' is not valid for geometry type '%s'\n",
                              cmd->label ? cmd->label : "", sub.c_str());
                return 1;
            }
        }
        // Binding comes before the flag is set and the step is run, so a missing or malformed
        // value stops the operation before it touches the geometry.
        if (!bind_params(gedp, s, *cmd, argc, argv)) return 1;
        rt_edit_set_edflag(s, cmd->cmd_id);
        const std::string report = process_caught(s);
        // The report is the one sign of failure used here, so any text from the framework, even a
        // mere notice, makes the operation fail.
        if (report.empty()) return 0;
        // Printed through "%s" because the report may contain percent signs that would otherwise
        // be read as format directives.
        zu_vls_printf(gedp->ged_result, "%s", report.c_str());
        return 1;
    });
}

}  // extern "C"
