// Shader texts: conversion between the key=value form of old records and the list form that
// combinations keep.

#include <ctype.h>
#include <string.h>
#include <tracer/shader.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/struct.h>
#include <zu/tcl_list.h>
#include <zu/vls.h>

#include <new>
#include <string>
#include <vector>

namespace {

// Converts shader texts in both directions: to_list turns key=value text into nested lists, and
// key_eq turns such lists back. Both append to the caller's vls, call themselves for the shaders
// inside a stack or an envmap, and return 0, or 1 at the first error, which leaves the part
// already written in vls. The two extern "C" functions are the entry points and keep a failed
// allocation from leaving as an exception.
bool is_blank(char c) {
    // isspace is undefined for negative values, which a plain char above 127 can have; the cast
    // prevents that.
    return isspace(static_cast<unsigned char>(c)) != 0;
}

const char *skip_blanks(const char *p) {
    while (*p && is_blank(*p)) p++;
    return p;
}

// Converts one key=value shader text (which may hold a stack or an envmap) into list form.
int to_list(const char *in, struct zu_vls *vls) {
    const char *p = in;
    while (*p) {
        p = skip_blanks(p);
        if (!*p) break;
        const char *word = p;
        while (*p && !is_blank(*p) && *p != ';') p++;
        const std::string name(word, static_cast<size_t>(p - word));

        if (zu_strcasecmp(name.c_str(), "envmap") == 0) {
            zu_vls_strcat(vls, "envmap {");
            // The rest of the text belongs to the envmap, so the recursion consumes it and nothing
            // is left to parse here. "envmap plastic" becomes "envmap {plastic}".
            if (to_list(p, vls)) return 1;
            zu_vls_putc(vls, '}');
            return 0;
        }
        if (zu_strcasecmp(name.c_str(), "stack") == 0) {
            zu_vls_strcat(vls, "stack {");
            while (*p) {
                p = skip_blanks(p);
                if (!*p) break;
                const char *part = p;
                while (*p && *p != ';') p++;
                // Each piece up to a semicolon is converted alone as a complete shader. "stack
                // a;b" becomes "stack {{a} {b} }".
                const std::string piece(part, static_cast<size_t>(p - part));
                if (*p == ';') p++;
                zu_vls_putc(vls, '{');
                if (to_list(piece.c_str(), vls)) return 1;
                zu_vls_strcat(vls, "} ");
            }
            zu_vls_putc(vls, '}');
            return 0;
        }

        zu_vls_strcat(vls, name.c_str());
        p = skip_blanks(p);
        if (!*p) break;
        if (*p == ';') {
            p++;
            continue;
        }

        // The parameters: key=value pairs, possibly already inside braces.
        const size_t before = zu_vls_strlen(vls);
        zu_vls_strcat(vls, " {");
        const bool braced = *p == '{';
        if (braced) p++;
        const char *next = nullptr;
        if (zu_key_eq_to_key_val(p, &next, vls) != 0) return 1;
        // Two is the length of the " {" just written. If the conversion added nothing, the opening
        // is removed again and the name stands without a parameter list.
        if (zu_vls_strlen(vls) == before + 2) {
            zu_vls_trunc(vls, static_cast<int>(before));
        } else if (!braced) {
            zu_vls_putc(vls, '}');
        }
        // The conversion reports where it stopped; null means the text is used up, otherwise the
        // loop goes on from there with another shader.
        if (!next) break;
        p = next;
    }
    return 0;
}

// Splits a list; the blanks just inside an element's braces are not part of it.
bool split_list(const char *text, std::vector<std::string> *out) {
    int argc = 0;
    char **argv = nullptr;
    // An element in braces comes back as one string without its outer braces, which is why nested
    // shaders can be split again level by level.
    if (zu_argv_from_tcl_list(text, &argc, &argv) != 0) {
        zu_log("Error in list (uneven braces?): %s\n", text);
        return false;
    }
    out->clear();
    for (int i = 0; i < argc; i++) {
        const char *b = argv[i];
        const char *e = b + strlen(b);
        while (b < e && is_blank(*b)) b++;
        while (e > b && is_blank(e[-1])) e--;
        out->emplace_back(b, static_cast<size_t>(e - b));
    }
    zu_free(argv, "argv");
    return true;
}

int key_eq(const char *in, struct zu_vls *vls);

void append_word(struct zu_vls *vls, const char *text) {
    // The blank goes in before the word, so text already in vls stays separated and an empty vls
    // gets no leading blank.
    if (zu_vls_strlen(vls) > 0) zu_vls_putc(vls, ' ');
    zu_vls_strcat(vls, text);
}

}  // namespace

