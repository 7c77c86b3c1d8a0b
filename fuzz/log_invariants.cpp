/*
 * Checks a log's text by taking each line apart from the front. CheckLog cuts the text at newlines
 * and hands each line to WellFormed, whose helpers shorten the string_view they are given, so what
 * remains shows the next step where it stands. A broken line adds a problem and the check goes on
 * with the next one.
 */
#include "fuzz/log_invariants.h"

#include <string_view>

namespace fuzz {
namespace {

// Bytes from 0x80 up fail whether char is signed (negative) or unsigned (above '~').
bool Printable(char c) {
  return c >= ' ' && c <= '~';
}

// Takes the characters that satisfy the test; false when there were none.
template <typename Test> bool TakeSome(std::string_view& rest, Test test) {
  size_t taken = 0;
  while (taken < rest.size() && test(rest[taken])) {
    ++taken;
  }
  rest.remove_prefix(taken);
  return taken > 0;
}

bool Lower(char c) {
  return (c >= 'a' && c <= 'z') || c == '_';
}

bool KeyCharacter(char c) {
  return Lower(c) || (c >= '0' && c <= '9');
}

bool Value(std::string_view& rest) {
  if (!rest.empty() && rest.front() == '"') {
    rest.remove_prefix(1);
    // The result is dropped because a quoted value may be empty; a bare one needs at least one
    // character.
    TakeSome(rest, [](char c) { return Printable(c) && c != '"'; });
    if (rest.empty() || rest.front() != '"') {
      return false;
    }
    rest.remove_prefix(1);
    return true;
  }
  return TakeSome(rest, [](char c) { return Printable(c) && c != '"' && c != ' '; });
}

// "<milliseconds> <event>( key=value)*"; the event word into event.
bool WellFormed(std::string_view line, std::string_view& event) {
  if (!TakeSome(line, [](char c) { return c >= '0' && c <= '9'; }) || line.empty() || line.front() != ' ') {
    return false;
  }
  line.remove_prefix(1);
  const std::string_view word = line;
  if (!TakeSome(line, Lower)) {
    return false;
  }
  // The word is what TakeSome removed: "start a=1" has 9 characters and " a=1" is left with 4, so
  // the first 5 are the event.
  event = word.substr(0, word.size() - line.size());
  while (!line.empty()) {
    if (line.front() != ' ') {
      return false;
    }
    line.remove_prefix(1);
    if (!TakeSome(line, KeyCharacter) || line.empty() || line.front() != '=') {
      return false;
    }
    line.remove_prefix(1);
    if (!Value(line)) {
      return false;
    }
  }
  return true;
}

} // namespace

std::vector<std::string> CheckLog(const std::string& log) {
  std::vector<std::string> problems;
  if (!log.empty() && log.back() != '\n') {
    problems.push_back("the log's last line has no end");
  }
  std::string_view rest = log;
  for (size_t number = 1; !rest.empty(); ++number) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    // Without a newline end is npos, and end + 1 would wrap to 0 and never shorten rest.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    std::string_view event;
    if (!WellFormed(line, event)) {
      problems.push_back("log line " + std::to_string(number) +
                         " breaks the form: " + std::string(line.substr(0, 200)));
    } else if (number == 1 && event != "start") {
      problems.push_back("the log begins with \"" + std::string(event) + "\", not its header");
    }
  }
  if (log.empty()) {
    problems.push_back("the log is empty");
  }
  return problems;
}

} // namespace fuzz
