// The OBJ statements: a parser over the scanner's tokens, one statement per line, running the
// statement actions and their checks.
//
// The parser reads one token ahead, as an LALR(1) parser does: a reference is completed when
// the token after it has been read, a statement when its line end has been read. A token that no
// statement accepts at that point is a syntax error: it is dropped and parsing goes on with the
// next token (a dropped line end joins the next line to the statement). The lists of the
// language are flat, so the parser never holds more than a statement's worth of state.
//
// A last line without a line end is completed at the end of the input, as if one followed; so is
// the line on which a reference part that does not convert ended the scan.

#include <stdio.h>

#include <algorithm>
#include <set>
#include <string>

#include "obj_private.h"
#include "obj_scan.h"

namespace objread {

// Only the first report keeps its text, as in "part.obj:12: message"; later ones leave it alone.
// Reporting does not stop the parser, so callers go on with the statement.
void ParseState::report(const std::string &message) {
    if (!error_flag) errors = filename + ":" + std::to_string(line) + ": " + message;
    error_flag = true;
}

namespace {

enum Statement {
    kNone,
    kVertex,
    kTexture,
    kNormal,
    kPoint,
    kLine,
    kFace,
    kGroup,
    kSmooth,
    kObject,
    kMaterial,
    kMaterialLibs,
    kTexmap,
    kTexmapLibs,
    kShadow,
    kTrace,
    kBevel,
    kCInterp,
    kDInterp,
    kLod,
};

// Reference kinds of point, line and face statements.
enum RefKind { kRefNone, kRefV, kRefTV, kRefNV, kRefTNV };

// Holds the one open statement in stmt_ and its progress in n_, and writes finished statements
// straight into the contents. The attribute state lives in ParseState and is copied for each
// element.
class Parser {
  public:
    explicit Parser(ParseState &s) : s_(s), c_(*s.contents) {}

    void run() {
        // The scanner advances the line number and the last name through these pointers, so
        // reports and name statements see its latest values.
        Scanner scanner(s_.stream, &s_.line, &s_.last_name);
        TokenValue value;
        for (;;) {
            const Token t = scanner.next(value);
            if (t == T_END) break;
            feed(t, value);
        }
        // An open statement may still have a pending reference, which feed() completes before it
        // looks at the line end. The line is counted by hand, since the scanner delivered no line
        // end for it. If the statement is incomplete, the made-up line end is refused and nothing
        // is stored.
        if (stmt_ != kNone) {
            ++s_.line;
            feed(T_EOL, value);
        }
    }

  private:
    void feed(Token t, const TokenValue &value) {
        // This runs before the token is judged, so the reference before a refused token is still
        // stored.
        complete_reference();
        if (accept(t, value)) {
            ++accepted_;
        } else {
            syntax_error();
        }
    }

    // Prints the message for the first syntax error, and after that only when at least three
    // tokens were accepted since the last one, which keeps a run of bad tokens to one message. The
    // open statement is left as it is: in "v 1 2 name 3" the name is dropped and the vertex
    // becomes (1, 2, 3).
    void syntax_error() {
        if (!s_.error_flag && (!had_syntax_error_ || accepted_ >= 3))
            fprintf(stderr, "Error: Parser experienced a syntax error.\n");
        had_syntax_error_ = true;
        accepted_ = 0;
    }

    static bool is_real(Token t) { return t == T_FLOAT || t == T_INTEGER; }
    // An integer token carries its value in index[0] and not in real, so "v 1 2 3" has to be read
    // from there.
    static double real(Token t, const TokenValue &v) { return t == T_FLOAT ? v.real : v.index[0]; }

    static RefKind ref_kind(Token t) {
        switch (t) {
            case T_INTEGER:
            // A bare integer counts as a vertex reference, so "f 1 2 3" and a face of vertex-only
            // reference tokens are the same kind.
            case T_V_REFERENCE:
                return kRefV;
            case T_TV_REFERENCE:
                return kRefTV;
            case T_NV_REFERENCE:
                return kRefNV;
            case T_TNV_REFERENCE:
                return kRefTNV;
            default:
                return kRefNone;
        }
    }

