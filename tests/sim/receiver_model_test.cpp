/*
 * Checks ReceiverModel by playing the sending side against it: SectorData and MakeStream build the
 * stream of one sector, SendStream writes it packet by packet, and ReadByte fetches the one-byte
 * answer. Without injected faults that answer depends on what came before: the checksum, once,
 * after a stored sector, and the version otherwise. The tests compare the answers with the flash
 * and with the events the receiver records. Taking the events empties the record, so a later look
 * shows only what happened since.
 */
#include "sim/receiver_model.h"

#include <array>
#include <cstdint>
#include <numeric>
#include <span>
#include <vector>

#include <gtest/gtest.h>

namespace sim {
namespace {

using Stream = std::array<uint8_t, ReceiverModel::StreamSize>;

// A sector's data that differs from sector to sector and from byte to byte.
std::vector<uint8_t> SectorData(uint32_t seed) {
  std::vector<uint8_t> data(ReceiverModel::SectorSize);
  for (size_t i = 0; i < data.size(); ++i) {
    // Cut to a byte, i * 7 repeats after 256 bytes, so i >> 8 shifts each block of 256 by one
    // more. With seed 1, byte 0 is 31 and byte 256 is 1792 + 31 + 1 = 1824, whose low byte is 32.
    data[i] = static_cast<uint8_t>(i * 7 + seed * 31 + (i >> 8));
  }
  return data;
}

// Puts the trailer and three fixed bytes behind the sector's data. The three add up to 0x13B, so a
// checksum that counted them too would be off from Sum(data) by 0x3B. The copy checks no bounds:
// data must fit in a Stream.
Stream MakeStream(const std::vector<uint8_t>& data, uint8_t trailer) {
  Stream stream{};
  std::copy(data.begin(), data.end(), stream.begin());
  stream[ReceiverModel::TrailerPosition] = trailer;
  stream[4097] = 0x5A;
  stream[4098] = 0xA5;
  stream[4099] = 0x3C;
  return stream;
}

// Adds up in unsigned int, as the start value is 0u, and keeps the low byte: the sum modulo 256 of
// the sector's data, without trailer or closing bytes.
uint8_t Sum(const std::vector<uint8_t>& data) {
  return static_cast<uint8_t>(std::accumulate(data.begin(), data.end(), 0u));
}

// Sends the stream as 10-byte packets; the count of acknowledged packets.
size_t SendStream(ReceiverModel& receiver, const Stream& stream) {
  size_t acknowledged = 0;
  // A refused packet does not end the loop, so the packets after it are still sent. The subspan
  // needs a stream length that is a multiple of PacketSize: 4100 bytes make 410 packets.
  for (size_t offset = 0; offset < stream.size(); offset += ReceiverModel::PacketSize) {
    if (receiver.Write(std::span(stream).subspan(offset, ReceiverModel::PacketSize))) {
      ++acknowledged;
    }
  }
  return acknowledged;
}

// Ack and Delivered are separate because an outcome other than NotAcknowledged and Answered counts
// as acknowledged but not delivered.
struct ReadResult {
  bool Ack;
  bool Delivered;
  uint8_t Byte;
};

// The buffer holds fill before the read, so a Byte still equal to a chosen fill shows that the
// receiver left the buffer alone.
ReadResult ReadByte(ReceiverModel& receiver, uint8_t fill = 0xEE) {
  uint8_t byte = fill;
  const ReadOutcome outcome = receiver.Read(std::span(&byte, 1));
  return {outcome != ReadOutcome::NotAcknowledged, outcome == ReadOutcome::Answered, byte};
}

// Empties the receiver's record while listing it, in the order of recording; a second call gives
// only later events.
std::vector<std::string> EventNames(ReceiverModel& receiver) {
  std::vector<std::string> names;
  for (const auto& event : receiver.TakeEvents()) {
    names.push_back(event.at("event"));
  }
  return names;
}

TEST(ReceiverModel, VersionReadBeforeAnyPacket) {
  ReceiverModel receiver({.Version = 0x0C});
  const ReadResult read = ReadByte(receiver);
  EXPECT_TRUE(read.Ack);
  EXPECT_EQ(read.Byte, 0x0C);
  EXPECT_TRUE(receiver.TakeEvents().empty());
}

TEST(ReceiverModel, EachSectorLandsWhereItsTrailerSaysAndItsChecksumIsAnswered) {
  for (uint32_t sector = 0; sector < ReceiverModel::SectorCount; ++sector) {
    SCOPED_TRACE(sector);
    // A new receiver for each sector starts with erased flash, so data that landed in a wrong
    // sector shows up as a byte other than 0xFF.
    ReceiverModel receiver;
    const std::vector<uint8_t> data = SectorData(sector);
    EXPECT_EQ(SendStream(receiver, MakeStream(data, static_cast<uint8_t>(0xF1 + sector))), 410u);

    const auto& flash = receiver.Flash();
    for (uint32_t other = 0; other < ReceiverModel::SectorCount; ++other) {
      const auto begin = flash.begin() + other * ReceiverModel::SectorSize;
      if (other == sector) {
        EXPECT_TRUE(std::equal(data.begin(), data.end(), begin));
      } else {
        EXPECT_TRUE(std::all_of(begin, begin + ReceiverModel::SectorSize, [](uint8_t b) { return b == 0xFF; }));
      }
    }
    const auto events = receiver.TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].at("event"), "sector_stored");
    EXPECT_EQ(events[0].at("sector"), sector);

