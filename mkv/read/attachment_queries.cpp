// Queries about the attachments of the selected title and the links of its tracks to them.
#include <algorithm>

#include "mkv/read/mkv_read_module.h"
#include "mkv/read/query_answers.h"
#include "mkv/read/reader_queries.h"

namespace qva::mkv {
namespace {

const Attachment* IndexedAttachment(const Query& q) {
  if (!q.seg || q.index < 0 || size_t(q.index) >= q.seg->attachments.size()) return nullptr;
  return &q.seg->attachments[size_t(q.index)];
}

uint32_t DataSize32(const Attachment& attachment) {
  return uint32_t(std::min<uint64_t>(attachment.data_size, UINT32_MAX));
}

}  // namespace

int32_t AnswerAttachmentSize(const Query& q) {
  const Attachment* attachment = IndexedAttachment(q);
  if (!attachment) return kFailure;
  SetU32(q.value, DataSize32(*attachment));
  return 0;
}

// The names and times of attachment `index`, and its bytes when the caller's record points at room for them.
int32_t AnswerAttachmentInfo(const Query& q) {
  const Attachment* attachment = IndexedAttachment(q);
  if (!attachment) return kAttachmentFailure;
  if (!q.value->data.pointer || q.value->size < sizeof(AttachmentRecord)) return kTooSmall;
  auto* record = static_cast<AttachmentRecord*>(q.value->data.pointer);
  const uint8_t* data = record->data;
  *record = AttachmentRecord{};
  record->identifier = attachment->uid;
  CopyWide(record->file_name, 256, attachment->name);
  CopyWide(record->mime_type, 256, attachment->mime_type);
  CopyWide(record->description, 1000, attachment->description);
  record->data_size = DataSize32(*attachment);
  record->start_time = attachment->start_time;
  record->end_time = attachment->end_time;
  record->data = data;
  if (data && attachment->data_size > 0 &&
      ReadAt(q.reader.source(), attachment->data_position, const_cast<uint8_t*>(data), record->data_size) != 0) {
    return kAttachmentFailure;
  }
  q.value->type = uint8_t(QueryValueType::kBuffer);
  return 0;
}

int32_t AnswerAttachmentLinkCount(const Query& q) {
  const TrackRecord* track = q.track();
  if (!track) return kFailure;
  SetU32(q.value, uint32_t(track->attachment_links.size()));
  return 0;
}

// The index of the attachment that each AttachmentLink of the track names; -1 and
// QVA_ERR_ATTACHMENT_LINK_INVALID for a link that names none.
int32_t AnswerAttachmentLinks(const Query& q) {
  const TrackRecord* track = q.track();
  if (!track || track->attachment_links.empty()) return kFailure;
  auto* links = static_cast<MkvAttachmentLinks*>(q.value->data.pointer);
  if (!links || q.value->size < sizeof(MkvAttachmentLinks)) return kTooSmall;
  if (!links->indexes || links->capacity < track->attachment_links.size()) return kTooSmall;
  const std::vector<Attachment>& attachments = q.seg->attachments;
  int32_t result = 0;
  for (size_t i = 0; i < track->attachment_links.size(); ++i) {
    auto named = std::find_if(attachments.begin(), attachments.end(),
                              [&](const Attachment& a) { return a.uid == track->attachment_links[i]; });
    if (named == attachments.end()) {
      links->indexes[i] = -1;
      result = int32_t(QVA_ERR_ATTACHMENT_LINK_INVALID);
    } else {
      links->indexes[i] = int32_t(named - attachments.begin());
    }
  }
  return result;
}

}  // namespace qva::mkv
