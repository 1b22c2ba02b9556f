// The debug-log reader: scanner, LALR(1) parser with default reductions, and the conversion of
// the record lists into arrays.

#include "dplot_parser.h"

#include <zu/bomb.h>
#include <zu/malloc.h>
#include <zu/scan.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// ---- Scanner ----

struct dplot_scanner {
    FILE *fp = nullptr;
    std::string buf;  // characters read and not yet consumed, from pos on
    size_t pos = 0;
    bool eof = false;

    // Makes sure n characters lie ahead of the cursor, unless the file ends first.
    void ensure(size_t n) {
        if (pos > 4096 && pos * 2 > buf.size()) {
            buf.erase(0, pos);
            pos = 0;
        }
        while (!eof && buf.size() - pos < n) {
            const int c = std::getc(fp);
            if (c == EOF) {
                eof = true;
                break;
            }
            buf.push_back(static_cast<char>(c));
        }
    }
    bool at_end() {
        ensure(1);
        return pos >= buf.size();
    }
    char peek(size_t k) {
        ensure(k + 1);
        return pos + k < buf.size() ? buf[pos + k] : '\0';
    }
    // True when the text at the cursor starts with word (the word is not consumed).
    bool starts(const char *word) {
        const size_t n = std::strlen(word);
        ensure(n);
        return buf.size() - pos >= n && buf.compare(pos, n, word) == 0;
    }
};

dplot_scanner *dplot_scanner_create(FILE *fp) {
    auto *s = new dplot_scanner;
    s->fp = fp;
    s->buf.reserve(512);
    return s;
}

void dplot_scanner_free(dplot_scanner *s) {
    delete s;
}

int dplot_scan(dplot_scanner *s, dplot_data *data) {
    static const struct {
        const char *word;
        int token;
    } kKeywords[] = {{"splitfaces", DPLOT_SPLITFACES},
                     {"splitface", DPLOT_SPLITFACE},
                     {"surfaces", DPLOT_SURFACES},
                     {"ssx", DPLOT_SSX},
                     {"linkedcurves", DPLOT_LINKEDCURVES}};
    for (;;) {
        s->ensure(12);
        if (s->at_end()) return DPLOT_END;
        const char c = s->peek(0);
        if (c == '\n') {
            while (s->peek(0) == '\n') ++s->pos;
            return DPLOT_NEWLINE;
        }
        if (c >= '0' && c <= '9') {
            std::string text(1, c);
            ++s->pos;
            if (c != '0') {
                for (char d = s->peek(0); d >= '0' && d <= '9'; d = s->peek(0)) {
                    text.push_back(d);
                    ++s->pos;
                }
            }
            data->token_value = 0;
            zu_sscanf(text.c_str(), "%d", &data->token_value);
            return DPLOT_INT;
        }
        if (c == 's' || c == 'l') {
            for (const auto &k : kKeywords) {
                if (s->starts(k.word)) {
                    s->pos += std::strlen(k.word);
                    return k.token;
                }
            }
        }
        // Anything else, and a partly matched keyword, is passed over one character at a time.
        ++s->pos;
    }
}

// ---- Parser ----

