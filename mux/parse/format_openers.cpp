#include "mux/parse/format_openers.h"

#include "mux/parse/format_openers_impl.h"

namespace qva {
namespace {

enum Kind : uint8_t { kVideo, kAudio };

struct OpenerEntry {
  Kind kind;
  FormatOpeners::Opener open;
};

// The probe order: video first, since audio sync words are short and turn up inside video by chance.
constexpr OpenerEntry kOpeners[] = {
    // clang-format off
    {kVideo, FormatOpeners::OpenDv},
    {kVideo, FormatOpeners::OpenVes},
    {kVideo, FormatOpeners::OpenH264},
    {kVideo, FormatOpeners::OpenHevc},
    {kVideo, FormatOpeners::OpenVc1},
    {kVideo, FormatOpeners::OpenMpeg4},
    {kVideo, FormatOpeners::OpenJ2k},
    {kVideo, FormatOpeners::OpenVc3},
    {kAudio, FormatOpeners::OpenAc3},
    {kAudio, FormatOpeners::OpenAac},
    {kAudio, FormatOpeners::OpenLoas},
    {kAudio, FormatOpeners::OpenAes},
    {kAudio, FormatOpeners::OpenDts},
    {kAudio, FormatOpeners::OpenDtsHd},
    // clang-format on
};

}  // namespace

bool FormatOpeners::Parse(CParserManager& m) { return m.Parse(0); }

int64_t FormatOpeners::ScanPosition(CParserManager& m) { return m.ScanPosition(); }

bool FormatOpeners::MoreData(const CParserManager& m) { return m.moreData_; }

void FormatOpeners::RewindAudio(CParserManager& m) {
  // Descriptors made later start fresh anyway.
  m.descriptors_ = {};
}

bool FormatOpeners::OpenElementary(CParserManager& m, const uint8_t* data, uint32_t size, uint32_t kindHint) {
  const bool video = kindHint == 0 || (kindHint & kKindHintVideo);
  const bool audio = kindHint == 0 || (kindHint & kKindHintAudio);
  for (const OpenerEntry& entry : kOpeners) {
    if (entry.kind == kVideo ? !video : !audio) continue;
    if (entry.kind == kAudio && m.init_.stream_type != 0) break;
    if (!entry.open(m, data, size)) return false;
    // An opener whose headers did not check out leaves nothing behind for the next format.
    if (m.processor_ || m.consumer_) m.DiscardOpenAttempt();
  }
  return true;
}

}  // namespace qva
