// The receiver lock on Windows: a named mutex in the Global\ namespace, so
// that runs in every logon session meet it (a second person logged on, a
// support script run as a service). The handle is never closed: when the
// process ends, however it ends, the system closes it and releases the
// mutex.
#include "platform/diagnostic_log.h"
#include "platform/receiver_lock.h"
#include "platform/win32_api.h"

namespace {

constexpr char LockName[] = "Global\\rxflash: Flash Receiver I2C bus";

ReceiverLock NotMade(const char* call, DWORD error) {
  LogEvent("lock", {{"name", LockName},
                    {"result", "not made, going on without it"},
                    {"call", call},
                    {"error", static_cast<uint32_t>(error)}});
  return ReceiverLock::Unavailable;
}

ReceiverLock HeldElsewhere(const char* how) {
  LogEvent("lock", {{"name", LockName}, {"result", "held by another run"}, {"seen", how}});
  return ReceiverLock::Held;
}

} // namespace

ReceiverLock TakeReceiverLock() {
  HANDLE mutex = CreateMutexA(nullptr, FALSE, LockName);
  if (mutex == nullptr && GetLastError() == ERROR_ACCESS_DENIED) {
    // Either the mutex exists and its security keeps this process from
    // asking for every right (a run under another account made it), or it
    // does not exist and this process may not make objects in the Global
    // namespace (it lacks SeCreateGlobalPrivilege). Opening it for waiting alone
    // tells which.
    mutex = OpenMutexA(SYNCHRONIZE, FALSE, LockName);
    if (mutex == nullptr) {
      const DWORD error = GetLastError();
      return error == ERROR_ACCESS_DENIED ? HeldElsewhere("OpenMutexA: access denied") : NotMade("OpenMutexA", error);
    }
  } else if (mutex == nullptr) {
    return NotMade("CreateMutexA", GetLastError());
  }
  switch (WaitForSingleObject(mutex, 0)) {
  case WAIT_OBJECT_0:
    LogEvent("lock", {{"name", LockName}, {"result", "taken"}});
    return ReceiverLock::Taken;
  case WAIT_ABANDONED:
    // Its holder ended without releasing it while a third run had it open:
    // the receiver is nobody's now.
    LogEvent("lock", {{"name", LockName}, {"result", "taken"}, {"abandoned", true}});
    return ReceiverLock::Taken;
  case WAIT_TIMEOUT:
    return HeldElsewhere("WaitForSingleObject: timeout");
  default:
    return NotMade("WaitForSingleObject", GetLastError());
  }
}
