#include "tests/e2e/run_limit.h"

#include <filesystem>
#include <map>
#include <sstream>
#include <unistd.h>
#include <vector>

#include "tests/e2e/file_contents.h"

namespace e2e {
namespace {

struct ProcessTimes {
  pid_t parent = 0;
  long long ticks = 0; // user and system time, its own and its waited-for children's
};

// /proc/<pid>/stat: "pid (comm) state ppid ...": the name may hold blanks and
// parentheses, so the fields are counted from its last ')'.
bool ReadTimes(const std::string& stat, ProcessTimes& times) {
  const size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) {
    return false;
  }
  std::istringstream fields(stat.substr(nameEnd + 1));
  std::string state;
  long long value = 0;
  fields >> state >> value;
  times.parent = static_cast<pid_t>(value);
  // Fields 5 to 13 (pgrp to cmajflt), then utime, stime, cutime, cstime.
  for (int skip = 0; skip < 9; ++skip) {
    fields >> value;
  }
  for (int field = 0; field < 4; ++field) {
    if (!(fields >> value)) {
      return false;
    }
    times.ticks += value;
  }
  return true;
}

} // namespace

long long ProcessTreeMilliseconds(pid_t process) {
  std::map<pid_t, ProcessTimes> processes;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos ||
        ReadFileBytes(entry.path() / "comm").rfind("wineserver", 0) == 0) {
      continue;
    }
    ProcessTimes times;
    if (ReadTimes(ReadFileBytes(entry.path() / "stat"), times)) {
      processes[static_cast<pid_t>(std::stoll(name))] = times;
    }
  }
  long long ticks = 0;
  std::vector<pid_t> pending{process};
  while (!pending.empty()) {
    const pid_t next = pending.back();
    pending.pop_back();
    const auto found = processes.find(next);
    if (found == processes.end()) {
      continue;
    }
    ticks += found->second.ticks;
    for (const auto& [pid, times] : processes) {
      if (times.parent == next) {
        pending.push_back(pid);
      }
    }
  }
  return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

RunLimit::RunLimit(pid_t process) : Process(process), Start(std::chrono::steady_clock::now()) {}

std::string RunLimit::Exceeded() const {
  const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(ProcessorTimeLimit).count();
  const long long used = ProcessTreeMilliseconds(Process);
  if (used > limit) {
    return "it used " + std::to_string(used) + " ms of processor time, more than the " +
           std::to_string(ProcessorTimeLimit.count()) + " s any run may use";
  }
  if (std::chrono::steady_clock::now() - Start > WallBackstop) {
    return "it ran for more than " + std::to_string(WallBackstop.count()) +
           " s, the backstop for a run that waits without using the processor (" + std::to_string(used) +
           " ms of processor time)";
  }
  return {};
}

} // namespace e2e
