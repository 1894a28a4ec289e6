/*
 * Rearranges a Dialogue line of an SSA/ASS script into the field order of a Matroska block. The
 * names of a Format line are first turned into a list of columns; the line is then cut in that
 * order into a table indexed by column, and the block is written from the table in its own fixed
 * order. A script without a Format line goes through the same name parser with a built-in list,
 * and the same built-in lists end the CodecPrivate. No state is kept here, so the caller holds the
 * format between lines.
 */
#include "mux/ssa_dialogue.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace qva::mux {
namespace {

struct NamedColumn {
  std::string_view name;
  SsaColumn column;
};

constexpr NamedColumn kColumns[] = {
    {"Layer", SsaColumn::kLayer},     {"Start", SsaColumn::kStart},     {"End", SsaColumn::kEnd},
    {"Style", SsaColumn::kStyle},     {"Name", SsaColumn::kName},       {"MarginL", SsaColumn::kMarginL},
    {"MarginR", SsaColumn::kMarginR}, {"MarginV", SsaColumn::kMarginV}, {"Effect", SsaColumn::kEffect},
    {"Text", SsaColumn::kText},
};

// A Matroska SSA/ASS block's fields after the ReadOrder.
constexpr SsaColumn kBlockColumns[] = {SsaColumn::kLayer,   SsaColumn::kStyle,   SsaColumn::kName,
                                       SsaColumn::kMarginL, SsaColumn::kMarginR, SsaColumn::kMarginV,
                                       SsaColumn::kEffect,  SsaColumn::kText};

constexpr std::string_view kAssFormat = "Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text";
// Marked has no entry in kColumns and parses to kDropped: its value is still cut off at its comma,
// but Layer stays empty in the block.
constexpr std::string_view kSsaFormat = "Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text";

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

SsaEventFormat ParseSsaEventFormat(std::string_view names) {
  SsaEventFormat format;
  // With <= an empty name after a trailing comma still counts as a column: "Start," gives kStart,
  // kDropped. Even an empty list gives one kDropped, so the result is never empty, and
  // ParseEventLine can take an empty format to mean that none was read yet.
  for (size_t start = 0; start <= names.size();) {
    const size_t end = std::min(names.find(',', start), names.size());
    const std::string_view name = Trim(names.substr(start, end - start));
    const auto* known = std::ranges::find_if(kColumns, [&](const NamedColumn& c) { return EqualNoCase(c.name, name); });
    format.push_back(known != std::end(kColumns) ? known->column : SsaColumn::kDropped);
    start = end + 1;
  }
  return format;
}

SsaEventFormat StandardSsaEventFormat(bool ass) { return ParseSsaEventFormat(ass ? kAssFormat : kSsaFormat); }

std::string SsaBlockFormatLines(bool ass, std::string_view eol) {
  std::string lines = "[Events]";
  lines += eol;
  lines += "Format: ";
  lines += ass ? kAssFormat : kSsaFormat;
  lines += eol;
  return lines;
}

bool SplitSsaDialogue(const SsaEventFormat& format, std::string_view fields, SsaDialogueFields& out) {
  // One slot for each named column plus slot 0 for kDropped. A new SsaColumn value needs its entry
  // in kColumns too, or its index falls outside both arrays.
  std::array<std::string_view, std::size(kColumns) + 1> values{};  // by SsaColumn
  std::array<bool, values.size()> present{};
  std::string_view rest = fields;
  bool more = true;  // a value remains, possibly empty
  for (const SsaColumn column : format) {
    if (!more) break;
    std::string_view value = rest;
    // Text swallows the rest, commas included, so columns that the format lists after it get no
    // value.
    if (column == SsaColumn::kText) {
      more = false;
    } else if (const size_t comma = rest.find(','); comma != std::string_view::npos) {
      value = rest.substr(0, comma);
      rest.remove_prefix(comma + 1);
    } else {
      more = false;
    }
    const auto slot = static_cast<size_t>(column);
    if (present[slot]) continue;  // a column named twice keeps its first value
    present[slot] = true;
    values[slot] = value;
  }
  // Only presence is checked: an empty Start passes and is left to the time parser. A refused line
  // leaves `out` untouched.
  if (!present[size_t(SsaColumn::kStart)] || !present[size_t(SsaColumn::kEnd)]) return false;
  // Both are views into `fields` and are valid only as long as its text; the block is a copy.
  out.start = values[size_t(SsaColumn::kStart)];
  out.end = values[size_t(SsaColumn::kEnd)];
  out.block.clear();
  // With the standard ASS columns, "0,0:00:01.00,0:00:03.00,Default,,0,0,0,,Hi, there" becomes
  // "0,Default,,0,0,0,,Hi, there".
  for (const SsaColumn column : kBlockColumns) {
    if (column != kBlockColumns[0]) out.block += ',';
    const std::string_view value = values[size_t(column)];
    out.block += column == SsaColumn::kLayer ? Trim(value) : value;
  }
  return true;
}

}  // namespace qva::mux
