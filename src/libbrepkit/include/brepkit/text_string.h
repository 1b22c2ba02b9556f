#pragma once
// Narrow and wide text strings.
#include <brepkit/export.h>

#include <string>

class ON_wString;

/// A narrow (UTF-8) text string.
class BK_EXPORT ON_String {
public:
    ON_String() = default;
    ON_String(const char *s) : s_(s ? s : "") {}
    ON_String(const std::string &s) : s_(s) {}
    /// The UTF-8 form of a wide string.
    ON_String(const ON_wString &w);

    int Length() const { return static_cast<int>(s_.size()); }
    bool IsEmpty() const { return s_.empty(); }
    void Empty() { s_.clear(); }
    const char *Array() const { return s_.c_str(); }
    operator const char *() const { return s_.c_str(); }
    ON_String &operator+=(const char *s) { s_ += s ? s : ""; return *this; }
    ON_String &operator+=(const ON_String &s) { s_ += s.s_; return *this; }
    bool operator==(const ON_String &o) const { return s_ == o.s_; }
    bool operator!=(const ON_String &o) const { return s_ != o.s_; }
    /// Replaces the contents with printf-style formatted text.
    bool Format(const char *format, ...) __attribute__((format(printf, 2, 3)));
    const std::string &Str() const { return s_; }

private:
    std::string s_;
};

/// A wide text string.
class BK_EXPORT ON_wString {
public:
    ON_wString() = default;
    ON_wString(const wchar_t *s) : s_(s ? s : L"") {}
    /// The wide form of UTF-8 text.
    ON_wString(const char *s);
    ON_wString(const ON_String &s) : ON_wString(s.Array()) {}

    int Length() const { return static_cast<int>(s_.size()); }
    bool IsEmpty() const { return s_.empty(); }
    void Empty() { s_.clear(); }
    const wchar_t *Array() const { return s_.c_str(); }
    operator const wchar_t *() const { return s_.c_str(); }
    ON_wString &operator+=(const wchar_t *s) { s_ += s ? s : L""; return *this; }
    ON_wString &operator+=(const ON_wString &s) { s_ += s.s_; return *this; }
    /// Appends UTF-8 text.
    void AppendUtf8(const char *s);
    bool operator==(const ON_wString &o) const { return s_ == o.s_; }
    const std::wstring &Str() const { return s_; }

private:
    std::wstring s_;
};