namespace {

// Nonterminal codes follow the eight terminal codes.
enum Symbol {
    kSurfacesLine = 8,
    kSsxLine,
    kIsocsxCounts,
    kLinkedcurvesLine,
    kSplitfacesLine,
    kSplitfaceLine,
    kCount,
    kIndex,
    kDplotLog,
    kStatements,
    kStatement
};

struct Rule {
    int lhs;
    int length;
};

const Rule kRules[] = {
    {kSurfacesLine, 3},  // 0  surfaces_line ::= SURFACES count count
    {kSsxLine, 9},  // 1  ssx_line ::= SSX index index count count count count count isocsx_counts
    {kIsocsxCounts, 2},      // 2  isocsx_counts ::= isocsx_counts count
    {kLinkedcurvesLine, 2},  // 3  linkedcurves_line ::= LINKEDCURVES count
    {kSplitfacesLine, 2},    // 4  splitfaces_line ::= SPLITFACES count
    {kSplitfaceLine, 4},     // 5  splitface_line ::= SPLITFACE index count count
    {kCount, 1},             // 6  count ::= INT
    {kIndex, 1},             // 7  index ::= INT
    {kDplotLog, 1},          // 8  dplot_log ::= statements
    {kStatements, 0},        // 9  statements ::=
    {kStatements, 2},        // 10 statements ::= statements statement
    {kStatement, 2},         // 11 statement ::= surfaces_line NEWLINE
    {kStatement, 2},         // 12 statement ::= ssx_line NEWLINE
    {kStatement, 2},         // 13 statement ::= linkedcurves_line NEWLINE
    {kStatement, 2},         // 14 statement ::= splitfaces_line NEWLINE
    {kStatement, 2},         // 15 statement ::= splitface_line NEWLINE
    {kIsocsxCounts, 0},      // 16 isocsx_counts ::=
};

// An action: shift to a state, reduce by a rule, accept, or error.
struct Action {
    enum Kind { kError, kShift, kReduce, kAccept } kind;
    int arg;
};

constexpr int kStackSize = 100;
// Counts that size an array are cut to this many entries, so that a log cannot make the reader
// allocate without bound; logs of real evaluations stay far below it.
constexpr int32_t kMaxArrayCount = 65536;
constexpr int kAcceptState = 36;

// The automaton's states (items in the comments). States that hold a single reduction reduce
// on any lookahead (default reductions), so a statement's action runs on whatever token follows
// its last integer.
Action action(int state, int token) {
    auto shift = [](int s) { return Action{Action::kShift, s}; };
    auto reduce = [](int r) { return Action{Action::kReduce, r}; };
    const Action error{Action::kError, 0};
    switch (state) {
        case 0:
            return reduce(9);  // S' ::= . dplot_log
        case 1:                // dplot_log ::= statements . | statements ::= statements . statement
            switch (token) {
                case DPLOT_END:
                    return reduce(8);
                case DPLOT_SURFACES:
                    return shift(2);
                case DPLOT_SSX:
                    return shift(3);
                case DPLOT_LINKEDCURVES:
                    return shift(4);
                case DPLOT_SPLITFACES:
                    return shift(5);
                case DPLOT_SPLITFACE:
                    return shift(6);
                default:
                    return error;
            }
        // States that expect a count: SURFACES ., SURFACES count ., the five counts of ssx,
        // LINKEDCURVES ., SPLITFACES ., SPLITFACE index ., SPLITFACE index count .
        case 2:
        case 14:
        case 26:
        case 27:
        case 28:
        case 29:
        case 30:
        case 4:
        case 5:
        case 19:
        case 34:
            return token == DPLOT_INT ? shift(13) : error;
        // States that expect an index: SSX ., SSX index ., SPLITFACE .
        case 3:
        case 16:
        case 6:
            return token == DPLOT_INT ? shift(15) : error;
        case 7:
            return reduce(10);
        // X_line . NEWLINE
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
            return token == DPLOT_NEWLINE ? shift(state + 12) : error;
        case 13:
            return reduce(6);
        case 15:
            return reduce(7);
        case 17:
            return reduce(3);
        case 18:
            return reduce(4);
        case 20:
            return reduce(11);
        case 21:
            return reduce(12);
        case 22:
            return reduce(13);
        case 23:
            return reduce(14);
        case 24:
            return reduce(15);
        case 25:
            return reduce(0);
        case 31:
            return reduce(16);
        case 32:
            return token == DPLOT_INT ? shift(13) : reduce(1);  // ssx_line ::= ... isocsx_counts .
        case 33:
            return reduce(2);
        case 35:
            return reduce(5);
        case kAcceptState:
            return token == DPLOT_END ? Action{Action::kAccept, 0} : error;
        default:
            return error;
    }
}

int goto_state(int state, int symbol) {
    switch (state) {
        case 0:
            return symbol == kDplotLog ? kAcceptState : 1;
        case 1:
            switch (symbol) {
                case kStatement:
                    return 7;
                case kSurfacesLine:
                    return 8;
                case kSsxLine:
                    return 9;
                case kLinkedcurvesLine:
                    return 10;
                case kSplitfacesLine:
                    return 11;
                default:
                    return 12;  // splitface_line
            }
        case 2:
            return 14;
        case 14:
            return 25;
        case 3:
            return 16;
        case 16:
            return 26;
        case 26:
            return 27;
        case 27:
            return 28;
        case 28:
            return 29;
        case 29:
            return 30;
        case 30:
            return 31;
        case 31:
            return 32;
        case 32:
            return 33;
        case 4:
            return 17;
        case 5:
            return 18;
        case 6:
            return 19;
        case 19:
            return 34;
        case 34:
            return 35;
        default:
            return -1;
    }
}

struct StackEntry {
    int state;
    int symbol;
    int32_t value;
};

struct ParserState {
    int top;  // index of the top entry, -1 when empty
    int errors;
    StackEntry stack[kStackSize];
};

void reset(ParserState *p) {
    p->top = 0;
    p->stack[0] = {0, 0, 0};
}

// Runs the action of a rule; v[k] is the entry of the rule's symbol k (0 the first).
void run_action(int rule, const StackEntry *v, dplot_data *d) {
    switch (rule) {
        case 0:
            d->brep1_surface_count = v[1].value;
            d->brep2_surface_count = v[2].value;
            break;
        case 1: {
            struct ssx *rec;
            ZU_GET(rec, struct ssx);
            rec->brep1_surface = v[1].value;
            rec->brep2_surface = v[2].value;
            rec->event_count = v[3].value;
            rec->brep1_clipped_curves = v[4].value;
            rec->brep2_clipped_curves = v[5].value;
            rec->brep1_isocsx_count = v[6].value;
            rec->isocsx_count = v[7].value;
            ZU_LIST_INIT(&rec->isocsx_list);
            // The pair's isocurve-surface records move over in the same order.
            for (struct zu_list *e = d->isocsx_list.forw; e != &d->isocsx_list;) {
                struct zu_list *next = e->forw;
                zu_list_insert(&rec->isocsx_list, e);
                e = next;
            }
            ZU_LIST_INIT(&d->isocsx_list);
            zu_list_append(&d->ssx_list, &rec->l);
            ZU_ASSERT((void *)(((struct zu_list *)(&rec->l))->forw) != (void *)NULL);
            ++d->ssx_count;
            break;
        }
        case 2: {
            struct isocsx *rec;
            ZU_GET(rec, struct isocsx);
            rec->event_count = v[1].value;
            zu_list_append(&d->isocsx_list, &rec->l);
            ZU_ASSERT((void *)(((struct zu_list *)(&rec->l))->forw) != (void *)NULL);
            break;
        }
        case 3:
            d->linked_curve_count = v[1].value;
            break;
        case 4: {
            // A later statement replaces the array; a negative count makes none.
            if (d->split_faces) zu_free(d->split_faces, "split face array");
            d->split_faces = nullptr;
            d->split_face_count = std::clamp(v[1].value, 0, kMaxArrayCount);
            if (d->split_face_count > 0) {
                d->split_faces =
                    static_cast<split_face *>(zu_calloc(static_cast<size_t>(d->split_face_count),
                                                        sizeof(split_face), "split face array"));
            }
            break;
        }
        case 5: {
            // An index outside the last array is ignored.
            const int32_t i = v[1].value;
            if (d->split_faces && i >= 0 && i < d->split_face_count) {
                d->split_faces[i].outer_curves = v[2].value;
                d->split_faces[i].inner_curves = v[3].value;
            }
            break;
        }
        default:
            break;
    }
}

bool push(ParserState *p, int state, int symbol, int32_t value) {
    if (p->top + 1 >= kStackSize) {
        p->top = -1;
        std::fputs("Parser stack overflow\n", stderr);
        return false;
    }
    p->stack[++p->top] = {state, symbol, value};
    return true;
}

}  // namespace

