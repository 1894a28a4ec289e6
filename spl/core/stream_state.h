// Observer pair: a stream publishes a state value with the event that caused it to its subscribers.
#pragma once

#include <cstdint>
#include <vector>

#include "spl/core/events.h"

namespace SPL {

class StreamStateHelper;

class BaseNotify {
 public:
  virtual ~BaseNotify() = default;
  // Read source->GetEvent() and GetState() during the call; the event is gone when it returns.
  virtual void Notify(StreamStateHelper* source) = 0;
};

class StreamStateHelper {
 public:
  virtual ~StreamStateHelper() = default;

  // A subscriber is kept once, in subscription order.
  virtual void Subscribe(BaseNotify* subscriber);
  virtual void Unsubscribe(BaseNotify* subscriber);

  void NotifyAll();
  BaseEvent* GetEvent() const { return event_; }
  int32_t GetState() const { return state_; }

 protected:
  // The publishing protocol: state, then event, then every subscriber in order.
  void PublishRaw(int32_t state, BaseEvent* event) {
    state_ = state;
    event_ = event;
    NotifyAll();
  }

 private:
  std::vector<BaseNotify*> subscribers_;
  BaseEvent* event_ = nullptr;
  int32_t state_ = 0;
};

// The state value typed as the owner's enum.
template <class State>
class StreamState : public StreamStateHelper {
 public:
  State GetTypedState() const { return static_cast<State>(GetState()); }
  void Publish(State state, BaseEvent* event) { PublishRaw(static_cast<int32_t>(state), event); }
};

}  // namespace SPL
