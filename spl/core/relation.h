// Parent and child links between parser objects. A relation whose address was registered before it was built
// deletes itself when it is detached; nothing registers one today, so every relation is owned by its holder.
#pragma once

#include <vector>

namespace SPL {

class BaseRelation {
 public:
  BaseRelation();
  virtual ~BaseRelation() = default;
  BaseRelation(const BaseRelation&) = delete;
  BaseRelation& operator=(const BaseRelation&) = delete;

  // Detaches the children (last added first), then asks every parent to forget this relation.
  virtual void DetachAll();
  virtual void RemoveChild(BaseRelation* child);
  // Appends the child once and makes this relation its parent.
  virtual void AddChild(BaseRelation* child);
  virtual void AddParent(BaseRelation* parent);

  const std::vector<BaseRelation*>& children() const { return children_; }
  const std::vector<BaseRelation*>& parents() const { return parents_; }
  bool self_delete() const { return self_delete_; }

 private:
  std::vector<BaseRelation*> children_;
  std::vector<BaseRelation*> parents_;
  bool self_delete_ = false;
};

}  // namespace SPL
