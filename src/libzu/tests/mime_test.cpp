// MIME types: extension lookups and the enumerator names of the generated tables.

#include <gtest/gtest.h>
#include <zu/malloc.h>
#include <zu/mime.h>

#include <sstream>
#include <string>

namespace {

// The result of a call that returns a new string, freed here; "(null)" for null.
std::string take(char *s) {
    // Constructing a std::string from null is undefined, so null becomes a text that the tables
    // below can compare like any other result.
    if (!s) return "(null)";
    std::string out = s;
    // Freed only after the copy is made, since out must not depend on the library's buffer.
    zu_free(s, "test");
    return out;
}

// An extension has a meaning only within a context: "tif" is 22 among images and 17 among models,
// while "png" is 13 among images and unknown among models.
TEST(Mime, ExtensionToCode) {
    struct Case {
        const char *name;
        const char *ext;
        // Contexts run from 0 to 8: application, audio, chemical, image, message, model, text,
        // video, x-conference. The numbers -1 and 9 lie just outside.
        int context;
        // Codes start at 1 within each context, and -1 means no match.
        int want;
    };
    // "pn" and "pngg" lie on either side of "png": an extension has to match as a whole, ignoring
    // case, so neither a prefix nor a longer string is accepted.
    const Case cases[] = {
        {"image png, any case", "PNG", 3, 13},
        {"png is no model", "png", 5, -1},
        {"context past the last", "png", 9, -1},
        {"negative context", "png", -1, -1},
        {"model g", "g", 5, 13},
        {"model asc", "asc", 5, 12},
        {"model stp", "stp", 5, 9},
        {"model dae: lowest code wins", "dae", 5, 11},
        {"model x3d: lowest code wins", "x3d", 5, 11},
        {"image ppm: lowest code wins", "ppm", 3, 14},
        {"application wmz: lowest code wins", "wmz", 0, 542},
        {"tif as image", "tif", 3, 22},
        {"tif as model", "tif", 5, 17},
        {"application json", "JSON", 0, 33},
        {"application pdf", "pdf", 0, 61},
        {"application xsl", "xsl", 0, 476},
        {"application zmachine", "z8", 0, 585},
        {"audio mp3", "mp3", 1, 5},
        {"chemical xyz", "xyz", 2, 6},
        {"message mime", "mime", 4, 1},
        {"text cpp", "cpp", 6, 30},
        {"video mov", "mov", 7, 12},
        {"x-conference ice", "ice", 8, 1},
        {"part of an extension", "pn", 3, -1},
        {"longer than an extension", "pngg", 3, -1},
        {"empty", "", 3, -1},
        {"null", nullptr, 3, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zu_file_mime(c.ext, c.context), c.want);
    }
}

TEST(Mime, CodeToNameAndExtensions) {
    struct Case {
        const char *name;
        int code;
        int context;
        // There are two kinds of miss. A negative code or one past the last gives the UNKNOWN name
        // of its context, while code 0 or a context out of range gives null.
        const char *str;
        // The extensions of one type come as a single comma-separated string, and they are null
        // for both kinds of miss.
        const char *ext;
    };
    const Case cases[] = {
        {"model binary", 13, 5, "ZU_MIME_MODEL_VND_ZARVIK_PLUS_BINARY", "g,zarvik"},
        {"model past the last", 30, 5, "ZU_MIME_MODEL_UNKNOWN", "(null)"},
        {"negative code", -4, 5, "ZU_MIME_MODEL_UNKNOWN", "(null)"},
        {"code 0", 0, 5, "(null)", "(null)"},
        {"message rfc822", 1, 4, "ZU_MIME_MESSAGE_RFC822", "eml,mime"},
        {"message past the last", 2, 4, "ZU_MIME_MESSAGE_UNKNOWN", "(null)"},
        {"x-conference", 1, 8, "ZU_MIME_X_DASH_CONFERENCE_X_DASH_COOLTALK", "ice"},
        {"audio mpeg", 5, 1, "ZU_MIME_AUDIO_MPEG", "mpga,mp2,mp2a,mp3,m2a,m3a"},
        {"image past the last", 58, 3, "ZU_MIME_IMAGE_UNKNOWN", "(null)"},
        {"application first", 1, 0, "ZU_MIME_APPLICATION_ANDREW_DASH_INSET", "ez"},
        {"application '_' sorts after letters", 3, 0, "ZU_MIME_APPLICATION_ATOMCAT_PLUS_XML",
         "atomcat"},
        {"application atom", 5, 0, "ZU_MIME_APPLICATION_ATOM_PLUS_XML", "atom"},
        {"application octet-stream", 53, 0, "ZU_MIME_APPLICATION_OCTET_DASH_STREAM",
         "bin,dms,lrf,mar,so,dist,distz,pkg,bpk,dump,elc,deploy"},
        {"application x-conference", 500, 0, "ZU_MIME_APPLICATION_X_DASH_CONFERENCE", "nsc"},
        {"application last", 588, 0, "ZU_MIME_APPLICATION_ZIP", "zip"},
        {"application past the last", 589, 0, "ZU_MIME_APPLICATION_UNKNOWN", "(null)"},
        {"context past the last", 1, 9, "(null)", "(null)"},
        {"negative context", 1, -1, "(null)", "(null)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(take(zu_file_mime_str(c.code, c.context)), c.str);
        EXPECT_EQ(take(zu_file_mime_ext(c.code, c.context)), c.ext);
    }
}

TEST(Mime, NameToCode) {
    struct Case {
        const char *name;
        const char *str;
        int want;
    };
    // The name alone selects the context, so the result doesn't say which one it was: 13 is a PNG
    // image here and also a model code. Unlike extensions, names are matched with regard to case.
    const Case cases[] = {
        {"image png", "ZU_MIME_IMAGE_PNG", 13},
        {"lower case", "zu_mime_image_png", -1},
        {"unknown name", "ZU_MIME_IMAGE_UNKNOWN", -1},
        {"model order as listed", "ZU_MIME_MODEL_X3D_PLUS_XML", 29},
        {"video 3gpp2", "ZU_MIME_VIDEO_3GPP2", 2},
        {"prefix only", "ZU_MIME_TEXT_", -1},
        {"empty", "", -1},
        {"null", nullptr, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zu_file_mime_int(c.str), c.want);
    }
    // UNKNOWN is one past the last of the 29 model types. It exists as an enumerator, although
    // looking up such a name gives -1.
    EXPECT_EQ(ZU_MIME_MODEL_UNKNOWN, 30);
    EXPECT_EQ(ZU_MIME_IMAGE_PNG, 13);
}

TEST(Mime, RoundTripsEveryType) {
    // Number of types in each context, indexed by context. A table that gains or loses a type
    // needs its entry changed here.
    const int counts[] = {588, 32, 6, 57, 1, 29, 40, 39, 1};
    for (int ctx = 0; ctx < 9; ctx++) {
        SCOPED_TRACE("context " + std::to_string(ctx));
        // One past the count must still have a name but no extensions, which pins the upper end of
        // the table; the loop below covers the codes up to it.
        EXPECT_NE(take(zu_file_mime_str(counts[ctx] + 1, ctx)), "(null)");
        EXPECT_EQ(zu_file_mime_ext(counts[ctx] + 1, ctx), nullptr);
        for (int code = 1; code <= counts[ctx]; code++) {
            const std::string name = take(zu_file_mime_str(code, ctx));
            ASSERT_EQ(zu_file_mime_int(name.c_str()), code) << name;
            std::stringstream exts(take(zu_file_mime_ext(code, ctx)));
            std::string ext;
            int n = 0;
            while (std::getline(exts, ext, ',')) {
                const int got = zu_file_mime(ext.c_str(), ctx);
                EXPECT_GE(got, 1) << name << " " << ext;
                // Equality would be too strict. An extension listed by several types resolves to
                // the lowest code, so "dae" gives 11 for any later model type that lists it too.
                EXPECT_LE(got, code) << name << " " << ext;
                n++;
            }
            // Without this check a type with an empty extension list would pass, because the loop
            // above would not run at all.
            EXPECT_GE(n, 1) << name;
        }
    }
}

}  // namespace
