/*
 * Keeps both sides of a pseudo-terminal and a reader thread that polls the main side, stores each
 * read with its times, and types one line back once the prompt has appeared. StartReading launches
 * the thread; StopReading sets a flag, lets the thread drain what is waiting, and joins it. Shown
 * may be called in between, because the list of arrivals is locked.
 */
#include "tests/e2e/terminal.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace e2e {
namespace {

// How long one wait for output lasts before the reader looks whether it is
// to stop.
constexpr int PollMilliseconds = 20;

} // namespace

PseudoTerminal::PseudoTerminal() : Main(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
  if (Main < 0 || grantpt(Main) != 0 || unlockpt(Main) != 0) {
    return;
  }
  const char* name = ptsname(Main);
  if (name != nullptr) {
    Subsidiary = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
}

PseudoTerminal::~PseudoTerminal() {
  // Destroying a std::thread that is still joinable ends the whole program, so a reader that was
  // never stopped is stopped here, before its descriptor is closed.
  if (Reader.joinable()) {
    StopReading();
  }
  for (int fd : {Subsidiary, Main}) {
    if (fd >= 0) {
      close(fd);
    }
  }
}

void PseudoTerminal::StartReading(std::string prompt, std::string line) {
  Stopping = false;
  Reader = std::thread([this, prompt = std::move(prompt), line = std::move(line)] { Read(prompt, line); });
}

std::vector<Arrival> PseudoTerminal::StopReading() {
  Stopping = true;
  Reader.join();
  // The reader has ended by now, so the list needs no lock.
  return Arrivals;
}

void PseudoTerminal::Read(const std::string& prompt, const std::string& line) {
  std::string seen;
  bool typed = false;
  auto lookedBefore = std::chrono::steady_clock::now();
  while (true) {
    // Once told to stop, only what is already there is read.
    const bool stopping = Stopping;
    pollfd ready{.fd = Main, .events = POLLIN, .revents = 0};
    // Without a stop, an empty wait moves the lower bound for the next arrival's time forward;
    // with one, it means that everything has been drained.
    if (poll(&ready, 1, stopping ? 0 : PollMilliseconds) <= 0) {
      if (stopping) {
        return;
      }
      lookedBefore = std::chrono::steady_clock::now();
      continue;
    }
    char buffer[4096];
    const ssize_t count = read(Main, buffer, sizeof buffer);
    if (count <= 0) {
      if (stopping || (count < 0 && errno != EINTR && errno != EAGAIN)) {
        return;
      }
      continue;
    }
    {
      const std::lock_guard<std::mutex> hold(ArrivalsLock);
      Arrivals.push_back(
          {std::chrono::steady_clock::now(), std::string(buffer, static_cast<size_t>(count)), lookedBefore});
    }
    lookedBefore = std::chrono::steady_clock::now();
    seen.append(buffer, static_cast<size_t>(count));
    // The search covers all text so far, so a prompt split over two reads is still found.
    if (!typed && seen.find(prompt) != std::string::npos) {
      typed = Type(line);
    }
  }
}

std::string PseudoTerminal::Shown() const {
  const std::lock_guard<std::mutex> hold(ArrivalsLock);
  return Joined(Arrivals);
}

bool PseudoTerminal::Type(const std::string& text) const {
  return write(Main, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::string PseudoTerminal::PendingInput() const {
  // Without O_NONBLOCK the last read would wait for input instead of ending the loop. The flag
  // belongs to the open terminal, which a program given this descriptor shares, so the old flags
  // are put back.
  const int flags = fcntl(Subsidiary, F_GETFL);
  fcntl(Subsidiary, F_SETFL, flags | O_NONBLOCK);
  std::string pending;
  char buffer[256];
  for (ssize_t count; (count = read(Subsidiary, buffer, sizeof buffer)) > 0;) {
    pending.append(buffer, static_cast<size_t>(count));
  }
  fcntl(Subsidiary, F_SETFL, flags);
  return pending;
}

std::string Joined(const std::vector<Arrival>& arrivals) {
  std::string text;
  for (const Arrival& arrival : arrivals) {
    text += arrival.text;
  }
  return text;
}

std::string WithTerminalLineEnds(const std::string& text) {
  std::string shown;
  for (char c : text) {
    shown += c == '\n' ? "\r\n" : std::string(1, c);
  }
  return shown;
}

} // namespace e2e
