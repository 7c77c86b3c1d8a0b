// The board's answers (sim/answers.h): the scenario's "answers" list and an
// in-process source, over the natural answers of the rest of the scenario.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/answers.h"
#include "sim/board_model.h"
#include "sim/contract.h"
#include "sim/sim_control.h"
#include "tests/sim/load_scenario.h"

namespace {

using namespace sim::contract;

using EnumGpusFunction = NvStatus (*)(NvGpu*, uint32_t*);

// Clears the record before asking, so a field left over from an earlier call cannot pass for an
// answer of this one.
int Display(uint32_t index, DisplayDevice& record) {
  record = {};
  record.Size = sizeof record;
  return sim::model::EnumDisplayDevices(nullptr, index, &record, 0);
}

// A refusal must also name its cause: the message has to contain the offending word. The cases are
// an object in place of the list, a misspelt call, fields that the call does not have, values of
// the wrong type and an entry without a call.
TEST(BoardAnswers, RefusesUnknownCallsAnswersAndTypes) {
  struct Case {
    const char* Text;
    const char* Mentions;
  };
  const Case cases[] = {
      {R"({"answers": {"call": "FindVGAChip"}})", "list"},
      {R"({"answers": [{"call": "FindVGAChips", "result": 0}]})", "FindVGAChips"},
      {R"({"answers": [{"call": "FindVGAChip", "status": 0}]})", "status"},
      {R"({"answers": [{"call": "NvAPI_I2CWriteEx", "data": 1}]})", "data"},
      {R"({"answers": [{"call": "EnumDisplayDevicesA", "DeviceName": 3}]})", "type"},
      {R"({"answers": [{"call": "FindVGAChip", "result": "1"}]})", "type"},
      {R"({"answers": [{"result": 1}]})", "call"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    std::string error;
    EXPECT_FALSE(sim::LoadScenarioText(c.Text, &error));
    EXPECT_NE(error.find(c.Mentions), std::string::npos) << error;
  }
}

TEST(BoardAnswers, AnOrdinalAnswersThatCallAndNoOrdinalEveryCall) {
  Load(R"({"display_devices": [5, 5, 5],
           "answers": [{"call": "EnumDisplayDevicesA", "nth": 1, "result": 9},
                       {"call": "EnumDisplayDevicesA", "nth": 3, "result": -1},
                       {"call": "EnumDisplayDevicesA", "StateFlags": 3}]})");
  DisplayDevice record;
  // Ordinals count from 0. Calls 0 and 2 give the natural 1, call 1 gives 9 and call 3 gives -1
  // although only three devices exist; call 4 gets the natural 0. The entry without "nth" sets
  // StateFlags to 3 in place of the listed 5, but not where the result is 0: there the cleared
  // record stays as it was.
  const int expected[] = {1, 9, 1, -1, 0};
  for (uint32_t index = 0; index < std::size(expected); ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(Display(index, record), expected[index]);
    EXPECT_EQ(record.StateFlags, expected[index] != 0 ? 3u : 0u);
  }
}

TEST(BoardAnswers, StringsFillTheirFieldWithoutNulWhenAsLong) {
  Load(R"({"answers": [{"call": "EnumDisplayDevicesA", "nth": 0,
                        "DeviceName": "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN", "DeviceString": "ab"}]})");
  DisplayDevice record;
  ASSERT_EQ(Display(0, record), 1);
  // Built with an explicit length, since a completely filled field has no NUL to stop at.
  EXPECT_EQ(std::string(record.DeviceName, sizeof record.DeviceName), std::string(32, 'N'));
  EXPECT_STREQ(record.DeviceString, "ab");
  EXPECT_EQ(record.StateFlags, 5u); // nothing written past the name's field
  // This is call 1, which the entry for call 0 does not cover, so the natural name is back.
  ASSERT_EQ(Display(0, record), 1);
  EXPECT_STREQ(record.DeviceName, "\\\\.\\DISPLAY1");
}

