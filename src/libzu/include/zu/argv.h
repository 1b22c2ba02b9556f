#pragma once
// Argument vectors (null-terminated arrays of char *) and the base64 encoder and decoder.

#include <stddef.h>
#include <stdint.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

// Cuts string in place into at most lim words stored in argv (which holds lim + 1 pointers).
ZU_EXPORT size_t zu_argv_from_string(char *argv[], size_t lim, char *string);

// Frees the first count elements of argv and then argv itself.
ZU_EXPORT void zu_argv_free(int64_t count, char *argv[]);

// Frees the first count elements of argv with label and sets them to null; argv itself stays.
ZU_EXPORT void zu_free_args(int64_t count, char *argv[], const char *label);

// Returns a new vector holding copies of the first count elements of argv; null when count < 1.
ZU_EXPORT char **zu_argv_dup(int64_t count, const char *argv[]);

// Returns a new vector of copies of argv with copies of insert_argv placed at position.
ZU_EXPORT char **zu_argv_dupinsert(int position, int64_t insert_count, const char *insert_argv[],
                                   int64_t count, const char *argv[]);

// Encodes length bytes as base64 text with a newline after every 72 characters and at the end.
ZU_EXPORT char *zu_b64_encode_block(const unsigned char *data, size_t length);

// Encodes the terminated string data as base64 text.
ZU_EXPORT char *zu_b64_encode(const unsigned char *data);

// Decodes length characters of base64 into a new buffer put in *output; returns the byte count.
ZU_EXPORT int zu_b64_decode_block(unsigned char **output, const unsigned char *input,
                                  size_t length);

// Decodes the terminated base64 string input into a new buffer put in *output.
ZU_EXPORT int zu_b64_decode(unsigned char **output, const char *input);

ZU_EXTERN_C_END
