/*
 * Copies a file through a string stream, in binary mode so that the bytes arrive as stored.
 */
#include "tests/e2e/file_contents.h"

#include <fstream>
#include <sstream>
#include <utility>

namespace e2e {

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  if (file) {
    bytes << file.rdbuf();
  }
  return std::move(bytes).str();
}

} // namespace e2e
