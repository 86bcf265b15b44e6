#include "runtime/deferred_text.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

DeferredText g_text;

// Captures, then renders; "<not kept>" when the format cannot be kept.
std::string keep_and_render(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool kept = deferred_prepare(&g_text, format) && deferred_capture(&g_text, args);
  va_end(args);
  if (!kept) return "<not kept>";
  char* buffer = nullptr;
  size_t capacity = 0;
  const long n = deferred_render(g_text, &buffer, &capacity);
  std::string out = n < 0 ? "<render failed>" : std::string(buffer, size_t(n));
  EXPECT_EQ(n < 0 ? 0u : strlen(buffer), size_t(n < 0 ? 0 : n));
  free(buffer);
  return out;
}

std::string printf_text(const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

#define SAME_AS_PRINTF(...) EXPECT_EQ(keep_and_render(__VA_ARGS__), printf_text(__VA_ARGS__)) << #__VA_ARGS__

TEST(DeferredText, RendersWhatPrintfWouldHavePrinted) {
  SAME_AS_PRINTF("record #%08lu (%lu bytes)", 12345ul, 4294967295ul);
  SAME_AS_PRINTF("search %08X", 0x8000000u);
  SAME_AS_PRINTF("read focus %d", -1);
  SAME_AS_PRINTF("no conversions at all");
  SAME_AS_PRINTF("");
  SAME_AS_PRINTF("100%% %s%%", "done");
  SAME_AS_PRINTF("%c%c|%hhd|%hd|%-6d|%+d|% d|%#x", 'a', 'b', 300, 70000, 42, 5, 5, 255u);
  SAME_AS_PRINTF("%#o|%'d|%05d|%lx", 8u, 1234567, -42, 0xFFFFFFFFul);
  SAME_AS_PRINTF("%lld %llu %zu %zd %td %jd", -1ll << 40, ~0ull, size_t(77), ssize_t(-3), ptrdiff_t(-9),
                 intmax_t(1) << 62);
  SAME_AS_PRINTF("%*d|%-*d|%.*f|%*.*s|", 6, 12, 6, 12, 3, 3.14159, 8, 2, "abcdef");
  SAME_AS_PRINTF("%.1f MB %e %g %a %10.3Lf", 62720 / 2048.0, 1e-300, 0.0001, 1.5, 2.5L);
  SAME_AS_PRINTF("%p %s %5s %-5s| %.2s", static_cast<void*>(&g_text), static_cast<const char*>(nullptr), "ab", "cd",
                 "xyz");
  SAME_AS_PRINTF("%s", std::string(300, 'w').c_str());  // longer than the first render buffer
}

TEST(DeferredText, KeepsCopiesOfTextsAndTheSameFormatParsedOnce) {
  char name[] = "first";
  char format[32] = "file %s #%d";
  EXPECT_EQ(keep_and_render(format, name, 1), "file first #1");
  // What the caller's buffers hold later does not change a kept text.
  auto capture_only = [](const char* f, ...) {
    va_list args;
    va_start(args, f);
    const bool kept = deferred_prepare(&g_text, f) && deferred_capture(&g_text, args);
    va_end(args);
    return kept;
  };
  ASSERT_TRUE(capture_only(format, name, 2));
  strcpy(name, "later");
  char* buffer = nullptr;
  size_t capacity = 0;
  ASSERT_GE(deferred_render(g_text, &buffer, &capacity), 0);
  EXPECT_STREQ(buffer, "file first #2");
  // The same format buffer with new contents is parsed anew.
  strcpy(format, "%d of %d");
  ASSERT_TRUE(capture_only(format, 3, 4));
  ASSERT_GE(deferred_render(g_text, &buffer, &capacity), 0);
  EXPECT_STREQ(buffer, "3 of 4");
  free(buffer);
  // A precision limits how much of a text is read: no terminator needed.
  const char unterminated[3] = {'a', 'b', 'c'};
  EXPECT_EQ(keep_and_render("[%.3s]", unterminated), "[abc]");
  EXPECT_EQ(keep_and_render("[%.*s]", 2, unterminated), "[ab]");
}

TEST(DeferredText, AShorterFormatInTheSameBufferIsReadOnlyToItsEnd) {
  // The buffer's first format reaches into a second page; the shorter one
  // that follows at the same address ends at the first page's end, and the
  // second page is then made unreadable.
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  char* pages = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(pages, MAP_FAILED);
  const char kShort[] = "#%d";
  char* format = pages + page - sizeof kShort;
  strcpy(format, "#%d, a longer format");
  EXPECT_EQ(keep_and_render(format, 1), "#1, a longer format");
  strcpy(format, kShort);
  ASSERT_EQ(mprotect(pages + page, page, PROT_NONE), 0);
  EXPECT_EQ(keep_and_render(format, 2), "#2");
  munmap(pages, 2 * page);
}

TEST(DeferredText, ALiteralSentAgainIsKeptWithoutParseOrCompare) {
  // Literals of the program are fixed; buffers on the stack or the heap are not.
  static const char kLiteral[] = "record #%08lu (%lu bytes)";
  char stack_copy[sizeof kLiteral];
  memcpy(stack_copy, kLiteral, sizeof kLiteral);
  char* heap_copy = strdup(kLiteral);
  EXPECT_TRUE(deferred_in_fixed_memory(kLiteral, sizeof kLiteral));
  EXPECT_TRUE(deferred_in_fixed_memory("x", 2));
  EXPECT_FALSE(deferred_in_fixed_memory(stack_copy, sizeof stack_copy));
  EXPECT_FALSE(deferred_in_fixed_memory(heap_copy, sizeof kLiteral));

  auto keep_same = [](const char* f, ...) {
    va_list args;
    va_start(args, f);
    const bool kept = deferred_keep_same_literal(&g_text, f, args);
    va_end(args);
    return kept;
  };
  auto render = [] {
    char* buffer = nullptr;
    size_t capacity = 0;
    const long n = deferred_render(g_text, &buffer, &capacity);
    std::string out = n < 0 ? "<render failed>" : std::string(buffer, size_t(n));
    free(buffer);
    return out;
  };
  // Only once the literal is the prepared format; then each call keeps its
  // own values, int and long alike.
  EXPECT_EQ(keep_and_render("%d: %s", 1, "text"), "1: text");
  EXPECT_FALSE(keep_same(kLiteral, 1ul, 2ul));
  EXPECT_EQ(keep_and_render(kLiteral, 1ul, 2ul), "record #00000001 (2 bytes)");
  ASSERT_TRUE(keep_same(kLiteral, 4294967295ul, 77ul));
  EXPECT_EQ(render(), "record #4294967295 (77 bytes)");
  static const char kMixed[] = "%d/%ld/%u/%lx";
  EXPECT_EQ(keep_and_render(kMixed, -1, -2l, 3u, 0xabcul), "-1/-2/3/abc");
  ASSERT_TRUE(keep_same(kMixed, -5, 6l, 4000000000u, 0xfful));
  EXPECT_EQ(render(), "-5/6/4000000000/ff");
  // A buffer is never taken on its pointer alone, nor a format with texts.
  EXPECT_EQ(keep_and_render(stack_copy, 1ul, 2ul), "record #00000001 (2 bytes)");
  EXPECT_FALSE(keep_same(stack_copy, 3ul, 4ul));
  EXPECT_EQ(keep_and_render("%s", "a"), "a");
  EXPECT_FALSE(keep_same("%s", "b"));
  free(heap_copy);
}

TEST(DeferredText, FormatsThatCannotBeKept) {
  int count = 0;
  EXPECT_EQ(keep_and_render("%1$d", 5), "<not kept>");
  EXPECT_EQ(keep_and_render("%*1$d", 5), "<not kept>");
  EXPECT_EQ(keep_and_render("%d%n", 5, &count), "<not kept>");
  EXPECT_EQ(keep_and_render("%m"), "<not kept>");
  EXPECT_EQ(keep_and_render("%ls", L"wide"), "<not kept>");
  EXPECT_EQ(keep_and_render("%lc", wint_t('w')), "<not kept>");
  EXPECT_EQ(keep_and_render("%d %d %d %d %d %d %d %d %d", 1, 2, 3, 4, 5, 6, 7, 8, 9), "<not kept>");
  EXPECT_EQ(keep_and_render("%s", std::string(kDeferredMaxStrings, 'x').c_str()), "<not kept>");
  EXPECT_EQ(keep_and_render(std::string(kDeferredMaxFormat, 'f').c_str()), "<not kept>");
  EXPECT_EQ(keep_and_render("trailing %"), "<not kept>");
  // Nothing kept: nothing rendered.
  char* buffer = nullptr;
  size_t capacity = 0;
  EXPECT_EQ(deferred_render(g_text, &buffer, &capacity), -1);
  free(buffer);
}

// deferred_keep() in one step: a text it keeps renders as printf would,
// and one it cannot keep leaves its arguments for the caller to format.
std::string keep_or_format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out;
  if (deferred_keep(&g_text, format, args)) {
    char* buffer = nullptr;
    size_t capacity = 0;
    const long n = deferred_render(g_text, &buffer, &capacity);
    out = "kept: " + (n < 0 ? std::string("<render failed>") : std::string(buffer, size_t(n)));
    free(buffer);
  } else {
    char text[2048];
    vsnprintf(text, sizeof text, format, args);
    out = std::string("formatted: ") + text;
  }
  va_end(args);
  return out;
}

TEST(DeferredText, KeepInOneStepLeavesWhatItCannotKeepToTheCaller) {
  for (int i = 0; i < 2; ++i) {  // the second time on the literal's own path
    EXPECT_EQ(keep_or_format("record #%08lu (%d bytes)", 274ul, 64452), "kept: record #00000274 (64452 bytes)");
  }
  EXPECT_EQ(keep_or_format("%s at %d", "sector", 17), "kept: sector at 17");
  EXPECT_EQ(keep_or_format("%2$s %1$s", "b", "a"), "formatted: a b");
  EXPECT_EQ(keep_or_format("%s!", std::string(kDeferredMaxStrings, 'x').c_str()),
            "formatted: " + std::string(kDeferredMaxStrings, 'x') + "!");
}

}  // namespace
