// The one simulated board of the process: its scenario, the registers of
// each graphics chip in the machine, the receiver and the trace, and what the drivers remember between calls. It is
// created at the first call into the model (from the scenario file named by
// RXFLASH_SIM_SCENARIO) or by sim::LoadScenarioText, and never destroyed, so
// that stand-ins unloaded at the very end of the process can still trace.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "sim/answers.h"
#include "sim/contract.h"
#include "sim/i2c_capture.h"
#include "sim/receiver_model.h"
#include "sim/scenario.h"
#include "sim/trace_log.h"

namespace sim {

struct Board {
  explicit Board(Scenario settings);

  // Records a trace line; with events, records them after it as
  // "call": "receiver" lines.
  void Record(nlohmann::json entry);
  void RecordEvents(std::vector<nlohmann::json> events);

  // A register of the board's own chip as held, without tracing or busy
  // polls.
  uint32_t Register(uint32_t offset) const;

  // The board's clock (see TraceLog::Elapsed) in milliseconds.
  double ElapsedMilliseconds() const {
    return std::chrono::duration<double, std::milli>(Trace.Elapsed()).count();
  }

  // Rewrites the scenario's flash file with the receiver's flash.
  void WriteFlashFile() const;

  Scenario Settings;
  ScenarioAnswers Answers{Settings.Answers};
  ReceiverModel Receiver;
  // Each chip's registers by its PCI vendor ID: the board's own chip
  // (Settings.BoardChip) and any other the machine holds. A register never
  // written reads 0.
  std::map<uint32_t, std::map<uint32_t, uint32_t>> ChipRegisters;
  TraceLog Trace;
  I2cCapture Capture;

  // Marks a trace entry as a fault of the caller, of the given kind: a run
  // in which one occurs fails unless it names that kind as expected.
  static void MarkAnomaly(nlohmann::json& entry, const char* kind);

  // Checks the fixed fields or arguments of a call. Those found wrong go into
  // the entry's "wrong" list, and the entry is marked as a "wrong_field"
  // anomaly. True when every one is right.
  struct FieldCheck {
    const char* Name;
    bool Wrong;
  };
  static bool FieldsRight(nlohmann::json& entry, std::initializer_list<FieldCheck> checks);

  // Remembered between driver calls.
  std::optional<uint32_t> MappedChip;                      // the vendor ID of the chip whose registers are reachable
  const void* ChipInfo = nullptr;                          // the buffer last passed to FindVGAChip
  int32_t ChipsFound = 0;                                  // the last FindVGAChip result
  uint32_t FoundChip = 0;                                  // the vendor ID the last FindVGAChip was asked for
  const contract::AtiMvpuStatus* LastMvpu = nullptr;       // the record last passed to ATIDL_GetMVPUStatus
  const contract::AtiPhysicalAdapter* Adapter0 = nullptr;  // the record passed for adapter 0
  size_t OdCalls = 0;                                      // ATIDL_GetODParameters calls so far
  bool Held = false;                                       // the hold point has been held (sim/hold.h)
  uint32_t HandlesHandedOut = 0;                           // GPU handles the last enumerations wrote, at most
  std::map<std::string, uint32_t, std::less<>> CallCounts; // calls so far, by name (sim/answers.h)
};

// The answers of one driver call (sim/answers.h). Made at the start of the
// call, it takes the call's ordinal; each answer is asked in turn.
class CallAnswers {
public:
  CallAnswers(Board& board, std::string_view call);

  // The answer at the point `what`: the source's, or the natural one.
  template <typename T> T operator()(std::string_view what, T natural) const {
    return static_cast<T>(Answer(what, static_cast<int64_t>(natural)));
  }

  // Writes the answer to a string field of `size` bytes (natural: `natural`),
  // NUL-terminated only when it is shorter than the field; returns its length.
  size_t WriteText(std::string_view what, std::string_view natural, char* field, size_t size) const;

private:
  int64_t Answer(std::string_view what, int64_t natural) const;
  AnswerSource& Source() const;

  Board& board_;
  std::string_view call_;
  uint32_t ordinal_;
};

// The board, created from RXFLASH_SIM_SCENARIO on first use.
Board& TheBoard();

// Replaces the board with one playing the scenario.
void ResetBoard(Scenario settings);

// True once the process has started its exit processing.
bool ProcessExiting();

} // namespace sim
