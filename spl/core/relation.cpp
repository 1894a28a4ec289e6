#include "spl/core/relation.h"

#include <algorithm>

#include "spl/core/critical_section.h"

namespace SPL {
namespace {

// Addresses of relations that are to delete themselves when detached. Nothing adds to it, so it stays empty;
// the constructor still honours it, under its own leaf lock.
struct RelationRegistry {
  CriticalSection lock;
  std::vector<const void*> addresses;
};

RelationRegistry& Registry() {
  static RelationRegistry registry;
  return registry;
}

template <class T>
bool AppendOnce(std::vector<T*>& list, T* item) {
  if (std::find(list.begin(), list.end(), item) != list.end()) return false;
  list.push_back(item);
  return true;
}

}  // namespace

BaseRelation::BaseRelation() {
  RelationRegistry& registry = Registry();
  AutoLock lock(&registry.lock);
  const auto found = std::find(registry.addresses.begin(), registry.addresses.end(), this);
  if (found != registry.addresses.end()) {
    self_delete_ = true;
    registry.addresses.erase(found);
  }
}

void BaseRelation::DetachAll() {
  while (!children_.empty()) {
    BaseRelation* child = children_.back();
    children_.pop_back();
    child->DetachAll();
  }
  for (BaseRelation* parent : parents_) parent->RemoveChild(this);
  if (self_delete_) delete this;
}

void BaseRelation::RemoveChild(BaseRelation* child) {
  const auto found = std::find(children_.begin(), children_.end(), child);
  if (found != children_.end()) children_.erase(found);
}

void BaseRelation::AddChild(BaseRelation* child) {
  if (AppendOnce(children_, child)) child->AddParent(this);
}

void BaseRelation::AddParent(BaseRelation* parent) { AppendOnce(parents_, parent); }

}  // namespace SPL