    // Starts the statement of a keyword; false for a token that begins none.
    bool begin(Token t) {
        // The state of the last statement is cleared here and not at its end. reals_ and value_
        // keep old numbers, which is harmless because they are read only as far as n_ says they
        // were filled.
        n_ = 0;
        name_.clear();
        names_.clear();
        kind_ = kRefNone;
        switch (t) {
            case T_V:
                stmt_ = kVertex;
                return true;
            case T_VT:
                stmt_ = kTexture;
                return true;
            case T_VN:
                stmt_ = kNormal;
                return true;
            case T_P:
                stmt_ = kPoint;
                return true;
            case T_L:
                stmt_ = kLine;
                return true;
            case T_F:
                stmt_ = kFace;
                return true;
            case T_G:
                stmt_ = kGroup;
                return true;
            case T_S:
                stmt_ = kSmooth;
                return true;
            case T_O:
                stmt_ = kObject;
                return true;
            case T_USEMTL:
                stmt_ = kMaterial;
                return true;
            case T_MTLLIB:
                stmt_ = kMaterialLibs;
                return true;
            case T_USEMAP:
                stmt_ = kTexmap;
                return true;
            case T_MAPLIB:
                stmt_ = kTexmapLibs;
                return true;
            case T_SHADOW_OBJ:
                stmt_ = kShadow;
                return true;
            case T_TRACE_OBJ:
                stmt_ = kTrace;
                return true;
            case T_BEVEL:
                stmt_ = kBevel;
                return true;
            case T_C_INTERP:
                stmt_ = kCInterp;
                return true;
            case T_D_INTERP:
                stmt_ = kDInterp;
                return true;
            case T_LOD:
                stmt_ = kLod;
                return true;
            default:
                return false;
        }
    }

