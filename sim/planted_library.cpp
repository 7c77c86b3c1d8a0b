// A driver library planted where the tool must never look for one: beside
// the executable, or in the current directory. Loading it ends the process
// at once with status 86 and says so, so no run that took it can pass.
#include <windows.h>

namespace {

constexpr char Message[] = "planted library loaded\n";
constexpr UINT PlantedStatus = 86;

} // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), Message, sizeof Message - 1, &written, nullptr);
    ExitProcess(PlantedStatus);
  }
  return TRUE;
}
