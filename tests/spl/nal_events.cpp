#include "tests/spl/nal_events.h"

#include <algorithm>

namespace qva::test {

std::string FirstDifference(const std::vector<NalEvent>& a, const std::vector<NalEvent>& b) {
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] == b[i]) continue;
    std::string text = "event " + std::to_string(i) + ": state " + std::to_string(a[i].state) + "/" +
                       std::to_string(b[i].state) + ", position " + std::to_string(a[i].position) + "/" +
                       std::to_string(b[i].position) + ", type " + std::to_string(a[i].nal_unit_type) + "/" +
                       std::to_string(b[i].nal_unit_type);
    for (size_t j = 0; j < std::min(a[i].fields.size(), b[i].fields.size()); ++j) {
      if (a[i].fields[j] != b[i].fields[j])
        return text + ", " + a[i].fields[j].first + " " + std::to_string(a[i].fields[j].second) + "/" +
               b[i].fields[j].first + " " + std::to_string(b[i].fields[j].second);
    }
    return text + ", " + std::to_string(a[i].fields.size()) + "/" + std::to_string(b[i].fields.size()) + " fields";
  }
  return a.size() == b.size() ? "" : "counts " + std::to_string(a.size()) + "/" + std::to_string(b.size());
}

}  // namespace qva::test
