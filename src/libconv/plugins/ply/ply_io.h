#pragma once
// A small reader and writer of PLY files: ASCII and both binary byte orders, scalar and list
// properties, comments and obj_info lines, over the strict reading of ply_header. Reading is
// driven by callbacks per property value; writing is sequential, value after value in header
// order. Errors are reported through the error callback with texts that begin "RPly: ".

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "ply_header.h"

namespace ply {

/// One value handed to a read callback: for list properties first the count (value_index -1),
/// then each entry.
struct Argument {
    const Element *element;
    long instance_index;
    const Property *property;
    long length;       ///< list properties: the entry count; scalars: 1
    long value_index;  ///< -1 for the count of a list
    double value;
};

/// A callback returns false to stop reading (the read then fails).
using ReadCallback = std::function<bool(const Argument &)>;
using ErrorCallback = std::function<void(const std::string &)>;

class Reader {
  public:
    explicit Reader(ErrorCallback error) : error_(std::move(error)) {}
    ~Reader();
    bool open(const char *path);
    bool read_header();
    const std::vector<Element> &elements() const { return elements_; }
    const std::vector<std::string> &comments() const { return comments_; }
    const std::vector<std::string> &obj_infos() const { return obj_infos_; }
    /// Header lines that begin with no keyword, passed over.
    const std::vector<std::string> &skipped_lines() const { return skipped_lines_; }
    Storage storage() const { return storage_; }
    /// False (with an error) when the declared counts need more bytes than the file holds.
    bool counts_fit();
    /// Instances of the element, or 0 when the callback's element or property is absent.
    long set_read_cb(const std::string &element, const std::string &property, ReadCallback cb);
    bool read();

  private:
    bool fail(const std::string &text);
    bool read_word(std::string &word);
    bool read_scalar(Type type, double &value);
    bool refill(size_t need);

    ErrorCallback error_;
    FILE *fp_ = nullptr;
    Storage storage_ = ASCII_MODE;
    std::vector<Element> elements_;
    std::vector<std::string> comments_;
    std::vector<std::string> obj_infos_;
    std::vector<std::string> skipped_lines_;
    std::vector<std::vector<ReadCallback>> callbacks_;
    long long data_start_ = 0;
    long long file_size_ = 0;
    std::vector<unsigned char> chunk_;  // binary data read ahead of the values taken
    size_t chunk_at_ = 0, chunk_end_ = 0;
};

class Writer {
  public:
    explicit Writer(ErrorCallback error) : error_(std::move(error)) {}
    ~Writer();
    bool create(const char *path, Storage storage);
    bool add_element(const std::string &name, long ninstances);
    bool add_scalar_property(const std::string &name, Type type);
    bool add_list_property(const std::string &name, Type length_type, Type value_type);
    bool add_comment(const std::string &text);
    bool add_obj_info(const std::string &text);
    bool write_header();
    /// The next value in header order.
    bool write(double value);
    bool close();

  private:
    bool fail(const std::string &text);
    bool put(Type type, double value);

    ErrorCallback error_;
    FILE *fp_ = nullptr;
    Storage storage_ = ASCII_MODE;
    std::vector<Element> elements_;
    std::vector<std::string> comments_, obj_infos_;
    // Position of the next value: element, instance, property, list entry (-1: the count).
    size_t e_ = 0, p_ = 0;
    long i_ = 0, entry_ = -1, list_length_ = 0;
    bool ok_ = true;
};

}  // namespace ply
