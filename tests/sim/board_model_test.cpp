// The board model as the stand-ins call it, in this process.
#include <array>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "sim/board_model.h"
#include "sim/contract.h"
#include "sim/sim_control.h"
#include "tests/sim/load_scenario.h"

namespace {

using namespace sim::contract;

// The version word of NV_I2C_INFO and the size word of AtiI2CRequest.
constexpr uint32_t InfoVersion = sizeof(void*) == 4 ? 0x10020 : 0x10030;
constexpr int32_t RequestSize = sizeof(void*) == 4 ? 32 : 40;

using I2cExFunction = NvStatus (*)(NvGpu, NvI2cInfo*, uint32_t*);
constexpr uint32_t I2cWriteExId = 0x283AC65A;

// The caller names the signature, and nothing checks that it fits the ID. An ID that is not
// offered comes back as a null pointer, so a test that calls the result at once must use one the
// loaded board offers.
template <typename Function> Function Query(uint32_t id) {
  return reinterpret_cast<Function>(sim::model::NvapiQueryInterface(id));
}

TEST(BoardScenario, RefusesWhatWouldSilentlyPlayAnotherBoard) {
  struct Case {
    const char* Text;
    const char* Mentions;
  };
  const Case cases[] = {
      {R"({"nvapi": {"hook": "both"}})", "hook"},
      {R"({"nvapi": {"hooks": "all"}})", "all"},
      {R"({"vendor": "intel"})", "intel"},
      {R"({"kav": {"registers": {"E280": 1}}})", "E280"},
      {R"({"receiver": {"fail_write": {"sector": 1}}})", "packet"},
      {R"({"receiver": {"busy_polls": "3"}})", "number"},
      {R"({"trace": "x",})", "parse"},
      {R"({"clock": "fast"})", "fast"},
  };
  // Version 7 marks this board: the default is 1, so a refused scenario that had reset or half
  // replaced it would show in the read at the end.
  Load(R"({"receiver": {"version": 7}})");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    std::string error;
    EXPECT_FALSE(sim::LoadScenarioText(c.Text, &error));
    EXPECT_NE(error.find(c.Mentions), std::string::npos) << error;
  }
  // The board loaded before the refusals is still the one playing.
  sim::SetRegisterValue(0xE280, 0x300);
  // The read needs an open link, hence the 0x300 in register 0xE280 just before.
  uint8_t version = 0;
  uint8_t zero = 0;
  NvI2cInfo info{InfoVersion, 0, 0, 0x22, &zero, 0, &version, 1, 45};
  uint32_t extension = 1;
  const auto read = Query<I2cExFunction>(0x4D7B0709);
  ASSERT_EQ(read(reinterpret_cast<NvGpu>(sim::GpuHandle(0)), &info, &extension), 0);
  EXPECT_EQ(version, 7);
}

// Each hook is looked up by its own ID, and one that is not configured must be missing altogether,
// as a null pointer, rather than present and failing.
TEST(BoardNvapi, HooksOfferedAsConfigured) {
  struct Case {
    const char* Hooks;
    bool Enter;
    bool Exit;
  };
  for (const Case& c :
       {Case{"none", false, false}, Case{"both", true, true}, Case{"enter", true, false}, Case{"exit", false, true}}) {
    SCOPED_TRACE(c.Hooks);
    Load(std::string(R"({"nvapi": {"hooks": ")") + c.Hooks + "\"}}");
    EXPECT_EQ(sim::model::NvapiQueryInterface(0x33C7358C) != nullptr, c.Enter);
    EXPECT_EQ(sim::model::NvapiQueryInterface(0x593E8644) != nullptr, c.Exit);
  }
  // The second value does not fit a signed 32-bit integer, so this also shows that the words pass
  // through the scenario unsigned. The context has exactly as many words as the hook writes.
  Load(R"({"nvapi": {"hooks": "both", "enter_hook_writes": [17, 4000000000]}})");
  using EnterHook = NvStatus (*)(uint32_t, uint32_t*);
  uint32_t context[2] = {0, 0};
  Query<EnterHook>(0x33C7358C)(0x1234, context);
  EXPECT_EQ(context[0], 17u);
  EXPECT_EQ(context[1], 4000000000u);
}

