// The state of one AVI output being written, behind both AVI write modules: the output, the title or menu-media
// section being written, the menu and metadata RIFFs, and (AVI 2.0) the OpenDML settings, segments and indexes.
// The AVI 1.0 form (one RIFF 'AVI ' with an idx1 index) serves AVI 1.0 titles and every menu-media section; the
// OpenDML form (a RIFF 'AVI ' of limited size, RIFF 'AVIX' segments, standard and super indexes, LIST 'INFO')
// serves AVI 2.0 titles.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "avi/write/avi_riff_writer.h"
#include "avi/write/avi_write_title.h"
#include "avi/write/odml_index.h"
#include "container/module_interface.h"
#include "container/result_codes.h"

namespace qva::avi {

enum class AviWriteVersion { kAvi1, kAvi2 };

// AviIndexType: which indexes an AVI 2.0 title gets; any other value, none.
enum class AviIndexType : uint32_t {
  kIdx1 = 0,       // idx1 only
  kStdInStrl = 1,  // one standard index in each 'strl'
  kSuper = 2,      // super index in each 'strl', 'ixNN' chunks in 'movi'
  kStdInStrlAndIdx1 = 3,
  kSuperAndIdx1 = 4,
};

// What an index type writes.
struct AviIndexForm {
  bool idx1 = false;            // an idx1 chunk for the first RIFF (and an empty one after the last AVIX)
  bool strl_std_index = false;  // one standard index in each 'strl', in the room given to it
  bool super_index = false;     // a super index in each 'strl', naming the standard index chunks in 'movi'
};

// The form of each index type; any other value writes no index.
inline constexpr std::array<AviIndexForm, 5> kIndexForms = {{
    {.idx1 = true},                          // kIdx1
    {.strl_std_index = true},                // kStdInStrl
    {.super_index = true},                   // kSuper
    {.idx1 = true, .strl_std_index = true},  // kStdInStrlAndIdx1
    {.idx1 = true, .super_index = true},     // kSuperAndIdx1
}};
static_assert(kIndexForms.size() == static_cast<uint32_t>(AviIndexType::kSuperAndIdx1) + 1);

struct AviOdmlSettings {
  uint32_t riff_size = 0x40000000;  // limit of the first RIFF 'AVI '
  uint32_t avix_step = 0x80000000;  // limit of each RIFF 'AVIX'
  AviIndexType index_type = AviIndexType::kSuper;
  uint32_t std_entries = 16380;  // entries of a standard index before it is written out (room in 'strl': types 1, 3)
  uint32_t index_gap = 1000;     // kept and reported only
  uint32_t index_position = 2;   // AviIndexPosition; title blocks always write indexes after their data (2)
  uint32_t super_entries = 256;

  AviIndexForm index_form() const {
    const auto type = static_cast<uint32_t>(index_type);
    return type < kIndexForms.size() ? kIndexForms[type] : AviIndexForm{};
  }
  // Standard indexes are kept and written into 'movi' under a super index only with room for entries.
  bool movi_std_indexes() const { return index_form().super_index && std_entries != 0; }
};

// The warning of the block that an index of the title cannot list (its room in 'strl' is used up, or its super
// index is full). The block is written; the warning comes once per title.
inline constexpr int32_t kIndexShortfall = QVA_WARN_NONFATAL;

// A query the menu authoring tool sends to rewrite the start of the menu bytes in place.
inline constexpr uint32_t kQidPatchMenuData = 0x10070B;

class AviWriter {
 public:
  explicit AviWriter(AviWriteVersion version);

  // Output. A null name gives a writer without output, which QVA_QID_SET_FILE_NAME can give one later.
  [[nodiscard]] int32_t CreateFile(const char16_t* name, PoolHandle ctx);
  [[nodiscard]] int32_t AttachHost(bufstream_tt* host, PoolHandle ctx);
  // An existing file, to add or replace its RIFF 'META'.
  [[nodiscard]] int32_t OpenReadWrite(const char16_t* name, PoolHandle ctx);
  [[nodiscard]] int32_t Close();
  [[nodiscard]] int32_t Flush() { return out_.attached() ? out_.Flush() : 0; }

  [[nodiscard]] int32_t AddTitle(int32_t* id);
  [[nodiscard]] int32_t AddStream(int32_t kind, const void* format, int32_t* index);
  [[nodiscard]] int32_t WriteNextBlock(int32_t kind, int32_t index, const ContainerBlock* block);
  [[nodiscard]] int32_t WriteNextMenuMediaBlock(int32_t kind, int32_t index, const ContainerBlock* block);
  [[nodiscard]] int32_t FinishTitle();

  [[nodiscard]] int32_t AddMenu(uint32_t size, const uint8_t* menu);
  [[nodiscard]] int32_t AddMenuMedia();
  [[nodiscard]] int32_t FinishMenuMedia();

  [[nodiscard]] int32_t SetInfo(uint32_t qid, const QueryValue* value, int32_t index);
  [[nodiscard]] int32_t GetInfo(uint32_t qid, QueryValue* value, int32_t index);

 private:
  enum class Unit { kNone, kTitle, kSection };
  struct OdmlStream {
    AviStdIndex std_index;
    std::optional<AviSuperIndex> super_index;
  };

  bool odml() const { return version_ == AviWriteVersion::kAvi2 && unit_ == Unit::kTitle; }
  // Later titles and menu-media sections put the type code first in chunk ids and use '1idx'.
  bool order_flag() const { return title_count_ >= 2 || unit_ == Unit::kSection; }

