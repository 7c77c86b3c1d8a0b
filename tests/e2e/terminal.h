// A pseudo-terminal that stands in for a console, and a person at it: what
// the tool writes is read on the main side as it arrives, with the time of
// arrival, and a line is typed once a given text has appeared.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

struct Arrival {
  std::chrono::steady_clock::time_point time;
  std::string text; // the bytes of one read on the main side
  // When the reader looked before, and found nothing more: whatever this
  // read holds was written after then. On a loaded machine the reader may
  // not get the processor for a while, and then reads at once what came
  // meanwhile.
  std::chrono::steady_clock::time_point lookedBefore;
};

class PseudoTerminal {
public:
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // False when no pseudo-terminal could be made.
  bool Opened() const {
    return Main >= 0 && Subsidiary >= 0;
  }
  // The side a program takes as its standard input and output.
  int ProgramSide() const {
    return Subsidiary;
  }

  // Reads what arrives, and types line (with its "\r" for Enter) once the
  // text read so far holds prompt.
  void StartReading(std::string prompt, std::string line);
  // Reads what is still there, stops, and gives every read in order.
  std::vector<Arrival> StopReading();
  // What was read so far, while reading.
  std::string Shown() const;
  // Types text at once, as a person would (a "\x03" is ^C).
  bool Type(const std::string& text) const;

  // What the next program to read this terminal gets at once: input typed
  // earlier and left unread.
  std::string PendingInput() const;

private:
  void Read(const std::string& prompt, const std::string& line);

  int Main = -1;
  int Subsidiary = -1;
  std::atomic<bool> Stopping{false};
  std::thread Reader;
  mutable std::mutex ArrivalsLock;
  std::vector<Arrival> Arrivals;
};

// The arrivals put together again.
std::string Joined(const std::vector<Arrival>& arrivals);

// text as a terminal shows it: each "\n" written as "\r\n".
std::string WithTerminalLineEnds(const std::string& text);

} // namespace e2e
