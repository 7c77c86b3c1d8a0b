// An image whose read delivers less than the file holds is refused after the
// set-up, like the other images the tool cannot use: nothing is sent, no key
// wait, exit status -1. The read is cut short by a library put in front of
// the C library (short_read.cpp), so these runs are native only.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/e2e/console_text.h"
#include "tests/e2e/firmware_images.h"
#include "tests/e2e/refused_image.h"
#include "tests/e2e/tool_run.h"
#include "tests/e2e/trace.h"

namespace e2e {
namespace {

struct ShortReadCase {
  const char* name;
  const char* vendor;
  size_t imageSize;
  const char* readLimit;
  std::string output;
};

// The library comes before the sanitizer's runtime in the sanitizer build,
// which would refuse to start; the runtime still intercepts what it passes on.
std::string SanitizerOptions() {
  const char* options = std::getenv("ASAN_OPTIONS");
  return (options == nullptr ? std::string() : std::string(options) + ":") + "verify_asan_link_order=0";
}

class ShortRead : public testing::TestWithParam<ShortReadCase> {};

TEST_P(ShortRead, RefusesTheImage) {
  const ShortReadCase& c = GetParam();
  ExpectImageRefused(RunTool({.arguments = {"fw.bin"},
                              .scenario = {{"vendor", c.vendor}},
                              .files = {{.name = "fw.bin", .bytes = PatternImage(c.imageSize)}},
                              .input = "xy",
                              .environment = {{"LD_PRELOAD", RXFLASH_SHORT_READ_LIBRARY},
                                              {"RXFLASH_TEST_READ_LIMIT", c.readLimit},
                                              {"ASAN_OPTIONS", SanitizerOptions()}}}),
                     c.output);
}

const std::string NvidiaRefusal = std::string(Banner) + "\tFirmware can not be read\n";
const std::string AmdRefusal = AmdGpio + NvidiaRefusal;

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortRead,
    testing::Values(ShortReadCase{"NvidiaCutInSectorTwo", "nvidia", 2 * SectorBytes, "5000", NvidiaRefusal},
                    ShortReadCase{"AmdNothingDelivered", "amd", SectorBytes, "0", AmdRefusal},
                    ShortReadCase{"AmdOneByteShortOfTheImage", "amd", 7 * SectorBytes + 100, "0x6FFF", AmdRefusal}),
    [](const testing::TestParamInfo<ShortReadCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
