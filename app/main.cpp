// rxflash: updates the firmware of the Flash Receiver on a graphics board's
// I2C bus, or reports the version it runs.
#include "app/board_preparation.h"
#include "app/command_dispatch.h"
#include "app/receiver_claim.h"
#include "board/board_vendor.h"
#include "platform/console.h"
#include "platform/diagnostic_log.h"

int main(int argc, char** argv) {
  ConfigureConsole();
  StartDiagnosticLog(argc, argv);
  if (!ClaimReceiver(argc)) {
    LogEvent("exit", {{"status", ReceiverInUseStatus}});
    return ReceiverInUseStatus;
  }
  PrepareBoard();
  const int32_t status = DispatchCommand(argc, argv, BoardVendor);
  LogEvent("exit", {{"status", status}});
  return status;
}
