#pragma once
// A glyph cache for OpenGL text: one 512 x 512 alpha atlas (origin at the top left) filled
// from TrueType fonts through stb_truetype, with font, size and colour settings, text drawing
// in pixel coordinates (y growing downward, the left end of the baseline at the position) and
// text bounds.

#include <memory>
#include <string>

namespace rarizi {

class FontAtlas {
  public:
    static constexpr int kSize = 512;

    /// A new atlas, its texture made in the current OpenGL context; null when that fails.
    static std::unique_ptr<FontAtlas> create();
    ~FontAtlas();

    /// Loads a font file under a name; its id, or -1 when the file does not load.
    int add_font(const std::string &name, const std::string &path);
    void set_font(int id) { font_ = id; }
    void set_size(float px) { size_ = px; }
    void set_color(unsigned char r, unsigned char g, unsigned char b, unsigned char a);

    /// Draws text with its baseline at (x, y); the pen position after it.
    float draw(float x, float y, const char *text);
    /// The text's box (min x, min y, max x, max y); its advance.
    float bounds(float x, float y, const char *text, float *box);

  private:
    FontAtlas() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int font_ = -1;
    float size_ = 12.0f;
    unsigned char color_[4] = {255, 255, 255, 255};
};

}  // namespace rarizi
