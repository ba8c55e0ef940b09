// Build tool: writes the source that embeds the firmware image as resource "BIN" 144.
//   ResourceGen --test-image <out.cpp>        the generated test image (only the simulator takes it)
//   ResourceGen --embed <image file> <out.cpp> the given image file
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "devsim/ReceiverFirmwareImage.h"

namespace {

bool WriteSource(const std::vector<uint8_t>& image, const char* path, const std::string& origin) {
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
          std::to_string(image.size()) + "));\n\n}  // namespace\n";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--test-image" && argc == 3) {
    return WriteSource(devsim::MakeTestFirmwareImage(), argv[2], "the generated test image") ? 0 : 1;
  }
  if (mode == "--embed" && argc == 4) {
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "ResourceGen: cannot read %s\n", argv[2]);
      return 1;
    }
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return WriteSource(image, argv[3], argv[2]) ? 0 : 1;
  }
  std::fprintf(stderr, "usage: ResourceGen --test-image <out.cpp> | --embed <image> <out.cpp>\n");
  return 2;
}
