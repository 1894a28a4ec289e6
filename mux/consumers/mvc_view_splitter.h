// The views of an H.264 MVC stream. The splitter listens to the input's H.264 consumer, passes the init record on,
// keeps a map of where each parameter set, slice and prefix NAL unit lies and to which view it belongs, and moves
// the bytes of each access unit, NAL unit by NAL unit, into one of two byte stores (parser managers of the
// pass-through type), each of which then announces a per-view access unit.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include "spl/core/event_records.h"
#include "spl/core/stream_state.h"

namespace qva {

class CParserManager;

class MVCViewSplitter : public SPL::BaseNotify, public SPL::StreamState<SPL::E_GenericParserState> {
 public:
  static constexpr uint16_t kUnknown = 0xFFFF;
  static constexpr uint32_t kViews = 2;

  explicit MVCViewSplitter(CParserManager* parent);
  ~MVCViewSplitter() override;
  MVCViewSplitter(const MVCViewSplitter&) = delete;
  MVCViewSplitter& operator=(const MVCViewSplitter&) = delete;

  void Notify(SPL::StreamStateHelper* source) override;
  // The byte store of view 0 or 1; null before the init record or for other views.
  [[nodiscard]] CParserManager* ViewParser(uint32_t view) const;

 private:
  struct NalEntry {
    uint16_t view_id = kUnknown;
    uint16_t pps_id = kUnknown;
    uint16_t sps_id = kUnknown;
  };
  struct ViewRoute {
    int64_t routedBytes = 0;  // the view store's write position
    int64_t auStart = 0;      // where the view's access unit in progress starts
  };

  void CreateViewParsers();
  [[nodiscard]] bool HasRoom(const SPL::au_struct& au) const;
  // Resolves the view of every entry through the parameter-set ids that slices name.
  void UpdateViewOrder();
  void RouteNalUnits(const SPL::au_struct& au);
  // Moves `length` bytes from the parent's read side into the view's store; false when they did not fit.
  bool Route(uint32_t view, int64_t length);

  CParserManager* parent_;
  SPL::BaseEventParser<SPL::init_struct> initEvent_;
  std::array<ViewRoute, kViews> routes_{};
  std::array<std::unique_ptr<CParserManager>, kViews> viewParsers_;
  std::map<int64_t, NalEntry> nalMap_;
};

}  // namespace qva
