/*
 * Gathers the characters a subtitle stream uses and reduces a font to them, writing the result to
 * the caller's buffer. One pass over the stream fills a vector of entries, each with its own
 * character set, so a smaller font can be tried from a shorter run of entries without reading the
 * file again. When a size limit forces that, the caller's entry index moves past the covered ones,
 * and passing it back in continues from there.
 */
#include "fonts/subtitle_font.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "container/container_layer.h"
#include "container/query_ids.h"
#include "fonts/font_buffer_io.h"
#include "fonts/font_reduction.h"

namespace qva::fonts {
namespace {

constexpr uint32_t kReadBlockSize = 100'000;
constexpr uint32_t kMaxCodePoints = 512'000;
constexpr uint32_t kMaxEntryCodePoints = 10'000;
constexpr int kMaxRetries = 10;

struct Entry {
  std::vector<uint32_t> codes;  // sorted, distinct
  uint64_t start = 0;
};

// UTF-8 with every byte that does not begin a valid sequence taken as its Latin-1 character.
std::vector<uint32_t> DecodeText(std::span<const uint8_t> text) {
  std::vector<uint32_t> codes;
  // Stops at the first zero byte or at the entry limit, which counts characters before duplicates
  // are removed.
  for (size_t i = 0; i < text.size() && text[i] != 0 && codes.size() < kMaxEntryCodePoints;) {
    uint8_t lead = text[i];
    size_t length = lead < 0x80             ? 1
                    : (lead & 0xE0) == 0xC0 ? 2
                    : (lead & 0xF0) == 0xE0 ? 3
                    : (lead & 0xF8) == 0xF0 ? 4
                                            : 0;
    uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool valid = length != 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      valid = (text[i + k] & 0xC0) == 0x80;
      code = code << 6 | (text[i + k] & 0x3F);
    }
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms, surrogates and values past the Unicode range. C3 A9 gives 3 << 6 |
    // 0x29 = 0xE9 and passes; C0 80 gives 0, below the two-byte minimum 0x80, and fails.
    valid = valid && code >= kSmallest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    if (!valid) {
      // Only the lead byte is consumed, so the byte after it is tried as a new lead: C0 80 yields
      // 0xC0, then 0x80.
      codes.push_back(lead);
      ++i;
      continue;
    }
    codes.push_back(code);
    i += length;
  }
  std::ranges::sort(codes);
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  return codes;
}

// Reads every entry from `first` on, once. Negative: the layer's failure.
int32_t CollectEntries(const char16_t* file, uint32_t stream, uint32_t first, std::vector<Entry>& entries,
                       void* context, SubtitleFontProgressFn progress) {
  ContainerHandle* handle = nullptr;
  if (int32_t e = L1_OpenContainer(&handle, file, nullptr); e < 0) return e;
  int32_t result = L1_SetTitle(handle, 0);
  if (result >= 0) result = L1_SetTitleActiveStream(handle, int32_t(BlockType::kSubtitle), int32_t(stream), 1);
  QueryValue text_mode{.type = 2, .size = 1, .data = {.flag = 1}};
  int32_t mode = result >= 0 ? L1_SetReaderInfo(handle, QVA_QID_SET_SRT_OUTPUT_TEXT, &text_mode, 0, nullptr) : -1;
  if (result >= 0 && mode == 0) {
    ContainerBlock block;
    if (L1_InitReadBlock(&block, kReadBlockSize) == 0) {
      for (uint32_t index = 0;; ++index) {
        int32_t kind = 0, number = 0;
        block.size = 0;
        if (L1_ReadNextBlock(handle, &kind, &number, &block, 0) != 0) break;
        // Earlier blocks are still read, because the index counts from the start of the stream;
        // they are neither stored nor reported.
        if (index < first) continue;
        entries.push_back({DecodeText({block.data, std::min(block.size, block.capacity)}), uint64_t(block.time)});
        if (progress) progress(context, index, 0, 0, 0, 0, 0, 0, 0);
      }
      L1_FreeReadBlock(&block);
    } else {
      result = -10;
    }
  }
  // Reached on every path once the container is open; the close result is dropped so that an
  // earlier failure is what gets returned.
  static_cast<void>(L1_CloseContainer(handle));
  return result < 0 ? result : 0;
}

// The characters of the first `count` entries. A non-empty set also holds the spaces that the override codes \h
// and \n stand for.
std::vector<uint32_t> CharactersOf(const std::vector<Entry>& entries, size_t count) {
  std::vector<uint32_t> codes;
  for (size_t i = 0; i < count; ++i) codes.insert(codes.end(), entries[i].codes.begin(), entries[i].codes.end());
  if (!codes.empty()) codes.insert(codes.end(), {0x20, 0xA0});
  std::ranges::sort(codes);
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  // The list is sorted by now, so the cut drops the highest code points.
  if (codes.size() > kMaxCodePoints) codes.resize(kMaxCodePoints);
  return codes;
}

Bytes Subset(ByteView font, const std::vector<Entry>& entries, size_t count) {
  return ReduceFont(font, CharactersOf(entries, count));
}

}  // namespace
}  // namespace qva::fonts

