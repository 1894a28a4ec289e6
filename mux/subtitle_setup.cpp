// Subtitle set-up: the SubtitleStreamFormat from the input's type and format record, for the containers that
// can carry the type (bitmap subtitles in AVI, text subtitles in Matroska).
#include <cstring>

#include "mux/engine.h"
#include "util/byte_order.h"

namespace qva::mux {

// Returns 0 with the input marked ready, or 1 after reporting the refusal to the host; a refused
// input keeps its previous `subtitle` and `ready` values.
int32_t MuxSetupSubtitleStream(MuxStream& input) {
  MuxInstance& instance = *input.instance;
  const bool avi = instance.avi_output();
  const int32_t type = input.settings.stream_type;
  uint32_t code = 0;
  const char* refusal = nullptr;
  switch (type) {
    case 281:
    case 291:
      if (avi)
        code = FourCc(type == 281 ? "QVSB" : "QVSA");
      else
        refusal = "QVSB and QVSA subtitles not supported in MKV container.";
      break;
    case 282:
    case 283:
    case 284:
      if (!avi)
        code = type == 282 ? FourCc("UTF8") : type == 283 ? FourCc("SSA") : FourCc("ASS");
      else
        refusal = "UTF8, SSA and ASS subtitles not supported in AVI container.";
      break;
    // Type 0 ends here as well, so a text input whose type is to be recognised must have been
    // through ParseHeader, which sets 282, 283 or 284, before this runs.
    default: refusal = "Unknown subtitle input stream.";
  }
  if (refusal) {
    instance.host.Error("%s", refusal);
    return 1;
  }
  SubtitleStreamFormat& subtitle = input.subtitle;
  subtitle = SubtitleStreamFormat{};
  // settings.format only tells whether a record exists; the bytes are read from the input's own
  // copy. Without a record the zeroed `format` stays, and rate, size and bit count become 0.
  const bool has_record = input.settings.format && ((type >= 281 && type <= 284) || type == 291);
  qva_subtitle_format format{};
  if (has_record) std::memcpy(&format, input.format_copy, sizeof format);
  subtitle.rate = format.rate;
  subtitle.scale = 10'000'000;
  subtitle.width = format.width;
  subtitle.height = format.height;
  subtitle.bit_count = format.bit_count;
  subtitle.handler = FourCc("quvo");
  subtitle.compression = code;
  subtitle.image_size = format.image_size;
  input.ready = true;
  return 0;
}

}  // namespace qva::mux
