// Build-time generator of the MIME type tables.
//
// Usage: mime_gen OUT.cpp OUT.h [--keep-order] LIST ... (one list per context, in context order)
// Each list holds lines "type ext ext ..." (the mime.types layout; '#' starts a comment line).
// Types without extensions are left out. Within a context the types are numbered from 1 in byte
// order of their enumerator names, except for a list marked --keep-order, numbered as listed.

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Type {
    std::string name;
    std::vector<std::string> exts;
};

struct Context {
    std::string top;  // the top-level type
    std::string prefix;
    std::vector<Type> types;
};

[[noreturn]] void fail(const std::string &msg) {
    std::cerr << "mime_gen: " << msg << "\n";
    exit(1);
}

// "ZU_MIME_" and the type upper-cased, '/' and '.' as '_', '-' as "_DASH_", '+' as "_PLUS_".
std::string enum_name(const std::string &type) {
    std::string out = "ZU_MIME_";
    for (unsigned char c : type) {
        if (c == '/' || c == '.') {
            out += '_';
        } else if (c == '-') {
            out += "_DASH_";
        } else if (c == '+') {
            out += "_PLUS_";
        } else if (std::isalnum(c)) {
            out += (char)std::toupper(c);
        } else {
            fail("unusable character in type '" + type + "'");
        }
    }
    return out;
}

bool plain_ext(const std::string &e) {
    for (unsigned char c : e) {
        if (!std::isgraph(c) || c == '"' || c == '\\' || c == ',') return false;
    }
    return !e.empty();
}

Context read_list(const std::string &path, bool keep_order) {
    std::ifstream in(path);
    if (!in) fail("cannot open " + path);
    Context ctx;
    std::string line;
    int lineno = 0;
    while (std::getline(in, line)) {
        lineno++;
        std::istringstream words(line);
        std::string type;
        if (!(words >> type) || type[0] == '#') continue;
        const size_t slash = type.find('/');
        if (slash == std::string::npos || slash == 0 || slash + 1 == type.size()) {
            fail(path + ":" + std::to_string(lineno) + ": no top-level type in '" + type + "'");
        }
        const std::string top = type.substr(0, slash);
        if (ctx.top.empty()) ctx.top = top;
        if (top != ctx.top) fail(path + ":" + std::to_string(lineno) + ": type of another context");
        Type t{enum_name(type), {}};
        std::string ext;
        while (words >> ext) {
            if (!plain_ext(ext)) fail(path + ":" + std::to_string(lineno) + ": bad extension");
            t.exts.push_back(ext);
        }
        if (!t.exts.empty()) ctx.types.push_back(t);
    }
    if (ctx.top.empty()) fail(path + ": no types");
    ctx.prefix = enum_name(ctx.top) + "_";
    if (!keep_order) {
        std::sort(ctx.types.begin(), ctx.types.end(),
                  [](const Type &a, const Type &b) { return a.name < b.name; });
    }
    for (size_t i = 1; i < ctx.types.size(); i++) {
        for (size_t j = 0; j < i; j++) {
            if (ctx.types[i].name == ctx.types[j].name) fail("duplicate type " + ctx.types[i].name);
        }
    }
    return ctx;
}

std::string lower(std::string s) {
    for (char &c : s) c = (char)std::tolower((unsigned char)c);
    return s;
}

void write_file(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) fail("cannot write " + path);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 4) fail("usage: mime_gen OUT.cpp OUT.h [--keep-order] LIST ...");
    std::vector<Context> contexts;
    bool keep = false;
    for (int i = 3; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "--keep-order") {
            keep = true;
            continue;
        }
        contexts.push_back(read_list(arg, keep));
        keep = false;
    }

    std::ostringstream h;
    h << "#pragma once\n// MIME type codes, generated at build time from the type lists; do not "
         "edit.\n\n";
    for (const Context &c : contexts) {
        const std::string tag = lower(c.prefix.substr(0, c.prefix.size() - 1));
        h << "/// Codes of the " << c.top << " context (0 is reserved).\ntypedef enum {\n";
        for (size_t i = 0; i < c.types.size(); i++) {
            h << "    " << c.types[i].name << " = " << i + 1 << ",\n";
        }
        h << "    " << c.prefix << "UNKNOWN = " << c.types.size() + 1 << "\n} " << tag << "_t;\n\n";
    }

    std::ostringstream s;
    s << "// MIME type tables, generated at build time from the type lists; do not edit.\n\n"
      << "#include \"mime/mime_table.h\"\n\nnamespace zu_mime {\n\nnamespace {\n\n";
    for (size_t k = 0; k < contexts.size(); k++) {
        s << "const MimeType kTypes" << k << "[] = {\n";
        for (const Type &t : contexts[k].types) {
            std::string joined;
            for (const std::string &e : t.exts) joined += (joined.empty() ? "" : ",") + e;
            s << "    {\"" << t.name << "\", \"" << joined << "\"},\n";
        }
        s << "};\n\n";
    }
    s << "}  // namespace\n\nconst MimeContext kContexts[] = {\n";
    for (size_t k = 0; k < contexts.size(); k++) {
        s << "    {\"" << contexts[k].prefix << "\", kTypes" << k << ", "
          << contexts[k].types.size() << "},\n";
    }
    s << "};\n\nconst int kContextCount = " << contexts.size() << ";\n\n}  // namespace zu_mime\n";

    write_file(argv[1], s.str());
    write_file(argv[2], h.str());
    return 0;
}