    // Returns true when the open statement takes the token. On false the caller drops the token,
    // and the statement stays open with what it has gathered.
    bool accept(Token t, const TokenValue &v) {
        // Between statements a line end is an empty line; other tokens must be a keyword.
        if (stmt_ == kNone) return t == T_EOL || begin(t);
        const bool eol = t == T_EOL;
        switch (stmt_) {
            case kVertex:
                if (is_real(t) && n_ < 7) {
                    reals_[n_++] = real(t, v);
                    return true;
                }
                // Three numbers are x y z and four add w. With six or seven, the last three are
                // accepted but not stored: "v 1 2 3 4 5 6" gives w = 1, and a seventh number makes
                // the fourth one w. With five, the line end is refused and the statement runs on
                // into the next line.
                if (eol && (n_ == 3 || n_ == 4 || n_ == 6 || n_ == 7)) {
                    const double w = (n_ == 4 || n_ == 7) ? reals_[3] : 1.0;
                    c_.vertices.push_back({reals_[0], reals_[1], reals_[2], w});
                    return end();
                }
                return false;
            case kTexture:
                if (is_real(t) && n_ < 3) {
                    reals_[n_++] = real(t, v);
                    return true;
                }
                if (eol && n_ >= 1) {
                    // Missing coordinates become 0, so "vt 0.5" is stored as (0.5, 0, 0).
                    c_.texture_coords.push_back(
                        {reals_[0], n_ > 1 ? reals_[1] : 0.0, n_ > 2 ? reals_[2] : 0.0});
                    return end();
                }
                return false;
            case kNormal:
                if (is_real(t) && n_ < 3) {
                    reals_[n_++] = real(t, v);
                    return true;
                }
                if (eol && n_ == 3) {
                    c_.normals.push_back({reals_[0], reals_[1], reals_[2]});
                    return end();
                }
                return false;
            case kPoint:
            case kLine:
            case kFace:
                return element(t, v);
            case kGroup:
            case kMaterialLibs:
            case kTexmapLibs:
                if (t == T_ID) {
                    // The set orders the names and removes repeats, so "g b a b" and "g a b" end
                    // up with the same key. n_ counts repeats too, but only whether it is 0
                    // matters.
                    names_.insert(v.name);
                    ++n_;
                    return true;
                }
                if (eol) {
                    // A list without names names the first set: the default group, no
                    // libraries.
                    UniqueNames &u = stmt_ == kGroup          ? s_.groups
                                     : stmt_ == kMaterialLibs ? s_.materiallibs
                                                              : s_.texmaplibs;
                    if (n_ >= 1)
                        name_set(u);
                    else
                        current_set(u) = 0;
                    return end();
                }
                return false;
            case kSmooth:
                if (n_ == 0 && (t == T_INTEGER || t == T_OFF)) {
                    // "off" is stored as 0, the same as an explicit group 0.
                    value_ = t == T_OFF ? 0 : v.index[0];
                    ++n_;
                    return true;
                }
                if (eol && n_ == 1) {
                    if (value_ < 0) s_.report("negative smoothing group id");
                    s_.current.smooth_group = static_cast<uint32_t>(value_);
                    return end();
                }
                return false;
            case kObject:
                if (n_ == 0 && t == T_ID) {
                    // The name is copied at once, because last_name belongs to the scanner and a
                    // later token on the line may replace it.
                    name_ = s_.last_name;
                    ++n_;
                    return true;
                }
                if (eol) {
                    // name_ is still empty from begin(), so single_name() adds no object and only
                    // moves the current index to the end of the list.
                    if (n_ == 0) s_.last_name.clear();
                    single_name(c_.objects, s_.current.object_index);
                    return end();
                }
                return false;
            case kMaterial:
            case kShadow:
            case kTrace:
                if (n_ == 0 && t == T_ID) {
                    name_ = s_.last_name;
                    ++n_;
                    return true;
                }
                if (eol && n_ == 1) {
                    if (stmt_ == kMaterial)
                        single_name(c_.materials, s_.current.material_index);
                    else if (stmt_ == kShadow)
                        single_name(c_.shadow_objs, s_.current.shadow_obj_index);
                    else
                        single_name(c_.trace_objs, s_.current.trace_obj_index);
                    return end();
                }
                return false;
            case kTexmap:
                if (n_ == 0 && (t == T_ID || t == T_OFF)) {
                    // "off" acts as an empty name: no texture map is added and the current index
                    // becomes the number of maps.
                    if (t == T_OFF) s_.last_name.clear();
                    name_ = t == T_OFF ? std::string() : s_.last_name;
                    ++n_;
                    return true;
                }
                if (eol && n_ == 1) {
                    single_name(c_.texmaps, s_.current.texmap_index);
                    return end();
                }
                return false;
            case kBevel:
            case kCInterp:
            case kDInterp:
                if (n_ == 0 && (t == T_ON || t == T_OFF)) {
                    value_ = t == T_ON ? 1 : 0;
                    ++n_;
                    return true;
                }
                if (eol && n_ == 1) {
                    uint8_t &field = stmt_ == kBevel     ? s_.current.bevel
                                     : stmt_ == kCInterp ? s_.current.c_interp
                                                         : s_.current.d_interp;
                    field = static_cast<uint8_t>(value_);
                    return end();
                }
                return false;
            case kLod:
                if (n_ == 0 && t == T_INTEGER) {
                    value_ = v.index[0];
                    ++n_;
                    return true;
                }
                if (eol && n_ == 1) {
                    // An out-of-range value is reported and its low byte is kept, so 300 is stored
                    // as 44.
                    if (value_ < 0 || value_ > 100)
                        s_.report("LOD value must be between 0 and 100");
                    s_.current.level_of_detail = static_cast<uint8_t>(value_ & 0xff);
                    return end();
                }
                return false;
            case kNone:
                break;
        }
        return false;
    }

    // Closes the statement and returns true, so that accept() can pass the result on as an
    // accepted line end.
    bool end() {
        stmt_ = kNone;
        return true;
    }

