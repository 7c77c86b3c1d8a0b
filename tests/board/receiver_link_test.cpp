// The register operations that route the receiver's link, as the simulated
// chip sees them through KAV.DLL.
#include "board/receiver_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board_vendor.h"
#include "board/register_access.h"
#include "sim/sim_control.h"
#include "tests/board/sim_board.h"

namespace {

using board_test::RegisterCall;
using board_test::RegisterCalls;

constexpr uint32_t LinkRegister = 0xE280;
constexpr uint32_t BusyRegister = 0x641C;

class ReceiverLinkTest : public board_test::SimBoardTest {
protected:
  // A board of the vendor whose chip is found and mapped, with a clean trace.
  static void PrepareBoard(int32_t vendor) {
    // The order matters: the vendor decides which chip DetectChip asks for, Load takes KAV.DLL
    // from the current directory, and mapping uses the chip information that detection filled in.
    // Clearing the trace last leaves only the register calls of the test.
    LoadScenario(vendor == BoardVendorAmd ? R"({"vendor": "amd"})" : "{}");
    BoardVendor = vendor;
    board_test::CurrentDirectory in(SIM_LIBS_DIR);
    ASSERT_EQ(Kav.Load(), 1);
    ASSERT_GT(Kav.DetectChip(), 0);
    MapChipRegisters();
    sim::ClearTrace();
  }
};

TEST_F(ReceiverLinkTest, MappingHandsTheLibraryTheChipInformation) {
  // Repeats the preparation by hand because PrepareBoard clears the trace, and with it the mapping
  // call examined here.
  LoadScenario("{}");
  BoardVendor = BoardVendorNvidia;
  board_test::CurrentDirectory in(SIM_LIBS_DIR);
  ASSERT_EQ(Kav.Load(), 1);
  ASSERT_GT(Kav.DetectChip(), 0);

  MapChipRegisters();

  const std::vector<nlohmann::json> calls = sim::TraceOf("GetVGAMMIOAddress");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["chipInfo"], true);
  EXPECT_EQ(calls[0]["zero"], 0);
  EXPECT_TRUE(RegisterCalls().empty());
}

struct LinkCase {
  const char* label;
  void (*operation)();
  uint32_t before;
  uint32_t written;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
  *os << c.label;
}

class LinkFieldTest : public ReceiverLinkTest, public testing::WithParamInterface<LinkCase> {};

TEST_P(LinkFieldTest, ReadsOnceAndWritesTheFieldBack) {
  const LinkCase& c = GetParam();
  PrepareBoard(BoardVendorNvidia);
  sim::SetRegisterValue(LinkRegister, c.before);

  c.operation();

  // Exactly one read followed by one write of the whole register, with the bits outside the field
  // taken from the value read.
  const std::vector<RegisterCall> expected = {{false, LinkRegister, c.before}, {true, LinkRegister, c.written}};
  EXPECT_EQ(RegisterCalls(), expected);
}

// The field is the four bits 0xF00: opening puts 3 there, closing 2. Starting from zero shows that
// the bits are set; starting from all ones shows that the old field is cleared first, since merely
// adding bits would leave 0xFFFFFFFF.
INSTANTIATE_TEST_SUITE_P(Registers, LinkFieldTest,
                         testing::Values(LinkCase{"OpenOnZero", OpenReceiverLink, 0, 0x300},
                                         LinkCase{"OpenOnAllOnes", OpenReceiverLink, 0xFFFFFFFF, 0xFFFFF3FF},
                                         LinkCase{"CloseOnZero", CloseReceiverLink, 0, 0x200},
                                         LinkCase{"CloseOnAllOnes", CloseReceiverLink, 0xFFFFFFFF, 0xFFFFF2FF}),
                         [](const testing::TestParamInfo<LinkCase>& info) { return info.param.label; });

TEST_F(ReceiverLinkTest, OpenThenCloseLeavesTwoInTheFieldAndKeepsTheRest) {
  PrepareBoard(BoardVendorNvidia);
  // The field starts as 0xD, becomes 3 and then 2, while the A5 patterns around it must survive
  // both operations.
  sim::SetRegisterValue(LinkRegister, 0xA5A5FDA5);

  OpenReceiverLink();
  EXPECT_EQ(sim::RegisterValue(LinkRegister), 0xA5A5F3A5u);
  CloseReceiverLink();
  EXPECT_EQ(sim::RegisterValue(LinkRegister), 0xA5A5F2A5u);
}

TEST_F(ReceiverLinkTest, AmdGpioIsThreeWritesInOrderAndNoRead) {
  PrepareBoard(BoardVendorAmd);

  SetAmdReceiverGpio();

  // With no read beforehand, these writes replace the whole registers and keep nothing of their
  // former contents.
  const std::vector<RegisterCall> expected = {{true, 0x6410, 0x10}, {true, 0x6414, 0x100}, {true, 0x6418, 0x100}};
  EXPECT_EQ(RegisterCalls(), expected);
}

struct BusyCase {
  uint32_t status;
  bool busy;
};

// These cases have no label, so the status in hexadecimal is what identifies a failing one.
void PrintTo(const BusyCase& c, std::ostream* os) {
  *os << std::hex << "0x" << c.status;
}

class ReceiverBusyTest : public ReceiverLinkTest, public testing::WithParamInterface<BusyCase> {};

TEST_P(ReceiverBusyTest, BusyExactlyWhenTheFieldHoldsOne) {
  PrepareBoard(BoardVendorAmd);
  sim::SetRegisterValue(BusyRegister, GetParam().status);

  EXPECT_EQ(ReceiverBusy(), GetParam().busy);
  // A single read per call: the function reports the state at that moment and does not wait for it
  // to change.
  const std::vector<RegisterCall> expected = {{false, BusyRegister, GetParam().status}};
  EXPECT_EQ(RegisterCalls(), expected);
}

// The whole field 0xF00 is compared with 1, not just its lowest bit. 0x1100 is busy because bit 12
// lies outside the field, whereas 0xF00 has bit 8 set but holds 15 and is not busy.
INSTANTIATE_TEST_SUITE_P(StatusValues, ReceiverBusyTest,
                         testing::Values(BusyCase{0x100, true}, BusyCase{0x1100, true}, BusyCase{0xFFFFF1FF, true},
                                         BusyCase{0x0, false}, BusyCase{0x1, false}, BusyCase{0x200, false},
                                         BusyCase{0xF00, false}));

} // namespace
