#include "tests/e2e/file_contents.h"

#include <fstream>
#include <iterator>

namespace e2e {

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace e2e
