// The RIFFs after the titles: the menu RIFF with its menu-media sections, and the metadata RIFF.
#include "avi/menu/menu_riff.h"
#include "avi/write/avi_writer.h"
#include "util/status.h"

namespace qva::avi {

int32_t AviWriter::AddMenu(uint32_t size, const uint8_t* menu) {
  if (headers_written_) return status::kFailure;
  if (menu == nullptr && size > 0) return status::kBadArgument;
  if (!out_.attached()) return status::kBadArgument;
  const uint64_t start = out_.end();
  const uint64_t total = kMenuBytesOffset + EvenUp(size);
  if (total - kChunkHeaderSize > UINT32_MAX) return status::kBadArgument;
  Bytes bytes = MenuRiffHeaders(total);
  Append(bytes, ByteView(menu, size));
  AppendPad(bytes, size);
  if (const int32_t result = out_.WriteAt(start, bytes); result != 0) return result;
  title_ = AviWriteTitle();
  menu_pos_ = start;
  menu_total_ = total;
  menu_bytes_ = size;
  ++menu_sections_;
  unit_ = Unit::kNone;
  write_pos_ = start + total;
  return status::kOk;
}

int32_t AviWriter::AddMenuMedia() {
  if (headers_written_) return status::kFailure;
  // Sections lie inside LIST 'QVNU', so they must follow the menu RIFF directly.
  if (!menu_pos_ || *menu_pos_ + menu_total_ != out_.end()) return status::kFailure;
  title_ = AviWriteTitle();
  write_pos_ = *menu_pos_ + menu_total_;
  title_.riff_start = write_pos_;
  ++menu_sections_;
  unit_ = Unit::kSection;
  return status::kOk;
}

int32_t AviWriter::WriteMeta(uint32_t, const QueryValue& value, int32_t) {
  const auto* blocks = static_cast<const AviMetadataBlocks*>(value.data.pointer);
  if (blocks == nullptr) return status::kBadArgument;
  if ((blocks->first == nullptr && blocks->first_size > 0) || (blocks->second == nullptr && blocks->second_size > 0))
    return status::kBadArgument;
  if (!out_.attached()) return status::kBadArgument;
  // An open title or section would be written over it.
  if (unit_ != Unit::kNone) return status::kFailure;
  const uint64_t old_end = out_.end();
  // Replacing a RIFF 'META' is safe only when nothing follows it.
  if (meta_pos_ && meta_region_end_ < old_end) return status::kFailure;
  const Bytes riff =
      MetaRiff(ByteView(blocks->first, blocks->first_size), ByteView(blocks->second, blocks->second_size));
  if (riff.size() - kChunkHeaderSize > UINT32_MAX) return status::kBadArgument;
  const uint64_t at = meta_pos_.value_or(old_end);
  if (const int32_t result = out_.WriteAt(at, riff); result != 0) return result;
  // A shorter RIFF over a longer one leaves no old bytes behind it.
  if (at + riff.size() < old_end) {
    if (const int32_t result = out_.WriteZerosAt(at + riff.size(), old_end - at - riff.size()); result != 0)
      return result;
  }
  write_pos_ = out_.end();
  // A host stream cannot be read back, so its RIFF 'META' is never found again: each one goes to the end.
  if (!out_.host()) {
    meta_pos_ = at;
    meta_region_end_ = out_.end();
  }
  return status::kOk;
}

int32_t AviWriter::PatchMenu(uint32_t, const QueryValue& value, int32_t) {
  if (!menu_pos_ || value.data.pointer == nullptr || value.size > menu_bytes_) return status::kBadArgument;
  return out_.WriteAt(*menu_pos_ + kMenuBytesOffset,
                      ByteView(static_cast<const uint8_t*>(value.data.pointer), value.size));
}

}  // namespace qva::avi
