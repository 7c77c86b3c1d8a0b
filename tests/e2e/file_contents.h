// A whole file's bytes.
#pragma once

#include <filesystem>
#include <string>

namespace e2e {

// The file's bytes, empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);

} // namespace e2e