TEST(BoardNvapi, MissingIdsAreNotOffered) {
  // JSON has no hex numbers: 3853292063 is 0xE5AC921F and 22079528 is 0x0150E828, the two IDs
  // asked for first below. The third ID is not listed and stays on offer, while the last is
  // unknown to the model and needs no listing to be refused.
  Load(R"({"nvapi": {"missing_ids": [3853292063, 22079528]}})");
  EXPECT_EQ(sim::model::NvapiQueryInterface(0xE5AC921F), nullptr);
  EXPECT_EQ(sim::model::NvapiQueryInterface(0x0150E828), nullptr);
  EXPECT_NE(sim::model::NvapiQueryInterface(0xD22BDD7E), nullptr);
  EXPECT_EQ(sim::model::NvapiQueryInterface(0x12345678), nullptr);
}

// IDs as every reader of them knows them: eight upper-case hex digits.
TEST(BoardNvapi, TracesInterfaceIdsAsHexStrings) {
  // Both IDs have leading zeros, which the trace must keep, and the second is unknown: a lookup
  // that finds nothing is traced as well.
  Load("{}");
  sim::model::NvapiQueryInterface(0x0150E828);
  sim::model::NvapiQueryInterface(0x0000ABCD);
  const auto queries = sim::TraceOf("nvapi_QueryInterface");
  ASSERT_EQ(queries.size(), 2u);
  EXPECT_EQ(queries[0].at("id"), "0x0150E828");
  EXPECT_EQ(queries[0].at("found"), true);
  EXPECT_EQ(queries[1].at("id"), "0x0000ABCD");
  EXPECT_EQ(queries[1].at("found"), false);
}

// These members do nothing but return the configured status and trace what they got. The records
// go by value, in the middle of the arguments and at their start, so a wrong record size would
// also shift the words that follow.
TEST(BoardNvapi, GenericMembersRecordTheirArgumentsAndRecordsPassedByValue) {
  Load(R"({"nvapi": {"member_status": -9}})");
  NvRecord12 small{};
  // The trace shows a record's size with its first and last byte. In little-endian order the first
  // byte of 0x000000A1 is 0xA1, or 161, and the last byte of 0xB2000000 is 0xB2, or 178.
  small.Words[0] = 0x000000A1;
  small.Words[2] = 0xB2000000;
  NvRecord516 large{};
  large.Bytes[0] = 0xC3;
  large.Bytes[515] = 0xD4;

  using Mixed = NvStatus (*)(NvWord, NvWord, NvWord, NvWord, NvRecord12, NvWord, NvWord, NvWord);
  using Large = NvStatus (*)(NvRecord516, NvWord);
  EXPECT_EQ(Query<Mixed>(0xAFC4833E)(1, 2, 3, 4, small, 5, 6, 7), -9);
  EXPECT_EQ(Query<Large>(0xFA0B9A59)(large, 8), -9);

  const auto mixed = sim::TraceOf("NvAPI_InterfaceAFC4833E");
  ASSERT_EQ(mixed.size(), 1u);
  EXPECT_EQ(mixed[0].at("id"), "0xAFC4833E");
  EXPECT_EQ(mixed[0].at("args"), nlohmann::json::parse(R"([1, 2, 3, 4, {"size": 12, "first": 161, "last": 178},
                                                            5, 6, 7])"));
  const auto big = sim::TraceOf("NvAPI_InterfaceFA0B9A59");
  ASSERT_EQ(big.size(), 1u);
  EXPECT_EQ(big[0].at("args"), nlohmann::json::parse(R"([{"size": 516, "first": 195, "last": 212}, 8])"));
}

// One I2C call; the fields it was refused for (empty when acknowledged), or
// a word on what went amiss.
nlohmann::json Refusal(int32_t status, const std::string& call) {
  const auto lines = sim::TraceOf(call);
  const auto refusals = sim::TraceOf("receiver");
  // One traced line is required, so a caller must load a scenario afresh before each call it
  // judges. The texts returned for a surprise can never equal the expected array, so the
  // comparison fails and prints them.
  if (lines.size() != 1) {
    return "traced " + std::to_string(lines.size()) + " times";
  }
  // Success must leave no trace of a refusal, neither a line from the receiver nor an anomaly on
  // the call itself.
  if (status == 0) {
    return refusals.empty() && !lines[0].contains("anomaly") ? nlohmann::json::array() : "acknowledged, yet refused";
  }
  // A refusal has to appear twice, as an anomaly on the driver's line and as the receiver's
  // reason. The check for an empty list stands before the access to its first element.
  if (lines[0].value("anomaly", "") != "wrong_field" || refusals.empty() || refusals[0]["reason"] != "wrong_field") {
    return "refused, but not as a wrong field: " + lines[0].dump();
  }
  return lines[0]["wrong"];
}

