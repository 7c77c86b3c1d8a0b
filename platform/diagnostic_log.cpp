#include "platform/diagnostic_log.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/system_facts.h"

#ifdef _WIN32
#include <io.h>
#define RXFLASH_WRITE _write
#define RXFLASH_FILENO _fileno
#else
#include <unistd.h>
#define RXFLASH_WRITE write
#define RXFLASH_FILENO fileno
#endif

namespace {

constexpr char LogVariable[] = "RXFLASH_LOG";
// A line longer than this is cut (its texts are bounded well below it).
constexpr size_t LineSize = 2048;
// The directory, a library's path, the command line.
constexpr size_t PathSize = 1024;

// Null without a log, and from a failed write on: the run then goes on as
// without one. The stream is never closed before the process ends, so that
// its descriptor cannot pass to another file while a console event is
// written to it.
std::FILE* LogFile;
// The stream's descriptor for console events, which come in a signal
// handler or on another thread and so write whole lines past the stream;
// -1 without a log.
std::atomic<int> LogDescriptor{-1};
// The stream's buffer: a line goes out in one write.
char LogBuffer[LineSize];
const char* LogName;
// MonotonicMilliseconds() when the log started.
uint64_t Start;

constexpr char HexDigits[] = "0123456789ABCDEF";

// One line being put together, by hand throughout, so that a signal handler
// may build one too.
class Line {
public:
  void Char(char c) {
    if (length_ + 2 < sizeof text_) { // room kept for the newline and a NUL
      text_[length_++] = c;
    }
  }
  void Raw(const char* text) {
    while (*text != '\0') {
      Char(*text++);
    }
  }
  void Decimal(uint64_t value) {
    char digits[20];
    size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count > 0) {
      Char(digits[--count]);
    }
  }
  void Hex(uint64_t value, int digits) {
    int count = 1;
    while (count < 16 && (count < digits || value >> (4 * count) != 0)) {
      ++count;
    }
    Raw("0x");
    while (count > 0) {
      Char(HexDigits[value >> (4 * --count) & 0xF]);
    }
  }
  // The text up to its NUL, or to the end of a field of size bytes: quoted
  // when it holds a space or nothing, unreadable bytes as \xNN. A text
  // longer than the limit is cut, with "..." at the cut.
  void Text(const char* text, size_t size, bool field) {
    const size_t limit = field && size < LogValue::TextLimit ? size : LogValue::TextLimit;
    size_t length = 0;
    bool space = false;
    while (length < limit && text[length] != '\0') {
      space = space || text[length] == ' ';
      ++length;
    }
    // A field is never read past its end, a text never past its NUL.
    const bool cut = length == LogValue::TextLimit && (!field || size > length) && text[length] != '\0';
    const bool quoted = space || length == 0;
    if (quoted) {
      Char('"');
    }
    for (size_t i = 0; i < length; ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte < 0x20 || byte >= 0x7F || byte == '"') {
        Raw("\\x");
        Char(HexDigits[byte >> 4]);
        Char(HexDigits[byte & 0xF]);
      } else {
        Char(static_cast<char>(byte));
      }
    }
    if (cut) {
      Raw("...");
    }
    if (quoted) {
      Char('"');
    }
  }
  void Value(const LogValue& value) {
    switch (value.Of()) {
    case LogValue::Kind::Signed:
      if (value.Number() < 0) {
        Char('-');
        Decimal(0 - static_cast<uint64_t>(value.Number()));
      } else {
        Decimal(static_cast<uint64_t>(value.Number()));
      }
      break;
    case LogValue::Kind::Unsigned:
      Decimal(static_cast<uint64_t>(value.Number()));
      break;
    case LogValue::Kind::Hex:
      Hex(static_cast<uint64_t>(value.Number()), value.Digits());
      break;
    case LogValue::Kind::Text:
    case LogValue::Kind::Field:
      if (value.Characters() == nullptr) {
        Raw("none");
      } else {
        Text(value.Characters(), value.Size(), value.Of() == LogValue::Kind::Field);
      }
      break;
    }
  }
  // The time and the event word that begin every line.
  void Begin(const char* event) {
    Decimal(LogMilliseconds());
    Char(' ');
    Raw(event);
  }
  void Field(const char* key, const LogValue& value) {
    Char(' ');
    Raw(key);
    Char('=');
    Value(value);
  }
  // The line with its newline, NUL-terminated.
  const char* End() {
    text_[length_] = '\n';
    text_[length_ + 1] = '\0';
    return text_;
  }
  size_t Length() const {
    return length_;
  }

