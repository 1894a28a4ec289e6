// When the process heap refuses an allocation, the call fails with one line, and the engine's own lists and name
// copies say which of them could not be made. The heap is this program's: the allocation with a chosen number
// fails. Sanitizer builds own the heap themselves, so the claims are checked in the plain builds.
#include <cstdlib>
#include <new>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mux/qva_mux.h"
#include "tests/support/error_capture.h"
#include "tests/support/files.h"
#include "tests/support/host_stream.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QVA_HEAP_OWNED_BY_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QVA_HEAP_OWNED_BY_SANITIZER 1
#endif
#endif

#ifndef QVA_HEAP_OWNED_BY_SANITIZER

namespace {
// Allocations that still succeed on this thread before one fails; -1: none fails.
thread_local long allocations_left = -1;
}  // namespace

void* operator new(std::size_t size) {
  if (allocations_left == 0) {
    allocations_left = -1;
    throw std::bad_alloc();
  }
  if (allocations_left > 0) --allocations_left;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace qva::test {
namespace {

// Runs `call` on a fresh instance with its 0th, 1st, 2nd ... heap allocation failing, until it succeeds or has run
// out of allocations to fail (ending on `last_text`). Every failed call printed one line; answers the lines.
template <class Open, class Call>
std::set<std::string> TextsOfEveryFailure(Open open, Call call, const std::string& last_text = "") {
  std::set<std::string> texts;
  for (long fail_at = 0; fail_at < 1000; ++fail_at) {
    std::vector<std::string> errors;
    qva_m_settings settings{};
    settings.module_id = QVA_CONTAINER_MKV;
    qva_mux_tt* mux = qvaMuxNewEx(LookupErrorCapture, &errors, &settings);
    EXPECT_TRUE(mux && open(mux));
    allocations_left = fail_at;
    const bool failed = call(mux);
    const bool injected = allocations_left == -1;
    allocations_left = -1;
    (void)qvaMuxDone(mux, 1);  // no file is made: the instance ends without a word
    qvaMuxFree(mux);
    if (!failed) return texts;
    EXPECT_EQ(errors.size(), 1u) << fail_at << ": " << testing::PrintToString(errors);
    if (errors.empty()) continue;
    if (!injected) {
      EXPECT_EQ(errors[0], last_text);
      return texts;
    }
    texts.insert(errors[0]);
  }
  ADD_FAILURE() << "the call never succeeded";
  return texts;
}

TEST(HeapFailureTexts, ListsAndNamesThatCannotBeMadeSaySo) {
  MemoryHostStream sink;
  auto stream_mode = [&](qva_mux_tt* mux) { return qvaMuxInitStream(mux, nullptr, sink.stream()) == 0; };
  TempDir dir;
  const std::string output = dir.Path("out.mkv");
  auto file_mode = [&](qva_mux_tt* mux) { return qvaMuxInitFile(mux, nullptr, output.c_str()) == 0; };

  const qva_chapter chapters[3] = {{0, 0, 0, "eng", nullptr, "One", {}}, {0, 100, 0, "eng", nullptr, "Two", {}}};
  qva_title_settings title{};
  title.chapter_count = 3;
  title.chapters = chapters;
  const std::set<std::string> title_texts =
      TextsOfEveryFailure(stream_mode, [&](qva_mux_tt* mux) { return qvaMuxAddTitle(mux, &title) < 0; });
  EXPECT_TRUE(title_texts.count("Unable to create a chapter list."));

  bufstream_tt input{};
  const qva_stream_settings settings{};
  const std::set<std::string> input_texts =
      TextsOfEveryFailure(stream_mode, [&](qva_mux_tt* mux) { return qvaMuxAddStream(mux, &settings, &input) != 0; });
  EXPECT_TRUE(input_texts.count("Unable to create an access unit list for input stream."));

  // A name of 40 characters takes 82 bytes of UTF-16 with its terminator.
  const std::string missing = "missing-input-file-name-of-40-characters";
  ASSERT_EQ(missing.size(), 40u);
  const std::set<std::string> file_texts = TextsOfEveryFailure(
      file_mode, [&](qva_mux_tt* mux) { return qvaMuxAddFile(mux, &settings, missing.c_str()) != 0; },
      "Unable to open the input file");
  EXPECT_TRUE(file_texts.count("Unable to allocate 82 for a filename string"));
}

}  // namespace
}  // namespace qva::test

#endif  // QVA_HEAP_OWNED_BY_SANITIZER