TEST(BoardAnswers, ACountAboveTheTableWritesNoMoreHandlesThanItHolds) {
  Load(R"({"answers": [{"call": "NvAPI_EnumPhysicalGPUs", "nth": 0, "count": 70},
                       {"call": "NvAPI_EnumPhysicalGPUs", "nth": 1, "handles": 0}]})");
  const auto enumerate = reinterpret_cast<EnumGpusFunction>(sim::model::NvapiQueryInterface(NvEnumPhysicalGpusId));
  ASSERT_NE(enumerate, nullptr);
  // One element more than the table holds: the last one keeps the sentinel unless the model writes
  // too far, as a count of 70 might tempt it to.
  std::array<NvGpu, NvHandleSlots + 1> handles{};
  const NvGpu sentinel = reinterpret_cast<NvGpu>(uintptr_t{0x5E47});
  handles.fill(sentinel);
  uint32_t count = 0;
  ASSERT_EQ(enumerate(handles.data(), &count), 0);
  EXPECT_EQ(count, 70u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(handles[NvHandleSlots - 1]), sim::GpuHandle(NvHandleSlots - 1));
  EXPECT_EQ(handles[NvHandleSlots], sentinel);

  // The reported count and the number of handles written are separate answers: the natural count
  // of 1 stays while no handle is written.
  handles.fill(sentinel);
  ASSERT_EQ(enumerate(handles.data(), &count), 0);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(handles[0], sentinel);
  EXPECT_EQ(sim::TraceOf("NvAPI_EnumPhysicalGPUs").back().at("handles"), 0);
}

// Asks nothing of the scenario: records the points and answers one.
class RecordingSource : public sim::AnswerSource {
public:
  // Answers "result" alone; nullopt leaves the other points to their usual answer.
  std::optional<int64_t> Number(const sim::AnswerPoint& point) override {
    points.push_back(Describe(point));
    return point.What == "result" ? std::optional<int64_t>(-7) : std::nullopt;
  }
  std::optional<std::string> Text(const sim::AnswerPoint& point) override {
    points.push_back(Describe(point));
    return std::nullopt;
  }
  static std::string Describe(const sim::AnswerPoint& point) {
    return std::string(point.Call) + "#" + std::to_string(point.Ordinal) + "." + std::string(point.What);
  }
  std::vector<std::string> points;
};

// The source goes before the scenario's list, whose result of 0 would otherwise show in both
// calls.
TEST(BoardAnswers, AnInProcessSourceIsAskedAtEveryPointInTurn) {
  Load(R"({"display_devices": [5], "answers": [{"call": "EnumDisplayDevicesA", "result": 0}]})");
  RecordingSource source;
  sim::SetAnswerSource(&source);
  DisplayDevice record;
  const int first = Display(0, record);
  const int second = Display(1, record);
  const uint32_t chips = static_cast<uint32_t>(sim::model::KavFindVgaChip(NvidiaVendorId, nullptr, 0));
  // The board was given a pointer to a local object, so it is taken back before the test ends; the
  // last check also needs the list in charge again.
  sim::SetAnswerSource(nullptr);
  EXPECT_EQ(first, -7);
  EXPECT_EQ(second, -7);
  EXPECT_EQ(chips, static_cast<uint32_t>(-7));
  // The result is asked for first, then the fields. The second call lies past the single device,
  // yet its fields are asked for too, because the answered result is not 0. FindVGAChip counts its
  // ordinals on its own, from 0.
  const std::vector<std::string> expected = {
      "EnumDisplayDevicesA#0.result",       "EnumDisplayDevicesA#0.StateFlags",   "EnumDisplayDevicesA#0.DeviceName",
      "EnumDisplayDevicesA#0.DeviceString", "EnumDisplayDevicesA#1.result",       "EnumDisplayDevicesA#1.StateFlags",
      "EnumDisplayDevicesA#1.DeviceName",   "EnumDisplayDevicesA#1.DeviceString", "FindVGAChip#0.result"};
  EXPECT_EQ(source.points, expected);
  // The scenario's list answers again once the source is gone.
  EXPECT_EQ(Display(0, record), 0);
}

} // namespace