// One call and the fields it should be refused for; an empty array stands for an acknowledged
// call. Info is a copy, but its pointers still lead to the buffers of the test, which must outlive
// it. The handle is kept as an integer so that a wrong one can be made by adding 1.
struct NvapiCall {
  const char* Label;
  uint32_t Id;
  NvI2cInfo Info;
  uint32_t Extension;
  uintptr_t Gpu;
  nlohmann::json Wrong;
};

// Starts from one good write and one good read and spoils a single field per case, so the reported
// list must hold just that field. The two unspoilt calls come first: without them, a model that
// refused everything would be harder to tell from a strict one.
TEST(BoardNvapi, RefusesACallWithAnyFixedFieldWrong) {
  uint8_t zero = 0;
  std::array<uint8_t, 10> data{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // A write carries ten bytes and a read takes one; the size cases swap in a length that the
  // direction does not allow.
  const NvI2cInfo write{InfoVersion, 0, 0, 0x22, &zero, 0, data.data(), 10, 45};
  const NvI2cInfo read{InfoVersion, 0, 0, 0x22, &zero, 0, data.data(), 1, 45};
  const uintptr_t gpu = 0x4E560000;
  // Takes the record by value, so a change made for one case does not reach the next.
  auto with = [](NvI2cInfo info, auto change) {
    change(info);
    return info;
  };
  const NvapiCall calls[] = {
      {"write", 0x283AC65A, write, 1, gpu, nlohmann::json::array()},
      {"read", 0x4D7B0709, read, 1, gpu, nlohmann::json::array()},
      {"version", 0x283AC65A, with(write, [&](NvI2cInfo& i) { i.version = InfoVersion + 1; }), 1, gpu, {"version"}},
      {"displayMask", 0x283AC65A, with(write, [&](NvI2cInfo& i) { i.displayMask = 1; }), 1, gpu, {"displayMask"}},
      {"isDdcPort", 0x4D7B0709, with(read, [&](NvI2cInfo& i) { i.isDdcPort = 1; }), 1, gpu, {"isDdcPort"}},
      {"deviceAddress",
       0x283AC65A,
       with(write, [&](NvI2cInfo& i) { i.deviceAddress = 0x11; }),
       1,
       gpu,
       {"deviceAddress"}},
      {"regAddress", 0x283AC65A, with(write, [&](NvI2cInfo& i) { i.regAddress = nullptr; }), 1, gpu, {"regAddress"}},
      {"regAddressSize",
       0x283AC65A,
       with(write, [&](NvI2cInfo& i) { i.regAddressSize = 1; }),
       1,
       gpu,
       {"regAddressSize"}},
      {"data", 0x283AC65A, with(write, [&](NvI2cInfo& i) { i.data = nullptr; }), 1, gpu, {"data"}},
      {"size of a write", 0x283AC65A, with(write, [&](NvI2cInfo& i) { i.size = 9; }), 1, gpu, {"size"}},
      {"size of a read", 0x4D7B0709, with(read, [&](NvI2cInfo& i) { i.size = 10; }), 1, gpu, {"size"}},
      {"speed", 0x283AC65A, with(write, [&](NvI2cInfo& i) { i.speed = 46; }), 1, gpu, {"speed"}},
      {"ext", 0x4D7B0709, read, 0, gpu, {"ext"}},
      {"gpu", 0x283AC65A, write, 1, gpu + 1, {"gpu"}},
  };
  for (const NvapiCall& c : calls) {
    SCOPED_TRACE(c.Label);
    // Loading again empties the trace, as Refusal needs, and 768 is 0x300, the register value that
    // opens the link. With the link closed, a good call would be refused for another reason.
    Load(R"({"kav": {"registers": {"0xE280": 768}}})");
    // The call takes pointers to non-const data, so it gets copies and the table stays as written.
    NvI2cInfo info = c.Info;
    uint32_t extension = c.Extension;
    const NvStatus status = Query<I2cExFunction>(c.Id)(reinterpret_cast<NvGpu>(c.Gpu), &info, &extension);
    EXPECT_EQ(Refusal(status, c.Id == 0x283AC65A ? "NvAPI_I2CWriteEx" : "NvAPI_I2CReadEx"), c.Wrong);
  }
  // The plain calls take the display mask as the caller left it.
  Load(R"({"kav": {"registers": {"0xE280": 768}}})");
  using I2cFunction = NvStatus (*)(NvGpu, NvI2cInfo*);
  // A mask of 7 is accepted here, while the Ex calls above are refused for a mask of 1.
  NvI2cInfo info = with(read, [&](NvI2cInfo& i) { i.displayMask = 7; });
  EXPECT_EQ(Refusal(Query<I2cFunction>(0x2FDE12C5)(reinterpret_cast<NvGpu>(gpu), &info), "NvAPI_I2CRead"),
            nlohmann::json::array());
}

TEST(BoardNvapi, ReceiverAnswersOnlyWhileTheLinkIsOpen) {
  // 4294967295 sets all 32 bits, so bits 8-11 hold 15 and the link counts as closed. Clearing bits
  // 10 and 11 gives 0xFFFFF3FF, where the field holds 3: the receiver then answers although the
  // surrounding bits are all set, so the field is compared and not the whole word.
  Load(R"({"kav": {"registers": {"0xE280": 4294967295}}})");
  uint8_t zero = 0;
  uint8_t version = 0;
  NvI2cInfo info{InfoVersion, 0, 0, 0x22, &zero, 0, &version, 1, 45};
  uint32_t extension = 1;
  const auto read = Query<I2cExFunction>(0x4D7B0709);
  const auto gpu = reinterpret_cast<NvGpu>(sim::GpuHandle(0));
  EXPECT_NE(read(gpu, &info, &extension), 0);
  EXPECT_EQ(sim::TraceOf("receiver").at(0)["reason"], "link_closed");
  sim::SetRegisterValue(0xE280, 0xFFFFF3FF); // bits 8-11 hold 3
  EXPECT_EQ(read(gpu, &info, &extension), 0);
  // The scenario names no version, so this is the default.
  EXPECT_EQ(version, 1);
}

// The counterpart of the NVAPI test for the one ATI function that both reads and writes. Direction
// tells the two apart, 2 for a write and 1 for a read, and decides which DataSize is right.
TEST(BoardAti, RefusesARequestWithAnyFixedFieldWrong) {
  std::array<uint8_t, 10> data{};
  const AtiI2cRequest write{RequestSize, 1, 0x22, 0, 2, 10, 10, data.data()};
  const AtiI2cRequest read{RequestSize, 1, 0x22, 0, 1, 10, 1, data.data()};
  // Zero is the function's first argument, and OwnDescription chooses between the description that
  // the enumeration filled in and an unrelated buffer. Both lie outside the request, so they need
  // fields of their own.
  struct Case {
    const char* Label;
    int32_t Zero;
    AtiI2cRequest Request;
    bool OwnDescription;
    nlohmann::json Wrong;
  };
  auto with = [](AtiI2cRequest request, auto change) {
    change(request);
    return request;
  };
  // The wrong Size is that of the other pointer width: 32 + 40 - RequestSize gives 32 in a 64-bit
  // build and 40 in a 32-bit one. A Direction of 3 is neither read nor write, so no DataSize can
  // fit it and two fields are reported. The braces around the names make a JSON array, even with a
  // single name in them.
  const Case cases[] = {
      {"write", 0, write, true, nlohmann::json::array()},
      {"read", 0, read, true, nlohmann::json::array()},
      {"first argument", 1, write, true, {"zero"}},
      {"Size", 0, with(write, [](AtiI2cRequest& r) { r.Size = 32 + 40 - RequestSize; }), true, {"Size"}},
      {"Line", 0, with(write, [](AtiI2cRequest& r) { r.Line = 2; }), true, {"Line"}},
      {"DeviceAddress", 0, with(write, [](AtiI2cRequest& r) { r.DeviceAddress = 0x23; }), true, {"DeviceAddress"}},
      {"Offset", 0, with(write, [](AtiI2cRequest& r) { r.Offset = 1; }), true, {"Offset"}},
      {"Direction", 0, with(write, [](AtiI2cRequest& r) { r.Direction = 3; }), true, {"Direction", "DataSize"}},
      {"Speed", 0, with(read, [](AtiI2cRequest& r) { r.Speed = 11; }), true, {"Speed"}},
      {"DataSize of a write", 0, with(write, [](AtiI2cRequest& r) { r.DataSize = 1; }), true, {"DataSize"}},
      {"DataSize of a read", 0, with(read, [](AtiI2cRequest& r) { r.DataSize = 10; }), true, {"DataSize"}},
      {"Data", 0, with(write, [](AtiI2cRequest& r) { r.Data = nullptr; }), true, {"Data"}},
      {"adapter description", 0, write, false, {"adapterDescription"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    Load(R"({"vendor": "amd", "kav": {"registers": {"0x6410": 16, "0x6414": 256, "0x6418": 256}}})");
    AtiPhysicalAdapter adapter{80, {}};
    // The enumeration must come before the request, since it supplies the description that the
    // request has to hand back.
    ASSERT_EQ(sim::model::AtiEnumPhysicalAdapters(0, 0, &adapter), 0);
    AtiI2cRequest request = c.Request;
    const int32_t status =
        sim::model::AtiWriteAndReadI2CEx(c.Zero, &request, c.OwnDescription ? adapter.Description : data.data());
    EXPECT_EQ(Refusal(status, "ATIDL_WriteAndReadI2CEx"), c.Wrong);
  }
}

// Each trace line as "call:anomaly", with the fields found wrong, in order.
std::vector<std::string> KavMarks() {
  // Covers the whole trace, whatever the call, so an unexpected extra call shows up as well. A
  // line without an anomaly ends in a bare colon, as in "FindVGAChip:".
  std::vector<std::string> marks;
  for (const nlohmann::json& line : sim::Trace()) {
    marks.push_back(line["call"].get<std::string>() + ":" + line.value("anomaly", "") +
                    (line.contains("wrong") ? line["wrong"].dump() : ""));
  }
  return marks;
}

using Stream = std::array<uint8_t, 4100>;

// A sector stream of zeros whose trailer names a sector.
Stream SectorStream(uint8_t trailer) {
  // The sector's 4096 data bytes come first, so the trailer sits at index 4096; the three bytes
  // after it stay 0. A trailer of 0xF4 is traced as sector 3, counted from 0.
  Stream stream{};
  stream[4096] = trailer;
  return stream;
}

// Enumerates adapter 0 into the record and sends the stream through
// ATIDL_WriteAndReadI2CEx in ten-byte writes, as the tool does.
void SendAtiStream(AtiPhysicalAdapter& adapter, const Stream& stream) {
  // A failed ASSERT leaves this helper but not the test that called it; the test goes on with its
  // own checks.
  ASSERT_EQ(sim::model::AtiEnumPhysicalAdapters(0, 0, &adapter), 0);
  // Data in the request points to non-const bytes, so the packets are cut from a copy.
  Stream data = stream;
  AtiI2cRequest request{RequestSize, 1, 0x22, 0, 2, 10, 10, nullptr};
  // 4100 bytes make exactly 410 packets. The last starts at 4090 and carries the trailer, so no
  // packet runs past the end.
  for (size_t offset = 0; offset < data.size(); offset += 10) {
    request.Data = data.data() + offset;
    ASSERT_EQ(sim::model::AtiWriteAndReadI2CEx(0, &request, adapter.Description), 0);
  }
}

// Maps the chip of the vendor ID, as the tool does: FindVGAChip, then
// GetVGAMMIOAddress with the buffer it filled.
void MapChip(uint32_t vendorId) {
  // The mapping call must be given the very buffer that FindVGAChip filled;
  // RegistersOnlyAfterMappingTheFoundChip shows another one being marked as wrong. If no chip is
  // found, the ASSERT returns before anything is mapped.
  static uint8_t chipInfo[128];
  ASSERT_GT(sim::model::KavFindVgaChip(vendorId, chipInfo, 128), 0);
  sim::model::KavGetVgaMmioAddress(chipInfo, 0);
}

// The registers answer once the chip FindVGAChip found is mapped; before
// that, and with a trailing argument other than 0, a read gives 0 and a
// write is lost, and the trace marks the access.
TEST(BoardKav, RegistersOnlyAfterMappingTheFoundChip) {
  Load(R"({"vendor": "amd", "kav": {"registers": {"0x6410": 5}}})");
  uint8_t chipInfo[128] = {};
  // Nothing is mapped yet: the read gives 0 although the scenario sets 5, and the write of 9 must
  // leave no value behind, which the check of 0x6414 at the end confirms.
  EXPECT_EQ(sim::model::KavReadRegister(0x6410, 0), 0u);
  sim::model::KavWriteRegister(0x6414, 9, 0);
  // The board is an AMD one, so the search for the other vendor finds 0 chips. The mapping that
  // follows carries no mark in the trace, yet the registers remain closed.
  ASSERT_EQ(sim::model::KavFindVgaChip(0x10DE, chipInfo, 128), 0);
  sim::model::KavGetVgaMmioAddress(chipInfo, 0); // no chip found: nothing mapped
  EXPECT_EQ(sim::model::KavReadRegister(0x6410, 0), 0u);
  ASSERT_EQ(sim::model::KavFindVgaChip(0x1002, chipInfo, 128), 1);
  // Two ways to spoil the mapping after a successful search: a buffer that FindVGAChip did not
  // fill, and a second argument other than 0. Neither opens the registers, as the next read shows.
  uint8_t otherBuffer[128] = {};
  sim::model::KavGetVgaMmioAddress(otherBuffer, 0);
  sim::model::KavGetVgaMmioAddress(chipInfo, 1);
  EXPECT_EQ(sim::model::KavReadRegister(0x6410, 0), 0u);
  sim::model::KavGetVgaMmioAddress(chipInfo, 0);
  EXPECT_EQ(sim::model::KavReadRegister(0x6410, 0), 5u);
  EXPECT_EQ(sim::model::KavReadRegister(0x6410, 2), 0u);
  sim::model::KavWriteRegister(0x6410, 7, 1);
  // RegisterValue looks at the board directly and adds no line to the trace, so these checks do
  // not disturb the list compared below.
  EXPECT_EQ(sim::RegisterValue(0x6410), 5u);
  EXPECT_EQ(sim::RegisterValue(0x6414), 0u);

  EXPECT_EQ(KavMarks(), (std::vector<std::string>{
                            "GetDWORDVGAMMIOData:unmapped_register",
                            "WriteDWORDVGAMMIOData:unmapped_register",
                            "FindVGAChip:",
                            "GetVGAMMIOAddress:",
                            "GetDWORDVGAMMIOData:unmapped_register",
                            "FindVGAChip:",
                            "GetVGAMMIOAddress:wrong_field[\"chipInfo\"]",
                            "GetVGAMMIOAddress:wrong_field[\"zero\"]",
                            "GetDWORDVGAMMIOData:unmapped_register",
                            "GetVGAMMIOAddress:",
                            "GetDWORDVGAMMIOData:",
                            "GetDWORDVGAMMIOData:wrong_field[\"zero\"]",
                            "WriteDWORDVGAMMIOData:wrong_field[\"zero\"]",
                        }));
}

// A machine with chips of both vendors: each keeps its own registers, and
// mapping, reading or writing the one that is not the board's is marked.
TEST(BoardKav, ChipsOfBothVendorsKeepTheirOwnRegisters) {
  // The registers given in the scenario belong to the chip of the board's vendor; the other chip
  // starts with 0 in the same register number.
  Load(R"({"vendor": "nvidia", "kav": {"chips": {"0x10DE": 1, "0x1002": 1}, "registers": {"0xE280": 768}}})");
  MapChip(0x1002);
  EXPECT_EQ(sim::model::KavReadRegister(0xE280, 0), 0u); // the AMD chip's, never written
  sim::model::KavWriteRegister(0xE280, 0x200, 0);
  EXPECT_EQ(sim::RegisterValue(0xE280), 768u); // the board's own chip is untouched
  MapChip(0x10DE);
  EXPECT_EQ(sim::model::KavReadRegister(0xE280, 0), 768u);
  // Each chip now holds a different value in register 0xE280. Mapping the AMD chip once more must
  // bring back its 0x200, while the board's own chip keeps 0x300.
  sim::model::KavWriteRegister(0xE280, 0x300, 0);
  MapChip(0x1002);
  EXPECT_EQ(sim::model::KavReadRegister(0xE280, 0), 0x200u);
  EXPECT_EQ(sim::RegisterValue(0xE280), 0x300u);

  EXPECT_EQ(KavMarks(), (std::vector<std::string>{
                            "FindVGAChip:",
                            "GetVGAMMIOAddress:foreign_chip",
                            "GetDWORDVGAMMIOData:foreign_chip",
                            "WriteDWORDVGAMMIOData:foreign_chip",
                            "FindVGAChip:",
                            "GetVGAMMIOAddress:",
                            "GetDWORDVGAMMIOData:",
                            "WriteDWORDVGAMMIOData:",
                            "FindVGAChip:",
                            "GetVGAMMIOAddress:foreign_chip",
                            "GetDWORDVGAMMIOData:foreign_chip",
                        }));
  // FindVGAChip lines are left out because a search is not an access to a mapped chip. The other
  // eight must name the chip mapped at that moment, the foreign one included.
  std::vector<nlohmann::json> chips;
  for (const nlohmann::json& line : sim::Trace()) {
    if (line["call"] != "FindVGAChip") {
      chips.push_back(line.at("chip"));
    }
  }
  EXPECT_EQ(chips, (std::vector<nlohmann::json>{0x1002, 0x1002, 0x1002, 0x10DE, 0x10DE, 0x10DE, 0x1002, 0x1002}));
}

// The receiver's lines are wired to the board's own chip: values written to
// another chip's link or GPIO registers do not route it, and another chip's
// busy register says nothing of it.
TEST(BoardKav, TheReceiverAnswersOnlyToTheBoardsOwnChip) {
  // No registers are set, so the link starts closed. The 0x300 that would open it goes to the AMD
  // chip and must have no effect on the receiver.
  Load(R"({"vendor": "nvidia", "kav": {"chips": {"0x10DE": 1, "0x1002": 1}}})");
  MapChip(0x1002);
  sim::model::KavWriteRegister(0xE280, 0x300, 0);
  uint8_t zero = 0;
  uint8_t version = 0;
  NvI2cInfo info{InfoVersion, 0, 0, 0x22, &zero, 0, &version, 1, 45};
  uint32_t extension = 1;
  const auto read = Query<I2cExFunction>(0x4D7B0709);
  EXPECT_NE(read(reinterpret_cast<NvGpu>(sim::GpuHandle(0)), &info, &extension), 0);
  EXPECT_EQ(sim::TraceOf("receiver").at(0)["reason"], "link_closed");

  Load(R"({"vendor": "amd", "receiver": {"busy_polls": 1}, "kav": {"chips": {"0x10DE": 1, "0x1002": 1},
           "registers": {"0x6410": 16, "0x6414": 256, "0x6418": 256}}})");
  AtiPhysicalAdapter adapter{80, {}};
  // The scenario's registers already open the line, so the stream can go out before any chip is
  // mapped. The stored sector makes the receiver busy for one poll.
  SendAtiStream(adapter, SectorStream(0xF1));
  MapChip(0x10DE);
  // Had this read of the foreign chip used up the single busy poll, the first read of the board's
  // own chip below would give 0 instead of 0x100.
  EXPECT_EQ(sim::model::KavReadRegister(0x641C, 0), 0u); // uses no busy poll
  MapChip(0x1002);
  EXPECT_EQ(sim::model::KavReadRegister(0x641C, 0), 0x100u);
  EXPECT_EQ(sim::model::KavReadRegister(0x641C, 0), 0u);
}

TEST(BoardAti, BusyFieldOfItsRegisterAfterEachStoredSector) {
  // 61455 is 0xF00F, with bits set on both sides of the busy field. While the receiver is busy,
  // bits 8-11 read as 1, giving 0xF10F; after the two configured polls the field is 0 again and
  // the neighbouring bits have not changed.
  Load(R"({"vendor": "amd", "receiver": {"busy_polls": 2},
           "kav": {"registers": {"0x6410": 16, "0x6414": 256, "0x6418": 256, "0x641C": 61455}}})");
  uint8_t chipInfo[128] = {};
  // Busy is read through a register, so the chip has to be found and mapped first, unlike the I2C
  // calls, which work without it.
  ASSERT_EQ(sim::model::KavFindVgaChip(0x1002, chipInfo, 128), 1);
  sim::model::KavGetVgaMmioAddress(chipInfo, 0);
  AtiPhysicalAdapter adapter{80, {}};
  SendAtiStream(adapter, SectorStream(0xF4));
  EXPECT_EQ(sim::model::KavReadRegister(0x641C, 0), 0xF10Fu);
  EXPECT_EQ(sim::model::KavReadRegister(0x641C, 0), 0xF10Fu);
  EXPECT_EQ(sim::model::KavReadRegister(0x641C, 0), 0xF00Fu);
  const auto stored = sim::TraceOf("receiver");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].at("sector"), 3);
}

