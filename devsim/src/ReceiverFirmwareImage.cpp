#include "devsim/ReceiverFirmwareImage.h"

namespace devsim {

uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::vector<uint8_t> MakeTestFirmwareImage(size_t length, uint16_t version) {
  if (length < kTestImageMinLength) length = kTestImageMinLength;
  std::vector<uint8_t> image(length, 0);
  image[0] = 'F';
  image[1] = 'L';
  image[2] = 'T';
  image[3] = 'I';
  image[4] = static_cast<uint8_t>(version & 0xFF);
  image[5] = static_cast<uint8_t>(version >> 8);
  for (int i = 0; i < 4; ++i) image[8 + static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
  uint32_t state = 0x2545F491u ^ static_cast<uint32_t>(length) ^ (static_cast<uint32_t>(version) << 16);
  for (size_t i = 12; i + 4 < length; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    image[i] = static_cast<uint8_t>(state >> 24);
  }
  const uint32_t crc = Crc32(image.data(), length - 4);
  for (int i = 0; i < 4; ++i) image[length - 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
  return image;
}

bool CheckTestFirmwareImage(const std::vector<uint8_t>& received, uint16_t* version) {
  if (received.size() < kTestImageMinLength) return false;
  if (received[0] != 'F' || received[1] != 'L' || received[2] != 'T' || received[3] != 'I') return false;
  size_t length = 0;
  for (int i = 0; i < 4; ++i) length |= static_cast<size_t>(received[8 + static_cast<size_t>(i)]) << (8 * i);
  if (length < kTestImageMinLength || length > received.size()) return false;
  for (size_t i = length; i < received.size(); ++i)
    if (received[i] != 0) return false;
  uint32_t stored = 0;
  for (int i = 0; i < 4; ++i) stored |= static_cast<uint32_t>(received[length - 4 + static_cast<size_t>(i)]) << (8 * i);
  if (Crc32(received.data(), length - 4) != stored) return false;
  if (version) *version = static_cast<uint16_t>(received[4] | (received[5] << 8));
  return true;
}

}  // namespace devsim