    // Point, line and face statements: references of one kind, then the line end.
    bool element(Token t, const TokenValue &v) {
        const RefKind k = ref_kind(t);
        if (k != kRefNone) {
            if (kind_ == kRefNone) {
                // The first reference fixes the kind for the whole statement: a point takes vertex
                // references only, a line may also take vertex/texture ones, and a face takes all
                // four kinds.
                const bool ok = stmt_ == kFace || k == kRefV || (stmt_ == kLine && k == kRefTV);
                if (!ok) return false;
                kind_ = k;
                // kind_ must be set before this, since refs() and width() both depend on it. The
                // result counts whole references: two vertex/texture triangles already stored make
                // 12 numbers, and 12 / 2 gives a start of 6.
                first_ = refs().size() / width();
            } else if (k != kind_) {
                // Kinds cannot be mixed: in "f 1/1 2/2 3" the last token is dropped and the face
                // has two references.
                return false;
            }
            pending_ = true;
            // The parts are copied because the same TokenValue is filled again by the next scan,
            // before this reference is completed.
            for (int p = 0; p < 3; ++p) pending_index_[p] = v.index[p];
            ++n_;
            return true;
        }
        // A line end with no references is refused, so the statement stays open and can take its
        // references from the next line.
        if (t != T_EOL || n_ == 0) return false;
        // Too few references are reported, but the element is still recorded, which keeps the
        // attributes and the element lists in step.
        if (stmt_ == kLine && n_ < 2) s_.report("Lines must contain at least 2 references");
        if (stmt_ == kFace && n_ < 3) s_.report("Faces must contain at least 3 references");
        obj_element_kind<1> *k1 = nullptr;
        obj_element_kind<2> *k2 = nullptr;
        obj_element_kind<3> *k3 = nullptr;
        kinds(k1, k2, k3);
        // Each element gets its own copy of the attribute state, so a later group or material
        // statement does not change elements already stored.
        const size_t att = c_.attributes.size();
        c_.attributes.push_back(s_.current);
        // The three element types differ in width, hence the generic lambda; exactly one pointer
        // is set. The reference numbers are already complete here, because feed() finished the
        // last one before passing on the line end.
        auto record = [&](auto *kind) {
            kind->attindex.push_back(att);
            kind->first.push_back(first_);
            kind->count.push_back(static_cast<size_t>(n_));
        };
        if (k1) record(k1);
        if (k2) record(k2);
        if (k3) record(k3);
        return end();
    }

    // Chooses the list for the open statement and sets only the pointer that fits, so callers must
    // start with all three null. For lines and faces kind_ has to be known already.
    void kinds(obj_element_kind<1> *&k1, obj_element_kind<2> *&k2, obj_element_kind<3> *&k3) {
        if (stmt_ == kPoint)
            k1 = &c_.v_points;
        else if (stmt_ == kLine && kind_ == kRefV)
            k1 = &c_.v_lines;
        else if (stmt_ == kLine)
            k2 = &c_.tv_lines;
        else if (kind_ == kRefV)
            k1 = &c_.v_faces;
        else if (kind_ == kRefTV)
            k2 = &c_.tv_faces;
        else if (kind_ == kRefNV)
            k2 = &c_.nv_faces;
        else
            k3 = &c_.tnv_faces;
    }

    // The flat number array of the chosen list, holding one, two or three numbers for each
    // reference.
    std::vector<size_t> &refs() {
        obj_element_kind<1> *k1 = nullptr;
        obj_element_kind<2> *k2 = nullptr;
        obj_element_kind<3> *k3 = nullptr;
        kinds(k1, k2, k3);
        return k1 ? k1->refs : k2 ? k2->refs : k3->refs;
    }
    // Numbers stored for each reference; the two-part kinds share the last case, so this is
    // meaningful only once kind_ is set.
    size_t width() const { return kind_ == kRefV ? 1 : kind_ == kRefTNV ? 3 : 2; }

    // Resolves one part against the count recorded so far; reports an invalid one.
    size_t resolve(int index, size_t count, const char *what, bool &checking) {
        const int64_t i = index;
        // Positive references count from 1 and negative ones back from the latest entry: with 10
        // vertices, 3 gives 2, -1 gives 9, and -11 gives -1, which is out of range. Zero would
        // resolve to the count itself and is refused separately.
        const int64_t resolved = i > 0 ? i - 1 : static_cast<int64_t>(count) + i;
        // Clearing checking limits a reference to one report, however many of its parts are bad.
        if (checking && (i == 0 || resolved < 0 || resolved >= static_cast<int64_t>(count))) {
            s_.report("index '" + std::to_string(index) + "': " + what);
            checking = false;
        }
        // A bad part still returns a number, so each reference fills its full width and the starts
        // computed from the array size stay right.
        return static_cast<size_t>(resolved);
    }

