// The element dictionary that an element-definition text parses into: one definition per element with its id,
// type, cardinality, default and ordered children, and the derived types of the text. The element tree asks it
// which definition an id has and which children a master may hold, in which order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mkv/element_table.h"
#include "util/byte_order.h"

namespace qva::mkv {

// n.. or n..m; `high` is unbounded when absent.
struct EbmlInterval {
  uint32_t low = 0;
  std::optional<uint32_t> high;
};

// Ranges are recorded and never enforced.
struct EbmlRangeItem {
  enum class Kind : uint8_t { kValue, kFrom, kTo, kBetween, kCompare } kind = Kind::kValue;
  std::string low;  // the literal texts as written
  std::string high;
  std::string comparison;
};

struct EbmlDefault {
  EbmlDataType type = EbmlDataType::kUnsigned;
  uint64_t value = 0;  // unsigned, signed and date values (two's complement)
  double float_value = 0;
  Bytes bytes;  // string and binary defaults: the literal's bytes
};

struct EbmlElementDef {
  std::string name;  // lower case
  std::string type_name;
  std::string id_text;  // lower-case hexadecimal as written
  uint64_t id = 0;
  std::vector<std::string> parents;  // the enclosing element first, then any "parent" names
  std::optional<EbmlInterval> level;
  char cardinality = '?';  // '*', '?', '1' or '+'
  bool ordered = false;
  std::optional<EbmlDefault> default_value;
  std::vector<EbmlRangeItem> ranges;
  std::vector<EbmlInterval> sizes;
  std::vector<const EbmlElementDef*> children;  // in text order: the order in which children are written
  bool children_flag = false;                   // "%children": may also hold its parent's children

  bool Repeatable() const { return cardinality == '*'; }
  bool Mandatory() const { return cardinality == '1' || cardinality == '+'; }
  // Whether the child list holds a definition with the child's id text.
  bool HasChildNamed(const EbmlElementDef& child) const;
};

struct EbmlTypeDef {
  std::string name;
  std::string base;
  EbmlElementDef properties;
};

class EbmlDictionary {
 public:
  EbmlDictionary() = default;
  EbmlDictionary(const EbmlDictionary&) = delete;
  EbmlDictionary& operator=(const EbmlDictionary&) = delete;

  EbmlElementDef& AddElement(std::unique_ptr<EbmlElementDef> element);
  EbmlTypeDef& AddType(std::unique_ptr<EbmlTypeDef> type);

  // The first definition in text order with this id, or null.
  const EbmlElementDef* FindById(uint64_t id) const;
  // The data type of a type name, resolving derived types through their bases; none for an unknown name or a
  // cycle of derived types.
  std::optional<EbmlDataType> DataTypeOf(std::string_view type_name) const;
  // Definitions whose parent names include `name`; definitions without parents that stand at `level`.
  std::vector<const EbmlElementDef*> FindByParent(std::string_view name) const;
  std::vector<const EbmlElementDef*> FindByLevel(uint32_t level) const;

  size_t element_count() const { return elements_.size(); }
  const EbmlElementDef& element(size_t index) const { return *elements_[index]; }
  size_t type_count() const { return types_.size(); }

 private:
  // Gives `name` its data type and then every derived type that waits for it, directly or through others.
  void Resolve(const std::string& name, EbmlDataType type);

  std::vector<std::unique_ptr<EbmlElementDef>> elements_;
  std::vector<std::unique_ptr<EbmlTypeDef>> types_;
  std::unordered_map<uint64_t, const EbmlElementDef*> by_id_;
  // Each derived type name's first definition, resolved as soon as its base is: a long chain of derived types
  // costs one step per type, not one walk per question. None while the base is unknown (or in a cycle).
  std::unordered_map<std::string, std::optional<EbmlDataType>> derived_;
  // Derived names by the base name whose resolution they wait for.
  std::unordered_multimap<std::string, std::string> waiting_;
};

}  // namespace qva::mkv
