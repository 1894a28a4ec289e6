// The shared steps of the format openers (for the files that define them).
#pragma once

#include <memory>
#include <new>
#include <type_traits>

#include "mux/consumers/event_consumer_base.h"
#include "mux/consumers/video_consumer.h"
#include "mux/parse/format_openers.h"
#include "mux/parse/parser_manager.h"
#include "spl/core/parser_processor.h"

namespace qva {

template <class Descriptor>
Descriptor* FormatOpeners::Get(CParserManager& m, FormatId id) {
  auto& slot = m.descriptors_.byFormat[static_cast<size_t>(id)];
  if (!slot) slot.reset(new (std::nothrow) Descriptor());
  return static_cast<Descriptor*>(slot.get());
}

template <class Processor, class Consumer>
bool FormatOpeners::CreatePipeline(CParserManager& m) {
  if (m.processor_) return false;
  auto processor = std::unique_ptr<Processor>(new (std::nothrow) Processor());
  auto consumer = std::unique_ptr<Consumer>(new (std::nothrow) Consumer(m.timeQueue_.get()));
  if (!processor || !consumer) return true;
  // A host frame rate that the track takes over the stream's own times the blocks too.
  if constexpr (std::is_base_of_v<CEventConsumerVideo, Consumer>) {
    if (m.settings_.video_fixed_frame_ticks > 0) consumer->FixFrameDuration(m.settings_.video_fixed_frame_ticks);
  }
  if (m.subscriber_) consumer->Subscribe(m.subscriber_);
  consumer->ReadUnitEndsFrom(&m);
  processor->GetStream()->Subscribe(consumer.get());
  m.consumer_ = std::move(consumer);
  m.processor_ = std::move(processor);
  return false;
}

template <class Consumer>
Consumer* FormatOpeners::ConsumerOf(CParserManager& m) {
  return dynamic_cast<Consumer*>(m.consumer_.get());
}

}  // namespace qva
