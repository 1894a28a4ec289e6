#include "avi/read/avi_reader.h"

#include "avi/menu/avi_menu_reader.h"
#include "container/query_ids.h"
#include "container/result_codes.h"
#include "util/status.h"

namespace qva::avi {
namespace {
constexpr int32_t kOpenFailure = -3;
}

AviReader::AviReader(PoolHandle pool) : pool_(pool) { menu_media_.menu_media = true; }
AviReader::~AviReader() = default;

int32_t AviReader::Open(const char16_t* name, uintptr_t word_a, uintptr_t word_b) {
  word_a_ = word_a;
  word_b_ = word_b;
  name_ = name;
  if (name_.size() >= 6 && name_.starts_with(u"http:")) return QVA_ERR_REMOTE_FILE_UNSUPPORTED;
  if (source_.Open(name, pool_) != status::kOk) return kOpenFailure;
  const int32_t result = ParseRiffStructure();
  // Only errors close the file. An unknown menu version is a warning (a positive code): the titles stay readable.
  if (result < 0) source_.Close();
  return result;
}

int32_t AviReader::SetTitle(int32_t index) {
  ResetReadPositions(title_);
  on_the_fly_ = true;
  const int32_t result = ParseTitleHeaders(title_, index);
  if (result < 0) return result;
  if (menu_ != nullptr || odml_file_) on_the_fly_ = false;
  // The file's index gives the key frames, so it is read before the first block. A damaged index leaves the title
  // readable; seeking then answers the index's failure.
  (void)EnsureIndex(title_, 0);
  return result;
}

int32_t AviReader::SetMenuMedia(int32_t index) {
  ResetReadPositions(menu_media_);
  if (ParseTitleHeaders(menu_media_, index) != status::kOk) return QVA_ERR_SCAN_RIFF_FAILURE;
  (void)EnsureIndex(menu_media_, 0);
  return status::kOk;
}

// The menu-media title has read positions of its own: a query leaves the title's reading where it was.
int32_t AviReader::SelectMenuMediaForQuery(int32_t index) {
  if (index == menu_media_.selected) return status::kOk;
  const int32_t result = ParseTitleHeaders(menu_media_, index);
  return result == QVA_ERR_NO_INDEX_FOUND ? status::kOk : result;
}

int32_t AviReader::SetActive(AviTitle& title, int32_t kind, int32_t index, int32_t active) {
  AviStream* stream = nullptr;
  if (kind == int32_t(BlockType::kVideo)) {
    stream = title.video ? &*title.video : nullptr;  // whatever the index
  } else if ((kind == int32_t(BlockType::kAudio) || kind == int32_t(BlockType::kSubtitle)) && index >= 0 && index < 8) {
    stream = title.Find(BlockType(kind), index);
  } else {
    return QVA_ERR_INVALID_STREAM;
  }
  // A read state that names no kept stream takes part in nothing; the next header parse clears every flag.
  if (stream != nullptr) stream->state.active = active != 0;
  return status::kOk;
}

int32_t AviReader::SetInfo(uint32_t qid, const QueryValue* value, int32_t index) {
  switch (qid) {
    case QVA_QID_SET_MIN_MEM_USAGE: low_memory_ = value->data.flag != 0; return status::kOk;
    case QVA_QID_USE_CACHELESS_INDEX: cacheless_ = value->data.flag != 0; return status::kOk;
    case QVA_QID_ON_THE_FLY_INDEX:
      if (value->data.flag == 0) {
        on_the_fly_ = false;
      } else if (!odml_file_ && menu_ == nullptr && title_.indexed_end == 0) {
        on_the_fly_ = true;
      }
      return status::kOk;
    case QVA_QID_SET_HTTP_AUTH:
      if (value->data.pointer == nullptr) return status::kBadArgument;
      remote_access_.Store(*static_cast<const AviRemoteAccessRecord*>(value->data.pointer));
      return status::kOk;
    case QVA_QID_SET_KEYFRAME_GAP:
      keyframe_gap_ = value->data.u32;
      if (title_.index_loaded && title_.index_from_file) BuildSyncPoints(title_);
      return status::kOk;
    default: break;
  }
  if (menu_ == nullptr) return QVA_ERR_MENU_MODULE_NULL;
  return menu_->SetInfo(qid, index);
}

}  // namespace qva::avi
