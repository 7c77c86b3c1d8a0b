// A library put in LD_PRELOAD of a native run of the tool: each fread
// delivers at most RXFLASH_TEST_READ_LIMIT bytes (decimal or 0x hexadecimal;
// unset, reads are left whole). It stands in for an I/O error, or a file that
// shrinks while it is read, without a race against the tool.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using FreadFunction = size_t (*)(void* buffer, size_t size, size_t count, std::FILE* file);

size_t ReadLimit() {
  const char* text = std::getenv("RXFLASH_TEST_READ_LIMIT");
  return text == nullptr ? SIZE_MAX : static_cast<size_t>(std::strtoull(text, nullptr, 0));
}

} // namespace

extern "C" size_t fread(void* buffer, size_t size, size_t count, std::FILE* file) {
  static const FreadFunction next = reinterpret_cast<FreadFunction>(dlsym(RTLD_NEXT, "fread"));
  static const size_t limit = ReadLimit();
  if (size != 0 && count > limit / size) {
    count = limit / size;
  }
  return next(buffer, size, count, file);
}
