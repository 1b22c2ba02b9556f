// Text strings, the text log and the toolkit's start and end calls.
#include <brepkit/interval.h>
#include <brepkit/text_log.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

// ---- Start and end

static std::atomic<int> g_begin_count{0};

void ON::Begin() { ++g_begin_count; }
// Extra calls to End are harmless: the count is lowered only from a value seen to be positive. A
// failed exchange reloads n, so the loop tests the new value again and stops at 0.
void ON::End() {
    int n = g_begin_count.load();
    while (n > 0 && !g_begin_count.compare_exchange_weak(n, n - 1)) {
    }
}
int ON::BeginCount() { return g_begin_count.load(); }

// ---- UTF-8 and wide text

static void append_utf8_as_wide(std::wstring &out, const char *s) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
    while (p && *p) {
        unsigned int c = *p++;
        int extra = 0;
        if (c >= 0xF0 && c < 0xF8) {
            c &= 0x07;
            extra = 3;
        } else if (c >= 0xE0) {
            c &= 0x0F;
            extra = 2;
        } else if (c >= 0xC0) {
            c &= 0x1F;
            extra = 1;
        } else if (c >= 0x80) {
            // A continuation byte with no lead byte before it becomes one replacement character.
            out += L'\xFFFD';
            continue;
        }
        bool ok = true;
        for (int i = 0; i < extra; ++i) {
            // The closing zero byte fails this test too, so a sequence cut off by the end of the
            // text is not read past. The byte that fails is not consumed and is decoded afresh: C3
            // 41 gives the replacement character, then A.
            if ((*p & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            // Six bits are added per byte. For E2 82 AC, c goes from 0x02 to 0x82 to 0x20AC.
            c = (c << 6) | (*p++ & 0x3F);
        }
        out += ok ? static_cast<wchar_t>(c) : L'\xFFFD';
    }
}

static std::string wide_to_utf8(const std::wstring &w) {
    std::string out;
    for (wchar_t wc : w) {
        unsigned int c = static_cast<unsigned int>(wc);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // For example, 0xE9 gives C3 (0xE9 >> 6 is 3) and A9 (the low six bits are 0x29).
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | ((c >> 18) & 0x07));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

static std::string vformat(const char *format, va_list ap) {
    // The first pass measures the text and uses up its argument list, so it runs on a copy and
    // leaves ap for the second pass. Empty results and format errors both give an empty string.
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, format, ap2);
    va_end(ap2);
    if (n <= 0) return {};
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, ap);
    return std::string(buf.data(), static_cast<size_t>(n));
}

ON_String::ON_String(const ON_wString &w) : s_(wide_to_utf8(w.Str())) {}

bool ON_String::Format(const char *format, ...) {
    if (!format) {
        s_.clear();
        return false;
    }
    va_list ap;
    va_start(ap, format);
    // The result is complete before s_ is replaced, so an argument may point into this string's
    // own text.
    s_ = vformat(format, ap);
    va_end(ap);
    return true;
}

ON_wString::ON_wString(const char *s) { append_utf8_as_wide(s_, s); }
void ON_wString::AppendUtf8(const char *s) { append_utf8_as_wide(s_, s); }

// ---- Text log

ON_TextLog::ON_TextLog() : fp_(stdout) {}
ON_TextLog::ON_TextLog(FILE *fp) : fp_(fp) {}
ON_TextLog::ON_TextLog(ON_wString &s) : ws_(&s) {}

void ON_TextLog::AppendText(const char *s) {
    if (ws_)
        ws_->AppendUtf8(s);
    else if (fp_)
        std::fputs(s, fp_);
}

void ON_TextLog::Write(const char *s) {
    // Indent at the start of each line; the text itself passes through unchanged.
    std::string out;
    for (const char *p = s; *p; ++p) {
        // The flag lasts between calls, so a line printed in several pieces is indented once, and
        // blank lines get no spaces. At indent 2 a line starts with four spaces.
        if (at_line_start_ && *p != '\n') {
            out.append(static_cast<size_t>(2 * indent_), ' ');
            at_line_start_ = false;
        }
        out += *p;
        if (*p == '\n') at_line_start_ = true;
    }
    if (!out.empty()) AppendText(out.c_str());
}

void ON_TextLog::Print(const char *format, ...) {
    if (!format) return;
    va_list ap;
    va_start(ap, format);
    std::string s = vformat(format, ap);
    va_end(ap);
    Write(s.c_str());
}

void ON_TextLog::Print(const ON_3dPoint &p) { Print("(%.17g, %.17g, %.17g)", p.x, p.y, p.z); }
void ON_TextLog::Print(const ON_3dVector &v) { Print("<%.17g, %.17g, %.17g>", v.x, v.y, v.z); }
void ON_TextLog::Print(const ON_4dPoint &p) { Print("[%.17g, %.17g, %.17g, %.17g]", p.x, p.y, p.z, p.w); }
void ON_TextLog::Print(const ON_Interval &t) { Print("[%.17g, %.17g]", t.m_t[0], t.m_t[1]); }
void ON_TextLog::PrintNewLine() { Write("\n"); }
void ON_TextLog::PushIndent() { ++indent_; }
void ON_TextLog::PopIndent() {
    // A negative indent would turn into a huge size_t in Write, so surplus pops stop at zero.
    if (indent_ > 0) --indent_;
}
