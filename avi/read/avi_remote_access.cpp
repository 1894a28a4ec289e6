/*
 * Keeps an owned copy of a record and rebuilds it on request, with text slots 0 to 5 going to
 * texts and 6 to 9 to more_texts.
 */
#include "avi/read/avi_remote_access.h"

namespace qva::avi {

void AviRemoteAccess::Store(const AviRemoteAccessRecord& record) {
  stored_ = true;
  scalars_ = AviRemoteAccessRecord{.flags = record.flags, .words = record.words};
  for (size_t i = 0; i < texts_.size(); ++i) {
    const char16_t* text = i < 6 ? record.texts[i] : record.more_texts[i - 6];
    texts_[i] = text != nullptr ? std::optional<std::u16string>(text) : std::nullopt;
  }
}

std::optional<AviRemoteAccessRecord> AviRemoteAccess::Get() const {
  if (!stored_) return std::nullopt;
  AviRemoteAccessRecord record = scalars_;
  for (size_t i = 0; i < texts_.size(); ++i) {
    // These pointers lead into texts_, so the next Store ends their validity.
    const char16_t* text = texts_[i] ? texts_[i]->c_str() : nullptr;
    (i < 6 ? record.texts[i] : record.more_texts[i - 6]) = text;
  }
  return record;
}

}  // namespace qva::avi
