#pragma once
// Indented text output into a string or a stdio stream.
#include <brepkit/point.h>
#include <brepkit/text_string.h>

#include <cstdio>

class ON_Interval;

/// Writes text, one indentation level (two blanks) per PushIndent at each line's start, into a
/// wide string or a stdio stream (standard output by default).
class BK_EXPORT ON_TextLog {
public:
    /// Writes to standard output.
    ON_TextLog();
    /// Writes to the stream (nothing when it is null).
    explicit ON_TextLog(FILE *fp);
    /// Appends to the string, which must outlive the log.
    explicit ON_TextLog(ON_wString &s);
    ON_TextLog(const ON_TextLog &) = delete;
    ON_TextLog &operator=(const ON_TextLog &) = delete;
    virtual ~ON_TextLog() = default;

    void Print(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void Print(const ON_3dPoint &p);
    void Print(const ON_3dVector &v);
    void Print(const ON_4dPoint &p);
    void Print(const ON_Interval &t);
    void PrintNewLine();
    void PushIndent();
    void PopIndent();
    int IndentCount() const { return indent_; }
    /// Text written so far when the log writes into its own or the caller's string.
    const ON_wString *String() const { return ws_; }

protected:
    /// Receives text after indentation; override to send it elsewhere.
    virtual void AppendText(const char *s);

private:
    void Write(const char *s);

    FILE *fp_ = nullptr;
    ON_wString *ws_ = nullptr;
    int indent_ = 0;
    bool at_line_start_ = true;
};
