// The inline markup of the text layout: tags are consumed as the characters are read, each opening tag pushes one
// style and each closing tag pops the top one.
#include <algorithm>

#include <ft2build.h>

#include "subtitles/text_layout.h"
#include FT_FREETYPE_H

namespace qva {
namespace {

bool Equals(std::u32string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char32_t x, char y) { return x == static_cast<unsigned char>(y); });
}

bool StartsWith(std::u32string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && Equals(text.substr(0, prefix.size()), prefix);
}

bool IsAsciiLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

std::string Narrow(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// The signed size step of a size attribute: "+2", "-1", "3".
int SizeStep(std::u32string_view value) {
  const bool negative = !value.empty() && value[0] == U'-';
  if (!value.empty() && (value[0] == U'-' || value[0] == U'+')) value.remove_prefix(1);
  int step = 0;
  for (size_t i = 0; i < value.size() && value[i] >= U'0' && value[i] <= U'9'; ++i) {
    step = std::min(step * 10 + static_cast<int>(value[i] - U'0'), 1000);
  }
  return negative ? -step : step;
}

}  // namespace

// A "<" starts a tag when a letter or "/" follows it and a ">" (outside double quotes) closes it before any other
// "<"; anything else, such as "I <3 you", is drawn as it stands.
bool TextLayout::NextChar(char32_t* out) {
  while (read_position_ < text_.size() && text_[read_position_] == U'<') {
    const size_t begin = read_position_ + 1;
    if (begin >= text_.size() || !(IsAsciiLetter(text_[begin]) || text_[begin] == U'/')) break;
    bool quoted = false;
    size_t end = begin;
    for (; end < text_.size(); ++end) {
      if (text_[end] == U'"') quoted = !quoted;
      if (!quoted && (text_[end] == U'>' || text_[end] == U'<')) break;
    }
    if (end >= text_.size() || text_[end] != U'>') break;
    ApplyTag(std::u32string_view(text_).substr(begin, end - begin));
    read_position_ = end + 1;
  }
  if (read_position_ >= text_.size()) return false;
  *out = text_[read_position_++];
  return true;
}

void TextLayout::ApplyTag(std::u32string_view tag) {
  if (tag.empty()) return;
  if (tag.front() == U'/' || tag.back() == U'/') {
    PopStyle();
    return;
  }
  const bool italic = Equals(tag, "i");
  const bool bold = Equals(tag, "b");
  PushStyle();
  Style& top = styles_.back();
  if (italic || bold) {
    // Nested tags keep the outer wishes: <b><i> asks for bold italic.
    top.font = FontFor(bold || top.font->bold, italic || top.font->italic);
    FT_Set_Pixel_Sizes(top.font->face, 0, static_cast<FT_UInt>(top.pixel_size));
  } else if (Equals(tag, "u")) {
    top.underline = true;
  } else if (Equals(tag, "s")) {
    top.strike_through = true;
  } else if (StartsWith(tag, "font ")) {
    ApplyFontTag(tag.substr(5));
  }
}

// Attributes name="value", separated by blanks. A tag whose last value is not closed keeps the pushed style as it
// was.
void TextLayout::ApplyFontTag(std::u32string_view attributes) {
  std::optional<Rgb> colour;
  int size_step = 0;
  size_t at = 0;
  for (;;) {
    while (at < attributes.size() && attributes[at] == U' ') ++at;
    if (at >= attributes.size()) break;
    const size_t name_begin = at;
    while (at < attributes.size() && attributes[at] != U'=' && attributes[at] != U' ') ++at;
    const std::u32string_view name = attributes.substr(name_begin, at - name_begin);
    while (at < attributes.size() && attributes[at] == U' ') ++at;
    if (at < attributes.size() && attributes[at] == U'=') ++at;
    while (at < attributes.size() && attributes[at] == U' ') ++at;
    ++at;  // the opening quote
    if (at >= attributes.size()) return;
    const size_t value_end = attributes.find(U'"', at);
    if (value_end == std::u32string_view::npos) return;
    const std::u32string_view value = attributes.substr(at, value_end - at);
    at = value_end + 1;
    if (Equals(name, "color")) {
      if (const std::optional<Rgb> parsed = ParseHexColour(Narrow(value))) colour = parsed;
    } else if (Equals(name, "size")) {
      size_step = SizeStep(value);
    }
  }
  Style& top = styles_.back();
  if (colour && colour_tags_) top.fill = *colour;
  if (size_step != 0) {
    top.pixel_size = std::clamp(top.pixel_size + 2 * size_step, kMinPixelSize, kMaxPixelSize);
    FT_Set_Pixel_Sizes(top.font->face, 0, static_cast<FT_UInt>(top.pixel_size));
  }
}

}  // namespace qva