    // The reference read last is completed once the token after it has been read.
    void complete_reference() {
        if (!pending_) return;
        // The flag is cleared first so that each reference is stored once, whatever tokens follow.
        pending_ = false;
        std::vector<size_t> &r = refs();
        bool checking = true;
        const int *idx = pending_index_;
        // Parts are stored in the order vertex, texture, normal. A kind without texture skips slot
        // 1, so "1//3" is stored as the pair 0, 2.
        r.push_back(resolve(idx[0], c_.vertices.size(), "Invalid vertex reference", checking));
        if (kind_ == kRefTV || kind_ == kRefTNV)
            r.push_back(
                resolve(idx[1], c_.texture_coords.size(), "Invalid texture reference", checking));
        if (kind_ == kRefNV || kind_ == kRefTNV)
            r.push_back(resolve(idx[2], c_.normals.size(), "Invalid normal reference", checking));
    }

    // Object, material, texture map, shadow and trace statements: a non-empty name is appended
    // and made current; an empty one makes the current index the number of names.
    void single_name(std::vector<std::string> &names, size_t &current) {
        if (name_.empty()) {
            current = names.size();
        } else {
            // Names are not looked up first, so materials a, b, a get the indices 0, 1 and 2.
            current = names.size();
            names.push_back(name_);
        }
    }

    // The set is recognised by its address, so the argument must be one of the three members of
    // the state and not a copy.
    size_t &current_set(const UniqueNames &u) {
        return &u == &s_.groups         ? s_.current.groupset_index
               : &u == &s_.materiallibs ? s_.current.materiallibset_index
                                        : s_.current.texmaplibset_index;
    }

    // Group and library statements: the set of names, in byte order without repeats, made
    // current; a set seen before keeps its index.
    void name_set(UniqueNames &u) {
        // names_ is an ordered set, so the key does not depend on the order in which the line
        // listed the names.
        std::vector<std::string> key(names_.begin(), names_.end());
        size_t &current = current_set(u);
        auto found = u.set_index.find(key);
        if (found != u.set_index.end()) {
            current = found->second;
        } else {
            std::vector<size_t> members;
            for (const std::string &name : key) {
                auto it = u.index.find(name);
                if (it == u.index.end()) {
                    // The size is taken before the name is appended, which makes it the index the
                    // name is about to get.
                    it = u.index.emplace(name, u.names->size()).first;
                    u.names->push_back(name);
                }
                members.push_back(it->second);
            }
            // Indices follow first appearance and the key follows byte order, so they can
            // disagree: if b came first as 1 and a later as 2, the key {a, b} yields 2, 1 and is
            // sorted to 1, 2.
            std::sort(members.begin(), members.end());
            // The new index must be read before the set is appended. current refers to the
            // attribute state, so this also makes the set current.
            current = u.sets->size();
            u.sets->push_back(std::move(members));
            u.set_index.emplace(std::move(key), current);
        }
        names_.clear();
    }

    ParseState &s_;
    obj_contents &c_;
    Statement stmt_ = kNone;
    // Counts the parts the open statement has accepted: numbers, names or references, depending on
    // stmt_.
    int n_ = 0;
    double reals_[7] = {0, 0, 0, 0, 0, 0, 0};
    int value_ = 0;
    std::string name_;
    std::set<std::string> names_;
    RefKind kind_ = kRefNone;
    // Where the open element's references start, in whole references and not in single numbers.
    size_t first_ = 0;
    bool pending_ = false;
    int pending_index_[3] = {0, 0, 0};
    // Tokens accepted since the last syntax error; it decides whether the next one is printed.
    long accepted_ = 0;
    bool had_syntax_error_ = false;
};

}  // namespace

void parse_stream(ParseState &state) {
    Parser(state).run();
}

}  // namespace objread