int32_t SubtitleFont_CreateSubset(const char16_t* subtitle_file, uint32_t stream_index, uint32_t requested_size,
                                  uint32_t* first_entry, const uint8_t* font, uint32_t font_size, uint8_t* output,
                                  uint32_t* output_size, uint64_t* first_time, uint64_t* last_time,
                                  void* progress_context, SubtitleFontProgressFn progress) {
  using namespace qva::fonts;
  if (!subtitle_file || !first_entry || !font || !output || !output_size) return -2;
  // The buffer size must be taken before the zero is stored, since the same variable carries both.
  const uint32_t capacity = *output_size;
  const uint32_t original_first = *first_entry;
  *output_size = 0;
  std::vector<Entry> entries;
  if (CollectEntries(subtitle_file, stream_index, *first_entry, entries, progress_context, progress) < 0) return -1;
  qva::ByteView source(font, font_size);

  size_t covered = entries.size();
  qva::Bytes subset = Subset(source, entries, covered);
  bool reduced = false;
  if (requested_size != 0 && subset.size() > requested_size) {
    reduced = true;
    for (int retry = 0;; ++retry) {
      // Keep the share of the entries that the requested size allows.
      double keep = double(requested_size) / double(std::max<size_t>(subset.size(), 1));
      // With a limit of 30,000, a 60,000-byte subset of 200 entries is retried with 100; if that
      // gives 40,000, the next try has 75.
      covered = std::max<size_t>(1, static_cast<size_t>(keep * double(covered)));
      subset = Subset(source, entries, covered);
      if (subset.size() <= requested_size) break;
      // A single entry that is still too large ends the search, as no shorter run is left. The
      // caller's index has not moved at this point.
      if (retry > kMaxRetries || covered == 1) {
        std::fputs("Failed because could not reduce to requested size!!!\n", stdout);
        return -3;
      }
    }
    *first_entry += static_cast<uint32_t>(covered);
  }
  // A call that began at entry 0 reports time 0, not that entry's own start. Later calls report
  // the start of their first entry.
  uint64_t first_start = original_first == 0 || entries.empty() ? 0 : entries.front().start;
  // This is the start of the last covered entry, not its end: with 75 covered from entry 0, it is
  // entry 74's start, and the next call begins at 75.
  uint64_t last_start = covered == 0 ? 0 : entries[covered - 1].start;
  if (first_time) *first_time = first_start;
  if (last_time) *last_time = last_start;
  // A font that exceeds the buffer is not copied and leaves the length at 0, but the return value
  // stays 0 or 1, so callers must check the length too.
  if (!subset.empty() && subset.size() <= capacity) {
    std::memcpy(output, subset.data(), subset.size());
    *output_size = static_cast<uint32_t>(subset.size());
  }
  if (progress)
    progress(progress_context, 0, 1, font_size, *output_size, uint32_t(first_start), uint32_t(first_start >> 32),
             uint32_t(last_start), uint32_t(last_start >> 32));
  return reduced ? 1 : 0;
}