// The last I2C line of the call: a read that succeeded and delivered nothing.
void ExpectEmptyRead(const std::string& call) {
  const auto lines = sim::TraceOf(call);
  // Stops the helper here if the call was never traced, since back() of an empty vector is
  // undefined.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().at("status"), 0);
  EXPECT_EQ(lines.back().at("data"), "");
  EXPECT_FALSE(lines.back().contains("anomaly"));
}

// A checksum read that the driver reports as done but that delivers nothing
// (the answer "delivered": false), on both drivers: success, the caller's
// byte as it was.
TEST(BoardI2c, AnEmptyChecksumReadSucceedsAndDeliversNothing) {
  Stream stream = SectorStream(0xF1);
  const auto gpu = reinterpret_cast<NvGpu>(sim::GpuHandle(0));
  {
    SCOPED_TRACE("NVAPI");
    // The answer has no "nth" and so covers all calls of NvAPI_I2CReadEx. The writes go through
    // NvAPI_I2CWriteEx and are not affected.
    Load(R"({"answers": [{"call": "NvAPI_I2CReadEx", "delivered": false}],
             "kav": {"registers": {"0xE280": 768}}})");
    uint8_t zero = 0;
    uint32_t extension = 1;
    NvI2cInfo info{InfoVersion, 0, 0, 0x22, &zero, 0, nullptr, 10, 45};
    for (size_t offset = 0; offset < stream.size(); offset += 10) {
      info.data = stream.data() + offset;
      ASSERT_EQ(Query<I2cExFunction>(I2cWriteExId)(gpu, &info, &extension), 0);
    }
    // 0x77 is a marker: if the model delivered a byte despite the answer, it would be overwritten.
    // The record used for the writes serves again, now with a size of 1 as a read requires.
    uint8_t byte = 0x77;
    info.data = &byte;
    info.size = 1;
    EXPECT_EQ(Query<I2cExFunction>(0x4D7B0709)(gpu, &info, &extension), 0);
    EXPECT_EQ(byte, 0x77);
    ExpectEmptyRead("NvAPI_I2CReadEx");
  }
  {
    SCOPED_TRACE("atipdlxx.dll");
    // Writes and reads share one function here, so the answer must pick out its call. The stream
    // takes 410 writes, ordinals 0 to 409, which makes the read that follows ordinal 410.
    Load(R"({"vendor": "amd", "answers": [{"call": "ATIDL_WriteAndReadI2CEx", "nth": 410, "delivered": false}],
             "kav": {"registers": {"0x6410": 16, "0x6414": 256, "0x6418": 256}}})");
    AtiPhysicalAdapter adapter{80, {}};
    SendAtiStream(adapter, stream);
    uint8_t byte = 0x77;
    AtiI2cRequest request{RequestSize, 1, 0x22, 0, 1, 10, 1, &byte};
    EXPECT_EQ(sim::model::AtiWriteAndReadI2CEx(0, &request, adapter.Description), 0);
    EXPECT_EQ(byte, 0x77);
    ExpectEmptyRead("ATIDL_WriteAndReadI2CEx");
  }
}

