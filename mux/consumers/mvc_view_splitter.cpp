/*
 * Splits the access units of an MVC stream into one byte store per view. Notify records parameter
 * sets, slices and prefixes in nalMap_ by stream position; when an access unit arrives, it is
 * queued at the parent, and the oldest queued unit is routed if the stores have room. Routing
 * first resolves the views of the entries, then moves the bytes in stream order and erases the
 * entries it has used. The stores are created at the init record.
 */
#include "mux/consumers/mvc_view_splitter.h"

#include <algorithm>

#include "mux/consumers/event_consumer_base.h"
#include "mux/parse/parser_manager.h"
#include "spl/h264/h264_parameter_sets.h"
#include "spl/h264/h264_slice.h"

namespace qva {
namespace {

using namespace SPL_H264;

constexpr uint32_t kViewRingSize = 0x800000;
constexpr uint32_t kViewRingReserve = 256;
constexpr uint32_t kViewQueueCapacity = 500;
constexpr int32_t kPassThroughType = 11;

// Clamps to 0xFFFE, so that no identifier from the stream can be taken for kUnknown: 70000 becomes
// 65534.
uint16_t Id(uint32_t value) { return static_cast<uint16_t>(std::min<uint32_t>(value, 0xFFFE)); }

}  // namespace

MVCViewSplitter::MVCViewSplitter(CParserManager* parent) : parent_(parent) {}

MVCViewSplitter::~MVCViewSplitter() = default;

CParserManager* MVCViewSplitter::ViewParser(uint32_t view) const {
  return view < kViews ? viewParsers_[view].get() : nullptr;
}

void MVCViewSplitter::Notify(SPL::StreamStateHelper* source) {
  SPL::BaseEvent* event = source->GetEvent();
  if (!event) return;
  const int64_t p = event->GetPosition();
  if (const auto* sps = EventPayload<H264HdrSeqParSet>(event)) {
    nalMap_[p] = {kUnknown, kUnknown, Id(sps->seq_parameter_set_id)};
  } else if (const auto* subset = EventPayload<H264HdrSubSetSeqParSet>(event)) {
    nalMap_[p] = {kUnknown, kUnknown, Id(subset->seq_parameter_set_id)};
  } else if (const auto* pps = EventPayload<H264HdrPictParSet>(event)) {
    nalMap_[p] = {kUnknown, Id(pps->pic_parameter_set_id), Id(pps->seq_parameter_set_id)};
  } else if (const auto* slice = EventPayload<H264HdrSlice>(event)) {
    // Such a slice names its picture parameter set but no view, while the prefix names only the
    // view. Joined in one entry they tell UpdateViewOrder which view the set serves.
    if (slice->view_id == kNoViewId && !nalMap_.empty()) {
      // A base-view slice completes the prefix NAL unit before it.
      nalMap_.rbegin()->second.pps_id = Id(slice->pic_parameter_set_id);
    } else {
      nalMap_[p] = {slice->view_id, Id(slice->pic_parameter_set_id), kUnknown};
    }
  } else if (const auto* prefix = EventPayload<H264HdrPrefix>(event)) {
    nalMap_[p] = {prefix->view_id, kUnknown, kUnknown};
  } else if (const auto* unit = EventPayload<SPL::au_struct>(event)) {
    if (source->GetState() != SPL::GenericAccessUnit) return;
    SPL::au_struct copy = *unit;
    copy.routed = 1;
    (void)parent_->PushAu(copy);
    SPL::au_struct oldest = parent_->GetAu(0);
    oldest.routed = 1;
    // At most one unit is routed per notification; without room its bytes and map entries stay
    // where they are.
    if (parent_->QueuedAuCount() > 0 && HasRoom(oldest)) RouteNalUnits(oldest);
  } else if (const auto* init = EventPayload<SPL::init_struct>(event)) {
    // The stores have to exist before the init record is published, so that a listener can already
    // get them from ViewParser.
    CreateViewParsers();
    SPL::init_struct forwarded = *init;
    initEvent_.Set(&forwarded, 0, nullptr, 0, false);
    Publish(SPL::GenericInit, &initEvent_);
    for (auto& view : viewParsers_)
      if (view) view->DetectAndOpen(0);
  }
}

void MVCViewSplitter::CreateViewParsers() {
  ParserSettingsHead settings;
  settings.stream_type = kPassThroughType;
  for (uint32_t view = 0; view < kViews; ++view) {
    viewParsers_[view] = CParserManager::Create(kViewRingSize, kViewRingReserve, nullptr, settings, kViewQueueCapacity);
    routes_[view] = {};
  }
}

// Asks room for the whole unit in each store, because the split between the views is not known at
// this point.
bool MVCViewSplitter::HasRoom(const SPL::au_struct& au) const {
  return std::all_of(viewParsers_.begin(), viewParsers_.end(),
                     [&](const auto& view) { return !view || view->GetFreeSize() >= au.size; });
}

// Walks from the newest entry to the oldest, because slices follow the parameter sets they refer
// to. A slice of view 1 with picture set 3 gives by_pps[3] = 1; a picture set entry 3 that names
// sequence set 2 then gets view 1 and gives by_sps[2] = 3; the entry of sequence set 2 gets
// picture set 3 and view 1 through both maps.
void MVCViewSplitter::UpdateViewOrder() {
  std::map<uint16_t, uint16_t> by_pps;  // pps id -> view id
  std::map<uint16_t, uint16_t> by_sps;  // sps id -> pps id
  int failures = 0;
  bool clean = false;
  // A single failure allows one more pass with the maps already filled; the second one ends the
  // search. Entries still unresolved keep kUnknown.
  while (!clean && failures < 2) {
    clean = true;
    for (auto it = nalMap_.rbegin(); it != nalMap_.rend(); ++it) {
      NalEntry& e = it->second;
      if (e.view_id != kUnknown) {
        by_pps[e.pps_id] = e.view_id;
      } else if (by_pps.count(e.pps_id)) {
        e.view_id = by_pps[e.pps_id];
        by_sps[e.sps_id] = e.pps_id;
      } else if (by_sps.count(e.sps_id)) {
        e.pps_id = by_sps[e.sps_id];
        if (by_pps.count(e.pps_id)) {
          e.view_id = by_pps[e.pps_id];
          by_sps[e.sps_id] = e.pps_id;
        } else {
          ++failures;
          clean = false;
        }
      } else {
        ++failures;
        clean = false;
      }
    }
  }
}

bool MVCViewSplitter::Route(uint32_t view, int64_t length) {
  if (length <= 0) return true;
  CParserManager* store = viewParsers_[view].get();
  if (!store) {
    // Without a store the bytes still leave the parent's ring in order.
    parent_->Release(static_cast<uint32_t>(length));
    return true;
  }
  MuxAuInfo unit;
  unit.byte_count = static_cast<uint32_t>(length);
  if (store->PushFromParser(&unit, parent_) != unit.byte_count) return false;
  (void)store->AdvanceScan(static_cast<int32_t>(length));  // a view store parses nothing
  // Counted only once the whole piece is in the store, because the per-view units take their
  // positions and sizes from this sum.
  routes_[view].routedBytes += length;
  return true;
}

void MVCViewSplitter::RouteNalUnits(const SPL::au_struct& au) {
  UpdateViewOrder();
  const int64_t start = au.position;
  const int64_t end = au.position + au.size;
  // Bytes before the unit belong to none: they leave the parent's ring.
  if (parent_->ReadPosition() < start) parent_->Release(static_cast<uint32_t>(start - parent_->ReadPosition()));
  // Each piece of the unit goes to the view of the NAL unit it starts with, clipped to the unit; bytes that no
  // entry describes, and entries of unknown views, go to view 0.
  int64_t at = start;
  uint32_t view = 0;
  // For a unit at 100 to 400 with entries at 100 (view 0) and 300 (view 1), the loop moves 200
  // bytes to view 0 and the call after it moves the last 100 to view 1. Entries at or past the end
  // stay for later units.
  for (auto it = nalMap_.begin(); it != nalMap_.end() && it->first < end;) {
    const int64_t from = std::max(it->first, start);
    if (from > at && !Route(view, from - at)) return;
    at = std::max(at, from);
    view = it->second.view_id < kViews ? it->second.view_id : 0;
    it = nalMap_.erase(it);
  }
  if (!Route(view, end - at)) return;
  for (uint32_t v = 0; v < kViews; ++v) {
    if (!viewParsers_[v]) continue;
    ViewRoute& route = routes_[v];
    // The copy keeps the input unit's times, so both views share them; position and size are
    // replaced by offsets in the view's own store.
    SPL::au_struct copy = au;
    copy.size = copy.payload_size = static_cast<uint32_t>(route.routedBytes - route.auStart);
    copy.position = route.auStart;
    route.auStart = route.routedBytes;
    viewParsers_[v]->SendBinaryAu(&copy);
  }
}

}  // namespace qva

namespace qva {

CParserManager* CParserManager::MvcViewParser(uint32_t view) const {
  // The cast holds only as long as mvcSplitter_ owns nothing but an MVCViewSplitter.
  auto* splitter = static_cast<MVCViewSplitter*>(mvcSplitter_.get());
  return splitter ? splitter->ViewParser(view) : nullptr;
}

}  // namespace qva
