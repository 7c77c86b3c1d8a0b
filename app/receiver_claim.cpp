/*
 * Turns the argument count and the lock attempt into go or stop; only ReceiverLock::Held stops the
 * run.
 */
#include "app/receiver_claim.h"

#include <cstdio>

#include "platform/receiver_lock.h"

bool ClaimReceiver(int32_t argumentCount) {
  if (argumentCount != 1 && argumentCount != 2) {
    return true;
  }
  if (TakeReceiverLock() != ReceiverLock::Held) {
    return true;
  }
  std::printf("Another rxflash is using the Flash Receiver: wait until it has ended, then run rxflash again.\n");
  return false;
}
