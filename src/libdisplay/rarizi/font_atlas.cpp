// The glyph atlas: glyphs are rendered on first use at the size asked for and packed in rows
// into the atlas; a full atlas starts over empty.

#include "font_atlas.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>
#include <vector>

#include "gl_fns.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

using dmgl::gl;

namespace rarizi {

namespace {

// Turns UTF-8 text into textured quads. FontAtlas::draw and FontAtlas::bounds decode the text one
// code point at a time and ask Impl::glyph for each, which answers from a map or rasterises the
// shape, uploads it and records its place. Measuring can therefore change the texture as well, so
// it needs the OpenGL context just as drawing does. The glyphs of all fonts and sizes share one
// texture and one packing position. A font has to be added and selected before text has any
// extent.
struct Glyph {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // box relative to the pen, y down
    float s0 = 0, t0 = 0, s1 = 0, t1 = 0;  // atlas coordinates
    float advance = 0;
};

struct Font {
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
};

// Decodes one UTF-8 sequence; invalid bytes stand for themselves.
unsigned next_codepoint(const unsigned char *&p) {
    unsigned c = *p++;
    // The lead byte gives the number of continuation bytes. Bytes below 0xC0, stray continuation
    // bytes included, are returned as they are.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (!extra) return c;
    // Keeps the payload bits of the lead byte. For C3 A9, extra is 1 and the mask 0x1F, which
    // leaves 3; the loop then gives (3 << 6) | 0x29 = 0xE9.
    unsigned cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; k++) {
        // The terminating zero fails this test too, so a sequence cut off by the end of the string
        // never reads past it.
        if ((*p & 0xC0) != 0x80) return c;
        cp = (cp << 6) | (*p++ & 0x3F);
    }
    return cp;
}

}  // namespace

struct FontAtlas::Impl {
    GLuint texture = 0;
    std::vector<Font> fonts;
    // Keyed by font id, size in tenths of a pixel and code point. Map nodes do not move on
    // insertion, so a pointer to a glyph holds until reset() clears the map.
    std::map<std::tuple<int, int, unsigned>, Glyph> glyphs;
    int row_x = 1, row_y = 1, row_h = 0;

    // Clears the texels as well as the map, so that the gaps between newly packed glyphs are zero
    // again. Every Glyph pointer handed out before is dangling afterwards.
    void reset() {
        glyphs.clear();
        row_x = row_y = 1;
        row_h = 0;
        std::vector<unsigned char> zero(kSize * kSize, 0);
        gl.BindTexture(GL_TEXTURE_2D, texture);
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSize, kSize, GL_ALPHA, GL_UNSIGNED_BYTE,
                         zero.data());
    }

    const Glyph *glyph(int font, float size, unsigned cp) {
        // Sizes that round to the same tenth share an entry: 12.04 and 12.0 both give 120, and the
        // metrics are those of whichever was asked for first.
        const int isize = static_cast<int>(std::lround(size * 10.0f));
        auto key = std::make_tuple(font, isize, cp);
        auto it = glyphs.find(key);
        if (it != glyphs.end()) return &it->second;
        Font &f = fonts[font];
        const float scale = stbtt_ScaleForPixelHeight(&f.info, size);
        Glyph g;
        int adv = 0, lsb = 0;
        stbtt_GetCodepointHMetrics(&f.info, static_cast<int>(cp), &adv, &lsb);
        g.advance = adv * scale;
        stbtt_GetCodepointBitmapBox(&f.info, static_cast<int>(cp), scale, scale, &g.x0, &g.y0,
                                    &g.x1, &g.y1);
        const int w = g.x1 - g.x0, h = g.y1 - g.y0;
        // A glyph with an empty box, such as a space, takes no room in the atlas but is still
        // cached for its advance.
        if (w > 0 && h > 0) {
            // The 2 is the one-texel border on both sides. This test also bounds the recursion
            // below: a glyph that passes it fits an empty atlas, so the second call cannot reset
            // again.
            if (w + 2 > kSize || h + 2 > kSize) return nullptr;
            // Starts a new row below the tallest glyph of the current one. The spare texel between
            // neighbours keeps linear filtering from mixing them.
            if (row_x + w + 1 > kSize) {
                row_x = 1;
                row_y += row_h + 1;
                row_h = 0;
            }
            if (row_y + h + 1 > kSize) {
                reset();
                return glyph(font, size, cp);
            }
            std::vector<unsigned char> bits(static_cast<size_t>(w) * h);
            stbtt_MakeCodepointBitmap(&f.info, bits.data(), w, h, w, scale, scale,
                                      static_cast<int>(cp));
            gl.BindTexture(GL_TEXTURE_2D, texture);
            // The bitmap rows are w bytes long with no padding, while OpenGL by default expects
            // rows aligned to 4 bytes.
            gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
            gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            gl.TexSubImage2D(GL_TEXTURE_2D, 0, row_x, row_y, w, h, GL_ALPHA, GL_UNSIGNED_BYTE,
                             bits.data());
            // For a glyph 10 texels wide packed at row_x 1, s0 is 1/512 and s1 is 11/512; the next
            // one in the row starts at 12.
            g.s0 = static_cast<float>(row_x) / kSize;
            g.t0 = static_cast<float>(row_y) / kSize;
            g.s1 = static_cast<float>(row_x + w) / kSize;
            g.t1 = static_cast<float>(row_y + h) / kSize;
            row_x += w + 1;
            if (h > row_h) row_h = h;
        }
        return &glyphs.emplace(key, g).first->second;
    }
};

