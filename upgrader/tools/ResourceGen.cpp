// Build tool: writes the source that embeds the firmware image as resource "BIN" 144 and the firmware
// version it installs as resource "BINVER" 144 (16 bits, little endian): the tool never looks inside
// the image, and the version is what the upgraded receiver must report when it comes back.
//   ResourceGen --test-image <out.cpp>                  the generated test image (only the simulator takes it)
//   ResourceGen --embed <image file> <version> <out.cpp> the given image file, which installs <version>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "devsim/ReceiverFirmwareImage.h"

namespace {

bool WriteSource(const std::vector<uint8_t>& image, uint16_t version, const char* path, const std::string& origin) {
  std::string text;
  text += "// Generated at build time from " + origin + ": resource \"BIN\" 144, the firmware image.\n";
  text += "#include <plat/resources.h>\n\nnamespace {\n\nconst unsigned char kFirmwareImage[] = {";
  char byte[8];
  for (size_t i = 0; i < image.size(); ++i) {
    if (i % 16 == 0) text += "\n   ";
    std::snprintf(byte, sizeof byte, " 0x%02x,", image[i]);
    text += byte;
  }
  text += "\n    0x00};\n\n";
  text += "const plat::ScopedResource kFirmwareResource(L\"BIN\", 144,\n"
          "    std::vector<BYTE>(kFirmwareImage, kFirmwareImage + " +
          std::to_string(image.size()) + "));\n";
  text += "const plat::ScopedResource kFirmwareVersionResource(L\"BINVER\", 144,\n"
          "    std::vector<BYTE>{" + std::to_string(version & 0xFF) + ", " + std::to_string(version >> 8) + "});\n\n"
          "}  // namespace\n";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--test-image" && argc == 3) {
    return WriteSource(devsim::MakeTestFirmwareImage(), devsim::kShippedTestImageVersion, argv[2],
                       "the generated test image")
               ? 0
               : 1;
  }
  if (mode == "--embed" && argc == 5) {
    char* end = nullptr;
    const unsigned long version = std::strtoul(argv[3], &end, 0);
    if (end == argv[3] || *end != '\0' || version == 0 || version > 0xFFFF) {
      std::fprintf(stderr, "ResourceGen: the firmware version must be a number of 1 to 0xFFFF, not %s\n", argv[3]);
      return 1;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "ResourceGen: cannot read %s\n", argv[2]);
      return 1;
    }
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return WriteSource(image, static_cast<uint16_t>(version), argv[4], argv[2]) ? 0 : 1;
  }
  std::fprintf(stderr, "usage: ResourceGen --test-image <out.cpp> | --embed <image> <version> <out.cpp>\n");
  return 2;
}
