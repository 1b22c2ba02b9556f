#pragma once
// A BoT's v5 body measured before it is written, so that the database layer can write it
// straight into the object that frames it; not part of the library's API.

#include <stddef.h>
#include <tracer/db.h>
#include <tracer/prim/bot.h>

#include <string>

struct bot_body5 {
    const struct rt_bot_internal *bot = nullptr;
    std::string hex;  // the plate modes' face-mode string
    size_t len = 0;   // bytes of the body
};

// Measures the body of a BoT record; false (logged) for a record its export refuses.
bool bot_body5_measure(bot_body5 *body, const struct rt_db_internal *ip, const struct db_i *dbip);

// Writes the measured body's len bytes at dst, lengths scaled by local2mm.
void bot_body5_write(const bot_body5 &body, unsigned char *dst, double local2mm);
