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

}  // namespace

bool EbmlElementDef::HasChildNamed(const EbmlElementDef& child) const {
  return std::any_of(children.begin(), children.end(),
                     [&](const EbmlElementDef* own) { return own->id_text == child.id_text; });
}

EbmlElementDef& EbmlDictionary::AddElement(std::unique_ptr<EbmlElementDef> element) {
  by_id_.try_emplace(element->id, element.get());  // the first definition of an id wins
  return *elements_.emplace_back(std::move(element));
}

EbmlTypeDef& EbmlDictionary::AddType(std::unique_ptr<EbmlTypeDef> type) {
  return *types_.emplace_back(std::move(type));
}

const EbmlElementDef* EbmlDictionary::FindById(uint64_t id) const {
  const auto found = by_id_.find(id);
  return found == by_id_.end() ? nullptr : found->second;
}

std::optional<EbmlDataType> EbmlDictionary::DataTypeOf(std::string_view type_name) const {
  // A chain longer than the type list must pass some type twice.
  for (size_t step = 0; step <= types_.size(); ++step) {
    for (const BaseType& base : kBaseTypes) {
      if (base.name == type_name) return base.type;
    }
    const auto derived = std::find_if(types_.begin(), types_.end(), [&](const std::unique_ptr<EbmlTypeDef>& type) {
      return type->name == type_name;
    });
    if (derived == types_.end()) return std::nullopt;
    type_name = (*derived)->base;
  }
  return std::nullopt;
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
    if (!interval || (level >= interval->low && (!interval->high || level <= *interval->high))) {
      found.push_back(element.get());
    }
  }
  return found;
}

}  // namespace qva::mkv
