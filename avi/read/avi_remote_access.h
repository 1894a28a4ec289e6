// The remote-access record of QVA_QID_SET_HTTP_AUTH and QVA_QID_GET_HTTP_AUTH. The reader opens files by name only;
// it keeps a copy of the record and gives it back, its texts owned by the reader until the container is closed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace qva::avi {

struct AviRemoteAccessRecord {
  std::array<const char16_t*, 6> texts{};
  std::array<uint8_t, 2> flags{};
  std::array<uint32_t, 3> words{};
  std::array<const char16_t*, 4> more_texts{};
};

class AviRemoteAccess {
 public:
  void Store(const AviRemoteAccessRecord& record);
  // Empty until a record was stored.
  std::optional<AviRemoteAccessRecord> Get() const;

 private:
  bool stored_ = false;
  AviRemoteAccessRecord scalars_;
  std::array<std::optional<std::u16string>, 10> texts_;
};

}  // namespace qva::avi
