#include "spl/core/stream_state.h"

#include <algorithm>

namespace SPL {

void StreamStateHelper::Subscribe(BaseNotify* subscriber) {
  if (std::find(subscribers_.begin(), subscribers_.end(), subscriber) == subscribers_.end())
    subscribers_.push_back(subscriber);
}

void StreamStateHelper::Unsubscribe(BaseNotify* subscriber) {
  const auto found = std::find(subscribers_.begin(), subscribers_.end(), subscriber);
  if (found != subscribers_.end()) subscribers_.erase(found);
}

void StreamStateHelper::NotifyAll() {
  // By index, so that a subscriber may subscribe another during its call without invalidating the walk.
  for (size_t i = 0; i < subscribers_.size(); ++i) subscribers_[i]->Notify(this);
}

}  // namespace SPL
