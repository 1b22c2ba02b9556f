// Fuzz target: bytes as edits of a pipe. Each record of the input is either an attribute/value
// pair for the text editor (a letter, a point number and a value) or a constrained edit request
// (kind, index, position, value) under a policy taken from the input; what results is checked,
// prepared, shot, drawn, measured, tessellated, converted, stored in both forms and read back.

#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/material.h>
#include <tracer/prim/pipe.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_input.h"
#include "fuzz_pipe.h"

namespace {

struct Reader {
    const uint8_t *p;
    size_t left;
    bool take(void *out, size_t n) {
        if (left < n) return false;
        memcpy(out, p, n);
        p += n;
        left -= n;
        return true;
    }
};

void read_back(struct rt_db_internal *ip) {
    for (int v5 = 0; v5 < 2; v5++) {
        zu_external out = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        const int w = v5 ? rt_pipe_export5(&out, ip, 1.0, nullptr)
                         : rt_pipe_export4(&out, ip, 1.0, nullptr);
        if (w == 0) {
            struct rt_db_internal back;
            RT_DB_INTERNAL_INIT(&back);
            const int r = v5 ? rt_pipe_import5(&back, &out, nullptr, nullptr)
                             : rt_pipe_import4(&back, &out, nullptr, nullptr);
            if (r != 0) abort();
            rt_db_free_internal(&back);
        }
        zu_free_external(&out);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    struct rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    rt_pipe_make(&OBJ[ID_PIPE], &ip, 0.0);
    Reader in{data, size};
    zu_vls msg;
    zu_vls_init(&msg);
    uint8_t op = 0;
    int steps = 0;
    while (in.take(&op, 1) && steps++ < 64) {
        if (op & 1) {
            // Text pair: letter, point number, value text up to a NUL or 24 bytes.
            uint8_t letter = 0, index = 0;
            if (!in.take(&letter, 1) || !in.take(&index, 1)) break;
            std::string value;
            char ch = 0;
            while (value.size() < 24 && in.take(&ch, 1) && ch) value.push_back(ch);
            const std::string name = std::string(1, (char)letter) + std::to_string(index % 64);
            const char *argv[] = {name.c_str(), value.c_str()};
            rt_pipe_adjust(&msg, &ip, 2, argv);
        } else {
            struct rt_pipe_edit_request req;
            memset(&req, 0, sizeof(req));
            int8_t kind = 0, index = 0;
            uint8_t mode = 0;
            if (!in.take(&kind, 1) || !in.take(&index, 1) || !in.take(&mode, 1)) break;
            if (!in.take(req.pos, sizeof(req.pos)) || !in.take(&req.value, sizeof(req.value)))
                break;
            req.kind = kind % 12;
            req.index = index;
            struct rt_constraint_edit_policy pol = {mode % 5, 0};
            struct rt_constraint_edit_result res;
            rt_constraint_edit_result_init(&res);
            rt_pipe_project_apply(&res, &ip, &req, &pol);
            rt_constraint_edit_result_free(&res);
        }
        zu_vls_trunc(&msg, 0);
    }
    rt_pipe_get(&msg, &ip, nullptr);
    rt_pipe_describe(&msg, &ip, 1, 1.0);
    zu_vls_free(&msg);
    fuzz::exercise_pipe(&ip);
    read_back(&ip);
    rt_db_free_internal(&ip);
    return 0;
}
