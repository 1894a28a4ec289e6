/*
 * Turns queued definition texts into dictionary entries by recursive descent. EbmlSchemaParser
 * gathers the texts, and Parse runs a fresh TextParser over them in turn with the same dictionary,
 * so a later text can build on types from an earlier one. Inside TextParser, Read puts the current
 * token in the shared token_ and wide_, the block methods choose their path by it, and nested
 * braces recurse between ElementList and Element. Types and elements enter the dictionary before
 * their property lists are read, so a failed parse leaves partial entries behind. A non-zero
 * status from a block method goes straight up and ends the parse.
 */
#include "mkv/ebml/schema_parser.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "mkv/ebml/schema_tokenizer.h"
#include "util/io_stream.h"
#include "util/status.h"

namespace qva::mkv {
namespace {

// The tokenizer reports its own errors with the same value, so callers get one code for a
// malformed token and for a misplaced one.
constexpr int32_t kSyntaxError = status::kInvalidState;  // -6
constexpr int32_t kFileTooLarge = status::kSeekFailure;  // -7

// Tokens are ASCII wherever the grammar looks into them; other characters never match a class.
std::string Narrow(std::u16string_view text) {
  // One output character for each input unit, so an index into the narrow token is also valid in
  // the wide one; BinaryLiteral relies on that.
  std::string narrow(text.size(), '\0');
  std::transform(text.begin(), text.end(), narrow.begin(), [](char16_t c) { return c < 0x80 ? char(c) : '\x7f'; });
  return narrow;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Lower case is enough, because the tokenizer lowers the letters of words before they get here.
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f'); }

// The first character may not be a digit, which keeps names apart from numbers and 0x literals:
// eng is a name, 0x1f and 42f2 are not.
bool IsName(std::string_view token) {
  if (token.empty() || !(token[0] == '_' || (token[0] >= 'a' && token[0] <= 'z'))) return false;
  return std::all_of(token.begin(), token.end(),
                     [](char c) { return c == '_' || IsDigit(c) || (c >= 'a' && c <= 'z'); });
}
bool IsUnsigned(std::string_view token) { return !token.empty() && std::all_of(token.begin(), token.end(), IsDigit); }
bool IsSigned(std::string_view token) {
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) token.remove_prefix(1);
  return IsUnsigned(token);
}
// Walks the token with one index that the digits lambda moves forward. Digits are required on both
// sides of the point, so 1.0 and 1.5e-3 pass, while 1, .5 and 1. do not; a float default therefore
// has to be written 8000.0, not 8000.
bool IsFloat(std::string_view token) {
  size_t i = 0;
  const auto digits = [&] {
    const size_t start = i;
    while (i < token.size() && IsDigit(token[i])) ++i;
    return i > start;
  };
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
  if (!digits() || i >= token.size() || token[i++] != '.' || !digits()) return false;
  if (i < token.size() && token[i] == 'e') {
    ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == token.size();
}
// 0x followed by an even number of hex digits, or a quoted string without a quote inside; the bytes out.
std::optional<Bytes> BinaryLiteral(std::string_view token, std::u16string_view wide) {
  // The first quote after the opening one must be the last character, which refuses a string cut
  // off by the end of the text. The size test stops a lone quote from counting as both ends; a
  // pair of quotes with nothing between gives zero bytes.
  if (token.size() >= 2 && token[0] == '"' && token.back() == '"' && token.find('"', 1) == token.size() - 1) {
    Bytes bytes;
    // Taken from the wide text because the narrow one has lost characters from 0x80 up. AddFile
    // stores one byte per character, so the bytes c3 a9 in a file come back here as c3 a9. Above
    // 0xff just the low byte is kept.
    for (char16_t c : wide.substr(1, wide.size() - 2)) bytes.push_back(static_cast<uint8_t>(c));
    return bytes;
  }
  // 0x01ff gives the bytes 01 and ff, 0x1ff is refused for its odd length, and 0x alone gives zero
  // bytes.
  if (!token.starts_with("0x") || token.size() % 2 != 0) return std::nullopt;
  Bytes bytes;
  for (size_t i = 2; i < token.size(); i += 2) {
    uint8_t byte = 0;
    if (!IsHexDigit(token[i]) || !IsHexDigit(token[i + 1])) return std::nullopt;
    std::from_chars(token.data() + i, token.data() + i + 2, byte, 16);
    bytes.push_back(byte);
  }
  return bytes;
}

// Callers check the token's shape first, so the conversion result is not examined. from_chars
// leaves the value untouched when the number does not fit, so 4294967296 read as uint32_t yields
// 0.
template <typename T>
T ParseNumber(std::string_view token) {
  if (!token.empty() && token[0] == '+') token.remove_prefix(1);
  T value{};
  std::from_chars(token.data(), token.data() + token.size(), value);
  return value;
}

// One text's parse into a dictionary, with one token of look-ahead.
class TextParser {
 public:
  TextParser(std::u16string_view text, EbmlDictionary& dictionary) : tokens_(text), dictionary_(dictionary) {}

  // An empty token means the end of the text. Between blocks that is success, so an empty text
  // parses; inside a block it fails a later name or punctuation check. A ";" is skipped inside
  // blocks but is an error between them.
  int32_t ParseText() {
    for (;;) {
      if (const int32_t result = Read(); result != status::kOk) return result;
      if (token_.empty()) return status::kOk;
      int32_t result = kSyntaxError;
      if (token_ == "declare") {
        result = ExpectSequence({"header", "{"});
        if (result == status::kOk) result = HeaderBlock();
      } else if (token_ == "define") {
        if ((result = Read()) != status::kOk) return result;
        // Copied, because Expect overwrites token_ with the brace.
        const std::string kind = token_;
        result = Expect("{");
        if (result == status::kOk) {
          if (kind == "types")
            result = TypesBlock();
          else if (kind == "elements")
            result = ElementList(nullptr);
          else
            result = kSyntaxError;
        }
      }
      if (result != status::kOk) return result;
    }
  }

 private:
  int32_t Read() {
    // token_ and wide_ still hold the pushed-back token, so handing it out again needs no more
    // than clearing the flag.
    if (pushed_back_) {
      pushed_back_ = false;
      return status::kOk;
    }
    const int32_t result = tokens_.Next(&wide_);
    token_ = Narrow(wide_);
    return result;
  }
  // There is room for one token. Call it right after the Read whose token is to be seen again;
  // another Read in between would make a different token come back.
  void PushBack() { pushed_back_ = true; }
  int32_t Expect(std::string_view wanted) {
    if (const int32_t result = Read(); result != status::kOk) return result;
    return token_ == wanted ? status::kOk : kSyntaxError;
  }
  int32_t ExpectSequence(std::initializer_list<std::string_view> wanted) {
    for (std::string_view each : wanted) {
      if (const int32_t result = Expect(each); result != status::kOk) return result;
    }
    return status::kOk;
  }
  // Reads the next token into `out` when it passes `test`.
  template <typename Test>
  int32_t ReadWord(Test test, std::string* out) {
    if (const int32_t result = Read(); result != status::kOk) return result;
    if (!test(token_)) return kSyntaxError;
    *out = token_;
    return status::kOk;
  }

  int32_t HeaderBlock() {
    for (;;) {
      if (const int32_t result = Read(); result != status::kOk) return result;
      if (token_ == "}") return status::kOk;
      if (token_ == ";") continue;
      if (!IsName(token_)) return kSyntaxError;
      if (const int32_t result = Expect(":="); result != status::kOk) return result;
      // The entry's value is any single token; header entries are accepted and not used.
      if (const int32_t result = Read(); result != status::kOk) return result;
      // Catches a text that ends right after ":=".
      if (token_.empty()) return kSyntaxError;
      if (const int32_t result = Expect(";"); result != status::kOk) return result;
    }
  }

  int32_t TypesBlock() {
    for (;;) {
      if (const int32_t result = Read(); result != status::kOk) return result;
      if (token_ == "}") return status::kOk;
      if (token_ == ";") continue;
      auto type = std::make_unique<EbmlTypeDef>();
      if (!IsName(token_)) return kSyntaxError;
      type->name = token_;
      if (const int32_t result = Expect(":="); result != status::kOk) return result;
      if (const int32_t result = ReadWord(IsName, &type->base); result != status::kOk) return result;
      // The property list of a type is parsed by the same code as an element's, which looks at
      // type_name to choose the value grammar. For bool := uint [ range:0..1; ] that name is uint,
      // so the range is read as unsigned numbers.
      type->properties.type_name = type->base;
      // The base name is not looked up here; an unknown one shows when a default needs its data
      // type.
      EbmlTypeDef& added = dictionary_.AddType(std::move(type));
      if (const int32_t result = Read(); result != status::kOk) return result;
      if (token_ == "[") {
        if (const int32_t result = PropertyList(added.properties); result != status::kOk) return result;
      } else if (token_ != ";") {
        return kSyntaxError;
      }
    }
  }

  // `parent` is null for the outermost list. The closing brace is consumed here, so the caller
  // goes on with the token after it.
  int32_t ElementList(EbmlElementDef* parent) {
    for (;;) {
      if (const int32_t result = Read(); result != status::kOk) return result;
      if (token_ == "}") return status::kOk;
      if (token_ == ";") continue;
      if (token_ == "%children") {
        // The marker changes its enclosing element and creates no entry, so it has no meaning at
        // the outermost level.
        if (parent == nullptr) return kSyntaxError;
        parent->children_flag = true;
        if (const int32_t result = Expect(";"); result != status::kOk) return result;
        continue;
      }
      if (const int32_t result = Element(parent); result != status::kOk) return result;
    }
  }

  // Expects the element's name already in token_, read by ElementList. It parses the rest of the
  // definition, including nested children, and returns with the next token of the enclosing list
  // still to be read.
  int32_t Element(EbmlElementDef* parent) {
    auto element = std::make_unique<EbmlElementDef>();
    if (!IsName(token_)) return kSyntaxError;
    element->name = token_;
    if (const int32_t result = Expect(":="); result != status::kOk) return result;
    const auto is_id = [](std::string_view token) {
      // Sixteen hex digits are 64 bits, the longest ID accepted. The digits are kept as text as
      // well as converted: 1a45dfa3 becomes 0x1a45dfa3.
      return !token.empty() && token.size() <= 16 && std::all_of(token.begin(), token.end(), IsHexDigit);
    };
    if (const int32_t result = ReadWord(is_id, &element->id_text); result != status::kOk) return result;
    std::from_chars(element->id_text.data(), element->id_text.data() + element->id_text.size(), element->id, 16);
    if (const int32_t result = ReadWord(IsName, &element->type_name); result != status::kOk) return result;
    if (parent != nullptr) element->parents.push_back(parent->name);
    // Added before its properties and children are read, so a parent enters the dictionary ahead
    // of its descendants. Both `added` and the pointer in parent->children are used while more
    // elements are added, so the dictionary must keep elements at fixed addresses.
    EbmlElementDef& added = dictionary_.AddElement(std::move(element));
    if (parent != nullptr) parent->children.push_back(&added);

    if (const int32_t result = Read(); result != status::kOk) return result;
    if (token_ == "[") {
      if (const int32_t result = PropertyList(added); result != status::kOk) return result;
      if (const int32_t result = Read(); result != status::kOk) return result;
      if (token_ == "{") return ElementList(&added);
      PushBack();  // the next token of the enclosing list
      return status::kOk;
    }
    if (token_ == "{") return ElementList(&added);
    // Without a property list the definition needs a ";" or a child block; after a "]" neither is
    // required.
    return token_ == ";" ? status::kOk : kSyntaxError;
  }

  // Reads up to and including "]". The keyword is copied before Expect replaces token_. An unknown
  // keyword leaves the preset syntax error in place, so it fails the parse rather than being
  // skipped.
  int32_t PropertyList(EbmlElementDef& element) {
    for (;;) {
      if (const int32_t result = Read(); result != status::kOk) return result;
      if (token_ == "]") return status::kOk;
      if (token_ == ";") continue;
      const std::string keyword = token_;
      if (const int32_t result = Expect(":"); result != status::kOk) return result;
      int32_t result = kSyntaxError;
      if (keyword == "parent")
        result = ParentProperty(element);
      else if (keyword == "level")
        result = LevelProperty(element);
      else if (keyword == "card")
        result = CardProperty(element);
      else if (keyword == "ordered")
        result = OrderedProperty(element);
      else if (keyword == "def")
        result = DefaultProperty(element);
      else if (keyword == "range")
        result = RangeProperty(element);
      else if (keyword == "size")
        result = SizeProperty(element);
      if (result != status::kOk) return result;
    }
  }

  // Appends to the parents, which already hold the enclosing element for a nested definition. The
  // names are not looked up, so a parent may be defined later in the text.
  int32_t ParentProperty(EbmlElementDef& element) {
    for (;;) {
      std::string name;
      if (const int32_t result = ReadWord(IsName, &name); result != status::kOk) return result;
      element.parents.push_back(name);
      if (const int32_t result = Read(); result != status::kOk) return result;
      if (token_ == ";") return status::kOk;
      if (token_ != ",") return kSyntaxError;
    }
  }

  // n, n.., n..m or ..m; leaves the token after the interval unread.
  int32_t Interval(EbmlInterval* interval) {
    bool any = false;
    if (const int32_t result = Read(); result != status::kOk) return result;
    if (IsUnsigned(token_)) {
      interval->low = ParseNumber<uint32_t>(token_);
      any = true;
      if (const int32_t result = Read(); result != status::kOk) return result;
    }
    if (token_ != "..") {  // n alone means n and above
      PushBack();
      return any ? status::kOk : kSyntaxError;
    }
    if (const int32_t result = Read(); result != status::kOk) return result;
    if (IsUnsigned(token_)) {
      interval->high = ParseNumber<uint32_t>(token_);
      return status::kOk;
    }
    PushBack();
    return any ? status::kOk : kSyntaxError;
  }

  int32_t LevelProperty(EbmlElementDef& element) {
    EbmlInterval interval;
    if (const int32_t result = Interval(&interval); result != status::kOk) return result;
    // Tested after the interval has been read, so a malformed second level gives the syntax error
    // and a well-formed one gives kBadArgument.
    if (element.level) return status::kBadArgument;
    element.level = interval;
    return Expect(";");
  }

  // Unlike level, sizes add up: a comma-separated list or a repeated property appends more
  // intervals.
  int32_t SizeProperty(EbmlElementDef& element) {
    for (;;) {
      EbmlInterval interval;
      if (const int32_t result = Interval(&interval); result != status::kOk) return result;
      element.sizes.push_back(interval);
      if (const int32_t result = Read(); result != status::kOk) return result;
      if (token_ == ";") return status::kOk;
      if (token_ != ",") return kSyntaxError;
    }
  }

  int32_t CardProperty(EbmlElementDef& element) {
    if (const int32_t result = Read(); result != status::kOk) return result;
    if (token_ != "*" && token_ != "?" && token_ != "1" && token_ != "+") return kSyntaxError;
    // Stored as the character itself, so "1" becomes '1', not the number one.
    element.cardinality = token_[0];
    return Expect(";");
  }

  int32_t OrderedProperty(EbmlElementDef& element) {
    if (const int32_t result = Read(); result != status::kOk) return result;
    if (token_ == "yes" || token_ == "1")
      element.ordered = true;
    else if (token_ == "no" || token_ == "0")
      element.ordered = false;
    else
      return kSyntaxError;
    return Expect(";");
  }

  int32_t DefaultProperty(EbmlElementDef& element) {
    // The literal's form depends on the data type behind the type name, so a derived type has to
    // be defined before an element gives it a default.
    const std::optional<EbmlDataType> type = dictionary_.DataTypeOf(element.type_name);
    if (!type) return status::kBadArgument;
    if (const int32_t result = Read(); result != status::kOk) return result;
    // A symbolic default is accepted and ignored; its ';', if any, is skipped by the property list.
    if (IsName(token_)) return status::kOk;
    EbmlDefault value{.type = *type};
    switch (*type) {
      case EbmlDataType::kUnsigned:
        if (!IsUnsigned(token_)) return kSyntaxError;
        value.value = ParseNumber<uint64_t>(token_);
        break;
      case EbmlDataType::kSigned:
      case EbmlDataType::kDate:
        if (!IsSigned(token_)) return kSyntaxError;
        // Signed values share the unsigned field in two's complement, so -1 is stored as
        // 0xffffffffffffffff and a reader must cast back according to the type.
        value.value = static_cast<uint64_t>(ParseNumber<int64_t>(token_));
        break;
      case EbmlDataType::kFloat: {
        if (!IsFloat(token_)) return kSyntaxError;
        value.float_value = ParseNumber<double>(token_);
        break;
      }
      case EbmlDataType::kUtf8:
      case EbmlDataType::kBinary: {
        // Text and binary defaults take the same two forms; "eng" becomes the bytes 65 6e 67,
        // without quotes or a terminator.
        std::optional<Bytes> bytes = BinaryLiteral(token_, wide_);
        if (!bytes) return kSyntaxError;
        value.bytes = std::move(*bytes);
        break;
      }
      default: return kSyntaxError;
    }
    element.default_value = std::move(value);
    return Expect(";");
  }

  // Range items are recorded, never enforced; a malformed item ends the range without failing the parse, and the
  // property list goes on after the token that stopped it.
  int32_t RangeProperty(EbmlElementDef& element) {
    // The type name as written picks the grammar: float takes comparisons, int and date take
    // signed numbers, string takes any tokens, and other names take unsigned numbers.
    const std::string& type = element.type_name;
    if (type == "string") {
      do {
        if (const int32_t result = Read(); result != status::kOk) return result;
      } while (!token_.empty() && token_ != ";");
      // Nothing is recorded for a string, so range:32..126 leaves no trace in the element. At the
      // end of the text the loop stops as well, and the property list then fails.
      return status::kOk;
    }
    const bool is_float = type == "float";
    const bool is_signed = type == "int" || type == "date";
    const auto is_value = [&](std::string_view token) {
      return is_float ? IsFloat(token) : is_signed ? IsSigned(token) : IsUnsigned(token);
    };
    for (;;) {
      EbmlRangeItem item;
      if (const int32_t result = Read(); result != status::kOk) return result;
      // >0.0 becomes kCompare with comparison ">" and low "0.0". The bounds stay as text here and
      // are not converted.
      if (is_float && (token_ == "<" || token_ == "<=" || token_ == ">" || token_ == ">=")) {
        item.kind = EbmlRangeItem::Kind::kCompare;
        item.comparison = token_;
        if (const int32_t result = Read(); result != status::kOk) return result;
        if (!is_value(token_)) return status::kOk;
        item.low = token_;
      } else if (is_signed && token_ == "..") {
        item.kind = EbmlRangeItem::Kind::kTo;
        if (const int32_t result = Read(); result != status::kOk) return result;
        if (!is_value(token_)) return status::kOk;
        item.high = token_;
      } else if (is_value(token_)) {
        item.low = token_;
        if (const int32_t result = Read(); result != status::kOk) return result;
        if (is_float && (token_ == "<" || token_ == "<=")) {
          // A float interval is written with a comparison on both sides of the dots: 0.0<=..<1.0
          // gives low "0.0", comparison "<=..<" and high "1.0".
          item.comparison = token_;
          if (Read() != status::kOk || token_ != "..") return status::kOk;
          if (Read() != status::kOk || (token_ != "<" && token_ != "<=")) return status::kOk;
          item.comparison += ".." + token_;
          if (Read() != status::kOk || !is_value(token_)) return status::kOk;
          item.kind = EbmlRangeItem::Kind::kBetween;
          item.high = token_;
        } else if (!is_float && token_ == "..") {
          item.kind = EbmlRangeItem::Kind::kFrom;
          // 1.. stays kFrom, and the token after the dots is pushed back for the separator check
          // below; 1..254 turns into kBetween.
          if (const int32_t result = Read(); result != status::kOk) return result;
          if (is_value(token_)) {
            item.kind = EbmlRangeItem::Kind::kBetween;
            item.high = token_;
          } else {
            PushBack();
          }
        } else {
          // A single value keeps the item's default kind, with the value in low.
          PushBack();
        }
      } else {
        return status::kOk;
      }
      // Reached by complete items alone; one that breaks off earlier is dropped, while those
      // before it stay recorded.
      element.ranges.push_back(std::move(item));
      if (const int32_t result = Read(); result != status::kOk) return result;
      if (token_ == ";") return status::kOk;
      if (token_ != ",") return status::kOk;
    }
  }

  SchemaTokenizer tokens_;
  EbmlDictionary& dictionary_;
  std::u16string wide_;
  std::string token_;
  bool pushed_back_ = false;
};

}  // namespace

// The stream is closed if it was opened and freed on each path after creation. The text is queued
// last, so a failure leaves the queue as it was.
int32_t EbmlSchemaParser::AddFile(const char16_t* path) {
  if (path == nullptr) return status::kBadArgument;
  IoStream* stream = nullptr;
  int32_t result = IoStream_Create(&stream, 0, nullptr, 0, 0);
  if (result != status::kOk) return result;
  std::u16string text;
  result = IoStream_Open(stream, path);
  if (result == status::kOk) {
    uint8_t chunk[4096];
    for (;;) {
      uint32_t done = 0;
      result = IoStream_Read(stream, chunk, sizeof chunk, &done, 1);
      if (result != status::kOk || done == 0) break;
      // Widens each byte to one character without decoding, so text that is not ASCII stays as
      // separate bytes.
      text.append(chunk, chunk + done);
      // Tested after each chunk, so reading stops at most one chunk past the limit. A file of
      // exactly 32768 bytes is accepted.
      if (text.size() > kMaxSchemaFileSize) {
        result = kFileTooLarge;
        break;
      }
    }
    IoStream_Close(stream);
  }
  IoStream_Free(stream);
  if (result != status::kOk) return result;
  texts_.push_back(std::move(text));
  return status::kOk;
}

// Texts stay queued afterwards, so a second call parses them again. A new TextParser for each text
// keeps a pushed-back token or an open block from carrying over into the next one.
int32_t EbmlSchemaParser::Parse(EbmlDictionary& dictionary) {
  for (const std::u16string& text : texts_) {
    if (const int32_t result = TextParser(text, dictionary).ParseText(); result != status::kOk) return result;
  }
  return status::kOk;
}

}  // namespace qva::mkv