TEST(BoardDisplay, EnumerationWritesFlagsOnlyWithinTheSizeWord) {
  Load(R"({"display_devices": [1, 5], "display_devices_endless": true})");
  DisplayDevice record{};
  record.Size = sizeof record;
  EXPECT_EQ(sim::model::EnumDisplayDevices(nullptr, 1, &record, 0), 1);
  EXPECT_EQ(record.StateFlags, 5u);
  // Index 1000 lies far beyond the two listed devices; an endless list still reports a device
  // there, with no flags set.
  EXPECT_EQ(sim::model::EnumDisplayDevices(nullptr, 1000, &record, 0), 1);
  EXPECT_EQ(record.StateFlags, 0u);

  DisplayDevice small{};
  // A size word four bytes short leaves StateFlags outside the record as the caller declared it.
  // The call still succeeds, but the marker 0xABCD must survive.
  small.Size = sizeof small - 4;
  small.StateFlags = 0xABCD;
  EXPECT_EQ(sim::model::EnumDisplayDevices(nullptr, 1, &small, 0), 1);
  EXPECT_EQ(small.StateFlags, 0xABCDu);

  // Without the endless setting, the first index past the list ends the enumeration with 0.
  Load(R"({"display_devices": [5]})");
  EXPECT_EQ(sim::model::EnumDisplayDevices(nullptr, 1, &record, 0), 0);
}

} // namespace
