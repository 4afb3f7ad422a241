// The feed count against the parser, on any bytes: the first byte gives the size of the
// reads the count is also given the rest in (1 to 64 bytes), the rest is the feed. A count
// below what the parser builds, or one that differs between the two ways of reading, traps.
#include <cstdint>
#include <cstdio>

#include "CountAgainstParse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view feed(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string wrong = NBRSTManagerFuzz::CountBelowParse(feed, 1 + data[0] % 64);
  if (!wrong.empty()) {
    std::fprintf(stderr, "feed count: %s\n", wrong.c_str());
    __builtin_trap();
  }
  return 0;
}
