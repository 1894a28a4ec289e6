// SSA/ASS Dialogue lines as a Matroska track carries them. A block holds ReadOrder, Layer, Style, Name, MarginL,
// MarginR, MarginV, Effect and Text, whatever columns the script's [Events] Format line lists and in whatever order;
// the track's CodecPrivate ends with the [Events] header and the Format line of that layout, by which a player
// reads the blocks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qva::mux {

// What a column of a script's Format line holds; kDropped for one that a block does not carry (SSA's Marked,
// columns of other tools).
enum class SsaColumn : uint8_t {
  kDropped,
  kStart,
  kEnd,
  kLayer,
  kStyle,
  kName,
  kMarginL,
  kMarginR,
  kMarginV,
  kEffect,
  kText,
};

using SsaEventFormat = std::vector<SsaColumn>;

// The columns of a Format line; `names` is the text after "Format:".
[[nodiscard]] SsaEventFormat ParseSsaEventFormat(std::string_view names);
// What a script without an [Events] Format line is read by: the standard columns of its generation.
[[nodiscard]] SsaEventFormat StandardSsaEventFormat(bool ass);
// The [Events] header and the Format line of the block layout, each followed by `eol`: the end of the CodecPrivate.
[[nodiscard]] std::string SsaBlockFormatLines(bool ass, std::string_view eol);

// One Dialogue line: its Start and End texts, and its block after the ReadOrder ("Layer,Style,...,Effect,Text").
struct SsaDialogueFields {
  std::string_view start, end;
  std::string block;
};

// Splits the text after "Dialogue:" by the format: one value per column up to the next comma, Text (which may hold
// commas) the rest of the line; columns the line or the format lacks are empty. False when the format has no Start
// or no End column, or the line no value for them.
[[nodiscard]] bool SplitSsaDialogue(const SsaEventFormat& format, std::string_view fields, SsaDialogueFields& out);

}  // namespace qva::mux
