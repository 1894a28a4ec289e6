// The AVI reader: one open AVI 1.0 or AVI 2.0 file, its titles and menu-media sections, their indexes, block
// reading and queries. The module's function table (avi_read_module.cpp) is a thin row of adapters over it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "avi/read/avi_byte_source.h"
#include "avi/read/avi_read_title.h"
#include "avi/read/avi_remote_access.h"
#include "container/module_interface.h"

namespace qva::avi {

class AviMenuReader;

// A stream's chunk as an index places it: its position and the chunks and ticks before it.
struct AviLocated {
  uint64_t position = 0;
  uint64_t chunks = 0;
  uint64_t ticks = 0;
};

// A chunk that a walk found for a stream.
struct AviChunk {
  uint64_t position = 0;
  uint32_t size = 0;
  AviStream* stream = nullptr;
  uint32_t segment = 0;
};

class AviReader {
 public:
  explicit AviReader(PoolHandle pool);
  ~AviReader();
  AviReader(const AviReader&) = delete;
  AviReader& operator=(const AviReader&) = delete;

  [[nodiscard]] int32_t Open(const char16_t* name, uintptr_t word_a, uintptr_t word_b);
  [[nodiscard]] int32_t SetTitle(int32_t index);
  [[nodiscard]] int32_t SetMenuMedia(int32_t index);
  [[nodiscard]] int32_t SetActive(AviTitle& title, int32_t kind, int32_t stream, int32_t active);
  [[nodiscard]] int32_t SetPosition(AviTitle& title, int32_t kind, int32_t stream, int64_t* time);
  [[nodiscard]] int32_t ReadNext(AviTitle& title, int32_t* kind, int32_t* stream, ContainerBlock* block);
  [[nodiscard]] int32_t ReadNextOfStream(AviTitle& title, int32_t kind, int32_t stream, ContainerBlock* block);
  [[nodiscard]] int32_t GetInfo(uint32_t qid, QueryValue* value, int32_t index);
  [[nodiscard]] int32_t SetInfo(uint32_t qid, const QueryValue* value, int32_t index);

  AviTitle& title() { return title_; }
  AviTitle& menu_media() { return menu_media_; }
  AviByteSource& source() { return source_; }
  AviMenuReader* menu() { return menu_.get(); }
  std::optional<uint64_t> menu_position() const { return menu_position_; }

  // The menu-side queries (avi_read_menu_queries.cpp); also reached through the menu reader's table.
  [[nodiscard]] int32_t QueryMenu(uint32_t qid, QueryValue* value, int32_t index);
  // Parses menu-media section `index` into the menu-media title for a query.
  [[nodiscard]] int32_t SelectMenuMediaForQuery(int32_t index);

 private:
  // The answers of GetInfo, one short function per query (avi_read_queries.cpp).
  friend struct AviInfoAnswers;

  // Header parsing (avi_header_parse.cpp).
  [[nodiscard]] int32_t ParseRiffStructure();
  [[nodiscard]] int32_t ParseTitleHeaders(AviTitle& title, int32_t index);
  [[nodiscard]] int32_t ParseHdrl(AviTitle& title, const RiffHeader& hdrl);
  [[nodiscard]] int32_t ParseStrl(AviTitle& title, const RiffHeader& strl, uint32_t& next_number);
  void ParseInfo(const RiffHeader& info);
  void ScanSegments(AviTitle& title, uint64_t position);
  void ResetReadPositions(AviTitle& title);

  // Index and seeking (avi_read_index.cpp).
  [[nodiscard]] int32_t EnsureIndex(AviTitle& title, int64_t target_time);
  [[nodiscard]] int32_t LoadIdx1(AviTitle& title);
  [[nodiscard]] int32_t LoadOdml(AviTitle& title);
  void BuildSyncPoints(AviTitle& title);
  void IndexOnTheFly(AviTitle& title, const AviChunk& chunk);
  bool IsKeyFrame(AviTitle& title, const AviChunk& chunk);
  const AviSyncPoint* SyncPointFor(const AviTitle& title, int64_t time) const;
  void PlaceAtEntry(AviTitle& title, AviStream& stream, size_t entry);
  void ResumeAtSeekPositions(AviTitle& title);
  void CarryAlong(AviTitle& title, const AviStream& sought);
  [[nodiscard]] int32_t SyncTime(AviTitle& title, int64_t* time, bool next);

  // Lookups without a cached index (avi_cacheless_index.cpp).
  const std::vector<OdmlSuperEntry>& SuperIndex(AviStream& stream);
  bool Cacheless(AviTitle& title);
  // The key frame at or before `frame` (forward: at or after it).
  std::optional<AviLocated> CachelessKeyFrame(AviTitle& title, uint64_t frame, bool forward);
  // The first chunk of a stream that starts after a time.
  std::optional<AviLocated> CachelessChunkAfter(AviStream& stream, int64_t from);
  // The first chunk of a stream at or after a position, or the position itself when the stream has ended there.
  std::optional<AviLocated> CachelessChunkFrom(AviStream& stream, uint64_t position);
  void PlaceAt(AviTitle& title, AviStream& stream, const AviLocated& at);
  [[nodiscard]] int32_t CachelessSeek(AviTitle& title, AviStream& stream, int64_t* time);

  // Block reading (avi_block_reading.cpp).
  [[nodiscard]] int32_t NextChunk(AviTitle& title, AviChunk& chunk);
  [[nodiscard]] int32_t NextChunkOfStream(AviTitle& title, AviStream& stream, AviChunk& chunk);
  // The chunk at `position` and its stream, moving `position` past it: kSkip for a list header or a chunk of no
  // kept stream, kEnd at the end of the segment or of the file, kDamaged for a chunk of a kept stream whose size
  // runs past its list (its stream counts it; it is not delivered).
  enum class Step { kChunk, kSkip, kEnd, kDamaged };
  Step ChunkAt(AviTitle& title, uint64_t& position, uint32_t segment, AviChunk& chunk);
  // Where the walk goes on after the damaged chunk at `position`: the next chunk that the index names, else the
  // next header that fits in the list, else the list's end.
  uint64_t ChunkAfterDamage(AviTitle& title, const AviSegment& seg, uint64_t position);
  static bool FitsInList(uint32_t code, uint32_t size, uint64_t position, uint64_t end);
  void Account(AviTitle& title, AviStream& stream, const AviChunk& chunk, ContainerBlock* block,
               const uint8_t* payload);
  [[nodiscard]] int32_t Deliver(AviTitle& title, AviChunk& chunk, ContainerBlock* block);

  PoolHandle pool_;
  AviByteSource source_;
  std::u16string name_;
  uintptr_t word_a_ = 0, word_b_ = 0;
  AviTitle title_;
  AviTitle menu_media_;
  std::optional<uint64_t> menu_position_;  // the RIFF 'MENU'
  std::optional<uint64_t> meta_position_;
  std::unique_ptr<AviMenuReader> menu_;
  std::string tool_text_, format_text_, profile_text_;
  AviRemoteAccess remote_access_;
  bool on_the_fly_ = true;
  bool use_index_ = true;
  bool cacheless_ = false;
  bool low_memory_ = false;
  uint32_t keyframe_gap_ = 0;
  bool odml_file_ = false;
  std::vector<uint8_t> scratch_;  // the reused buffer of the key-frame content test
};

}  // namespace qva::avi
