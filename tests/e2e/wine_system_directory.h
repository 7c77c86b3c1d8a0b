// The system directory of a Wine prefix, from where the tool loads its
// driver libraries, shared by every run in that prefix. A run holds it with
// the stand-ins it was staged with; runs that want the same set hold it side
// by side, one that wants another set (a library absent, a variant lacking
// an export) waits until it has the directory alone to swap its set in.
#pragma once

#include <filesystem>

namespace e2e {

class SystemDirectoryHold {
public:
  // Puts the libraries of staged (links or files, KAV.DLL not among them)
  // into systemDirectory, unless they are there already, and holds them in
  // place until destroyed. The lock and the note of what is in place live
  // in prefix.
  SystemDirectoryHold(const std::filesystem::path& prefix, const std::filesystem::path& systemDirectory,
                      const std::filesystem::path& staged);
  ~SystemDirectoryHold();
  SystemDirectoryHold(const SystemDirectoryHold&) = delete;
  SystemDirectoryHold& operator=(const SystemDirectoryHold&) = delete;

private:
  int lock_;
};

} // namespace e2e