    const ReadResult read = ReadByte(receiver);
    EXPECT_TRUE(read.Ack);
    EXPECT_EQ(read.Byte, Sum(data));
    // The checksum is answered once; the next read is a version read again.
    EXPECT_EQ(ReadByte(receiver).Byte, 1);
  }
}

TEST(ReceiverModel, TrailerNamingNoSectorIsRecordedAndNotStored) {
  // 0xF0 is one below the trailer of sector 0. 0xF1 - 16 is 0xE1, which has the low four bits of
  // 0xF1, so a receiver that looked at those bits alone would take it for sector 0.
  for (uint8_t trailer : {0xF0, 0xF8, 0x00, 0xF1 - 16}) {
    SCOPED_TRACE(trailer);
    ReceiverModel receiver({.Version = 9});
    SendStream(receiver, MakeStream(SectorData(1), trailer));
    EXPECT_TRUE(std::all_of(receiver.Flash().begin(), receiver.Flash().end(), [](uint8_t b) { return b == 0xFF; }));
    const auto events = receiver.TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].at("event"), "bad_trailer");
    EXPECT_EQ(events[0].at("trailer"), trailer);
    // The version comes back, so a stream with a bad trailer leaves no checksum waiting.
    EXPECT_EQ(ReadByte(receiver).Byte, 9);
  }
}

TEST(ReceiverModel, SectorsInOrderEachAnswerTheirOwnChecksum) {
  ReceiverModel receiver;
  for (uint32_t sector = 0; sector < 3; ++sector) {
    const std::vector<uint8_t> data = SectorData(sector + 10);
    SendStream(receiver, MakeStream(data, static_cast<uint8_t>(0xF1 + sector)));
    // The read has to come before the next stream: an unread checksum would add a checksum_unread
    // event to the three expected below.
    EXPECT_EQ(ReadByte(receiver).Byte, Sum(data));
  }
  EXPECT_EQ(EventNames(receiver), std::vector<std::string>(3, "sector_stored"));
}

TEST(ReceiverModel, InjectedFaults) {
  const std::vector<uint8_t> data = SectorData(3);
  const Stream sector0 = MakeStream(data, 0xF1);
  const Stream sector1 = MakeStream(data, 0xF2);

  {
    SCOPED_TRACE("a packet write fails at packet 7 of sector 1 only");
    ReceiverModel receiver({.FailWrite = ReceiverPacket{1, 7}});
    EXPECT_EQ(SendStream(receiver, sector0), 410u);
    // Takes the checksum of sector 0, so that the second stream does not begin with a
    // checksum_unread event.
    ReadByte(receiver);
    std::span<const uint8_t> packets(sector1);
    for (size_t k = 0; k < 7; ++k) {
      EXPECT_TRUE(receiver.Write(packets.subspan(k * 10, 10)));
    }
    // Packets count from 0: packets 0 to 6 went through above, and packet 7 starts at byte 7 * 10
    // = 70.
    EXPECT_FALSE(receiver.Write(packets.subspan(70, 10)));
    EXPECT_EQ(EventNames(receiver), (std::vector<std::string>{"sector_stored", "no_ack"}));
  }
  {
    SCOPED_TRACE("the checksum read of sector 1 fails and leaves the buffer alone");
    ReceiverModel receiver({.FailChecksumRead = {1}});
    SendStream(receiver, sector0);
    EXPECT_TRUE(ReadByte(receiver).Ack);
    SendStream(receiver, sector1);
    const ReadResult read = ReadByte(receiver, 0x77);
    EXPECT_FALSE(read.Ack);
    EXPECT_FALSE(read.Delivered);
    EXPECT_EQ(read.Byte, 0x77);
  }
  {
    SCOPED_TRACE("the checksum of sector 0 is off by one, still stored right");
    ReceiverModel receiver({.WrongChecksum = {0}});
    SendStream(receiver, sector0);
    // The cast wraps the sum as the receiver's byte does: a sum of 0xFF is answered as 0x00.
    EXPECT_EQ(ReadByte(receiver).Byte, static_cast<uint8_t>(Sum(data) + 1));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), receiver.Flash().begin()));
  }
  {
    SCOPED_TRACE("the version read fails");
    ReceiverModel receiver({.FailVersionRead = true});
    EXPECT_FALSE(ReadByte(receiver).Ack);
  }
}

