/*
 * Cuts a definition text into tokens for the parser. Next first lets SkipSpace pass blanks and
 * comments, then picks the token's form from its first character: punctuation, "..", a quoted
 * string or a word. An empty token with kOk marks the end of the text.
 */
#include "mkv/ebml/schema_tokenizer.h"

#include "util/status.h"

namespace qva::mkv {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool IsSingle(char16_t c) { return std::u16string_view(u"{}[];,+*?").find(c) != std::u16string_view::npos; }
bool IsPairStart(char16_t c) { return c == u':' || c == u'>' || c == u'<'; }
// Makes keywords, names and hex digits case-insensitive; quoted strings bypass it and keep their
// case.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }

}  // namespace

bool SchemaTokenizer::SkipSpace() {
  for (;;) {
    const char16_t c = Peek();
    if (c == u'\0') return true;
    if (IsBlank(c)) {
      ++pos_;
    } else if (c == u'/' && Peek(1) == u'/') {
      while (Peek() != u'\0' && Peek() != u'\r' && Peek() != u'\n') ++pos_;
    } else if (c == u'/' && Peek(1) == u'*') {
      pos_ += 2;
      while (Peek() != u'\0' && !(Peek() == u'*' && Peek(1) == u'/')) ++pos_;
      if (Peek() != u'\0') pos_ += 2;
    } else if (c == u'/') {
      // The position stays at the slash, so a repeated call fails again.
      return false;
    } else {
      return true;
    }
  }
}

int32_t SchemaTokenizer::Next(std::u16string* token) {
  token->clear();
  if (!SkipSpace()) return status::kInvalidState;
  const char16_t first = Peek();
  if (first == u'\0') return status::kOk;
  if (IsSingle(first)) {
    token->push_back(first);
    ++pos_;
    return status::kOk;
  }
  if (IsPairStart(first)) {
    token->push_back(first);
    ++pos_;
    if (Peek() == u'=') {
      token->push_back(u'=');
      ++pos_;
    }
    return status::kOk;
  }
  if (first == u'.' && Peek(1) == u'.') {
    *token = u"..";
    pos_ += 2;
    return status::kOk;
  }
  if (first == u'"') {
    token->push_back(first);
    ++pos_;
    while (Peek() != u'\0') {
      const char16_t c = text_[pos_++];
      token->push_back(c);
      if (c == u'"') break;
    }
    return token->size() > kMaxSchemaTokenLength ? status::kInvalidState : status::kOk;
  }
  // A word runs to a blank, punctuation, a quote, a comment or "..". A "/" inside a word starts a comment or is
  // an error, which the next call reports.
  for (;;) {
    const char16_t c = Peek();
    if (c == u'\0' || IsBlank(c) || IsSingle(c) || IsPairStart(c) || c == u'"' || c == u'/') break;
    // Splits 1..254 into 1, ".." and 254, while the single point in 8000.0 stays in the word.
    if (c == u'.' && Peek(1) == u'.') break;
    token->push_back(Lower(c));
    ++pos_;
    if (token->size() > kMaxSchemaTokenLength) return status::kInvalidState;
  }
  return status::kOk;
}

}  // namespace qva::mkv