private:
  char text_[LineSize];
  size_t length_ = 0;
};

// The one line on standard error about a log that cannot be written.
void GiveUp(int error) {
  LogDescriptor = -1;
  LogFile = nullptr;
  Line line;
  line.Raw("rxflash: cannot write the log file ");
  line.Text(LogName, 0, false);
  line.Raw(" named by RXFLASH_LOG (");
  line.Raw(std::strerror(error));
  line.Raw("); the run goes on without it");
  (void)std::fputs(line.End(), stderr); // nowhere is left to tell of a failure
}

void Write(Line& line) {
  const size_t length = line.Length() + 1;
  const char* text = line.End();
  if (std::fwrite(text, 1, length, LogFile) != length || std::fflush(LogFile) != 0) {
    GiveUp(errno);
  }
}

void WriteHeader(int argumentCount, char** arguments) {
  const std::time_t now = std::time(nullptr);
  char date[16] = "unknown";
  char clock[16] = "unknown";
  if (const std::tm* local = std::localtime(&now)) {
    // Both fit for any year of fewer than ten digits, so neither returns 0
    // (which would leave its text undefined).
    (void)std::strftime(date, sizeof date, "%Y-%m-%d", local);
    (void)std::strftime(clock, sizeof clock, "%H:%M:%S", local);
  }
  LogEvent("start", {{"date", date}, {"time", clock}, {"tool", RXFLASH_VERSION_TEXT}});

  char version[128];
  SystemVersion(version, sizeof version);
  LogEvent("system", {{"version", version}, {"wow64", Wow64State()}});

  char command[PathSize] = "";
  size_t used = 0;
  for (int i = 0; i < argumentCount && arguments[i] != nullptr; ++i) {
    const int written = std::snprintf(command + used, sizeof command - used, "%s%s", i == 0 ? "" : " ", arguments[i]);
    if (written < 0 || static_cast<size_t>(written) >= sizeof command - used) {
      break;
    }
    used += static_cast<size_t>(written);
  }
  char directory[PathSize];
  const DWORD length = GetCurrentDirectoryA(sizeof directory, directory);
  LogEvent("command", {{"line", command},
                       {"arguments", static_cast<int32_t>(argumentCount - 1)},
                       {"directory", length == 0 || length >= sizeof directory ? "unknown" : directory}});
}

} // namespace

void StartDiagnosticLog(int argumentCount, char** arguments) {
  const char* name = std::getenv(LogVariable);
  if (name == nullptr || *name == '\0') {
    return;
  }
  Start = MonotonicMilliseconds();
  LogName = name;
  LogFile = std::fopen(name, "a");
  if (LogFile == nullptr) {
    GiveUp(errno);
    return;
  }
  (void)std::setvbuf(LogFile, LogBuffer, _IOFBF, sizeof LogBuffer); // before any output, as ConfigureConsole's
  LogDescriptor = RXFLASH_FILENO(LogFile);
  WriteHeader(argumentCount, arguments);
}

bool DiagnosticLogOn() {
  return LogFile != nullptr;
}

void LogEvent(const char* event, std::initializer_list<LogField> fields) {
  if (LogFile == nullptr) {
    return;
  }
  Line line;
  line.Begin(event);
  for (const LogField& field : fields) {
    line.Field(field.Key, field.Value);
  }
  Write(line);
}

void LogLibrary(const char* name, HMODULE module) {
  if (LogFile == nullptr) {
    return;
  }
  if (module == nullptr) {
    char reason[256];
    LastLoadError(reason, sizeof reason);
    LogEvent("library", {{"name", name}, {"loaded", false}, {"reason", reason}});
    return;
  }
  char path[PathSize];
  LibraryPath(module, path, sizeof path);
  char version[64];
  LibraryVersion(module, version, sizeof version);
  LogEvent("library", {{"name", name}, {"path", path}, {"version", version}});
}

void LogConsoleEvent(const char* event, const char* action) {
  const int descriptor = LogDescriptor;
  if (descriptor < 0) {
    return;
  }
  Line line;
  line.Begin("console");
  line.Field("event", event);
  line.Field("action", action);
  const size_t length = line.Length() + 1;
  // Nothing to do about a failure here; the next line of the main thread
  // finds it.
  [[maybe_unused]] const auto written = RXFLASH_WRITE(descriptor, line.End(), static_cast<unsigned>(length));
}

uint32_t LogMilliseconds() {
  if (LogDescriptor < 0) {
    return 0;
  }
  return static_cast<uint32_t>(MonotonicMilliseconds() - Start);
}
