// Draws a short UTF-8 text with inline markup into a 32-bit canvas on FreeType: every glyph is a stroked outline
// with the filled glyph on top, in a fill and an outline colour, with optional underline and strike-through bars;
// the text wraps within margins. Tags (<i>, <b>, <u>, <s>, <font color="#RRGGBB" size="+n">, and their closing
// forms) nest on a style stack. One layout owns its FreeType library and is used by one thread at a time.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/byte_order.h"

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_StrokerRec_* FT_Stroker;
typedef struct FT_FaceRec_* FT_Face;

namespace qva {

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

// "#" and exactly six hexadecimal digits of either case.
[[nodiscard]] std::optional<Rgb> ParseHexColour(std::string_view text);

struct TextLayoutSettings {
  int pixel_size = 32;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike_through = false;
  Rgb fill{255, 255, 255};
  Rgb outline{0, 0, 255};
  // False keeps the fill colour whatever the font tags say.
  bool colour_tags = true;
};

// Canvas byte orders; the bars are drawn only in kBgra.
enum class BlendMode : int { kRgba = 0, kArgb = 1, kBgra = 2, kAbgr = 3 };

// One rendered character: per pixel g0 coverage, g1 outline weight, g2 fill weight, g3 unused.
struct TextLayoutGlyph {
  std::vector<uint8_t> pixels;
  int width = 0;
  int height = 0;
  int left_bearing = 0;
  int top_bearing = 0;
  int advance = 0;
};

// The drawn picture: a canvas of 4 bytes per pixel and the box of the pixels that glyphs were drawn into.
struct TextLayoutCanvas {
  std::vector<uint8_t> pixels;
  int width = 0;
  int height = 0;
  int box_x = 0;
  int box_y = 0;
  int box_width = 0;  // 0 when nothing was drawn
  int box_height = 0;
};

class TextLayout {
 public:
  static constexpr size_t kMaxCodePoints = 1024;
  static constexpr int kMinPixelSize = 4;
  static constexpr int kMaxPixelSize = 255;
  static constexpr int kMaxPictureSide = 16384;

  // Null when FreeType cannot open the font or the font has no face.
  [[nodiscard]] static std::unique_ptr<TextLayout> Create(const std::string& font_file,
                                                          const TextLayoutSettings& settings);
  [[nodiscard]] static std::unique_ptr<TextLayout> CreateFromMemory(ByteView font_data,
                                                                    const TextLayoutSettings& settings);
  ~TextLayout();
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  // Restarts at the base style; false when the text holds no character.
  bool SetText(std::string_view text);
  // The next character after any markup, or false at the end of the text.
  bool NextChar(char32_t* out);
  [[nodiscard]] std::optional<TextLayoutGlyph> RenderGlyph(char32_t c);
  // False (nothing drawn) when the glyph does not lie wholly inside the canvas.
  bool BlendGlyph(BlendMode mode, const TextLayoutGlyph& glyph, int x, int y, TextLayoutCanvas& canvas);
  // Lays `text` out for a picture of width x height on a canvas of 1.5 times each side. 1 drawn (or nothing to
  // draw), 0 for a text without characters, -1 when the canvas cannot be allocated (or a side exceeds
  // kMaxPictureSide).
  [[nodiscard]] int Render(BlendMode mode, std::string_view text, int width, int height, TextLayoutCanvas* out);

  int top_pixel_size() const;

 private:
  // A font source with the face chosen for it; shared by the styles that use it.
  struct Font {
    std::string file_path;                // empty for a memory font
    std::shared_ptr<const Bytes> memory;  // the font file's bytes, shared with the fonts made from this one
    bool bold = false;
    bool italic = false;
    FT_Face face = nullptr;
    int32_t load_flags = 0;

    Font() = default;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    ~Font();
  };
  struct Style {
    std::shared_ptr<Font> font;
    int pixel_size = 0;
    bool underline = false;
    bool strike_through = false;
    Rgb fill;
    Rgb outline;
  };
  // The inclusive extent of what was drawn since Render began.
  struct Box {
    int left = INT32_MAX;
    int top = INT32_MAX;
    int right = -1;
    int bottom = -1;
    void Cover(int x_from, int y_from, int x_to, int y_to);
  };
  TextLayout();

  bool Init(std::shared_ptr<Font> font, const TextLayoutSettings& settings);
  bool SelectFace(Font& font);
  std::shared_ptr<Font> FontFor(bool bold, bool italic);
  void PushStyle();
  void PopStyle();
  void ApplyTag(std::u32string_view tag);
  void ApplyFontTag(std::u32string_view attributes);
  bool OpenFace(Font& font, long index, FT_Face* face);
  void FillSpan(TextLayoutCanvas& canvas, int x_from, int x_to, int y_from, int y_to, Rgb colour);

  struct LibraryDone {
    void operator()(FT_Library library) const;
  };
  struct StrokerDone {
    void operator()(FT_Stroker stroker) const;
  };
  // Declared first so that they outlive the faces of the styles.
  std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDone> library_;
  std::unique_ptr<std::remove_pointer_t<FT_Stroker>, StrokerDone> stroker_;
  std::vector<Style> styles_;  // the base style first
  // The font of each bold and italic wish met so far.
  std::vector<std::pair<std::pair<bool, bool>, std::shared_ptr<Font>>> fonts_;
  bool colour_tags_ = true;
  std::u32string text_;
  size_t read_position_ = 0;
  Box drawn_;
};

}  // namespace qva
