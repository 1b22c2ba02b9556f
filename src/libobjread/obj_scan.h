#pragma once
// The OBJ scanner: cuts the input into tokens, one at a time, with its three name states.

#include <stdio.h>

#include <string>
#include <vector>

namespace objread {

enum Token {
    T_END,  // end of input, or a reference part that does not convert
    T_EOL,
    T_FLOAT,
    T_INTEGER,
    T_V_REFERENCE,
    T_TV_REFERENCE,
    T_NV_REFERENCE,
    T_TNV_REFERENCE,
    T_ID,
    T_V,
    T_VT,
    T_VN,
    T_P,
    T_L,
    T_F,
    T_G,
    T_S,
    T_O,
    T_OFF,
    T_ON,
    T_USEMTL,
    T_MTLLIB,
    T_USEMAP,
    T_MAPLIB,
    T_SHADOW_OBJ,
    T_TRACE_OBJ,
    T_BEVEL,
    T_C_INTERP,
    T_D_INTERP,
    T_LOD,
};

// What a token carries: the three indices of a reference (the first also holds an integer's
// value), a real's value and the first 79 characters of a name.
struct TokenValue {
    int index[3] = {0, 0, 0};
    double real = 0.0;
    char name[80] = {0};
};

class Scanner {
  public:
    Scanner(FILE *stream, long *line, std::string *last_name)
        : stream_(stream), line_(line), last_name_(last_name) {
        buf_.reserve(512);
    }
    // The next token and its value.
    Token next(TokenValue &value);

  private:
    enum State { kInitial, kSingleName, kMapName, kNameList };

    // The character k places ahead (reading the stream as needed), or EOF. Asked several
    // times for every character: what is in the buffer is answered inline.
    int at(size_t k) {
        if (pos_ + k < buf_.size()) return static_cast<unsigned char>(buf_[pos_ + k]);
        return read_to(k);
    }
    int read_to(size_t k);
    void consume(size_t n);
    Token initial(TokenValue &value);
    Token name_state(TokenValue &value);
    Token comment();
    Token number(TokenValue &value);
    size_t digits(size_t k);
    size_t index_at(size_t k);

    FILE *stream_;
    long *line_;
    std::string *last_name_;
    State state_ = kInitial;
    std::vector<char> buf_;
    size_t pos_ = 0;
    bool eof_ = false;
    bool stopped_ = false;
    std::string text_;
};

}  // namespace objread