void *dplot_parse_alloc() {
    auto *p = static_cast<ParserState *>(zu_malloc(sizeof(ParserState), "dplot_malloc"));
    reset(p);
    p->errors = -1;
    return p;
}

void dplot_parse_free(void *parser) {
    if (parser) zu_free(parser, "dplot_free");
}

void Parse(void *parser, int token, int32_t value, dplot_data *data) {
    auto *p = static_cast<ParserState *>(parser);
    if (p->top < 0) reset(p);
    for (;;) {
        const Action a = action(p->stack[p->top].state, token);
        switch (a.kind) {
            case Action::kShift:
                if (!push(p, a.arg, token, value)) return;
                --p->errors;
                return;
            case Action::kReduce: {
                const Rule &r = kRules[a.arg];
                const int base = p->top - r.length + 1;  // first symbol of the rule
                const StackEntry *v = &p->stack[base];   // v[0] is the first symbol
                run_action(a.arg, v, data);
                // count and index pass their value up.
                const int32_t up = r.length > 0 ? p->stack[base].value : 0;
                p->top = base - 1;
                const int next = goto_state(p->stack[p->top].state, r.lhs);
                if (!push(p, next, r.lhs, up)) return;
                break;
            }
            case Action::kAccept:
                p->top = 0;
                return;
            case Action::kError:
                if (p->errors <= 0)
                    std::fputs("Syntax error. Ignoring input tokens until valid input is found.\n",
                               stderr);
                p->errors = 3;
                if (token == DPLOT_END) {
                    p->top = -1;
                    std::fputs("Parsing failed. Parser has reset.\n", stderr);
                    p->errors = -1;
                }
                return;
        }
    }
}

