// The PLY reader and writer of the plug-in.

#include "ply_io.h"

#include <ctype.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "../../number_text.h"

namespace ply {

namespace {

// Moves PLY data between a file and a stream of doubles, in ASCII or either binary byte order. A
// Reader is opened, parses the header, takes callbacks, then walks the data once in file order,
// handing each value to the callback of its property. A Writer is created, told its elements and
// properties, writes the header, then takes values one by one while a cursor tracks which declared
// property each belongs to. Both convert through the type helpers here and report failures through
// their error callback.
bool host_little() {
    return __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
}

// Decodes a binary value of the type from bytes in file order.
double decode(Type type, unsigned char *b, bool swap) {
    // The swap reverses the caller's buffer in place, so the same bytes must not be decoded twice.
    const int n = size_of(type);
    if (swap)
        for (int i = 0; i < n / 2; ++i) std::swap(b[i], b[n - 1 - i]);
    switch (type) {
        case INT8: case CHAR: { int8_t v; memcpy(&v, b, 1); return v; }
        case UINT8: case UCHAR: return b[0];
        case INT16: case SHORT: { int16_t v; memcpy(&v, b, 2); return v; }
        case UINT16: case USHORT: { uint16_t v; memcpy(&v, b, 2); return v; }
        case INT32: case INT: { int32_t v; memcpy(&v, b, 4); return v; }
        case UINT32: case UINT: { uint32_t v; memcpy(&v, b, 4); return v; }
        case FLOAT32: case FLOAT: { float v; memcpy(&v, b, 4); return v; }
        case FLOAT64: case DOUBLE: { double v; memcpy(&v, b, 8); return v; }
        default: return 0;
    }
}

// The integer casts are defined only for values in range, so put() runs fits() first. Bytes are
// laid down in host order and then reversed if the file's order differs.
void encode(Type type, double value, unsigned char *b, bool swap) {
    switch (type) {
        case INT8: case CHAR: { int8_t v = static_cast<int8_t>(value); memcpy(b, &v, 1); break; }
        case UINT8: case UCHAR: b[0] = static_cast<unsigned char>(value); break;
        case INT16: case SHORT: { int16_t v = static_cast<int16_t>(value); memcpy(b, &v, 2); break; }
        case UINT16: case USHORT: { uint16_t v = static_cast<uint16_t>(value); memcpy(b, &v, 2); break; }
        case INT32: case INT: { int32_t v = static_cast<int32_t>(value); memcpy(b, &v, 4); break; }
        case UINT32: case UINT: { uint32_t v = static_cast<uint32_t>(value); memcpy(b, &v, 4); break; }
        case FLOAT32: case FLOAT: { float v = static_cast<float>(value); memcpy(b, &v, 4); break; }
        case FLOAT64: case DOUBLE: memcpy(b, &value, 8); break;
        default: break;
    }
    const int n = size_of(type);
    if (swap)
        for (int i = 0; i < n / 2; ++i) std::swap(b[i], b[n - 1 - i]);
}

// Values out of a type's range are refused rather than wrapped.
bool fits(Type type, double v) {
    // Floating types take any value, including NaN and infinities.
    if (is_float(type)) return true;
    // Integer types need a finite whole number: for UCHAR, 255 passes, while 256 and 2.5 are
    // refused.
    if (!isfinite(v) || v != floor(v)) return false;
    switch (type) {
        case INT8: case CHAR: return v >= -128 && v <= 127;
        case UINT8: case UCHAR: return v >= 0 && v <= 255;
        case INT16: case SHORT: return v >= -32768 && v <= 32767;
        case UINT16: case USHORT: return v >= 0 && v <= 65535;
        case INT32: case INT: return v >= -2147483648.0 && v <= 2147483647.0;
        case UINT32: case UINT: return v >= 0 && v <= 4294967295.0;
        default: return false;
    }
}

}  // namespace

// ---- Reading ----

Reader::~Reader() {
    if (fp_) fclose(fp_);
}

// Always returns false, so callers can report and leave in one statement. Unlike the Writer's
// version it leaves no lasting error state.
bool Reader::fail(const std::string &text) {
    if (error_) error_("RPly: " + text + "\n");
    return false;
}

bool Reader::open(const char *path) {
    // Binary mode keeps newline bytes untranslated, which binary values and the offset taken after
    // the header depend on.
    fp_ = fopen(path, "rb");
    if (!fp_) return fail("Unable to open file");
    struct stat st;
    // A failed fstat leaves the size at 0, which makes counts_fit() refuse the file once a header
    // has been read.
    file_size_ = fstat(fileno(fp_), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
    return true;
}

// Must come before counts_fit(), set_read_cb() and read(), which work from the elements stored
// here. It leaves the stream just past the header, where read() carries on.
bool Reader::read_header() {
    if (!fp_) return fail("No file open");
    Header header;
    std::string error;
    if (!ply::read_header(fp_, Reading::STRICT, header, error)) return fail(error);
    storage_ = header.storage;
    elements_ = std::move(header.elements);
    comments_ = std::move(header.comments);
    obj_infos_ = std::move(header.obj_infos);
    skipped_lines_ = std::move(header.skipped_lines);
    data_start_ = ftell(fp_);
    // The callback table mirrors the elements and their properties index for index, so read() can
    // look up callbacks_[e][p] without a search. Slots start empty, meaning the value is read but
    // not reported.
    callbacks_.assign(elements_.size(), {});
    for (size_t i = 0; i < elements_.size(); ++i) callbacks_[i].resize(elements_[i].properties.size());
    return true;
}

// Relies on data_start_ from read_header() and file_size_ from open(). For example, 100 instances
// of three FLOAT properties need at least 1200 bytes in binary, or 599 in ASCII, where each value
// takes a digit and a separator.
bool Reader::counts_fit() {
    // The least room the declared data can take; counts the file cannot hold are refused before
    // anyone sizes an array by them.
    long double least = 0;
    for (const Element &e : elements_) {
        long double per = 0;
        // A list may be empty, so only its count is certain to take room; its entries are left out
        // of the minimum.
        for (const Property &p : e.properties)
            per += storage_ == ASCII_MODE ? 2 : size_of(p.type == LIST ? p.length_type : p.type);
        least += per * e.ninstances;
    }
    if (storage_ == ASCII_MODE && least > 0) least -= 1;  // the last value needs no separator
    if (least > static_cast<long double>(file_size_ - data_start_))
        return fail("Element counts exceed the size of the file");
    return true;
}

// The returned count lets a caller size its arrays before read(). A result of 0 can also mean that
// the element exists but has no instances. Setting a callback again for the same property replaces
// the earlier one.
long Reader::set_read_cb(const std::string &element, const std::string &property, ReadCallback cb) {
    for (size_t i = 0; i < elements_.size(); ++i) {
        if (elements_[i].name != element) continue;
        for (size_t j = 0; j < elements_[i].properties.size(); ++j)
            if (elements_[i].properties[j].name == property) {
                callbacks_[i][j] = std::move(cb);
                return elements_[i].ninstances;
            }
    }
    return 0;
}

// Line breaks count as plain white space, so values may be spread over lines in any way. The
// length check keeps a file without separators from growing the word without bound.
bool Reader::read_word(std::string &word) {
    word.clear();
    int c;
    while ((c = fgetc(fp_)) != EOF && isspace(c)) {}
    while (c != EOF && !isspace(c)) {
        if (word.size() > 256) return false;
        word.push_back(static_cast<char>(c));
        c = fgetc(fp_);
    }
    return !word.empty();
}

bool Reader::read_scalar(Type type, double &value) {
    if (storage_ == ASCII_MODE) {
        std::string word;
        if (!read_word(word)) return fail("Unexpected end of file");
        char *end = nullptr;
        value = strtod(word.c_str(), &end);
        // The whole word must be a number: strtod stops at the "a" in "12abc", so that word is
        // refused.
        if (*end) return fail("Invalid value '" + word + "'");
        return true;
    }
    const size_t n = static_cast<size_t>(size_of(type));
    // Refills only when the unread bytes cannot hold the whole value, so one that straddles two
    // pieces is joined before decoding.
    if (chunk_end_ - chunk_at_ < n && !refill(n)) return fail("Unexpected end of file");
    const bool little = storage_ == LITTLE_ENDIAN_MODE;
    value = decode(type, &chunk_[chunk_at_], little != host_little());
    chunk_at_ += n;
    return true;
}

// Binary data is read in large pieces: keeps what is left of the piece and appends the next.
bool Reader::refill(size_t need) {
    constexpr size_t kPiece = 1 << 16;
    if (chunk_.size() < kPiece) chunk_.resize(kPiece);
    const size_t left = chunk_end_ - chunk_at_;
    // The old and new places can overlap, which memcpy does not allow.
    memmove(chunk_.data(), chunk_.data() + chunk_at_, left);
    chunk_at_ = 0;
    chunk_end_ = left + fread(chunk_.data() + left, 1, kPiece - left, fp_);
    return chunk_end_ >= need;
}

// One pass over the data; the position is not rewound, so callbacks must be set beforehand.
bool Reader::read() {
    if (!fp_) return fail("No file open");
    for (size_t e = 0; e < elements_.size(); ++e) {
        const Element &el = elements_[e];
        for (long i = 0; i < el.ninstances; ++i) {
            for (size_t p = 0; p < el.properties.size(); ++p) {
                const Property &prop = el.properties[p];
                const ReadCallback &cb = callbacks_[e][p];
                // The length 1 and index 0 set here are what a scalar's callback sees; the list
                // branch overwrites both.
                Argument arg{&el, i, &prop, 1, 0, 0.0};
                if (prop.type != LIST) {
                    // Values without a callback are still read, since the next value starts where
                    // this one ends.
                    if (!read_scalar(prop.type, arg.value)) return false;
                    if (cb && !cb(arg)) return fail("Aborted by user");
                    continue;
                }
                double length;
                if (!read_scalar(prop.length_type, length)) return false;
                // The negated comparison also catches NaN, which an ASCII file can spell out. The
                // upper bound keeps the cast below valid even where long has 32 bits.
                if (!(length >= 0) || length != floor(length) || length > 2147483647.0)
                    return fail("Invalid list length");
                arg.length = static_cast<long>(length);
                // The count is reported before the entries so that a callback can make room. The
                // ASCII list "3 0 1 2" gives four calls: index -1 with value 3, then indices 0 to
                // 2 with values 0, 1 and 2.
                arg.value_index = -1;
                arg.value = length;
                if (cb && !cb(arg)) return fail("Aborted by user");
                for (long k = 0; k < arg.length; ++k) {
                    arg.value_index = k;
                    if (!read_scalar(prop.value_type, arg.value)) return false;
                    if (cb && !cb(arg)) return fail("Aborted by user");
                }
            }
        }
    }
    return true;
}

// ---- Writing ----

Writer::~Writer() {
    if (fp_) fclose(fp_);
}

// The failure sticks: after it, write() refuses every value and close() cannot succeed.
bool Writer::fail(const std::string &text) {
    ok_ = false;
    if (error_) error_("RPly: " + text + "\n");
    return false;
}

bool Writer::create(const char *path, Storage storage) {
    // The default is resolved to the host's own order here, so the header names a definite format
    // and put() has no bytes to swap.
    if (storage == DEFAULT_MODE) storage = host_little() ? LITTLE_ENDIAN_MODE : BIG_ENDIAN_MODE;
    storage_ = storage;
    fp_ = fopen(path, "wb");
    if (!fp_) return fail("Unable to create file");
    return true;
}

// Properties added next attach to this element. The order of these calls fixes both the header and
// the order in which write() expects values.
bool Writer::add_element(const std::string &name, long ninstances) {
    if (ninstances < 0) return fail("Invalid element count");
    Element e;
    e.name = name;
    e.ninstances = ninstances;
    elements_.push_back(e);
    return true;
}

bool Writer::add_scalar_property(const std::string &name, Type type) {
    if (elements_.empty()) return fail("Property outside of an element");
    Property p;
    p.name = name;
    p.type = type;
    elements_.back().properties.push_back(p);
    return true;
}

bool Writer::add_list_property(const std::string &name, Type length_type, Type value_type) {
    // The count type must be an integer type, because a list length is a whole number.
    if (elements_.empty() || is_float(length_type)) return fail("Invalid list property");
    Property p;
    p.name = name;
    p.type = LIST;
    p.length_type = length_type;
    p.value_type = value_type;
    elements_.back().properties.push_back(p);
    return true;
}

bool Writer::add_comment(const std::string &text) {
    comments_.push_back(text);
    return true;
}

bool Writer::add_obj_info(const std::string &text) {
    obj_infos_.push_back(text);
    return true;
}

// Call it after all elements, properties and comments are added and before the first write(), as
// it also places the cursor on the first value.
bool Writer::write_header() {
    if (!fp_) return fail("No file open");
    const char *form = storage_ == ASCII_MODE ? "ascii"
                       : storage_ == LITTLE_ENDIAN_MODE ? "binary_little_endian"
                                                        : "binary_big_endian";
    fprintf(fp_, "ply\nformat %s 1.0\n", form);
    for (const std::string &c : comments_) fprintf(fp_, "comment %s\n", c.c_str());
    for (const std::string &o : obj_infos_) fprintf(fp_, "obj_info %s\n", o.c_str());
    for (const Element &e : elements_) {
        fprintf(fp_, "element %s %ld\n", e.name.c_str(), e.ninstances);
        for (const Property &p : e.properties) {
            if (p.type == LIST)
                fprintf(fp_, "property list %s %s %s\n", name_of(p.length_type), name_of(p.value_type), p.name.c_str());
            else
                fprintf(fp_, "property %s %s\n", name_of(p.type), p.name.c_str());
        }
    }
    fprintf(fp_, "end_header\n");
    // The stream's error flag stays set, so one check covers all the prints above.
    if (ferror(fp_)) return fail("Error writing to file");
    // The first value belongs to the first element that has instances and properties.
    while (e_ < elements_.size() && (elements_[e_].ninstances == 0 || elements_[e_].properties.empty())) ++e_;
    return true;
}

// Checks the range before anything is output, so a refused value leaves no bytes in the file.
bool Writer::put(Type type, double value) {
    if (!fits(type, value)) return fail("Value out of range for its type");
    if (storage_ == ASCII_MODE) {
        char text[32];
        // Doubles take a separate path from the narrower floating types. Integers use "%.0f"
        // because "%g" would turn 16777217 into 1.67772e+07.
        if (type == DOUBLE || type == FLOAT64)
            fprintf(fp_, "%s ", gcv_number_text(value, "%g", text));
        else if (is_float(type))
            fprintf(fp_, "%g ", value);
        else
            fprintf(fp_, "%.0f ", value);
    } else {
        unsigned char b[8];
        encode(type, value, b, (storage_ == LITTLE_ENDIAN_MODE) != host_little());
        fwrite(b, 1, static_cast<size_t>(size_of(type)), fp_);
    }
    return !ferror(fp_) || fail("Error writing to file");
}

// Steps the cursor from list entry to property, instance and element, moving an outer position
// only when the inner one is finished. Callers pass a list's count first, then exactly that many
// entries.
bool Writer::write(double value) {
    // An earlier failure has already been reported, so later calls fail quietly.
    if (!fp_ || !ok_) return false;
    if (e_ >= elements_.size()) return fail("Too many values");
    const Element &el = elements_[e_];
    const Property &prop = el.properties[p_];
    bool next_property = true;
    if (prop.type != LIST) {
        if (!put(prop.type, value)) return false;
    } else if (entry_ < 0) {
        if (!put(prop.length_type, value)) return false;
        list_length_ = static_cast<long>(value);
        entry_ = 0;
        // An empty list has no entries to wait for, so its count alone completes the property.
        next_property = list_length_ == 0;
        if (next_property) entry_ = -1;
    } else {
        if (!put(prop.value_type, value)) return false;
        next_property = ++entry_ >= list_length_;
        if (next_property) entry_ = -1;
    }
    if (!next_property) return true;
    if (++p_ < el.properties.size()) return true;
    p_ = 0;
    // Each instance gets its own line in ASCII; binary data has no separators.
    if (storage_ == ASCII_MODE) fputc('\n', fp_);
    if (++i_ < el.ninstances) return true;
    i_ = 0;
    ++e_;
    while (e_ < elements_.size() && (elements_[e_].ninstances == 0 || elements_[e_].properties.empty())) ++e_;
    return true;
}

// Succeeds only if nothing failed and the cursor has passed the last element, meaning every
// declared value was written. A file whose elements hold no data is complete right after
// write_header().
bool Writer::close() {
    if (!fp_) return false;
    const bool complete = ok_ && e_ >= elements_.size();
    // Buffered output is flushed here, so a full disk may show up only now. The stream is gone
    // even if fclose fails, so the pointer is cleared before the result is checked, and the
    // destructor will not close it again.
    const bool closed = fclose(fp_) == 0;
    fp_ = nullptr;
    if (!closed) return fail("Error closing file");
    if (!complete) return fail("Incomplete data");
    return true;
}

}  // namespace ply
