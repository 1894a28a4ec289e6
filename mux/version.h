// The library's version, a build setting.
#pragma once

namespace qva::mux {

struct Version {
  int major, minor, patch, build;
};
inline constexpr Version kVersion{1, 0, 0, 1};

}  // namespace qva::mux
