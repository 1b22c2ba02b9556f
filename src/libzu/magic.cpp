// The magic-number registry: printable names for the first word of every shared record.

#include <zu/magic.h>

#include <algorithm>
#include <iterator>

namespace {

// Turns the magic word of a record into a printable name for diagnostics. Pairs of value and name
// sit in one constant table in ascending order of value; a compile-time check compares neighbours
// and stops the build if the order is broken, and zu_identify_magic relies on that order for its
// binary search. Nothing is added or changed at run time, so a lookup needs no lock and no set-up
// call. A new kind of record gets its pair at the position its numeric value calls for, not beside
// records with related names.
struct MagicName {
    // The search key. Values must differ from one another, and an entry with value zero would
    // never be found, since zu_identify_magic answers zero before it searches.
    uint32_t magic;
    // Points to a string literal, which the lookup hands out without copying. Callers must neither
    // change nor free it.
    const char *name;
};

// Kept in ascending order of value for the binary search below.
constexpr MagicName kMagicNames[] = {
    {RT_DSP_INTERNAL_MAGIC, "rt_dsp_internal"},
    {NMG_VERTEX_MAGIC, "vertex"},
    {RT_NURB_INTERNAL_MAGIC, "rt_nurb_internal"},
    {ZN_UNIF_MAGIC, "zn_unif"},
    {ZU_LIST_HEAD_MAGIC, "zu_list"},
    {ZG_RAY_DATA_MAGIC, "ray_data"},
    {RT_DIR_MAGIC, "libtracer directory"},
    {PL_MAGIC, "pl magic"},
    {RT_DB_INTERNAL_MAGIC, "rt_db_internal"},
    {NMG_MODEL_MAGIC, "model"},
    {NMG_VERTEXUSE_MAGIC, "vertexuse"},
    {RT_ARBN_INTERNAL_MAGIC, "rt_arbn_internal"},
    {ZN_GAUSS_MAGIC, "zn_gauss"},
    {NMG_VERTEXUSE_A_CNURB_MAGIC, "vertexuse_a_cnurb"},
    {RT_HIT_MAGIC, "libtracer hit"},
    {NMG_REGION_MAGIC, "region"},
    {RT_GRIP_INTERNAL_MAGIC, "rt_grip_internal"},
    {NMG_EDGE_MAGIC, "edge"},
    {ZN_SPM_MAP_MAGIC, "spm.h zn_spm_map_t"},
    {RT_ANIMATE_MAGIC, "libtracer animate"},
    {RT_AP_RESOURCE_MAGIC, "libtracer Aprp"},
    {RT_APPLICATION_MAGIC, "libtracer application"},
    {ZU_AVS_MAGIC, "zu_attribute_value_set"},
    {RT_BREP_INTERNAL_MAGIC, "rt_brep_internal"},
    {RT_BINUNIF_INTERNAL_MAGIC, "rt_binunif_internal"},
    {WMEMBER_MAGIC, "wdb.h wmember_magic"},
    {RT_COMB_MAGIC, "libtracer rt_comb_internal"},
    {RT_CLINE_INTERNAL_MAGIC, "rt_cline_internal"},
    {NMG_FACE_MAGIC, "face"},
    {RT_FUNCTAB_MAGIC, "rt_functab"},
    {ZU_HASH_TBL_MAGIC, "zu_hash_table"},
    {ZU_HASH_ENTRY_MAGIC, "zu_hash_entry"},
    {RT_HF_INTERNAL_MAGIC, "rt_hf_internal"},
    {HITMISS_SUB, "rt_hit_sub"},
    {ZU_HIST_MAGIC, "zu_hist"},
    {HITMISS_HIT, "rt_hit"},
    {ZU_MAPPED_FILE_MAGIC, "zu_mapped_file"},
    {HITMISS_MISS, "rt_miss"},
    {ZN_POLY_MAGIC, "zn_poly"},
    {RT_PIXEL_EXT_MAGIC, "libtracer pixel_ext"},
    {NMG_RADIAL_MAGIC, "radial"},
    {ZN_TABLE_MAGIC, "zn_table"},
    {ZN_TABDATA_MAGIC, "zn_tabdata"},
    {RT_MATERIAL_MAGIC, "libtracer rt_material_internal"},
    {MF_MAGIC, "mf magic"},
    {ZG_VERT_TREE_MAGIC, "zg_vert_tree"},
    {NMG_FACEUSE_MAGIC, "faceuse"},
    {DBI_MAGIC, "libtracer db_i"},
    {ZU_VLB_MAGIC, "zu_vlb"},
    {RT_WDB_MAGIC, "rt_wdb"},
    {RT_ANNOT_INTERNAL_MAGIC, "rt_annot_internal"},
    {RT_METABALL_INTERNAL_MAGIC, "rt_metaball_internal"},
    {CURVE_BEZIER_MAGIC, "curve_bezier"},
    {ZU_IMAGE_FILE_MAGIC, "zu_image_file"},
    {ZU_BITV_MAGIC, "zu_bitv"},
    {RT_BOT_INTERNAL_MAGIC, "rt_bot_internal"},
    {CURVE_CARC_MAGIC, "curve_carc"},
    {NMG_EDGE_G_CNURB_MAGIC, "edge_g_cnurb"},
    {NMG_LOOP_A_MAGIC, "loop_a"},
    {DB5_RAW_INTERNAL_MAGIC, "db5 raw internal"},
    {DB_FULL_PATH_MAGIC, "libtracer db_full_path"},
    {DB_TREE_STATE_MAGIC, "libtracer dbtr"},
    {DB_TRAVERSE_MAGIC, "libtracer dbts"},
    {NMG_SHELL_A_MAGIC, "shell_a"},
    {RT_EXTRUDE_INTERNAL_MAGIC, "rt_extrude_internal"},
    {NMG_LOOP_MAGIC, "loop"},
    {ZU_HASH_RECORD_MAGIC, "zu_hash_record"},
    {RT_HRT_INTERNAL_MAGIC, "rt_hrt_internal"},
    {RT_HTBL_MAGIC, "rt_htbl"},
    {NMG_VERTEXUSE_A_PLANE_MAGIC, "vertexuse_a_plane"},
    {NMG_REGION_A_MAGIC, "region_a"},
    {NMG_KNOT_VECTOR_MAGIC, "knot_vector"},
    {NMG_EDGE_G_LSEG_MAGIC, "edge_g_lseg"},
    {CURVE_LSEG_MAGIC, "curve_lseg"},
    {WDB_METABALLPT_MAGIC, "wdb metaball pt"},
    {CURVE_NURB_MAGIC, "curve_nurb"},
    {RT_CONSTRAINT_MAGIC, "libtracer rt_constraint_internal"},
    {RT_PIECELIST_MAGIC, "libtracer piecelist"},
    {RT_PIECESTATE_MAGIC, "libtracer piecestate"},
    {RT_PNTS_INTERNAL_MAGIC, "rt_pnts_internal"},
    {ZU_PTBL_MAGIC, "zu_ptbl"},
    {NMG_SHELL_MAGIC, "shell"},
    {ZU_RB_LIST_MAGIC, "red-black list"},
    {ZU_RB_NODE_MAGIC, "red-black node"},
    {ZU_RB_PKG_MAGIC, "red-black package"},
    {ZU_RB_TREE_MAGIC, "red-black tree"},
    {RT_REVOLVE_INTERNAL_MAGIC, "rt_revolve_internal"},
    {NMG_FACE_G_PLANE_MAGIC, "face_g_plane"},
    {NMG_VERTEX_G_MAGIC, "vertex_g"},
    {RT_SCRIPT_INTERNAL_MAGIC, "rt_script_internal"},
    {RT_SKETCH_INTERNAL_MAGIC, "rt_sketch_internal"},
    {NMG_FACE_G_SNURB_MAGIC, "face_g_snurb"},
    {RT_SUBMODEL_INTERNAL_MAGIC, "rt_submodel_internal"},
    {ANN_TSEG_MAGIC, "ann_tseg"},
    {ZU_EXTERNAL_MAGIC, "zu_external"},
    {RT_ARS_INTERNAL_MAGIC, "rt_ars_internal"},
    {RT_RAY_MAGIC, "libtracer xray"},
    {NMG_LOOPUSE_MAGIC, "loopuse"},
    {RT_PIPE_INTERNAL_MAGIC, "rt_pipe_internal"},
    {RESOURCE_MAGIC, "libtracer resource"},
    {PT_HD_MAGIC, "pt_hd magic"},
    {PT_MAGIC, "libtracer partition"},
    {ZU_VLS_MAGIC, "zu_vls"},
    {NMG_EDGEUSE_MAGIC, "edgeuse"},
    {ZU_HOOK_LIST_MAGIC, "zu_hook_list"},
    {RT_TREE_MAGIC, "libtracer union tree"},
    {NMG_EDGEUSE2_MAGIC, "edgeuse2 [midway into edgeuse]"},
    {RT_SOLTAB_MAGIC, "libtracer soltab"},
    {RT_SOLTAB2_MAGIC, "libtracer soltab2"},
    {RT_ELL_INTERNAL_MAGIC, "rt_ell_internal"},
    {WDB_PIPESEG_MAGIC, "wdb.h wdb_pipeseg_magic"},
    {ZV_VLBLOCK_MAGIC, "zv_vlblock"},
    {ZV_VLIST_MAGIC, "zv_vlist"},
    {RT_VOL_INTERNAL_MAGIC, "rt_vol_internal"},
    {RT_CTS_MAGIC, "libtracer combined_tree_state"},
    {RT_SEG_MAGIC, "libtracer seg"},
    {ZN_TOL_MAGIC, "zn_tol"},
    {RTI_MAGIC, "rt_i"},
    {RT_ARB_INTERNAL_MAGIC, "rt_arb_internal"},
    {RT_PG_INTERNAL_MAGIC, "rt_pg_internal"},
    {RT_TOR_INTERNAL_MAGIC, "rt_tor_internal"},
    {RT_HALF_INTERNAL_MAGIC, "rt_half_internal"},
    {RT_TGC_INTERNAL_MAGIC, "rt_tgc_internal"},
    {RT_PART_INTERNAL_MAGIC, "rt_part_internal"},
    {RT_RPC_INTERNAL_MAGIC, "rt_rpc_internal"},
    {RT_RHC_INTERNAL_MAGIC, "rt_rhc_internal"},
    {RT_EPA_INTERNAL_MAGIC, "rt_epa_internal"},
    {RT_EHY_INTERNAL_MAGIC, "rt_ehy_internal"},
    {RT_ETO_INTERNAL_MAGIC, "rt_eto_internal"},
    {ZG_TESS_TOL_MAGIC, "zg_tess_tol"},
    {LIGHT_MAGIC, "light magic"},
    {RT_REGION_MAGIC, "libtracer region"},
    {RT_EBM_INTERNAL_MAGIC, "rt_ebm_internal"},
    {FB_MAGIC, "fb.h fb_magic"},
    {RT_SUPERELL_INTERNAL_MAGIC, "rt_superell_internal"},
};

// Can be evaluated by the compiler because the table is constexpr too. Equal values fail as well
// as descending ones: for 10, 20, 20 it returns false at i = 2, because 20 >= 20.
constexpr bool magic_names_sorted() {
    // Starts at 1 because entry 0 has no predecessor; with an unsigned index, i - 1 would wrap
    // round to a huge number.
    for (size_t i = 1; i < std::size(kMagicNames); ++i) {
        if (kMagicNames[i - 1].magic >= kMagicNames[i].magic) return false;
    }
    return true;
}
// Without this, a misplaced entry would build and then make some lookups report a known record as
// unknown. Two constants sharing a value stop the build too, since the search could only ever
// reach the first of them.
static_assert(magic_names_sorted(), "magic names must be strictly ascending by value");

}  // namespace

// Gives a text for any value and never null, so callers can pass the result straight to a %s
// conversion, as the reports of zu_ck_list_magic do.
const char *zu_identify_magic(uint32_t magic) {
    // Zero has its own text so that a cleared record can be told from one holding a foreign value.
    // zu_ck_list_magic also passes 0 here in place of a magic it cannot read through a null
    // pointer.
    if (magic == 0) return "Zero_Magic_Number";
    const MagicName *end = std::end(kMagicNames);
    // Finds the first entry whose value is not below magic. With values 10, 20 and 30, a search
    // for 20 stops at 20, one for 25 stops at 30, and one for 35 gives end.
    const MagicName *it =
        std::lower_bound(std::begin(kMagicNames), end, magic,
                         [](const MagicName &e, uint32_t v) { return e.magic < v; });
    // The search yields a position, not a match, so equality still has to be tested: in the
    // example above, 25 landed on 30 and falls through to the unknown text. The comparison with
    // end comes first because end must not be dereferenced.
    if (it != end && it->magic == magic) return it->name;
    return "Unknown_Magic";
}
