// Edit descriptors as JSON text: every command of a primitive type with its canonical name,
// aliases and typed parameters.

#include <ctype.h>
#include <string.h>
#include <tracer/edit.h>
#include <zu/vls.h>

#include <string>

namespace {

// A JSON string: quotes and backslashes escaped, every other byte as it is.
void json_str(zu_vls *out, const char *s) {
    // A null string is written as "", so callers can pass optional descriptor text unchecked; the
    // text a"b comes out as "a\"b".
    zu_vls_putc(out, '"');
    for (const char *p = s ? s : ""; *p; ++p) {
        if (*p == '"' || *p == '\\') zu_vls_putc(out, '\\');
        zu_vls_putc(out, *p);
    }
    zu_vls_putc(out, '"');
}

void indent(zu_vls *out, int level) {
    for (int i = 0; i < level; i++) zu_vls_strcat(out, "  ");
}

// Starts a member line: indentation, the quoted key, a colon and a space.
void key(zu_vls *out, int level, const char *k) {
    indent(out, level);
    json_str(out, k);
    zu_vls_strcat(out, ": ");
}

// Ends a member line: a comma unless it is the object's last member.
void end_member(zu_vls *out, bool last) {
    // JSON forbids a trailing comma, so each caller must know whether another member follows.
    zu_vls_strcat(out, last ? "\n" : ",\n");
}

// The command's name in lower case with one underscore for each run of other characters, none
// leading or trailing.
std::string canonical_name(const char *label) {
    // For example, "Set A (len)" becomes "set_a_len": the space and bracket collapse into one
    // underscore, and the one made by the closing bracket is stripped at the end.
    std::string name;
    for (const char *p = label ? label : ""; *p; ++p) {
        // The cast is needed because isalnum and tolower are undefined for negative char values.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (isalnum(c)) {
            name += static_cast<char>(tolower(c));
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}

// The words are indexed by type code minus one, so their order must follow the codes 1 to 9; 0 or
// 10 gives "unknown".
const char *type_word(int type) {
    static const char *const kWords[] = {"scalar", "integer", "boolean", "point", "vector",
                                         "string", "enum",    "color",   "matrix"};
    return (type >= 1 && type <= 9) ? kWords[type - 1] : "unknown";
}

// The exact comparison works because the limit is a marker value, not a computed one. Seventeen
// significant digits let a double survive the round trip through text, so 0.1 prints as
// 0.10000000000000001.
void bound(zu_vls *out, double v) {
    if (v == RT_EDIT_PARAM_NO_LIMIT)
        zu_vls_strcat(out, "null");
    else
        zu_vls_printf(out, "%.17g", v);
}

// Writes one parameter object whose members depend on its type, so the comma after each member has
// to anticipate which optional members come later.
void param_json(zu_vls *out, const rt_edit_param_desc &p, int level, bool last) {
    indent(out, level);
    zu_vls_strcat(out, "{\n");
    const int in = level + 1;
    key(out, in, "name");
    json_str(out, p.name);
    end_member(out, false);
    key(out, in, "label");
    json_str(out, p.label);
    end_member(out, false);
    key(out, in, "type");
    json_str(out, type_word(p.type));
    end_member(out, false);
    // String parameters carry no index or limits; they name their target through prim_field at the
    // end of the object instead.
    if (p.type != RT_EDIT_PARAM_STRING) {
        key(out, in, "index");
        zu_vls_printf(out, "%d", p.index);
        end_member(out, false);
        if (p.type == RT_EDIT_PARAM_SCALAR || p.type == RT_EDIT_PARAM_INTEGER ||
            p.type == RT_EDIT_PARAM_ENUM || p.type == RT_EDIT_PARAM_COLOR) {
            key(out, in, "min");
            bound(out, p.range_min);
            end_member(out, false);
            key(out, in, "max");
            bound(out, p.range_max);
            end_member(out, false);
        }
    }
    // Both flags test the same type field, so at most one of them is true and at most one optional
    // tail follows the units.
    const bool has_enum = p.type == RT_EDIT_PARAM_ENUM && p.nenum > 0;
    const bool has_field = p.type == RT_EDIT_PARAM_STRING;
    key(out, in, "units");
    if (p.units)
        json_str(out, p.units);
    else
        zu_vls_strcat(out, "null");
    // The units close the object when neither the enum arrays nor prim_field follow.
    end_member(out, !has_enum && !has_field);
    if (has_enum) {
        key(out, in, "enum_labels");
        zu_vls_putc(out, '[');
        for (int i = 0; i < p.nenum; i++) {
            if (i) zu_vls_putc(out, ',');
            // A missing label array yields empty strings, just as missing ids yield 0 below, so
            // both arrays keep nenum entries and match by position.
            json_str(out, p.enum_labels ? p.enum_labels[i] : nullptr);
        }
        zu_vls_putc(out, ']');
        end_member(out, false);
        key(out, in, "enum_ids");
        zu_vls_putc(out, '[');
        for (int i = 0; i < p.nenum; i++) {
            if (i) zu_vls_putc(out, ',');
            zu_vls_printf(out, "%d", p.enum_ids ? p.enum_ids[i] : 0);
        }
        zu_vls_putc(out, ']');
        end_member(out, !has_field);
    }
    if (has_field) {
        key(out, in, "prim_field");
        json_str(out, p.prim_field);
        end_member(out, true);
    }
    indent(out, level);
    zu_vls_strcat(out, last ? "}\n" : "},\n");
}

// Writes one command object; every member is present, so only the contents of the two arrays vary
// between commands.
void cmd_json(zu_vls *out, const rt_edit_cmd_desc &c, int level, bool last) {
    indent(out, level);
    zu_vls_strcat(out, "{\n");
    const int in = level + 1;
    const std::string name = canonical_name(c.label);
    key(out, in, "cmd_id");
    zu_vls_printf(out, "%d", c.cmd_id);
    end_member(out, false);
    key(out, in, "canonical_name");
    json_str(out, name.c_str());
    end_member(out, false);
    key(out, in, "aliases");
    zu_vls_putc(out, '[');
    // A command with a single parameter can also go by that parameter's name, unless it equals the
    // canonical name: label "Set H" with parameter "h" gives the alias "h", while label "H" gives
    // an empty list.
    if (c.nparam == 1 && c.params && c.params[0].name && name != c.params[0].name)
        json_str(out, c.params[0].name);
    zu_vls_putc(out, ']');
    end_member(out, false);
    key(out, in, "label");
    json_str(out, c.label);
    end_member(out, false);
    key(out, in, "category");
    json_str(out, c.category);
    end_member(out, false);
    key(out, in, "interactive");
    zu_vls_strcat(out, c.interactive ? "true" : "false");
    end_member(out, false);
    key(out, in, "display_order");
    zu_vls_printf(out, "%d", c.display_order);
    end_member(out, false);
    key(out, in, "params");
    zu_vls_strcat(out, "[\n");
    // A null parameter array produces an empty list even if nparam is positive. The last index
    // gets no comma.
    for (int i = 0; i < c.nparam && c.params; i++)
        param_json(out, c.params[i], in + 1, i == c.nparam - 1);
    indent(out, in);
    zu_vls_strcat(out, "]\n");
    indent(out, level);
    zu_vls_strcat(out, last ? "}\n" : "},\n");
}

}  // namespace

extern "C" {

// Appends to `out` without clearing it, so the caller must pass an empty string to get a document
// on its own. Returns 1 with nothing written when either argument is null.
int rt_edit_prim_desc_to_json(struct zu_vls *out, const struct rt_edit_prim_desc *d) {
    if (!out || !d) return 1;
    zu_vls_strcat(out, "{\n");
    key(out, 1, "prim_type");
    json_str(out, d->prim_type);
    end_member(out, false);
    key(out, 1, "prim_label");
    json_str(out, d->prim_label);
    end_member(out, false);
    key(out, 1, "commands");
    zu_vls_strcat(out, "[\n");
    // Commands sit at level 2, inside the array that is itself a level 1 member.
    for (int i = 0; i < d->ncmd && d->cmds; i++) cmd_json(out, d->cmds[i], 2, i == d->ncmd - 1);
    indent(out, 1);
    zu_vls_strcat(out, "]\n");
    zu_vls_strcat(out, "}\n");
    return 0;
}

// Looks up the descriptor through the type's row in the editing table. Each failure returns 1
// before anything is written.
int rt_edit_type_to_json(struct zu_vls *out, int type_id) {
    if (!out) return 1;
    // The unsigned conversion turns a negative id into a very large one, so the single upper check
    // rejects both ends.
    const unsigned int id = static_cast<unsigned int>(type_id);
    if (id > ID_MAXIMUM || !EDOBJ[id].ft_edit_desc) return 1;
    const rt_edit_prim_desc *d = EDOBJ[id].ft_edit_desc();
    if (!d) return 1;
    return rt_edit_prim_desc_to_json(out, d);
}

}  // extern "C"
