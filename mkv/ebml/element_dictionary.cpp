/*
 * Owns the element and type definitions and answers lookups by id, type name, parent and level.
 * Definitions sit behind unique pointers, so the raw pointers in the id index and in lookup
 * results outlast growth of the vectors. AddType settles a derived type's data type at once when
 * its base is known; otherwise the name waits until Resolve reaches that base.
 */
#include "mkv/ebml/element_dictionary.h"

#include <algorithm>

namespace qva::mkv {
namespace {

struct BaseType {
  std::string_view name;
  EbmlDataType type;
};
constexpr BaseType kBaseTypes[] = {
    {"int", EbmlDataType::kSigned},       {"uint", EbmlDataType::kUnsigned}, {"float", EbmlDataType::kFloat},
    {"string", EbmlDataType::kUtf8},      {"date", EbmlDataType::kDate},     {"binary", EbmlDataType::kBinary},
    {"container", EbmlDataType::kMaster},
};

std::optional<EbmlDataType> BaseTypeOf(std::string_view name) {
  for (const BaseType& base : kBaseTypes) {
    if (base.name == name) return base.type;
  }
  return std::nullopt;
}

}  // namespace

bool EbmlElementDef::HasChildNamed(const EbmlElementDef& child) const {
  // Compares id texts, not addresses, so another definition written with the same id text is
  // accepted as well.
  return std::any_of(children.begin(), children.end(),
                     [&](const EbmlElementDef* own) { return own->id_text == child.id_text; });
}

EbmlElementDef& EbmlDictionary::AddElement(std::unique_ptr<EbmlElementDef> element) {
  // The id must be set before the call, as the index is keyed here. A later duplicate is still
  // stored and can be found by parent or level, but not by id.
  by_id_.try_emplace(element->id, element.get());  // the first definition of an id wins
  return *elements_.emplace_back(std::move(element));
}

EbmlTypeDef& EbmlDictionary::AddType(std::unique_ptr<EbmlTypeDef> type) {
  // The first definition of a name counts, and base type names keep their meaning.
  const bool counts = !BaseTypeOf(type->name) && derived_.try_emplace(type->name).second;
  if (counts) {
    // None when the base is undefined or itself still waiting. Two types based on each other
    // therefore wait for good and keep no data type.
    if (const std::optional<EbmlDataType> base = DataTypeOf(type->base))
      Resolve(type->name, *base);
    else
      waiting_.emplace(type->base, type->name);
  }
  return *types_.emplace_back(std::move(type));
}

void EbmlDictionary::Resolve(const std::string& name, EbmlDataType type) {
  // A work list instead of recursion. With a based on b and b on c, adding c as a uint settles c,
  // then b, then a.
  std::vector<std::string> resolved{name};
  derived_[name] = type;
  while (!resolved.empty()) {
    const std::string base = std::move(resolved.back());
    resolved.pop_back();
    const auto [first, last] = waiting_.equal_range(base);
    for (auto waiter = first; waiter != last; ++waiter) {
      derived_[waiter->second] = type;
      resolved.push_back(waiter->second);
    }
    waiting_.erase(first, last);
  }
}

const EbmlElementDef* EbmlDictionary::FindById(uint64_t id) const {
  const auto found = by_id_.find(id);
  return found == by_id_.end() ? nullptr : found->second;
}

std::optional<EbmlDataType> EbmlDictionary::DataTypeOf(std::string_view type_name) const {
  if (const std::optional<EbmlDataType> base = BaseTypeOf(type_name)) return base;
  const auto derived = derived_.find(std::string(type_name));
  return derived == derived_.end() ? std::nullopt : derived->second;
}

std::vector<const EbmlElementDef*> EbmlDictionary::FindByParent(std::string_view name) const {
  std::vector<const EbmlElementDef*> found;
  for (const auto& element : elements_) {
    if (std::find(element->parents.begin(), element->parents.end(), name) != element->parents.end()) {
      found.push_back(element.get());
    }
  }
  return found;
}

std::vector<const EbmlElementDef*> EbmlDictionary::FindByLevel(uint32_t level) const {
  std::vector<const EbmlElementDef*> found;
  for (const auto& element : elements_) {
    if (!element->parents.empty()) continue;
    const auto& interval = element->level;
    // A definition without a level matches every level. An interval from 1 without an upper end
    // takes 1 and above, while 0 to 2 rejects 3.
    if (!interval || (level >= interval->low && (!interval->high || level <= *interval->high))) {
      found.push_back(element.get());
    }
  }
  return found;
}

}  // namespace qva::mkv
