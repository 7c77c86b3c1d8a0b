/*
 * Switches the receiver's link and polls its state through single 32-bit register accesses on the
 * mapped chip. NVIDIA boards change one field by read, modify and write, while AMD boards take
 * three fixed writes and a status read.
 */
#include "board/receiver_link.h"

#include "board/register_access.h"
#include "platform/diagnostic_log.h"

namespace {

uint32_t ReadRegister(uint32_t offset) {
  return Kav.GetDWORDVGAMMIOData(offset, 0);
}

void WriteRegister(uint32_t offset, uint32_t value) {
  Kav.WriteDWORDVGAMMIOData(offset, value, 0);
}

LogValue Register(uint32_t value) {
  return LogValue::Hex(value, 8);
}

// The register is read first so that only bits 8 to 11 change: 0x12345678 with field 3 is written
// back as 0x12345378.
void SetLinkField(uint32_t field) {
  const uint32_t value = ReadRegister(NvidiaLinkRegister);
  const uint32_t written = WithLinkField(value, field);
  WriteRegister(NvidiaLinkRegister, written);
  LogEvent("register",
           {{"offset", LogValue::Hex(NvidiaLinkRegister, 4)}, {"read", Register(value)}, {"wrote", Register(written)}});
}

void WriteGpio(uint32_t offset, uint32_t value) {
  WriteRegister(offset, value);
  LogEvent("register", {{"offset", LogValue::Hex(offset, 4)}, {"wrote", Register(value)}});
}

} // namespace

void MapChipRegisters() {
  const int32_t result = Kav.GetVGAMMIOAddress(Kav.ChipInfo, 0);
  LogEvent("call", {{"function", "GetVGAMMIOAddress"}, {"result", result}});
}

void OpenReceiverLink() {
  SetLinkField(LinkOpen);
}

void CloseReceiverLink() {
  SetLinkField(LinkClosed);
}

// Whole registers are written without a read first, so the bits outside each value become 0.
void SetAmdReceiverGpio() {
  WriteGpio(AmdGpioRegister0, 0x10);
  WriteGpio(AmdGpioRegister1, 0x100);
  WriteGpio(AmdGpioRegister2, 0x100);
}

bool ReceiverBusy() {
  // Only the field counts: 0x0130 gives 1 and is busy, 0x0330 gives 3 and is not.
  return (ReadRegister(AmdReceiverStatusRegister) & LinkFieldMask) >> LinkFieldShift == ReceiverBusyValue;
}
