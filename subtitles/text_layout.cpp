/*
 * Lays out and draws marked-up text with FreeType, one character at a time. Init opens the
 * library, the base face and the stroker; after that Render takes characters from NextChar, turns
 * each into a weight map with RenderGlyph and mixes it into the canvas with BlendGlyph. The top of
 * the style stack is shared state: it supplies the face, size, colours and bars, and a face must
 * carry the pixel size of the style that uses it. Everything drawn also widens one box, which
 * Render reports as the picture's extent.
 */
#include "subtitles/text_layout.h"

#include <algorithm>
#include <cstring>

#include <ft2build.h>

#include "subtitles/subtitle_text.h"
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

namespace qva {

// Embedded bitmaps cannot be stroked: every glyph is loaded from its outline.
constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_BITMAP;

// Runs when the last style or cache entry lets go of the font. The body runs before the members
// are destroyed, so a memory face is closed while its bytes still exist.
TextLayout::Font::~Font() {
  if (face) FT_Done_Face(face);
}

// The stroker is declared after the library and so is released before it, which it needs because
// it was made from that library.
void TextLayout::LibraryDone::operator()(FT_Library library) const { FT_Done_FreeType(library); }
void TextLayout::StrokerDone::operator()(FT_Stroker stroker) const { FT_Stroker_Done(stroker); }

std::optional<Rgb> ParseHexColour(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  uint8_t bytes[3] = {};
  for (size_t i = 1; i < 7; ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    // Each pair of digits fills one byte, the high digit first: in "#FF8000" the middle pair gives
    // 8, then 8 * 16 + 0 = 128.
    bytes[(i - 1) / 2] = static_cast<uint8_t>(bytes[(i - 1) / 2] * 16 + digit);
  }
  return Rgb{bytes[0], bytes[1], bytes[2]};
}

TextLayout::TextLayout() = default;

// FT_Done_FreeType destroys the faces that are still open, so a Font released after it would close
// its face a second time.
TextLayout::~TextLayout() {
  styles_.clear();  // faces go before the library
  fonts_.clear();
}

std::unique_ptr<TextLayout> TextLayout::Create(const std::string& font_file, const TextLayoutSettings& settings) {
  if (font_file.empty()) return nullptr;
  try {
    auto font = std::make_shared<Font>();
    font->file_path = font_file;
    font->load_flags = kLoadFlags;
    // The constructor is private, which rules out make_unique. When Init fails, the destructor
    // releases whatever it had set up.
    std::unique_ptr<TextLayout> layout(new TextLayout());
    if (!layout->Init(std::move(font), settings)) return nullptr;
    return layout;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::unique_ptr<TextLayout> TextLayout::CreateFromMemory(ByteView font_data, const TextLayoutSettings& settings) {
  if (font_data.empty()) return nullptr;
  try {
    auto font = std::make_shared<Font>();
    font->load_flags = kLoadFlags;
    // FreeType reads a memory face from the caller's buffer for as long as the face is open, so
    // the font keeps its own copy of the bytes.
    font->memory = std::make_shared<const Bytes>(font_data.begin(), font_data.end());
    std::unique_ptr<TextLayout> layout(new TextLayout());
    if (!layout->Init(std::move(font), settings)) return nullptr;
    return layout;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The base style goes on the stack first because the later steps reach the font through it. The
// library must exist before a face or the stroker can be made.
bool TextLayout::Init(std::shared_ptr<Font> font, const TextLayoutSettings& settings) {
  font->bold = settings.bold;
  font->italic = settings.italic;
  colour_tags_ = settings.colour_tags;
  styles_.push_back(Style{.font = std::move(font),
                          .pixel_size = std::clamp(settings.pixel_size, kMinPixelSize, kMaxPixelSize),
                          .underline = settings.underline,
                          .strike_through = settings.strike_through,
                          .fill = settings.fill,
                          .outline = settings.outline});
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  library_.reset(library);
  if (!SelectFace(*styles_.back().font)) return false;
  // Stored under the wish, not under what the face turned out to be, so FontFor returns this font
  // for the base combination instead of opening it again.
  fonts_.emplace_back(std::pair{settings.bold, settings.italic}, styles_.back().font);
  FT_Stroker stroker = nullptr;
  if (FT_Stroker_New(library_.get(), &stroker) != 0) return false;
  stroker_.reset(stroker);
  // A width of 0 makes FreeType use the height for both.
  return FT_Set_Pixel_Sizes(styles_.back().font->face, 0, static_cast<FT_UInt>(styles_.back().pixel_size)) == 0;
}

int TextLayout::top_pixel_size() const { return styles_.back().pixel_size; }

bool TextLayout::OpenFace(Font& font, long index, FT_Face* face) {
  *face = nullptr;
  // A path takes precedence; the memory bytes are used only when there is none.
  if (!font.file_path.empty()) return FT_New_Face(library_.get(), font.file_path.c_str(), index, face) == 0;
  if (font.memory && !font.memory->empty()) {
    return FT_New_Memory_Face(library_.get(), font.memory->data(), static_cast<FT_Long>(font.memory->size()), index,
                              face) == 0;
  }
  return false;
}

// Chooses the first face of the font source that matches the bold and italic wishes; when none does, the last face
// stays (no synthetic styles).
bool TextLayout::SelectFace(Font& font) {
  if (font.face) return true;
  FT_Face probe = nullptr;
  long face_count = 0;
  // This face is opened only to learn how many faces the source holds. If it cannot be opened the
  // count stays 0 and the selection fails.
  if (OpenFace(font, 0, &probe)) {
    face_count = probe->num_faces;
    FT_Done_Face(probe);
  }
  for (long index = 0; index < face_count; ++index) {
    // The candidate from the previous round did not match and is closed before its pointer is
    // overwritten.
    if (font.face) FT_Done_Face(font.face), font.face = nullptr;
    if (!OpenFace(font, index, &font.face)) continue;
    const bool bold = (font.face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    const bool italic = (font.face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    if (bold == font.bold && italic == font.italic) return true;
  }
  // A file with a single regular face thus also serves a bold wish, drawn as regular.
  return font.face != nullptr;
}

// Each wish is looked up in the font source once per layout; a font that cannot be opened leaves the current one.
std::shared_ptr<TextLayout::Font> TextLayout::FontFor(bool bold, bool italic) {
  const std::pair<bool, bool> wish{bold, italic};
  for (const auto& [key, font] : fonts_) {
    if (key == wish) return font;
  }
  // Other variants come from the base style's source, so a memory font's bytes are shared and not
  // copied again.
  const Font& source = *styles_.front().font;
  auto font = std::make_shared<Font>();
  font->file_path = source.file_path;
  font->memory = source.memory;
  font->load_flags = kLoadFlags;
  font->bold = bold;
  font->italic = italic;
  // A failed wish is not stored, so the next request for it tries the source again. For a new font
  // no pixel size is set here; it has to be set before glyphs are loaded from it.
  if (!SelectFace(*font)) return styles_.back().font;
  fonts_.emplace_back(wish, font);
  return font;
}

// The new top starts as a copy of the style below, so PopStyle undoes whatever is changed in it.
// Pushing an element of the same vector is allowed even when the vector grows.
void TextLayout::PushStyle() { styles_.push_back(styles_.back()); }

// Faces are shared between styles, so the size of the style that is on top again is set anew.
void TextLayout::PopStyle() {
  // The base style is never popped, which keeps front() and back() valid for the rest of the
  // class.
  if (styles_.size() <= 1) return;
  const Style popped = std::move(styles_.back());
  styles_.pop_back();
  const Style& top = styles_.back();
  if (popped.pixel_size != top.pixel_size || popped.font != top.font) {
    FT_Set_Pixel_Sizes(top.font->face, 0, static_cast<FT_UInt>(top.pixel_size));
  }
}

bool TextLayout::SetText(std::string_view text) {
  read_position_ = 0;
  while (styles_.size() > 1) PopStyle();
  // The limit applies before markup is read, so the characters of tags count towards the 1024 as
  // well.
  text_ = DecodeSubtitleText(text, kMaxCodePoints);
  return !text_.empty();
}

// Works in two passes over the same character: the stroked outline sets the size of the map and
// the coverage, then the filled glyph is laid over its centre. If the outline gives no grey
// bitmap, the map stays empty, the fill is clipped away entirely and the glyph only advances.
std::optional<TextLayoutGlyph> TextLayout::RenderGlyph(char32_t c) {
  const Style& style = styles_.back();
  FT_Face face = style.font->face;
  // The radius is in 1/64 pixel: at size 32 it is 132, about 2.06 pixels.
  FT_Stroker_Set(stroker_.get(), style.pixel_size + 100, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
  if (FT_Load_Char(face, c, style.font->load_flags) != 0) return std::nullopt;
  TextLayoutGlyph glyph;
  glyph.left_bearing = static_cast<int>(face->glyph->metrics.horiBearingX / 64);
  glyph.top_bearing = static_cast<int>(face->glyph->metrics.horiBearingY / 64);

  // The stroked outline, which the filled glyph is then centred on.
  FT_Glyph outline = nullptr;
  // FT_Get_Glyph makes a copy that belongs to this method. The two calls below replace it when
  // they succeed and leave it in place when they fail, so the one FT_Done_Glyph fits each outcome.
  if (FT_Get_Glyph(face->glyph, &outline) != 0) return std::nullopt;
  if (FT_Glyph_Stroke(&outline, stroker_.get(), 1) == 0 &&
      FT_Glyph_To_Bitmap(&outline, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
    const FT_Bitmap& bitmap = reinterpret_cast<FT_BitmapGlyph>(outline)->bitmap;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
      glyph.width = static_cast<int>(bitmap.width);
      glyph.height = static_cast<int>(bitmap.rows);
      glyph.pixels.assign(static_cast<size_t>(glyph.width) * glyph.height * 4, 0);
      for (int row = 0; row < glyph.height; ++row) {
        const uint8_t* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        for (int column = 0; column < glyph.width; ++column) {
          const int o = source[column];
          uint8_t* g = &glyph.pixels[(static_cast<size_t>(row) * glyph.width + column) * 4];
          g[0] = static_cast<uint8_t>(o);
          // Squaring weakens soft edges: an outline value of 128 gets a weight of 64, while 255
          // stays 255.
          g[1] = static_cast<uint8_t>(o * o / 255);
        }
      }
    }
  }
  FT_Done_Glyph(outline);

  // Loading again overwrites the face's glyph slot; the outline is not affected because it was
  // copied out of it.
  if (FT_Load_Char(face, c, style.font->load_flags | FT_LOAD_RENDER) != 0) return std::nullopt;
  const FT_Bitmap& fill = face->glyph->bitmap;
  if (fill.pixel_mode == FT_PIXEL_MODE_GRAY) {
    const int fill_width = static_cast<int>(fill.width);
    const int fill_rows = static_cast<int>(fill.rows);
    // An outline 24 rows high and a fill of 20 give an offset of 2, which leaves the stroke
    // visible above and below.
    const int row_offset = (glyph.height - fill_rows) / 2;
    const int column_offset = (glyph.width - fill_width) / 2;
    for (int row = 0; row < fill_rows; ++row) {
      const int y = row + row_offset;
      if (y < 0 || y >= glyph.height) continue;
      const uint8_t* source = fill.buffer + static_cast<ptrdiff_t>(row) * fill.pitch;
      for (int column = 0; column < fill_width; ++column) {
        const int x = column + column_offset;
        if (x < 0 || x >= glyph.width) continue;
        const int f = source[column];
        uint8_t* g = &glyph.pixels[(static_cast<size_t>(y) * glyph.width + x) * 4];
        g[0] = static_cast<uint8_t>(std::max<int>(g[0], f));
        // The fill pushes the outline back in proportion: a fill of 255 leaves no outline weight,
        // and a fill of 0 leaves it unchanged.
        g[1] = static_cast<uint8_t>(g[1] * (255 - f) / 255);
        g[2] = static_cast<uint8_t>(f * f / 255);
      }
    }
  }
  // Metrics are in 1/64 pixel: an advance of 1184 is 18.5 pixels, cut to 18, and one extra pixel
  // makes it 19.
  glyph.advance = static_cast<int>(face->glyph->metrics.horiAdvance / 64) + 1;
  return glyph;
}

void TextLayout::Box::Cover(int x_from, int y_from, int x_to, int y_to) {
  // Empty ranges are ignored. A bar clipped away completely and a glyph without pixels, such as a
  // space, both arrive like this and must not widen the box.
  if (x_from > x_to || y_from > y_to) return;
  left = std::min(left, x_from), top = std::min(top, y_from);
  right = std::max(right, x_to), bottom = std::max(bottom, y_to);
}

// Bars are clipped to the canvas; what is drawn counts towards the box of the picture.
void TextLayout::FillSpan(TextLayoutCanvas& canvas, int x_from, int x_to, int y_from, int y_to, Rgb colour) {
  x_from = std::max(x_from, 0), y_from = std::max(y_from, 0);
  x_to = std::min(x_to, canvas.width - 1), y_to = std::min(y_to, canvas.height - 1);
  drawn_.Cover(x_from, y_from, x_to, y_to);
  for (int y = y_from; y <= y_to; ++y) {
    for (int x = x_from; x <= x_to; ++x) {
      uint8_t* p = &canvas.pixels[(static_cast<size_t>(y) * canvas.width + x) * 4];
      // Bars replace the pixels beneath them, unlike glyphs, which keep the larger value of each
      // byte.
      p[0] = colour.blue, p[1] = colour.green, p[2] = colour.red, p[3] = 255;
    }
  }
}

// x is the pen position and y the baseline; the bearings lead from there to the top left corner of
// the glyph.
bool TextLayout::BlendGlyph(BlendMode mode, const TextLayoutGlyph& glyph, int x, int y, TextLayoutCanvas& canvas) {
  const int left = x + glyph.left_bearing;
  const int top = y - glyph.top_bearing;
  if (left < 0 || top < 0 || left + glyph.width > canvas.width || top + glyph.height > canvas.height) return false;
  const Style& style = styles_.back();
  // Bars take seven eighths of the fill colour: 255 becomes 1785 >> 3 = 223.
  const Rgb dimmed{static_cast<uint8_t>(style.fill.red * 7 >> 3), static_cast<uint8_t>(style.fill.green * 7 >> 3),
                   static_cast<uint8_t>(style.fill.blue * 7 >> 3)};
  const FT_Face face = style.font->face;
  // The font's underline position is scaled to whole pixels and is usually negative, meaning below
  // the baseline. With u = -3 and a baseline of 100, the underline covers rows 103 to 105 and the
  // strike-through rows 95 and 96.
  const int u =
      face->size ? static_cast<int>(FT_MulFix(face->underline_position, face->size->metrics.y_scale) / 64) : 0;
  // Drawn before the glyph, so that letters reaching below the baseline are mixed over the bar.
  // The strike-through comes after the glyph and covers it.
  if (style.underline && mode == BlendMode::kBgra) FillSpan(canvas, x, x + glyph.advance - 1, y - u, y - u + 2, dimmed);

  const uint8_t outline[3] = {style.outline.red, style.outline.green, style.outline.blue};
  const uint8_t fill[3] = {style.fill.red, style.fill.green, style.fill.blue};
  // Canvas byte of each mode for coverage (-1 none) and for red, green, blue.
  struct Order {
    int coverage;
    int colour[3];
  };
  // Indexed by the value of BlendMode, so the rows must keep the order of that enum. In kBgra, the
  // third row, red goes to byte 2 and blue to byte 0.
  constexpr Order kOrders[] = {{3, {0, 1, 2}}, {0, {1, 2, 3}}, {3, {2, 1, 0}}, {0, {3, 2, 1}}};
  const int mode_index = static_cast<int>(mode);
  if (mode_index >= 0 && mode_index < 4) {
    const Order& order = kOrders[mode_index];
    for (int row = 0; row < glyph.height; ++row) {
      for (int column = 0; column < glyph.width; ++column) {
        const uint8_t* g = &glyph.pixels[(static_cast<size_t>(row) * glyph.width + column) * 4];
        uint8_t* p = &canvas.pixels[(static_cast<size_t>(top + row) * canvas.width + left + column) * 4];
        for (int channel = 0; channel < 3; ++channel) {
          const int mixed = std::min(255, g[1] * outline[channel] / 255 + g[2] * fill[channel] / 255);
          uint8_t& byte = p[order.colour[channel]];
          // Taking the larger value lets neighbours overlap: the blue stroke of one letter falling
          // on the white fill of the one before leaves it white.
          byte = static_cast<uint8_t>(std::max<int>(byte, mixed));
        }
        uint8_t& coverage = p[order.coverage];
        coverage = std::max(coverage, g[0]);
      }
    }
    // The whole glyph rectangle counts, including corners that stayed transparent.
    drawn_.Cover(left, top, left + glyph.width - 1, top + glyph.height - 1);
  }
  if (style.strike_through && mode == BlendMode::kBgra) {
    FillSpan(canvas, x, x + glyph.advance - 1, y + u - 2, y + u - 1, dimmed);
  }
  return true;
}

int TextLayout::Render(BlendMode mode, std::string_view text, int width, int height, TextLayoutCanvas* out) {
  if (!out) return 0;
  *out = {};
  if (!SetText(text)) return 0;
  if (width > kMaxPictureSide || height > kMaxPictureSide) return -1;
  width = std::max(width, 0), height = std::max(height, 0);
  TextLayoutCanvas& canvas = *out;
  // The picture area gets a margin of a quarter side all round, because BlendGlyph refuses a glyph
  // that is not wholly inside the canvas.
  canvas.width = width + width / 2;
  canvas.height = height + height / 2;
  try {
    // The product is formed in size_t: the largest side gives 24576 x 24576 pixels, and their
    // 2,415,919,104 bytes do not fit an int.
    canvas.pixels.assign(static_cast<size_t>(canvas.width) * canvas.height * 4, 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  // For a 640 x 480 picture at size 32 the canvas is 960 x 720, lines run from x 160 to 800, and
  // baselines start at 152 and step by 38 while they are below 600, which gives 12 lines. The step
  // follows the base style, whatever size is on top of the stack.
  const int base_size = styles_.front().pixel_size;
  const int line_start = width / 4;
  const int right_limit = canvas.width - width / 4;
  const int bottom_limit = canvas.height - height / 4;
  const int line_step = base_size + base_size / 5;
  int x = line_start;
  int y = base_size + height / 4;
  drawn_ = {};
  char32_t c = 0;
  while (y < bottom_limit && NextChar(&c)) {
    if (c == U'\n') {
      y += line_step, x = line_start;
      continue;
    }
    if (c == U'\r') continue;
    const std::optional<TextLayoutGlyph> glyph = RenderGlyph(c);
    if (!glyph) continue;
    // Wrapping is by character, not by word. The glyph moves to the next line once and is not
    // tested again there, so one wider than a line cannot loop.
    if (x + glyph->advance >= right_limit) {
      y += line_step, x = line_start;
      if (y >= bottom_limit) break;
    }
    // A glyph that does not fit the canvas is left out and takes no space.
    if (BlendGlyph(mode, *glyph, x, y, canvas)) x += glyph->advance;
  }
  // right stays -1 until something is drawn, so a text of line breaks alone returns 1 with an
  // empty box.
  if (drawn_.right >= 0) {
    canvas.box_x = drawn_.left;
    canvas.box_y = drawn_.top;
    canvas.box_width = drawn_.right - drawn_.left + 1;
    canvas.box_height = drawn_.bottom - drawn_.top + 1;
  }
  return 1;
}

}  // namespace qva
