// X3D NURBS import: the input parsed by pugixml and walked into a fresh reader state over an
// in-memory database.

#include <pugixml.hpp>

#include <conv/gcv.h>
#include <dbwrite/wdb.h>
#include <tracer/db.h>
#include <tracer/wdb.h>

#include "assetimport.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    pugi::xml_document doc;
    // Malformed XML ends the run here, before the context exists, so this early return has nothing
    // to release.
    if (!doc.load_buffer(data, size)) return 0;
    gcv_context ctx;
    gcv_context_init(&ctx);
    gcv_opts opts;
    gcv_opts_default(&opts);
    assetimport_read_options_t ro = {1000, 0, 1, 0, nullptr};
    assetimport_read_state st;
    st.gcv_options = &opts;
    st.read_options = &ro;
    st.wdbp = wdb_dbopen(ctx.dbip, RT_WDB_TYPE_DB_INMEM);
    // The list head must be linked to itself before the walk, since mk_freemembers follows it even
    // when nothing was added.
    ZU_LIST_INIT(&st.top_members);
    st.scene = nullptr;
    st.next_ident = 1000;
    st.node_index = st.converted_meshes = st.nurbs_objects = 0;
    // Top-level elements share one state, so "<a/><b/>" makes two walks whose counters and members
    // carry on from one to the next.
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element) assetimport_x3d_walk(st, n);
    mk_freemembers(&st.top_members);
    gcv_context_destroy(&ctx);
    return 0;
}
