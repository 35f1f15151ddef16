/*
 * Small stdio helpers that keep offsets within fseek's long range and measure lengths through
 * platform::FileLength.
 */
#include "inspect/fileio.h"

#include "platform/openfile.h"

namespace inspect {

void SeekFromStart(std::FILE* file, std::uint32_t dwOffset) {
  if (!FitsInLong(dwOffset)) {
    std::fseek(file, 0, SEEK_END);
    return;
  }
  std::fseek(file, static_cast<long>(dwOffset), SEEK_SET);
}

bool MeasureFile(std::FILE* file, std::uint64_t& qwLength) {
  const std::int64_t length = platform::FileLength(file);
  // A negative length means unknown, so the result is false with a length of 0.
  qwLength = length < 0 ? 0 : static_cast<std::uint64_t>(length);
  return length >= 0;
}

std::uint64_t BytesLeft(std::FILE* file) {
  const long here = std::ftell(file);
  std::uint64_t length = 0;
  if (here < 0 || !MeasureFile(file, length)) return 0;
  const auto pos = static_cast<std::uint64_t>(here);
  // A position already past the end gives 0 instead of wrapping to a huge count.
  return pos < length ? length - pos : 0;
}

}  // namespace inspect