  // Both forms.
  [[nodiscard]] int32_t WriteBlock(int32_t kind, int32_t index, const ContainerBlock* block);
  [[nodiscard]] int32_t WriteHeaderAndMovi();
  [[nodiscard]] int32_t RewriteHeader(uint32_t riff_size);
  Bytes HeaderBytes(uint32_t riff_size) const;
  [[nodiscard]] int32_t WriteChunk(AviWriteStream& stream, const ContainerBlock& block, uint32_t* chunk_id);
  [[nodiscard]] int32_t WriteIdx1();
  void ReserveIdx1();

  // AVI 1.0 form.
  [[nodiscard]] int32_t WriteClassicBlock(AviWriteStream& stream, const ContainerBlock& block);
  [[nodiscard]] int32_t FinishClassic();

  // OpenDML form.
  void CreateOdmlIndexes();
  // Bytes of index room that the title's 'strl' lists reserve.
  uint64_t IndexRoom() const;
  std::vector<Bytes> IndexChunks() const;
  Bytes InfoList() const;
  [[nodiscard]] int32_t WriteOdmlBlock(AviWriteStream& stream, const ContainerBlock& block);
  // The streams whose standard index a flush writes, in its order: the video (also when its index is empty), then
  // the audio and subtitle streams whose index holds entries; none when all are empty. `adding` names a stream
  // about to take an entry.
  std::vector<uint32_t> FlushOrder(std::optional<uint32_t> adding) const;
  // Begins a new segment when the block should not join the current one; kWriteFailure for a block that no
  // segment can hold.
  [[nodiscard]] int32_t PlaceInSegment(const AviWriteStream& stream, uint32_t size);
  uint64_t SegmentEndWith(const AviWriteStream& stream, uint32_t size) const;
  // What the block of `size` bytes whose data lies at `data_at` does in its stream's standard index.
  enum class StdEntry {
    kNone,        // the title keeps no standard index
    kListed,      // listed
    kUnnamed,     // listed in a standard index that the full super index cannot name: the index falls short
    kLeftOut,     // beyond the room of the 'strl' standard index: the index falls short
    kOutOfReach,  // its offset cannot be listed from the index's base: the block fails
  };
  StdEntry StdEntryOf(const OdmlStream& own, uint64_t data_at, uint32_t size) const;
  // Writes the standard indexes in FlushOrder and lists them in the super indexes; nothing when the title keeps
  // none in 'movi' or all are empty.
  [[nodiscard]] int32_t FlushStdIndexes();
  [[nodiscard]] int32_t BeginSegment();
  [[nodiscard]] int32_t CloseSegment(uint64_t movi_end);
  [[nodiscard]] int32_t FinishOdml();

  // The setters of SetInfo, one per family of queries, and the RIFFs after the titles.
  [[nodiscard]] int32_t SetFileName(uint32_t qid, const QueryValue& value, int32_t index);
  [[nodiscard]] int32_t SetStreamFormat(uint32_t qid, const QueryValue& value, int32_t index);
  [[nodiscard]] int32_t SetStreamName(uint32_t qid, const QueryValue& value, int32_t index);
  [[nodiscard]] int32_t SetOdmlSetting(uint32_t qid, const QueryValue& value, int32_t index);
  [[nodiscard]] int32_t SetText(uint32_t qid, const QueryValue& value, int32_t index);
  [[nodiscard]] int32_t WriteMeta(uint32_t qid, const QueryValue& value, int32_t index);
  [[nodiscard]] int32_t PatchMenu(uint32_t qid, const QueryValue& value, int32_t index);
  [[nodiscard]] int32_t UseFile(const char16_t* name, PoolHandle ctx);

  AviWriteVersion version_;
  PoolHandle ctx_ = nullptr;
  AviRiffWriter out_;
  uint64_t write_pos_ = 0;  // where the next record goes
  Unit unit_ = Unit::kNone;
  bool headers_written_ = false;
  size_t header_size_ = 0;  // bytes of the header as first written; the rewrite must match it
  uint32_t title_count_ = 0;
  uint32_t menu_sections_ = 0;
  AviWriteTitle title_;

  std::optional<uint64_t> menu_pos_;
  uint64_t menu_total_ = 0;  // bytes of the RIFF 'MENU', finished sections included
  uint32_t menu_bytes_ = 0;  // the caller's menu definition
  std::optional<uint64_t> meta_pos_;
  uint64_t meta_region_end_ = 0;  // end of the bytes that the RIFF 'META' (or its zero fill) occupies

  InterleaveInfo video_interleave_{.interval = 0, .fixed = 1, .priority_group = 0};
  InterleaveInfo subtitle_interleave_{.interval = 0, .fixed = 1, .priority_group = 0};
  InterleaveInfo byte_audio_interleave_{.interval = 5000000, .fixed = 0, .priority_group = 5};
  std::array<InterleaveInfo, kMaxAudioStreams> audio_interleave_;

  AviOdmlSettings settings_;
  std::string tool_version_ = "Quvo 4.0.0.0578";
  std::string profile_;
  std::vector<OdmlStream> indexes_;  // by stream number
  uint32_t segment_count_ = 0;       // RIFF 'AVIX' segments begun in the title
  uint64_t segment_start_ = 0;       // start of the current RIFF
  uint32_t blocks_in_segment_ = 0;
  uint32_t first_riff_size_ = 0;
  bool index_shortfall_told_ = false;
};

}  // namespace qva::avi
