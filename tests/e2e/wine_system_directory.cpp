#include "tests/e2e/wine_system_directory.h"

#include "tests/e2e/file_contents.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

namespace e2e {
namespace {

// file name -> the file it is a copy of
using LibrarySet = std::map<std::string, std::filesystem::path>;

LibrarySet Staged(const std::filesystem::path& directory) {
  LibrarySet set;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(directory)) {
    set[entry.path().filename().string()] = std::filesystem::canonical(entry.path());
  }
  return set;
}

// One "name<TAB>source" line per library.
std::string Describe(const LibrarySet& set) {
  std::string text;
  for (const auto& [name, source] : set) {
    text += name + "\t" + source.string() + "\n";
  }
  return text;
}

// Replaces the libraries the note lists by those of wanted, then the note.
void Install(const std::filesystem::path& note, const std::filesystem::path& systemDirectory,
             const LibrarySet& wanted) {
  std::istringstream installed(ReadFileBytes(note));
  for (std::string line; std::getline(installed, line);) {
    std::filesystem::remove(systemDirectory / line.substr(0, line.find('\t')));
  }
  for (const auto& [name, source] : wanted) {
    std::filesystem::copy_file(source, systemDirectory / name, std::filesystem::copy_options::overwrite_existing);
  }
  std::ofstream(note, std::ios::binary | std::ios::trunc) << Describe(wanted);
}

int OpenLock(const std::filesystem::path& path) {
  const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor < 0) {
    throw std::runtime_error("cannot open " + path.string());
  }
  return descriptor;
}

void Lock(int descriptor, int operation) {
  if (flock(descriptor, operation) != 0) {
    throw std::runtime_error("flock on the Wine prefix's system directory lock failed");
  }
}

} // namespace

SystemDirectoryHold::SystemDirectoryHold(const std::filesystem::path& prefix,
                                         const std::filesystem::path& systemDirectory,
                                         const std::filesystem::path& staged)
    : lock_(OpenLock(prefix / "rxflash-system-directory.lock")) {
  const std::filesystem::path note = prefix / "rxflash-system-directory.txt";
  const LibrarySet wanted = Staged(staged);
  const std::string description = Describe(wanted);
  // Every run passes the gate before it takes the shared lock. A run that
  // must swap the set keeps the gate while it waits for the exclusive lock,
  // so runs arriving meanwhile queue behind it instead of taking shared
  // locks one after another and starving it (flock grants a shared lock
  // while an exclusive request waits).
  const int gate = OpenLock(prefix / "rxflash-system-directory.gate");
  Lock(gate, LOCK_EX);
  // The set changes only under the exclusive lock, and only the gate's
  // holder asks for that, so a run that sees its own set under the shared
  // lock keeps it until it lets go.
  Lock(lock_, LOCK_SH);
  if (ReadFileBytes(note) != description) {
    Lock(lock_, LOCK_EX);
    Install(note, systemDirectory, wanted);
    Lock(lock_, LOCK_SH);
  }
  close(gate);
}

SystemDirectoryHold::~SystemDirectoryHold() {
  close(lock_);
}

} // namespace e2e
