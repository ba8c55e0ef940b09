// The headset: the settings of its command protocol, and its 13 LEDs that the host drives through
// 17-byte LED reports on the command collection.
#include <cstdio>
#include <mutex>

#include "DeviceSpec.h"
#include "devsim/devsim.h"
#include "windows.h"

namespace devsim {

namespace {

constexpr size_t kHeadsetLeds = 13;
constexpr uint8_t kTargets[2] = {0x22, 0x44};

struct LedReportKey {
  uint8_t target, channel;
};

// The order of the twelve reports of one frame.
constexpr LedReportKey kFrameOrder[12] = {
    {0x22, 0xAA}, {0x22, 0xAD}, {0x44, 0xAA}, {0x44, 0xAD}, {0x22, 0xAB}, {0x22, 0xAE},
    {0x44, 0xAB}, {0x44, 0xAE}, {0x22, 0xAC}, {0x22, 0xAF}, {0x44, 0xAC}, {0x44, 0xAF},
};

int TargetIndex(uint8_t target) { return target == kTargets[0] ? 0 : target == kTargets[1] ? 1 : -1; }

constexpr ModelIdentity kHeadset = {0x0C76, 0x1630, 0x0100, L"USB Headset", 3, 2, 1, false, 0};

}  // namespace

struct Headset::Lights {
  mutable std::mutex mutex;
  LedValues leds[2] = {LedValues(kHeadsetLeds), LedValues(kHeadsetLeds)};
  size_t next = 0;  // position in kFrameOrder of the report a frame in order takes next
  int frames = 0;
  int refused = 0;
};

Headset::Headset() : DeviceState(HeadsetSpec()), lights_(std::make_shared<Lights>()) {}

bool Headset::TakeLedReport(const std::vector<uint8_t>& r) {
  std::lock_guard<std::mutex> g(lights_->mutex);
  auto& l = *lights_;
  const int target = r.size() == kLedReportLength && r[0] == kLedReportId ? TargetIndex(r[1]) : -1;
  if (target < 0 || r[2] < 0xAA || r[2] > 0xAF) {
    ++l.refused;
    return false;
  }
  const int colour = (r[2] - 0xAA) % 3;
  const bool upper = r[2] >= 0xAD;  // LEDs 7-12 in bytes 4-9 (byte 10 repeats LED 6)
  const size_t first = upper ? 7 : 0, count = upper ? 6 : 7;
  for (size_t i = 0; i < count; ++i) l.leds[target][first + i][colour] = r[4 + i];

  const LedReportKey& expected = kFrameOrder[l.next];
  if (r[1] == expected.target && r[2] == expected.channel) {
    if (++l.next == std::size(kFrameOrder)) {
      l.next = 0;
      ++l.frames;
    }
  } else {
    l.next = r[1] == kFrameOrder[0].target && r[2] == kFrameOrder[0].channel ? 1 : 0;
  }
  return true;
}

LedValues Headset::Leds(uint8_t target) const {
  std::lock_guard<std::mutex> g(lights_->mutex);
  const int t = TargetIndex(target);
  return t < 0 ? LedValues() : lights_->leds[t];
}

int Headset::CompleteFrames() const {
  std::lock_guard<std::mutex> g(lights_->mutex);
  return lights_->frames;
}

int Headset::RefusedLedReports() const {
  std::lock_guard<std::mutex> g(lights_->mutex);
  return lights_->refused;
}

HeadsetModel::HeadsetModel(const AttachOptions& options) : HeadsetModel(std::make_shared<Headset>(), options) {}

HeadsetModel::HeadsetModel(std::shared_ptr<Headset> headset, const AttachOptions& options)
    : DeviceModel(kHeadset, headset, HeadsetCommandCollectionDescriptor(), options), headset_(std::move(headset)) {}

uint32_t HeadsetModel::OnOtherReport(const std::vector<uint8_t>& report) {
  headset_->TakeLedReport(report);  // a report the headset cannot read is taken and shows nothing
  return 0;
}

std::vector<std::vector<uint8_t>> HeadsetModel::LedReports() const {
  std::vector<std::vector<uint8_t>> out;
  for (auto& c : Capture())
    if (c.kind == ReportKind::Output && !c.bytes.empty() && c.bytes[0] == kLedReportId) out.push_back(c.bytes);
  return out;
}

std::string HeadsetModel::DumpExtra() const {
  std::string out;
  char line[64];
  std::snprintf(line, sizeof line, "leds (frames %d, refused reports %d)\n", headset_->CompleteFrames(),
                headset_->RefusedLedReports());
  out += line;
  for (uint8_t target : kTargets) {
    std::snprintf(line, sizeof line, "  %02x:", target);
    out += line;
    for (const auto& rgb : headset_->Leds(target)) {
      std::snprintf(line, sizeof line, " %02x%02x%02x", rgb[0], rgb[1], rgb[2]);
      out += line;
    }
    out += "\n";
  }
  return out;
}

std::unique_ptr<HeadsetModel> AttachHeadset(const AttachOptions& options) {
  auto m = std::make_unique<HeadsetModel>(options);
  if (options.plug) m->Plug();
  return m;
}

}  // namespace devsim
