#include "avi/menu/menu_riff.h"

#include <utility>

#include "avi/avi_fourcc_table.h"
#include "avi/avi_records.h"

namespace qva::avi {

Bytes MenuRiffHeaders(uint64_t total) {
  Bytes out;
  AppendListHeader(out, fourcc::kRiff, static_cast<uint32_t>(total - kChunkHeaderSize), fourcc::kMenu);
  AppendListHeader(out, fourcc::kList, static_cast<uint32_t>(total - kChunkHeaderSize - kListHeaderSize),
                   fourcc::kQvnu);
  return out;
}

Bytes MetaRiff(ByteView first, ByteView second) {
  const uint64_t blocks = EvenUp(first.size()) + EvenUp(second.size());
  Bytes out;
  out.reserve(kListHeaderSize * 2 + kChunkHeaderSize * 2 + blocks);
  AppendListHeader(out, fourcc::kRiff, static_cast<uint32_t>(32 + blocks), fourcc::kMeta);
  AppendListHeader(out, fourcc::kList, static_cast<uint32_t>(20 + blocks), fourcc::kQvta);
  for (const auto& [code, block] : {std::pair{fourcc::kQvgr, first}, std::pair{fourcc::kQvnd, second}}) {
    AppendChunkHeader(out, code, static_cast<uint32_t>(block.size()));
    Append(out, block);
    AppendPad(out, block.size());
  }
  return out;
}

}  // namespace qva::avi