std::unique_ptr<FontAtlas> FontAtlas::create() {
    // The constructor is private, so std::make_unique cannot be used here.
    std::unique_ptr<FontAtlas> atlas(new FontAtlas);
    atlas->impl_ = std::make_unique<Impl>();
    gl.GenTextures(1, &atlas->impl_->texture);
    if (!atlas->impl_->texture) return nullptr;
    gl.BindTexture(GL_TEXTURE_2D, atlas->impl_->texture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    std::vector<unsigned char> zero(kSize * kSize, 0);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, kSize, kSize, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                  zero.data());
    gl.BindTexture(GL_TEXTURE_2D, 0);
    return atlas;
}

FontAtlas::~FontAtlas() {
    // The texture name belongs to the context it was made in, which must be current when the atlas
    // is destroyed.
    if (impl_ && impl_->texture && gl.DeleteTextures) gl.DeleteTextures(1, &impl_->texture);
}

int FontAtlas::add_font(const std::string &, const std::string &path) {
    FILE *fp = std::fopen(path.c_str(), "rb");
    if (!fp) return -1;
    Font f;
    unsigned char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), fp)) > 0) f.data.insert(f.data.end(), chunk, chunk + n);
    std::fclose(fp);
    if (f.data.empty()) return -1;
    const int offset = stbtt_GetFontOffsetForIndex(f.data.data(), 0);
    // The offset is that of the first font in the file, which also covers font collections.
    if (offset < 0 || !stbtt_InitFont(&f.info, f.data.data(), offset)) return -1;
    impl_->fonts.push_back(std::move(f));
    // The font info points into the data, which moved with the record.
    Font &stored = impl_->fonts.back();
    stbtt_InitFont(&stored.info, stored.data.data(), offset);
    // The id is the index in the vector. Fonts are never removed, so ids stay valid for the life
    // of the atlas.
    return static_cast<int>(impl_->fonts.size()) - 1;
}

void FontAtlas::set_color(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    color_[0] = r;
    color_[1] = g;
    color_[2] = b;
    color_[3] = a;
}

float FontAtlas::bounds(float x, float y, const char *text, float *box) {
    // Without a usable font or text, the box stays collapsed on the position.
    box[0] = box[2] = x;
    box[1] = box[3] = y;
    if (font_ < 0 || font_ >= static_cast<int>(impl_->fonts.size()) || !text) return 0.0f;
    Font &f = impl_->fonts[font_];
    const float scale = stbtt_ScaleForPixelHeight(&f.info, size_);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&f.info, &ascent, &descent, &gap);
    float pen = x, minx = x, maxx = x;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p;) {
        const Glyph *g = impl_->glyph(font_, size_, next_codepoint(p));
        if (!g) continue;
        if (g->x1 > g->x0) {
            minx = std::fmin(minx, pen + g->x0);
            maxx = std::fmax(maxx, pen + g->x1);
        }
        pen += g->advance;
    }
    // Blank glyphs do not widen the box by themselves; taking in the final pen position makes
    // trailing spaces count.
    maxx = std::fmax(maxx, pen);
    box[0] = minx;
    // The height comes from the font, not from the letters used. With ascent 1500, descent -500
    // and size 12, the scale is 0.006 and the box runs from y - 9 to y + 3.
    box[1] = y - ascent * scale;
    box[2] = maxx;
    box[3] = y - descent * scale;
    return pen - x;
}

float FontAtlas::draw(float x, float y, const char *text) {
    if (font_ < 0 || font_ >= static_cast<int>(impl_->fonts.size()) || !text) return x;
    // Glyphs are packed first: the atlas may start over while the text is laid out.
    std::vector<std::pair<float, Glyph>> laid;
    float pen = x;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p;) {
        const Glyph *g = impl_->glyph(font_, size_, next_codepoint(p));
        if (!g) continue;
        // Copied by value, since a later lookup may clear the map. Lookups also bind and upload
        // textures, which OpenGL does not allow between Begin and End.
        laid.emplace_back(pen, *g);
        pen += g->advance;
    }
    gl.Enable(GL_TEXTURE_2D);
    gl.BindTexture(GL_TEXTURE_2D, impl_->texture);
    // Modulation multiplies the alpha of the atlas into the text colour. Blending is left as the
    // caller set it.
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl.Color4ub(color_[0], color_[1], color_[2], color_[3]);
    gl.Begin(GL_QUADS);
    for (const auto &[px, g] : laid) {
        if (g.x1 <= g.x0) continue;
        const float x0 = px + g.x0, x1 = px + g.x1, y0 = y + g.y0, y1 = y + g.y1;
        gl.TexCoord2f(g.s0, g.t0);
        gl.Vertex2f(x0, y0);
        gl.TexCoord2f(g.s1, g.t0);
        gl.Vertex2f(x1, y0);
        gl.TexCoord2f(g.s1, g.t1);
        gl.Vertex2f(x1, y1);
        gl.TexCoord2f(g.s0, g.t1);
        gl.Vertex2f(x0, y1);
    }
    gl.End();
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.Disable(GL_TEXTURE_2D);
    return pen;
}

}  // namespace rarizi
