/*
 * Plays the receiver as a state machine driven by write and read transactions. Write gathers
 * packets until a stream is full; CompleteStream then stores it and leaves a checksum pending, and
 * that flag decides whether the next Read answers with the checksum or the version. Storing and
 * PollBusy depend on the time last given to SetTime, so the caller must set it before the traffic
 * or poll it applies to. Events pile up until TakeEvents removes them.
 */
#include "sim/receiver_model.h"

#include <algorithm>
#include <numeric>

namespace sim {

ReceiverModel::ReceiverModel(ReceiverSettings settings) : settings_(std::move(settings)) {
  flash_.fill(ErasedByte);
}

void ReceiverModel::Note(nlohmann::json event) {
  events_.push_back(std::move(event));
}

std::vector<nlohmann::json> ReceiverModel::TakeEvents() {
  std::vector<nlohmann::json> events;
  events.swap(events_);
  return events;
}

bool ReceiverModel::Write(std::span<const uint8_t> data) {
  // A packet of another length is acknowledged but not buffered, so the position in the stream
  // stays where it was.
  if (data.size() != PacketSize) {
    Note({{"event", "packet_length"}, {"size", data.size()}});
    return true;
  }
  // The first packet of a new stream gives up a checksum nobody read; without this a later read
  // could return the previous stream's sum.
  if (received_ == 0 && checksumPending_) {
    Note({{"event", "checksum_unread"}, {"stream", pendingStream_}});
    checksumPending_ = false;
  }
  // Packets count from 0 to 409 in a stream of 4100 bytes. A refused packet does not advance
  // received_, so sending it again meets the same fault.
  const uint32_t packet = static_cast<uint32_t>(received_ / PacketSize);
  if (settings_.FailWrite && settings_.FailWrite->Sector == streamOrdinal_ && settings_.FailWrite->Packet == packet) {
    Note({{"event", "no_ack"}, {"reason", "fault_write"}, {"stream", streamOrdinal_}, {"packet", packet}});
    return false;
  }
  std::copy(data.begin(), data.end(), stream_.begin() + static_cast<ptrdiff_t>(received_));
  received_ += PacketSize;
  if (received_ == StreamSize) {
    CompleteStream();
  }
  return true;
}

void ReceiverModel::CompleteStream() {
  const uint8_t trailer = stream_[TrailerPosition];
  // A trailer of 0xF1 gives (241 + 15) mod 256 = 0, the first sector; 0xF7 gives 6, the last; 0xF8
  // gives 7 and is refused.
  const uint32_t sector = TrailerSector(trailer);
  if (sector < SectorCount) {
    const auto stored = flash_.begin() + static_cast<ptrdiff_t>(sector * SectorSize);
    if (!settings_.StoresNothing) {
      std::copy(stream_.begin(), stream_.begin() + SectorSize, stored);
    }
    // The receiver sums what its flash holds.
    const uint8_t sum = static_cast<uint8_t>(std::accumulate(stored, stored + SectorSize, 0u));
    storeStarted_ = now_;
    // The injected error is one too many, wrapping from 0xFF to 0; the event below keeps the true
    // sum.
    pendingChecksum_ = settings_.WrongChecksum.contains(streamOrdinal_) ? static_cast<uint8_t>(sum + 1) : sum;
    checksumPending_ = true;
    pendingStream_ = streamOrdinal_;
    busyPollsLeft_ = settings_.BusyPolls;
    storedAny_ = true;
    Note({{"event", "sector_stored"}, {"stream", streamOrdinal_}, {"sector", sector}, {"checksum", sum}});
  } else {
    Note({{"event", "bad_trailer"}, {"stream", streamOrdinal_}, {"trailer", trailer}});
  }
  // A stream with a bad trailer uses up an ordinal too, so the fault settings count completed
  // streams, not stored sectors.
  ++streamOrdinal_;
  received_ = 0;
}

ReadOutcome ReceiverModel::Read(std::span<uint8_t> buffer) {
  if (buffer.size() != 1) {
    Note({{"event", "read_length"}, {"size", buffer.size()}});
  }
  // A read in mid-stream drops the partial data. The ordinal stays, so the next stream takes the
  // same number.
  if (received_ != 0) {
    Note({{"event", "stream_cut"}, {"stream", streamOrdinal_}, {"received", received_}});
    received_ = 0;
  }
  uint8_t answer;
  // The checksum stays pending here, so the read can be repeated once the store time is over; the
  // injected fault below uses it up, and the next read gets the version.
  if (checksumPending_ && Storing()) {
    Note({{"event", "no_ack"}, {"reason", "storing"}, {"stream", pendingStream_}});
    return ReadOutcome::NotAcknowledged;
  }
  if (checksumPending_) {
    checksumPending_ = false;
    if (settings_.FailChecksumRead.contains(pendingStream_)) {
      Note({{"event", "no_ack"}, {"reason", "fault_checksum_read"}, {"stream", pendingStream_}});
      return ReadOutcome::NotAcknowledged;
    }
    answer = pendingChecksum_;
  } else {
    if (settings_.FailVersionRead) {
      Note({{"event", "no_ack"}, {"reason", "fault_version_read"}});
      return ReadOutcome::NotAcknowledged;
    }
    answer = settings_.Version;
  }
  if (!buffer.empty()) {
    buffer[0] = answer;
  }
  return ReadOutcome::Answered;
}

void ReceiverModel::Finish() {
  if (checksumPending_) {
    Note({{"event", "checksum_unread"}, {"stream", pendingStream_}});
    checksumPending_ = false;
  }
}

bool ReceiverModel::Storing() const {
  // Without storedAny_, a new model with a store time would seem busy from time 0.
  return storedAny_ && now_ - storeStarted_ < settings_.StoreMilliseconds;
}

bool ReceiverModel::PollBusy() {
  // Polls are used up only after the store time has passed, so the two kinds of busy time add up.
  if ((settings_.BusyForever && storedAny_) || Storing()) {
    return true;
  }
  if (busyPollsLeft_ > 0) {
    --busyPollsLeft_;
    return true;
  }
  return false;
}

} // namespace sim