TEST(ReceiverModel, MalformedTrafficIsRecorded) {
  const Stream stream = MakeStream(SectorData(5), 0xF1);
  {
    SCOPED_TRACE("a packet of another length is dropped");
    ReceiverModel receiver;
    // The short packet is acknowledged all the same; only the event tells of it. Its 9 bytes must
    // not count towards the next stream, or that stream's trailer would be looked for in the wrong
    // place.
    EXPECT_TRUE(receiver.Write(std::span(stream).first(9)));
    EXPECT_EQ(SendStream(receiver, stream), 410u);
    EXPECT_EQ(EventNames(receiver), (std::vector<std::string>{"packet_length", "sector_stored"}));
  }
  {
    SCOPED_TRACE("a read cuts the stream short; the partial stream is dropped");
    ReceiverModel receiver({.Version = 4});
    // Five packets of 10 bytes make the 50 in the event's "received" below. The full stream sent
    // after the read must then be stored as if these bytes had never come.
    for (size_t k = 0; k < 5; ++k) {
      receiver.Write(std::span(stream).subspan(k * 10, 10));
    }
    EXPECT_EQ(ReadByte(receiver).Byte, 4);
    const auto events = receiver.TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].at("event"), "stream_cut");
    EXPECT_EQ(events[0].at("received"), 50);
    SendStream(receiver, stream);
    EXPECT_EQ(EventNames(receiver), std::vector<std::string>{"sector_stored"});
  }
  {
    SCOPED_TRACE("a new stream while the checksum is unread");
    ReceiverModel receiver;
    SendStream(receiver, stream);
    SendStream(receiver, stream);
    // The unread checksum is noted before the second store, and the second stream is stored
    // nonetheless.
    EXPECT_EQ(EventNames(receiver), (std::vector<std::string>{"sector_stored", "checksum_unread", "sector_stored"}));
  }
}

TEST(ReceiverModel, BusyAfterEachStoredSector) {
  const Stream stream = MakeStream(SectorData(2), 0xF3);
  ReceiverModel receiver({.BusyPolls = 2});
  EXPECT_FALSE(receiver.PollBusy());
  // The second round shows that a store sets the count of busy polls anew, not just the first one.
  for (int sector = 0; sector < 2; ++sector) {
    SendStream(receiver, stream);
    EXPECT_TRUE(receiver.PollBusy());
    EXPECT_TRUE(receiver.PollBusy());
    EXPECT_FALSE(receiver.PollBusy());
    ReadByte(receiver);
  }

  ReceiverModel stuck({.BusyForever = true});
  // Even this receiver is idle until a sector has been stored.
  EXPECT_FALSE(stuck.PollBusy());
  SendStream(stuck, stream);
  for (int poll = 0; poll < 1000; ++poll) {
    ASSERT_TRUE(stuck.PollBusy());
  }
}

// A receiver that acknowledges a sector and keeps its flash as it was sums
// what it holds; one that takes its time refuses the checksum read and says
// busy until the sector is stored.
TEST(ReceiverModel, StoresNothingOrStoresSlowly) {
  const std::vector<uint8_t> data = SectorData(3);
  const Stream stream = MakeStream(data, 0xF1);

  ReceiverModel forgetful({.StoresNothing = true});
  EXPECT_EQ(SendStream(forgetful, stream), ReceiverModel::StreamSize / ReceiverModel::PacketSize);
  for (uint8_t byte : forgetful.Flash()) {
    ASSERT_EQ(byte, ReceiverModel::ErasedByte);
  }
  const ReadResult erasedSum = ReadByte(forgetful);
  EXPECT_TRUE(erasedSum.Delivered);
  // Modulo 256 an erased byte of 0xFF counts as -1, so the expected answer is the low byte of
  // minus SectorSize.
  EXPECT_EQ(erasedSum.Byte, static_cast<uint8_t>(ReceiverModel::SectorSize * ReceiverModel::ErasedByte));

  ReceiverModel slow({.StoreMilliseconds = 500});
  // The clock is set before the stream, since the 500 ms run from the store: 1000 + 500 = 1500, so
  // 1499 is the last busy millisecond and 1500 the first free one.
  slow.SetTime(1000);
  SendStream(slow, stream);
  // Drops the events of the sending, so that the refused read is the only one left to count.
  slow.TakeEvents();
  slow.SetTime(1499);
  EXPECT_TRUE(slow.PollBusy());
  EXPECT_FALSE(ReadByte(slow).Ack);
  const auto events = slow.TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].at("reason"), "storing");
  slow.SetTime(1500);
  EXPECT_FALSE(slow.PollBusy());
  // The read refused at 1499 did not use up the checksum; it is still delivered here.
  const ReadResult sum = ReadByte(slow);
  EXPECT_TRUE(sum.Delivered);
  EXPECT_EQ(sum.Byte, Sum(data));
}

} // namespace
} // namespace sim
