#pragma once
// A small lexer that cuts the next integer, real, symbol, keyword or name off the front of a text.

#include <zu/export.h>

struct zu_vls;

// Token types of zu_lex_token::type.
#define ZU_LEX_INTEGER 1
#define ZU_LEX_REAL 2
#define ZU_LEX_SYMBOL 3
#define ZU_LEX_KEYWORD 4
#define ZU_LEX_NAME 5

ZU_EXTERN_C_BEGIN

// One keyword or symbol of a caller's table; a value of 0 ends the table.
struct zu_lex_key {
    int value;         // non-zero value reported for the keyword or symbol
    const char *text;  // the keyword, or a string whose first character is the symbol
};
typedef struct zu_lex_key zu_lex_key;

// The token found by zu_lex.
struct zu_lex_token {
    int type;   // one of the ZU_LEX_* types
    int value;  // the integer, or the table value of the symbol or keyword
    union {
        double real;  // ZU_LEX_REAL: the number
        char *text;   // ZU_LEX_NAME: a new copy of the name, freed with zu_free
    };
};
typedef struct zu_lex_token zu_lex_token;

// Reads the next token at the front of text into token; the number of characters used (white
// space, comments and the token), or 0 when no further token is there.
ZU_EXPORT int zu_lex(struct zu_lex_token *token, const struct zu_vls *text,
                     const struct zu_lex_key *keywords, const struct zu_lex_key *symbols);

ZU_EXTERN_C_END