// ---- Reading and conversion ----

void dplot_convert_lists(dplot_data *d) {
    d->ssx = nullptr;
    if (d->ssx_count <= 0) return;
    d->ssx = static_cast<struct ssx *>(
        zu_calloc(static_cast<size_t>(d->ssx_count), sizeof(struct ssx), "ssx array"));
    for (int32_t k = d->ssx_count - 1; k >= 0; --k) {
        struct ssx *curr_ssx = reinterpret_cast<struct ssx *>(d->ssx_list.forw);
        // The link is the record's first member: a null link is a null record.
        ZU_ASSERT((void *)curr_ssx != (void *)NULL);
        zu_list_dequeue(&curr_ssx->l);
        curr_ssx->isocsx_events = nullptr;
        // The pair's counts in log order (the list holds the last one first); the first
        // isocsx_count of them are kept, missing ones are 0.
        std::vector<int32_t> counts;
        while (!ZU_LIST_IS_EMPTY(&curr_ssx->isocsx_list)) {
            struct isocsx *curr_isocsx =
                reinterpret_cast<struct isocsx *>(curr_ssx->isocsx_list.forw);
            ZU_ASSERT((void *)curr_isocsx != (void *)NULL);
            zu_list_dequeue(&curr_isocsx->l);
            counts.insert(counts.begin(), curr_isocsx->event_count);
            ZU_PUT(curr_isocsx, struct isocsx);
        }
        if (curr_ssx->isocsx_count > kMaxArrayCount) curr_ssx->isocsx_count = kMaxArrayCount;
        if (curr_ssx->isocsx_count > 0) {
            const auto n = static_cast<size_t>(curr_ssx->isocsx_count);
            curr_ssx->isocsx_events =
                static_cast<int32_t *>(zu_calloc(n, sizeof(int32_t), "isocsx array"));
            for (size_t m = 0; m < n && m < counts.size(); ++m)
                curr_ssx->isocsx_events[m] = counts[m];
        }
        d->ssx[k] = *curr_ssx;
        ZU_LIST_INIT(&d->ssx[k].isocsx_list);
        ZU_PUT(curr_ssx, struct ssx);
    }
}

void dplot_free_records(dplot_data *d) {
    if (d->ssx) {
        for (int32_t k = 0; k < d->ssx_count; ++k) {
            if (d->ssx[k].isocsx_events) zu_free(d->ssx[k].isocsx_events, "isocsx array");
        }
        zu_free(d->ssx, "ssx array");
    }
    d->ssx = nullptr;
    d->ssx_count = 0;
    if (d->split_faces) zu_free(d->split_faces, "split face array");
    d->split_faces = nullptr;
    d->split_face_count = 0;
    d->linked_curve_count = 0;
}

void dplot_read_log(FILE *fp, dplot_data *d) {
    void *parser = dplot_parse_alloc();
    dplot_scanner *scanner = dplot_scanner_create(fp);
    // Every reading starts from empty counts, so a log without linked curves or split faces
    // shows none rather than an earlier log's.
    d->brep1_surface_count = 0;
    d->brep2_surface_count = 0;
    d->ssx_count = 0;
    d->linked_curve_count = 0;
    if (d->split_faces) zu_free(d->split_faces, "split face array");
    d->split_faces = nullptr;
    d->split_face_count = 0;
    ZU_LIST_INIT(&d->ssx_list);
    ZU_LIST_INIT(&d->isocsx_list);
    int token;
    while ((token = dplot_scan(scanner, d)) != DPLOT_END) Parse(parser, token, d->token_value, d);
    Parse(parser, DPLOT_END, d->token_value, d);
    dplot_parse_free(parser);
    dplot_scanner_free(scanner);
    // Counts left over from a statement cut short by a syntax error have no pair to go to.
    while (!ZU_LIST_IS_EMPTY(&d->isocsx_list)) {
        struct isocsx *rec = reinterpret_cast<struct isocsx *>(d->isocsx_list.forw);
        zu_list_dequeue(&rec->l);
        ZU_PUT(rec, struct isocsx);
    }
    dplot_convert_lists(d);
}
