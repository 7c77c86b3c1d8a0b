// The receiver lock on POSIX: an flock on rxflash.lock in TMPDIR, else /tmp.
// The descriptor stays open until the process ends, which releases the lock.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/diagnostic_log.h"
#include "platform/receiver_lock.h"

namespace {

constexpr char LockFileName[] = "rxflash.lock";

ReceiverLock NotMade(const char* path, const char* call, int error) {
  LogEvent("lock", {{"name", path},
                    {"result", "not made, going on without it"},
                    {"call", call},
                    {"error", static_cast<int32_t>(error)},
                    {"reason", std::strerror(error)}});
  return ReceiverLock::Unavailable;
}

} // namespace

ReceiverLock TakeReceiverLock() {
  const char* directory = std::getenv("TMPDIR");
  if (directory == nullptr || directory[0] == '\0') {
    directory = "/tmp";
  }
  char path[PATH_MAX];
  const int length = std::snprintf(path, sizeof path, "%s/%s", directory, LockFileName);
  if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
    return NotMade(directory, "snprintf", ENAMETOOLONG);
  }
  // O_NOFOLLOW: a link planted under the lock's name in a shared /tmp is
  // not followed to some other file.
  const int lockFile = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (lockFile < 0) {
    return NotMade(path, "open", errno);
  }
  if (flock(lockFile, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(lockFile);
    if (error == EWOULDBLOCK) {
      LogEvent("lock", {{"name", path}, {"result", "held by another run"}});
      return ReceiverLock::Held;
    }
    return NotMade(path, "flock", error);
  }
  LogEvent("lock", {{"name", path}, {"result", "taken"}});
  return ReceiverLock::Taken;
}
