// rxflash: updates the firmware of the Flash Receiver on a graphics board's
// I2C bus, or reports the version it runs.
#include "app/command_dispatch.h"
#include "platform/console.h"
#include "platform/diagnostic_log.h"
#include "receiver/exit_status.h"

int main(int argc, char** argv) {
  ConfigureConsole();
  StartDiagnosticLog(argc, argv);
  EndRun(RunCommandLine(argc, argv));
}
