#include "app/command_dispatch.h"

#include <cstdio>

#include "app/board_preparation.h"
#include "app/receiver_claim.h"
#include "app/usage.h"
#include "board/board_vendor.h"
#include "receiver/firmware_update.h"
#include "receiver/version_query.h"

ExitStatus RunCommandLine(int32_t argumentCount, char** arguments) {
  if (AsksForUsage(argumentCount, arguments)) {
    PrintUsage();
    return ExitStatus::Done;
  }
  if (!ClaimReceiver(argumentCount)) {
    return ExitStatus::ReceiverInUse;
  }
  PrepareBoard();
  return DispatchCommand(argumentCount, arguments, BoardVendor);
}

ExitStatus DispatchCommand(int32_t argumentCount, char** arguments, int32_t boardVendor) {
  if (argumentCount == 1) {
    return QueryReceiverVersion();
  }
  if (argumentCount == 2) {
    if (boardVendor == BoardVendorNvidia || boardVendor == BoardVendorAmd) {
      return UpdateFirmware(arguments[1]);
    }
    std::printf("Unknown option!\n");
    return QueryReceiverVersion();
  }
  // A name with a blank in it, unquoted, is two arguments: the usage says
  // what the tool takes. With no argument at all, not even the program's
  // name, nothing is printed.
  if (argumentCount > 2) {
    PrintUsage();
  }
  return ExitStatus::NothingWritten;
}
