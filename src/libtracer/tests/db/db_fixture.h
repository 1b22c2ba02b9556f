#pragma once
// Shared helpers of the database tests: scratch files, hand-written v5 byte fixtures, and a
// capture of everything logged.

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <tracer/db.h>
#include <tracer/db5.h>
#include <zu/hook.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <string.h>

using Bytes = std::vector<uint8_t>;

// Collects everything logged while it lives; other log hooks are set aside meanwhile.
class DbLogCapture {
  public:
    DbLogCapture() {
        zu_log_hook_save_all(&saved_);
        zu_log_hook_delete_all();
        zu_log_add_hook(collect, &text_);
    }
    ~DbLogCapture() {
        zu_log_hook_delete_all();
        zu_log_hook_restore_all(&saved_);
        zu_hook_delete_all(&saved_);
    }
    const std::string &text() const { return text_; }
    bool has(const std::string &s) const { return text_.find(s) != std::string::npos; }

  private:
    static int collect(void *client_data, void *data) {
        static_cast<std::string *>(client_data)->append(static_cast<const char *>(data));
        return 0;
    }
    zu_hook_list saved_ = {0, 0, nullptr};
    std::string text_;
};

// A scratch directory removed with everything in it at the end of the test.
class ScratchDir {
  public:
    ScratchDir() {
        char tmpl[] = "/tmp/zarvik-db-XXXXXX";
        const char *d = mkdtemp(tmpl);
        dir_ = d ? d : "/tmp";
    }
    ~ScratchDir() {
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (dir_ != "/tmp") (void)!system(cmd.c_str());
    }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }

  private:
    std::string dir_;
};

inline void write_file(const std::string &path, const Bytes &bytes) {
    FILE *fp = fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), fp);
    fclose(fp);
}

inline Bytes read_file(const std::string &path) {
    Bytes out;
    FILE *fp = fopen(path.c_str(), "rb");
    if (!fp) return out;
    int c;
    while ((c = fgetc(fp)) != EOF) out.push_back((uint8_t)c);
    fclose(fp);
    return out;
}

inline Bytes slice(const Bytes &b, size_t off, size_t len) {
    if (off >= b.size()) return {};
    if (off + len > b.size()) len = b.size() - off;
    return Bytes(b.begin() + (long)off, b.begin() + (long)(off + len));
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes text_bytes(const char *s, bool with_nul = true) {
    Bytes out(s, s + strlen(s));
    if (with_nul) out.push_back(0);
    return out;
}

// The 8-byte file header object.
inline Bytes header_object() { return {0x76, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x35}; }

// The hidden _GLOBAL object that a new database starts with: 88 bytes.
inline Bytes global_object() {
    return concat({{0x76, 0x24, 0x20, 0x00, 0x02, 0x00, 0x0b, 0x08},
                   text_bytes("_GLOBAL"),
                   {0x46},
                   text_bytes("title"),
                   text_bytes("Untitled Zarvik Database"),
                   text_bytes("units"),
                   text_bytes("1.0000000000000000000000000e+00"),
                   {0x00},
                   {0x35}});
}

// Object "a", major 1, minor 4, nothing else: 16 bytes.
inline Bytes small_object_a() {
    return {0x76, 0x20, 0x00, 0x00, 0x01, 0x04, 0x02, 0x02,
            0x61, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x35};
}

// A whole zeroed free-storage object of len bytes (len a multiple of 8, below 2048).
inline Bytes free_object(size_t len) {
    Bytes b(len, 0);
    b[0] = 0x76;
    b[1] = 0x02;
    b[6] = (uint8_t)(len / 8);
    b[len - 1] = 0x35;
    return b;
}

// An attribute block from name/value pairs: each name and value with its NUL, then one NUL.
inline Bytes attr_block(std::initializer_list<std::pair<const char *, const char *>> pairs) {
    Bytes out;
    for (const auto &p : pairs) {
        Bytes n = text_bytes(p.first), v = text_bytes(p.second);
        out.insert(out.end(), n.begin(), n.end());
        out.insert(out.end(), v.begin(), v.end());
    }
    out.push_back(0);
    return out;
}

// An application object built by hand with one-byte length fields (so below 2048 bytes, name,
// attributes and body each below 256 bytes); a null or empty name gives no name part.
inline Bytes object_bytes(const char *name, bool hidden, uint8_t major, uint8_t minor,
                          const Bytes &attrs, const Bytes &body) {
    bool has_name = name && name[0];
    Bytes b = {0x76, 0x00, 0x00, 0x00, major, minor, 0x00};
    b[1] = (uint8_t)((has_name ? 0x20 : 0) | (hidden ? 0x04 : 0));
    b[2] = attrs.empty() ? 0x00 : 0x20;
    b[3] = body.empty() ? 0x00 : 0x20;
    if (has_name) {
        b.push_back((uint8_t)(strlen(name) + 1));
        Bytes n = text_bytes(name);
        b.insert(b.end(), n.begin(), n.end());
    }
    if (!attrs.empty()) {
        b.push_back((uint8_t)attrs.size());
        b.insert(b.end(), attrs.begin(), attrs.end());
    }
    if (!body.empty()) {
        b.push_back((uint8_t)body.size());
        b.insert(b.end(), body.begin(), body.end());
    }
    while ((b.size() + 1) % 8) b.push_back(0);
    b.push_back(0x35);
    b[6] = (uint8_t)(b.size() / 8);
    return b;
}

// A primitive (major 1, minor 4) named `name` with a body of `body_len` bytes of `fill`.
inline Bytes named_object(const char *name, size_t body_len, uint8_t fill = 0xAB) {
    return object_bytes(name, false, 1, 4, {}, Bytes(body_len, fill));
}

inline Bytes new_database_bytes() { return concat({header_object(), global_object()}); }

inline Bytes external_bytes(const zu_external &ext) {
    return Bytes(ext.ext_buf, ext.ext_buf + ext.ext_nbytes);
}

// Fills a zu_external with a copy of the bytes (released with zu_free_external).
inline void make_external(zu_external *ext, const Bytes &bytes) {
    ext->ext_magic = ZU_EXTERNAL_MAGIC;
    ext->ext_nbytes = bytes.size();
    ext->ext_buf = (uint8_t *)zu_malloc(bytes.size() ? bytes.size() : 1, "test external");
    if (!bytes.empty()) memcpy(ext->ext_buf, bytes.data(), bytes.size());
}
