// The diagnostic log, asked for with the environment variable RXFLASH_LOG
// naming a file: the tool appends a record of its run to that file, one
// line per event, each written and flushed as it happens:
//
//   <milliseconds since the tool started> <event> key=value key=value ...
//
// A value that holds a space, or is empty, stands in double quotes; a byte
// nobody can read in a text file (a control character, a double quote,
// anything past ASCII) is written as \xNN. Statuses are signed decimal
// numbers, bytes 0xNN, registers and IDs hexadecimal; addresses and handles
// are never written.
//
// The layers hand events and their values to this sink, which alone
// formats, writes and flushes them. Without RXFLASH_LOG every function here
// does nothing. A log that cannot be opened or written is said once on
// standard error, and the run goes on exactly as without one: the log never
// changes standard output, the key wait or the exit status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "platform/win32_api.h"

// One value of an event line.
class LogValue {
public:
  // Texts longer than this are cut, with "..." at the cut.
  static constexpr size_t TextLimit = 512;

  // A signed decimal number (a status, a count, a file's size).
  constexpr LogValue(int32_t number) : kind_(Kind::Signed), number_(number) {}
  constexpr LogValue(int64_t number) : kind_(Kind::Signed), number_(number) {}
  // An unsigned decimal number.
  constexpr LogValue(uint32_t number) : kind_(Kind::Unsigned), number_(number) {}
  // yes or no.
  constexpr LogValue(bool yes) : kind_(Kind::Text), text_(yes ? "yes" : "no") {}
  // A NUL-terminated text; "none" for a null pointer.
  constexpr LogValue(const char* text) : kind_(Kind::Text), text_(text) {}

  // 0xNN.
  static constexpr LogValue Byte(uint8_t value) {
    return LogValue(value, 2);
  }
  // 0x and the value in at least digits hexadecimal digits (a register, an ID).
  static constexpr LogValue Hex(uint32_t value, int digits) {
    return LogValue(value, digits);
  }
  // The text in a field of size bytes, up to its first NUL: a string a
  // driver filled in, which need not be terminated.
  static constexpr LogValue Field(const char* field, size_t size) {
    return LogValue(field, size);
  }

  enum class Kind : uint8_t { Signed, Unsigned, Hex, Text, Field };
  constexpr Kind Of() const {
    return kind_;
  }
  constexpr int64_t Number() const {
    return number_;
  }
  constexpr int Digits() const {
    return digits_;
  }
  constexpr const char* Characters() const {
    return text_;
  }
  constexpr size_t Size() const {
    return size_;
  }

private:
  constexpr LogValue(uint32_t number, int digits) : kind_(Kind::Hex), number_(number), digits_(digits) {}
  constexpr LogValue(const char* field, size_t size) : kind_(Kind::Field), text_(field), size_(size) {}

  Kind kind_;
  int64_t number_ = 0;
  int digits_ = 0;
  const char* text_ = nullptr;
  size_t size_ = 0;
};

struct LogField {
  const char* Key; // a word, never quoted
  LogValue Value;
};

// Reads RXFLASH_LOG and, when it names a file, opens it for appending and
// writes the run's header: the date and local time, the tool's version, the
// system's own version and whether the tool runs under WoW64, the command
// line and the current directory. An empty RXFLASH_LOG asks for nothing.
void StartDiagnosticLog(int argumentCount, char** arguments);

// True while the log is written: for work that only the log needs.
bool DiagnosticLogOn();

// One line: the event word and its values, in order.
void LogEvent(const char* event, std::initializer_list<LogField> fields);

// A library as the tool loaded it (name is the name it asked for): its
// full path and file version, or, with module null, that it could not be
// loaded and the system's reason. Right after the load, before anything
// else can change the system's last error.
void LogLibrary(const char* name, HMODULE module);

// A console event (or the signal standing for one) and what the tool did
// with it: safe in a signal handler and on the system's handler thread,
// whatever the main thread is doing. The line is written in one piece.
void LogConsoleEvent(const char* event, const char* action);

// Milliseconds since the log started, for an event's own duration; 0
// without a log.
uint32_t LogMilliseconds();
