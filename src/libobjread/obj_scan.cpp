// The OBJ scanner. In the initial state it takes at each position the longest token the text
// spells (keywords by their letters alone, numbers, references) and skips a character that begins
// none; after the name keywords it reads names, runs of the printable characters 33 to 126.

#include "obj_scan.h"

#include <stdlib.h>
#include <string.h>

namespace objread {

namespace {

// A keyword is matched by its letters only, with no separator needed after it: "v0" gives T_V and
// then the integer 0.
struct Keyword {
    const char *text;
    Token token;
};

// Longest first, so that the first match is the longest.
const Keyword kKeywords[] = {
    {"shadow_obj", T_SHADOW_OBJ},
    {"trace_obj", T_TRACE_OBJ},
    {"c_interp", T_C_INTERP},
    {"d_interp", T_D_INTERP},
    {"usemtl", T_USEMTL},
    {"mtllib", T_MTLLIB},
    {"usemap", T_USEMAP},
    {"maplib", T_MAPLIB},
    {"bevel", T_BEVEL},
    {"off", T_OFF},
    {"lod", T_LOD},
    {"vt", T_VT},
    {"vn", T_VN},
    {"on", T_ON},
    {"v", T_V},
    {"p", T_P},
    {"l", T_L},
    {"f", T_F},
    {"g", T_G},
    {"s", T_S},
    {"o", T_O},
};

// EOF is negative and so is no digit, which lets the counting loops stop at the end of the input
// without a test of their own.
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
bool is_name_char(int c) {
    return c >= 33 && c <= 126;
}
bool is_line_end(int c) {
    return c == '\n' || c == '\r';
}

}  // namespace

// Reads one byte at a time until the character k places ahead is in the buffer. The end of the
// input is remembered, so the stream is not asked again after it. The reads take no stream lock,
// so no other thread may use the stream meanwhile.
int Scanner::read_to(size_t k) {
    while (pos_ + k >= buf_.size()) {
        if (eof_) return EOF;
        // Everything before the position is spent: drop it before the buffer grows.
        if (pos_ > 0 && pos_ == buf_.size()) {
            buf_.clear();
            pos_ = 0;
        }
        const int c = getc_unlocked(stream_);
        if (c == EOF) {
            eof_ = true;
            return EOF;
        }
        buf_.push_back(static_cast<char>(c));
    }
    // The cast keeps a byte of 255 apart from EOF.
    return static_cast<unsigned char>(buf_[pos_ + k]);
}

// Moves past n characters. The buffer may shift here, so text and offsets taken from the position
// must be used before this call.
void Scanner::consume(size_t n) {
    pos_ += n;
    // Shifting only when at least 4096 characters, and at least half the buffer, are spent keeps
    // the cost of moving the rest small per character.
    if (pos_ >= 4096 && pos_ * 2 >= buf_.size()) {
        buf_.erase(buf_.begin(), buf_.begin() + static_cast<long>(pos_));
        pos_ = 0;
    }
}

Token Scanner::next(TokenValue &value) {
    // Once a reference part has failed to convert, each later call also gives the end.
    if (stopped_) return T_END;
    return state_ == kInitial ? initial(value) : name_state(value);
}

// A comment runs up to and including the next LF, CR or double quote (or to the end of the
// input) and gives one line end.
Token Scanner::comment() {
    size_t k = 1;
    for (;;) {
        const int c = at(k);
        if (c == EOF) break;
        ++k;
        if (is_line_end(c) || c == '"') break;
    }
    consume(k);
    state_ = kInitial;
    // A comment cut off by the end of the input counts a line and gives a line end too, so the
    // statement before it is finished as usual.
    ++*line_;
    return T_EOL;
}

size_t Scanner::digits(size_t k) {
    size_t n = 0;
    while (is_digit(at(k + n))) ++n;
    return n;
}

// The length of an index (optional sign, decimal digits) at k, or 0.
size_t Scanner::index_at(size_t k) {
    // For "-12/3" the length is 3; for a sign with no digit after it, 0.
    const int c = at(k);
    const size_t sign = (c == '+' || c == '-') ? 1 : 0;
    const size_t n = digits(k + sign);
    return n ? sign + n : 0;
}

// Measures the longest reference or integer and the longest real at the position, then takes the
// longer one. T_END with stopped_ unset means that no number begins here, and the caller skips one
// character.
Token Scanner::number(TokenValue &value) {
    // The reference and integer forms.
    const size_t i1 = index_at(0);
    // Each part is an offset and a length, in the order vertex, texture, normal; a length of 0
    // marks an absent part.
    size_t ref_len = 0, parts[3][2] = {{0, 0}, {0, 0}, {0, 0}};
    Token ref = T_END;
    if (i1) {
        ref_len = i1;
        ref = T_INTEGER;
        parts[0][1] = i1;
        if (at(i1) == '/') {
            if (at(i1 + 1) == '/') {
                const size_t i3 = index_at(i1 + 2);
                if (i3) {
                    ref = T_NV_REFERENCE, ref_len = i1 + 2 + i3;
                    parts[2][0] = i1 + 2, parts[2][1] = i3;
                } else {
                    // "1//" with no index after it is taken whole, slashes included, as a plain
                    // vertex reference.
                    ref = T_V_REFERENCE, ref_len = i1 + 2;
                }
            } else {
                const size_t i2 = index_at(i1 + 1);
                if (!i2) {
                    ref = T_V_REFERENCE, ref_len = i1 + 1;
                } else {
                    // For "1/2/" the third index is missing, so the token stays "1/2" and the last
                    // slash is later skipped as a character that begins no token.
                    ref = T_TV_REFERENCE, ref_len = i1 + 1 + i2;
                    parts[1][0] = i1 + 1, parts[1][1] = i2;
                    if (at(ref_len) == '/') {
                        const size_t i3 = index_at(ref_len + 1);
                        if (i3) {
                            parts[2][0] = ref_len + 1, parts[2][1] = i3;
                            ref = T_TNV_REFERENCE, ref_len += 1 + i3;
                        }
                    }
                }
            }
        }
    }
    // The real forms.
    size_t float_len = 0;
    {
        const int c = at(0);
        size_t k = (c == '+' || c == '-') ? 1 : 0;
        // Length of an exponent (letter, optional sign, digits), or 0 when no digit follows, so
        // "1e" is the integer 1 and the letter is left over.
        auto exponent = [&](size_t at_k, int e1, int e2) -> size_t {
            const int e = at(at_k);
            if (e != e1 && e != e2) return 0;
            const int s = at(at_k + 1);
            const size_t sign = (s == '+' || s == '-') ? 1 : 0;
            const size_t n = digits(at_k + 1 + sign);
            return n ? 1 + sign + n : 0;
        };
        auto suffix = [&](size_t at_k) -> size_t {
            const int s = at(at_k);
            return (s == 'f' || s == 'F' || s == 'l' || s == 'L') ? 1 : 0;
        };
        // The hexadecimal form takes decimal digits only and must have a p exponent; "0x1.8p1" is
        // 7 characters long. Without the exponent the decimal forms below are tried.
        if (at(k) == '0' && (at(k + 1) == 'x' || at(k + 1) == 'X')) {
            const size_t d = digits(k + 2);
            if (d) {
                size_t n = k + 2 + d;
                if (at(n) == '.' && digits(n + 1)) n += 1 + digits(n + 1);
                const size_t e = exponent(n, 'p', 'P');
                if (e) float_len = n + e + suffix(n + e);
            }
        }
        if (!float_len) {
            const size_t d = digits(k);
            size_t n = 0;
            if (d && at(k + d) == '.') {
                n = k + d + 1;
                n += digits(n);
                n += exponent(n, 'e', 'E');
            } else if (!d && at(k) == '.' && digits(k + 1)) {
                n = k + 1 + digits(k + 1);
                n += exponent(n, 'e', 'E');
            } else if (d) {
                // Digits alone are no real; they need a point or an exponent.
                const size_t e = exponent(k + d, 'e', 'E');
                if (e) n = k + d + e;
            }
            // The suffix belongs only to a real: "1.5f" is one token, while "1f" is the integer 1
            // followed by the keyword f.
            if (n) float_len = n + suffix(n);
        }
    }
    if (!ref_len && !float_len) return T_END;
    if (float_len > ref_len) {
        text_.assign(&buf_[pos_], float_len);
        // atof stops by itself at the suffix letter, so it can stay in the text.
        value.real = atof(text_.c_str());
        consume(float_len);
        return T_FLOAT;
    }
    if (ref == T_INTEGER) {
        text_.assign(&buf_[pos_], ref_len);
        // A lone integer is decimal whatever its leading zeros: "010" is 10 here, but 8 as a part
        // of "010/1/1".
        value.index[0] = atoi(text_.c_str());
        consume(ref_len);
        return T_INTEGER;
    }
    // Every part of a reference is read with automatic base; a part that does not convert up to
    // its end (a leading 0 followed by 8 or 9) ends the scan here.
    for (int p = 0; p < 3; ++p) {
        value.index[p] = 0;
        if (!parts[p][1]) continue;
        text_.assign(&buf_[pos_ + parts[p][0]], parts[p][1]);
        char *end = nullptr;
        const long v = strtol(text_.c_str(), &end, 0);
        if (end != text_.c_str() + text_.size()) {
            // The token is not consumed; the flag is what keeps the scanner from trying it again.
            stopped_ = true;
            return T_END;
        }
        value.index[p] = static_cast<int>(v);
    }
    consume(ref_len);
    return ref;
}

Token Scanner::initial(TokenValue &value) {
    for (;;) {
        const int c = at(0);
        if (c == EOF) return T_END;
        // CR and LF each count, so a CR LF file advances the line number by two per line. The
        // number rises before the token is returned, so a check made on the line end reports the
        // line after the statement.
        if (is_line_end(c) || c == '"') {
            consume(1);
            ++*line_;
            return T_EOL;
        }
        if (c == '#') return comment();
        if (c >= 'a' && c <= 'z') {
            for (const Keyword &kw : kKeywords) {
                if (kw.text[0] != c) continue;
                size_t n = 1;
                while (kw.text[n] && at(n) == kw.text[n]) ++n;
                // Letters of the keyword are left over, so the text does not spell it: "lo" fails
                // "lod" and goes on to match "l".
                if (kw.text[n]) continue;
                consume(n);
                switch (kw.token) {
                    case T_O:
                    case T_USEMTL:
                    case T_SHADOW_OBJ:
                    case T_TRACE_OBJ:
                        state_ = kSingleName;
                        break;
                    case T_USEMAP:
                        state_ = kMapName;
                        break;
                    case T_G:
                    case T_MTLLIB:
                    case T_MAPLIB:
                        state_ = kNameList;
                        break;
                    default:
                        break;
                }
                return kw.token;
            }
            // Only one letter is dropped, and the rest is tried again: "hello" loses h and e and
            // then gives l, l and o as keywords.
            consume(1);
            continue;
        }
        if (is_digit(c) || c == '+' || c == '-' || c == '.') {
            const Token t = number(value);
            if (t != T_END) return t;
            // Tells a failed conversion from a sign or point that begins no number; the latter
            // falls through and is skipped.
            if (stopped_) return T_END;
        }
        consume(1);
    }
}

// Reads names after a keyword. A double quote is an ordinary name character here, not a line end
// as in the initial state, and spaces, control characters and bytes above 126 only separate names.
Token Scanner::name_state(TokenValue &value) {
    for (;;) {
        const int c = at(0);
        if (c == EOF) return T_END;
        if (is_line_end(c)) {
            consume(1);
            state_ = kInitial;
            ++*line_;
            return T_EOL;
        }
        if (!is_name_char(c)) {
            consume(1);
            continue;
        }
        size_t n = 0;
        bool quote = false;
        while (is_name_char(at(n))) {
            if (at(n) == '"') quote = true;
            ++n;
        }
        // A run that begins with "#" is a name only when it holds a double quote.
        if (c == '#' && !quote) return comment();
        // Only a whole name "off" after usemap is the switch; "offx" is a map name, and after the
        // other keywords "off" is a name like any other.
        if (state_ == kMapName && n == 3 && memcmp(&buf_[pos_], "off", 3) == 0) {
            consume(3);
            state_ = kInitial;
            return T_OFF;
        }
        // The full name goes to the shared string, since the token's own copy is cut to 79
        // characters plus the terminator.
        last_name_->assign(&buf_[pos_], n);
        const size_t cut = n < sizeof(value.name) - 1 ? n : sizeof(value.name) - 1;
        memcpy(value.name, &buf_[pos_], cut);
        value.name[cut] = '\0';
        consume(n);
        // A list goes on until its line end, but the other two states take one name: in "usemtl
        // red green" the second word is scanned as ordinary text.
        if (state_ != kNameList) state_ = kInitial;
        return T_ID;
    }
}

}  // namespace objread
