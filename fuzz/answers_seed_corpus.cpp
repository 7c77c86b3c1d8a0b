// Writes the drivers' answers fuzz target's seed corpus into the directory
// given: each board with each command and image size, the drivers answering
// as a well-behaved board does, and a few runs with one answer changed early
// on, where detection and the register library answer.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/answer_input.h"

namespace {

fuzz::AnswerInput Run(bool update, fuzz::Vendor vendor, bool bothChips, int32_t sectors) {
  fuzz::AnswerInput input;
  input.update = update;
  input.vendor = vendor;
  input.bothChips = bothChips;
  input.sectors = sectors;
  return input;
}

void Write(const std::filesystem::path& file, const fuzz::AnswerInput& input) {
  const std::vector<uint8_t> bytes = fuzz::EncodeAnswerInput(input);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::filesystem::path directory = argv[1];
  std::filesystem::create_directories(directory);
  using fuzz::Vendor;
  const struct {
    const char* name;
    Vendor vendor;
  } vendors[] = {{"nvidia", Vendor::Nvidia}, {"amd", Vendor::Amd}, {"none", Vendor::None}};
  for (const auto& vendor : vendors) {
    for (bool both : {false, true}) {
      const std::string board = std::string(vendor.name) + (both ? "-both-chips" : "");
      Write(directory / (board + "-version"), Run(false, vendor.vendor, both, 0));
      for (int32_t sectors = 0; sectors <= 3; ++sectors) {
        Write(directory / (board + "-update-" + std::to_string(sectors)), Run(true, vendor.vendor, both, sectors));
      }
    }
  }
  // A diagnostic log written: an update on each board.
  for (const auto& vendor : vendors) {
    fuzz::AnswerInput logged = Run(true, vendor.vendor, false, 1);
    logged.logged = true;
    Write(directory / (std::string(vendor.name) + "-update-logged"), logged);
  }
  fuzz::AnswerInput noI2cEntry = Run(true, Vendor::Amd, false, 1);
  noI2cEntry.lacksI2cEntry = true;
  Write(directory / "amd-without-i2c-entry", noI2cEntry);
  for (Vendor vendor : {Vendor::Nvidia, Vendor::Amd}) {
    fuzz::AnswerInput sums = Run(true, vendor, false, 2);
    sums.sumsAtPacketStart = true;
    Write(directory / (std::string(vendor == Vendor::Amd ? "amd" : "nvidia") + "-sums-at-packet-start"), sums);
  }
  // One answer changed: a failure (-1), a zero, a large count.
  for (uint32_t point = 0; point < 48; point += 3) {
    for (int32_t value : {-1, 0, 70}) {
      fuzz::AnswerInput changed = Run(true, Vendor::Nvidia, false, 1);
      changed.answers = {{point, value}};
      Write(directory / ("nvidia-answer-" + std::to_string(point) + "-" + std::to_string(value)), changed);
    }
  }
  return 0;
}
