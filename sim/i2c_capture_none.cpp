// The I2C capture in a build without libpcap (the Windows one): a scenario may
// name a capture file, so that the same scenarios serve every build, but none
// is written (sim/README.md says so).
#include "sim/i2c_capture.h"

namespace sim {

I2cCapture::~I2cCapture() = default;

void I2cCapture::Restart(const std::string&) {}

void I2cCapture::Add(const CapturedTransfer&) {}

} // namespace sim
