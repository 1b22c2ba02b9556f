#pragma once
// Magic numbers that open the shared records of every library, and their printable names.

#include <stdint.h>
#include <zu/export.h>

// Every value below names one record type; zu_identify_magic() turns a found word back into
// the record's printable name (shown in the comment beside each value).
#define ANN_TSEG_MAGIC 0x74736567u              /* "ann_tseg" */
#define CURVE_BEZIER_MAGIC 0x62657a69u          /* "curve_bezier" */
#define CURVE_CARC_MAGIC 0x63617263u            /* "curve_carc" */
#define CURVE_LSEG_MAGIC 0x6c736567u            /* "curve_lseg" */
#define CURVE_NURB_MAGIC 0x6e757262u            /* "curve_nurb" */
#define DB5_RAW_INTERNAL_MAGIC 0x64357269u      /* "db5 raw internal" */
#define DBI_MAGIC 0x57204381u                   /* "libtracer db_i" */
#define DB_FULL_PATH_MAGIC 0x64626670u          /* "libtracer db_full_path" */
#define DB_TRAVERSE_MAGIC 0x64627473u           /* "libtracer dbts" */
#define DB_TREE_STATE_MAGIC 0x64627472u         /* "libtracer dbtr" */
#define FB_MAGIC 0xfbfb00fbu                    /* "fb.h fb_magic" */
#define HITMISS_HIT 0x48697400u                 /* "rt_hit" */
#define HITMISS_MISS 0x4d697300u                /* "rt_miss" */
#define HITMISS_SUB 0x48696d00u                 /* "rt_hit_sub" */
#define LIGHT_MAGIC 0xdbddbdb7u                 /* "light magic" */
#define MF_MAGIC 0x55968058u                    /* "mf magic" */
#define NMG_EDGEUSE2_MAGIC 0x91919191u          /* "edgeuse2 [midway into edgeuse]" */
#define NMG_EDGEUSE_MAGIC 0x90909090u           /* "edgeuse" */
#define NMG_EDGE_G_CNURB_MAGIC 0x636e7262u      /* "edge_g_cnurb" */
#define NMG_EDGE_G_LSEG_MAGIC 0x6c696768u       /* "edge_g_lseg" */
#define NMG_EDGE_MAGIC 0x33333333u              /* "edge" */
#define NMG_FACEUSE_MAGIC 0x56565656u           /* "faceuse" */
#define NMG_FACE_G_PLANE_MAGIC 0x726b6e65u      /* "face_g_plane" */
#define NMG_FACE_G_SNURB_MAGIC 0x736e7262u      /* "face_g_snurb" */
#define NMG_FACE_MAGIC 0x45454545u              /* "face" */
#define NMG_KNOT_VECTOR_MAGIC 0x6b6e6f74u       /* "knot_vector" */
#define NMG_LOOPUSE_MAGIC 0x78787878u           /* "loopuse" */
#define NMG_LOOP_A_MAGIC 0x6420224cu            /* "loop_a" */
#define NMG_LOOP_MAGIC 0x67676767u              /* "loop" */
#define NMG_MODEL_MAGIC 0x12121212u             /* "model" */
#define NMG_RADIAL_MAGIC 0x52614421u            /* "radial" */
#define NMG_REGION_A_MAGIC 0x696e6720u          /* "region_a" */
#define NMG_REGION_MAGIC 0x23232323u            /* "region" */
#define NMG_SHELL_A_MAGIC 0x65207761u           /* "shell_a" */
#define NMG_SHELL_MAGIC 0x71077345u             /* "shell" */
#define NMG_VERTEXUSE_A_CNURB_MAGIC 0x20416e64u /* "vertexuse_a_cnurb" */
#define NMG_VERTEXUSE_A_PLANE_MAGIC 0x69676874u /* "vertexuse_a_plane" */
#define NMG_VERTEXUSE_MAGIC 0x12341234u         /* "vertexuse" */
#define NMG_VERTEX_G_MAGIC 0x72737707u          /* "vertex_g" */
#define NMG_VERTEX_MAGIC 0x00123123u            /* "vertex" */
#define PL_MAGIC 0x0beef00du                    /* "pl magic" */
#define PT_HD_MAGIC 0x87687680u                 /* "pt_hd magic" */
#define PT_MAGIC 0x87687681u                    /* "libtracer partition" */
#define RESOURCE_MAGIC 0x83651835u              /* "libtracer resource" */
#define RTI_MAGIC 0x99101658u                   /* "rt_i" */
#define RT_ANIMATE_MAGIC 0x414e4963u            /* "libtracer animate" */
#define RT_ANNOT_INTERNAL_MAGIC 0x616e6e6fu     /* "rt_annot_internal" */
#define RT_APPLICATION_MAGIC 0x4170706cu        /* "libtracer application" */
#define RT_AP_RESOURCE_MAGIC 0x41507270u        /* "libtracer Aprp" */
#define RT_ARBN_INTERNAL_MAGIC 0x18236461u      /* "rt_arbn_internal" */
#define RT_ARB_INTERNAL_MAGIC 0x9befd010u       /* "rt_arb_internal" */
#define RT_ARS_INTERNAL_MAGIC 0x77ddbbe3u       /* "rt_ars_internal" */
#define RT_BINUNIF_INTERNAL_MAGIC 0x42696e55u   /* "rt_binunif_internal" */
#define RT_BOT_INTERNAL_MAGIC 0x626f7472u       /* "rt_bot_internal" */
#define RT_BREP_INTERNAL_MAGIC 0x42524550u      /* "rt_brep_internal" */
#define RT_CLINE_INTERNAL_MAGIC 0x43767378u     /* "rt_cline_internal" */
#define RT_COMB_MAGIC 0x436f6d49u               /* "libtracer rt_comb_internal" */
#define RT_CONSTRAINT_MAGIC 0x7063696du         /* "libtracer rt_constraint_internal" */
#define RT_CTS_MAGIC 0x98989123u                /* "libtracer combined_tree_state" */
#define RT_DB_INTERNAL_MAGIC 0x0dbbd867u        /* "rt_db_internal" */
#define RT_DIR_MAGIC 0x05551212u                /* "libtracer directory" */
#define RT_DSP_INTERNAL_MAGIC 0x00000de6u       /* "rt_dsp_internal" */
#define RT_EBM_INTERNAL_MAGIC 0xf901b231u       /* "rt_ebm_internal" */
#define RT_EHY_INTERNAL_MAGIC 0xaaccee91u       /* "rt_ehy_internal" */
#define RT_ELL_INTERNAL_MAGIC 0x93bb23ffu       /* "rt_ell_internal" */
#define RT_EPA_INTERNAL_MAGIC 0xaaccee90u       /* "rt_epa_internal" */
#define RT_ETO_INTERNAL_MAGIC 0xaaccee92u       /* "rt_eto_internal" */
#define RT_EXTRUDE_INTERNAL_MAGIC 0x65787472u   /* "rt_extrude_internal" */
#define RT_FUNCTAB_MAGIC 0x46754e63u            /* "rt_functab" */
#define RT_GRIP_INTERNAL_MAGIC 0x31196205u      /* "rt_grip_internal" */
#define RT_HALF_INTERNAL_MAGIC 0xaa87bbddu      /* "rt_half_internal" */
#define RT_HF_INTERNAL_MAGIC 0x4846494du        /* "rt_hf_internal" */
#define RT_HIT_MAGIC 0x20686974u                /* "libtracer hit" */
#define RT_HRT_INTERNAL_MAGIC 0x6872743fu       /* "rt_hrt_internal" */
#define RT_HTBL_MAGIC 0x6874626cu               /* "rt_htbl" */
#define RT_MATERIAL_MAGIC 0x54414d55u           /* "libtracer rt_material_internal" */
#define RT_METABALL_INTERNAL_MAGIC 0x62616c6cu  /* "rt_metaball_internal" */
#define RT_NURB_INTERNAL_MAGIC 0x002b2bddu      /* "rt_nurb_internal" */
#define RT_PART_INTERNAL_MAGIC 0xaaccee87u      /* "rt_part_internal" */
#define RT_PG_INTERNAL_MAGIC 0x9bfed887u        /* "rt_pg_internal" */
#define RT_PIECELIST_MAGIC 0x70636c73u          /* "libtracer piecelist" */
#define RT_PIECESTATE_MAGIC 0x70637374u         /* "libtracer piecestate" */
#define RT_PIPE_INTERNAL_MAGIC 0x7dd7bb3eu      /* "rt_pipe_internal" */
#define RT_PIXEL_EXT_MAGIC 0x50787400u          /* "libtracer pixel_ext" */
#define RT_PNTS_INTERNAL_MAGIC 0x706e7473u      /* "rt_pnts_internal" */
#define RT_RAY_MAGIC 0x78726179u                /* "libtracer xray" */
#define RT_REGION_MAGIC 0xdffb8001u             /* "libtracer region" */
#define RT_REVOLVE_INTERNAL_MAGIC 0x7265766cu   /* "rt_revolve_internal" */
#define RT_RHC_INTERNAL_MAGIC 0xaaccee89u       /* "rt_rhc_internal" */
#define RT_RPC_INTERNAL_MAGIC 0xaaccee88u       /* "rt_rpc_internal" */
#define RT_SCRIPT_INTERNAL_MAGIC 0x73637269u    /* "rt_script_internal" */
#define RT_SEG_MAGIC 0x98bcdef1u                /* "libtracer seg" */
#define RT_SKETCH_INTERNAL_MAGIC 0x736b6574u    /* "rt_sketch_internal" */
#define RT_SOLTAB2_MAGIC 0x92bfcde2u            /* "libtracer soltab2" */
#define RT_SOLTAB_MAGIC 0x92bfcde0u             /* "libtracer soltab" */
#define RT_SUBMODEL_INTERNAL_MAGIC 0x7375626du  /* "rt_submodel_internal" */
#define RT_SUPERELL_INTERNAL_MAGIC 0xff93bb23u  /* "rt_superell_internal" */
#define RT_TGC_INTERNAL_MAGIC 0xaabbdd87u       /* "rt_tgc_internal" */
#define RT_TOR_INTERNAL_MAGIC 0x9bffed87u       /* "rt_tor_internal" */
#define RT_TREE_MAGIC 0x91191191u               /* "libtracer union tree" */
#define RT_VOL_INTERNAL_MAGIC 0x987ba1d0u       /* "rt_vol_internal" */
#define RT_WDB_MAGIC 0x5f576462u                /* "rt_wdb" */
#define WDB_METABALLPT_MAGIC 0x6d627074u        /* "wdb metaball pt" */
#define WDB_PIPESEG_MAGIC 0x9723ffefu           /* "wdb.h wdb_pipeseg_magic" */
#define WMEMBER_MAGIC 0x43128912u               /* "wdb.h wmember_magic" */
#define ZG_RAY_DATA_MAGIC 0x01651771u           /* "ray_data" */
#define ZG_TESS_TOL_MAGIC 0xb9090dabu           /* "zg_tess_tol" */
#define ZG_VERT_TREE_MAGIC 0x56455254u          /* "zg_vert_tree" */
#define ZN_GAUSS_MAGIC 0x1e886880u              /* "zn_gauss" */
#define ZN_POLY_MAGIC 0x506f4c79u               /* "zn_poly" */
#define ZN_SPM_MAP_MAGIC 0x41278678u            /* "spm.h zn_spm_map_t" */
#define ZN_TABDATA_MAGIC 0x53736d70u            /* "zn_tabdata" */
#define ZN_TABLE_MAGIC 0x53706374u              /* "zn_table" */
#define ZN_TOL_MAGIC 0x98c734bbu                /* "zn_tol" */
#define ZN_UNIF_MAGIC 0x00be7460u               /* "zn_unif" */
#define ZU_AVS_MAGIC 0x41765321u                /* "zu_attribute_value_set" */
#define ZU_BITV_MAGIC 0x62697476u               /* "zu_bitv" */
#define ZU_EXTERNAL_MAGIC 0x768dbbd0u           /* "zu_external" */
#define ZU_HASH_ENTRY_MAGIC 0x48454e54u         /* "zu_hash_entry" */
#define ZU_HASH_RECORD_MAGIC 0x68617368u        /* "zu_hash_record" */
#define ZU_HASH_TBL_MAGIC 0x48415348u           /* "zu_hash_table" */
#define ZU_HIST_MAGIC 0x48697374u               /* "zu_hist" */
#define ZU_HOOK_LIST_MAGIC 0x90d5deadu          /* "zu_hook_list" */
#define ZU_IMAGE_FILE_MAGIC 0x6269666du         /* "zu_image_file" */
#define ZU_LIST_HEAD_MAGIC 0x01016580u          /* "zu_list" */
#define ZU_MAPPED_FILE_MAGIC 0x4d617066u        /* "zu_mapped_file" */
#define ZU_PTBL_MAGIC 0x7074626cu               /* "zu_ptbl" */
#define ZU_RB_LIST_MAGIC 0x72626c73u            /* "red-black list" */
#define ZU_RB_NODE_MAGIC 0x72626e6fu            /* "red-black node" */
#define ZU_RB_PKG_MAGIC 0x7262706bu             /* "red-black package" */
#define ZU_RB_TREE_MAGIC 0x72627472u            /* "red-black tree" */
#define ZU_VLB_MAGIC 0x5f564c42u                /* "zu_vlb" */
#define ZU_VLS_MAGIC 0x89333bbbu                /* "zu_vls" */
#define ZV_VLBLOCK_MAGIC 0x981bd112u            /* "zv_vlblock" */
#define ZV_VLIST_MAGIC 0x98237474u              /* "zv_vlist" */

ZU_EXTERN_C_BEGIN

// Printable name of the record type whose magic number is `magic`: "Zero_Magic_Number" for 0,
// "Unknown_Magic" for a value no record uses; never null, never to be freed.
ZU_EXPORT const char *zu_identify_magic(uint32_t magic);

ZU_EXTERN_C_END