extern "C" {

int rt_shader_to_list(const char *in, struct zu_vls *vls) {
    ZU_CK_MAGIC(vls, ZU_VLS_MAGIC, "zu_vls");
    if (!in) return 0;
    // An exception must not pass through a C interface, so running out of memory ends in zu_bomb
    // instead.
    try {
        const std::string copy(in);
        return to_list(copy.c_str(), vls);
    } catch (const std::bad_alloc &) {
        zu_bomb("rt_shader_to_list: out of memory\n");
    }
}

int rt_shader_to_key_eq(const char *in, struct zu_vls *vls) {
    ZU_CK_MAGIC(vls, ZU_VLS_MAGIC, "zu_vls");
    if (!in) return 0;
    try {
        return key_eq(in, vls);
    } catch (const std::bad_alloc &) {
        zu_bomb("rt_shader_to_key_eq: out of memory\n");
    }
}

}  // extern "C"

namespace {

// Expects a name alone or a name with one parameter list. "plastic {sp .5 di .3}" becomes "plastic
// sp=.5 di=.3". An empty list adds nothing and succeeds.
int key_eq(const char *in, struct zu_vls *vls) {
    std::vector<std::string> elements;
    if (!split_list(in, &elements)) return 1;
    if (elements.empty()) return 0;
    if (elements.size() == 1) {
        // A lone element is copied as it was given, not in its split form, so braces around it are
        // kept.
        append_word(vls, in);
        return 0;
    }
    if (elements.size() > 2) {
        zu_log("ERROR: expecting exactly two shader parameters (not %d)!!\n\t%s\n",
               static_cast<int>(elements.size()), in);
        return 1;
    }
    const std::string &name = elements[0];
    const std::string &params = elements[1];

    if (name == "envmap") {
        append_word(vls, "envmap");
        return key_eq(params.c_str(), vls);
    }
    if (name == "stack") {
        append_word(vls, "stack");
        std::vector<std::string> shaders;
        if (!split_list(params.c_str(), &shaders)) return 1;
        for (size_t i = 0; i < shaders.size(); i++) {
            // The semicolon follows the previous shader directly and append_word adds the blank
            // after it: "stack {{a} {b}}" gives "stack a; b".
            if (i > 0) zu_vls_putc(vls, ';');
            if (key_eq(shaders[i].c_str(), vls)) return 1;
        }
        return 0;
    }

    append_word(vls, name.c_str());
    std::vector<std::string> pairs;
    if (!split_list(params.c_str(), &pairs)) {
        zu_log("ERROR: failed to parse valid shader parameters\n");
        return 1;
    }
    if (pairs.empty()) return 0;
    // A single word cannot form a pair and is passed on unchanged after the name.
    if (pairs.size() == 1) {
        zu_vls_putc(vls, ' ');
        zu_vls_strcat(vls, params.c_str());
        return 0;
    }
    if (pairs.size() % 2 != 0) {
        zu_log("ERROR: shader parameters must be even numbered! (key value pairings)\n\t%s\n",
               params.c_str());
        return 1;
    }
    for (size_t i = 0; i < pairs.size(); i += 2) {
        std::vector<std::string> value_words;
        // A value of several words needs quotes to stay one value: "rgb {1 2 3}" inside the
        // parameters gives rgb="1 2 3". One that cannot be split is written without quotes.
        const bool quote =
            split_list(pairs[i + 1].c_str(), &value_words) && value_words.size() >= 2;
        zu_vls_printf(vls, quote ? " %s=\"%s\"" : " %s=%s", pairs[i].c_str(), pairs[i + 1].c_str());
    }
    return 0;
}

}  // namespace
