// What a device receives from its page's lighting, and when, over a minute on the virtual clock, in every
// light mode of the mouse, the mouse pad, the keyboard and the headset: the frames the light thread writes
// (with their tick counts) and the reports the simulator captures (with theirs) must be those written
// down in the test data, which were taken from the program before its light thread learnt to sleep
// between steps and its frame push to rest while the frame stands still (the keyboard's music and
// external-colour modes since its stream, which its light thread now sends right after the step, sends a
// frame the keyboard holds only now and then).
//
// The test is the page's user-interface thread: it moves the clock one millisecond at a time, lets the
// light thread finish the pass that is due (it follows the thread's waits), then runs the timers. So at
// every tick count the light step comes first and the push second, as they would when the push is late
// by a hair, and the record does not depend on how the threads happen to be scheduled.
//
// PERICONF_RECORD_LIGHT_CAPTURE=<file> writes the records instead of comparing them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "MoraventHS7241Device.h"
#include "MoraventKeyboardDevice.h"
#include "MoraventMouseDevice.h"
#include "MoraventMousePadDevice.h"
#include "PageTestSupport.h"
#include "devsim/devsim.h"

using namespace pagetest;

namespace {

constexpr uint64_t kRunMs = 60000;

// The page classes with the light state set as a profile apply would leave it, without the device
// exchange of the apply.
template <class Base>
class PacedPage : public Base {
 public:
  void StartLighting(const LightParams& params) {
    this->StoreLightParams(params);
    this->PublishLightState(params.LightMode, params.Speed);
  }
  void SetKeys(BYTE keys) {
    this->m_deviceInfo.bytes[DeviceInfoBlock::kKeyCount] = keys;
    this->PublishLightStreamLayout();
  }
};

enum class Kind { Mouse, Pad, Keyboard, Headset };

struct CaptureCase {
  Kind kind;
  BYTE mode;
  bool perKey;  // a per-key effect list over the mode

  std::string Name() const {
    static const char* const names[] = {"Mouse", "Pad", "Keyboard", "Headset"};
    return std::string(names[static_cast<int>(kind)]) + "Mode" + std::to_string(mode) + (perKey ? "PerKey" : "");
  }
};

void PrintTo(const CaptureCase& c, std::ostream* out) { *out << c.Name(); }

// FNV-1a over what is fed to it.
class Digest {
 public:
  void Add(uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) Byte(static_cast<uint8_t>(value >> (8 * i)));
  }
  void Bytes(const std::vector<uint8_t>& bytes) {
    Add(bytes.size(), 4);
    for (uint8_t b : bytes) Byte(b);
  }
  uint64_t Value() const { return hash_; }

 private:
  void Byte(uint8_t b) {
    hash_ ^= b;
    hash_ *= 0x100000001b3ull;
  }
  uint64_t hash_ = 0xcbf29ce484222325ull;
};

// One case's record: how many frames and reports, and their digests.
struct Record {
  uint64_t frames = 0, frameDigest = 0, reports = 0, reportDigest = 0;
  std::string Line(const std::string& name) const {
    char text[160];
    std::snprintf(text, sizeof text, "%s %llu %016llx %llu %016llx", name.c_str(),
                  static_cast<unsigned long long>(frames), static_cast<unsigned long long>(frameDigest),
                  static_cast<unsigned long long>(reports), static_cast<unsigned long long>(reportDigest));
    return text;
  }
};

std::map<std::string, std::string> RecordedLines() {
  std::map<std::string, std::string> lines;
  std::ifstream in(LIGHT_CAPTURE_DATA);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') lines[line.substr(0, line.find(' '))] = line;
  return lines;
}

LightParams ParamsFor(BYTE mode) {
  LightParams p{};
  p.LightMode = mode;
  p.Brightness = 3;
  p.Speed = static_cast<BYTE>(mode % 5);
  p.Direction = static_cast<BYTE>(mode % 2);
  p.MultiColor = static_cast<BYTE>((mode / 2) % 2);
  p.Red = 255;
  p.Green = 64;
  p.Blue = 16;
  return p;
}

std::vector<LightEffectRecord> EffectList() {
  auto entry = [](BYTE kind, BYTE speed, int32_t time) {
    LightEffectRecord e{};
    e.Light.LightMode = kind;
    e.Light.Brightness = 4;
    e.Light.Speed = speed;
    e.Light.MultiColor = 1;
    e.Light.Red = 200;
    e.Time = time;
    e.Cyle = 1;
    return e;
  };
  return {entry(0, 3, 900), entry(2, 2, 700), entry(5, 4, 1100), entry(1, 1, 500)};
}

std::vector<LightListRecord> PerKeyList(size_t leds) {
  std::vector<LightListRecord> list(leds);
  for (size_t i = 0; i < leds; ++i) {
    if (i % 3 == 2) continue;  // no effect on every third LED
    LightListRecord& r = list[i];
    r.Present = 1;
    r.LightMode = static_cast<BYTE>(i % 4);  // breathing, static, blink, cycle
    r.Brightness = 4;
    r.Speed = static_cast<BYTE>(i % 5);
    r.MultiColor = static_cast<BYTE>(i % 2);
    r.Blue = 255;
  }
  return list;
}

class LightPacingCaptureTest : public ::testing::TestWithParam<CaptureCase> {
 protected:
  static void SetUpTestSuite() { SetUpEnvironment(); }
  void SetUp() override { ASSERT_NE(wnd_.Open(), nullptr); }
  void TearDown() override { wnd_.Destroy(); }

  // Waits (in real time, generously) until the light thread has begun a wait after `before` of them.
  static bool AwaitPass(const LightEngine& engine, uint64_t before) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (engine.Progress().waits.load() <= before) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::yield();
    }
    return true;
  }

  // feed: what the main window hands the page at a millisecond of the run (the music light's values).
  template <class Page, class Model>
  Record Run(Page* page, Model& model, USHORT interfaceType, const CaptureCase& c,
             const std::function<void(uint64_t)>& feed = nullptr) {
    Record record;
    CDeviceOptionUI* entry = wnd_.AddDeviceOption();
    EXPECT_NE(entry, nullptr);
    if (entry == nullptr) return record;
    wnd_.AddPage(page);
    EXPECT_TRUE(page->GetCommandChannel().OpenDevice(model.CommandPath().c_str(), interfaceType));
    entry->SetDevice(page);
    LightEngine& engine = page->GetLightEngine();
    page->StartLighting(ParamsFor(c.mode));
    engine.SetEffectList(EffectList());
    if (c.perKey) engine.SetPerKeyList(PerKeyList(engine.GetLedCount()), GetTickCount());
    model.ClearCapture();

    const uint64_t start = plat::ClockNowMs();
    Digest frames, reports;
    std::vector<uint32_t> shown(engine.GetLedCount(), 0);
    auto note = [&](uint64_t at) {
      bool changed = false;
      for (size_t i = 0; i < shown.size(); ++i) {
        const uint32_t entryNow = engine.GetLedColor(static_cast<int>(i));
        changed = changed || entryNow != shown[i];
        shown[i] = entryNow;
      }
      if (changed) {
        ++record.frames;
        frames.Add(at, 4);
        for (uint32_t e : shown) frames.Add(e, 4);
      }
      std::vector<devsim::CapturedReport> captured = model.Capture();
      if (captured.empty()) return;
      model.ClearCapture();
      for (const auto& r : captured) {
        ++record.reports;
        reports.Add(at, 4);
        reports.Add(static_cast<uint64_t>(r.kind), 1);
        reports.Add(static_cast<uint64_t>(r.collection), 2);
        reports.Bytes(r.bytes);
      }
    };

    const size_t otherTimedWaits = plat::VirtualClockWaiters();
    page->StartLightThread();
    EXPECT_TRUE(AwaitPass(engine, 0)) << "the light thread began waiting";
    entry->OnTimer(TIMER_DEVICE_FRAME);  // the connect step's first frame tick
    note(0);
    for (uint64_t ms = 1; ms <= kRunMs; ++ms) {
      const uint64_t waits = engine.Progress().waits.load();
      const uint64_t wakeDue = engine.Progress().wakeDue.load();
      const bool due = wakeDue <= plat::ClockNowMs() + 1;
      // The thread counts a wait just before it blocks: the clock moves only once it is blocked, or its
      // time-out would start a millisecond late.
      if (wakeDue != UINT64_MAX && !plat::WaitForVirtualClockWaiters(otherTimedWaits + 1, 30000)) {
        ADD_FAILURE() << "the light thread did not block in its wait at " << ms << " ms";
        break;
      }
      plat::AdvanceVirtualClock(1);
      if (due && !AwaitPass(engine, waits)) {
        ADD_FAILURE() << "the light thread did not finish its pass at " << ms << " ms";
        break;
      }
      duitest::Pump();
      if (feed) feed(ms);
      note(plat::ClockNowMs() - start);
    }
    page->StopLightThread();
    wnd_.pm().KillTimer(entry);
    page->GetCommandChannel().CloseDevices();
    record.frameDigest = frames.Value();
    record.reportDigest = reports.Value();
    return record;
  }

  HostWnd wnd_;
};

TEST_P(LightPacingCaptureTest, TheDeviceReceivesWhatItDidAndWhenItDid) {
  const CaptureCase& c = GetParam();
  plat::ScopedVirtualClock clock(100000);
  Record record;
  switch (c.kind) {
    case Kind::Mouse: {
      auto mouse = devsim::AttachWiredMouse();
      auto* page = new PacedPage<CMoraventMouseDevice>();
      page->SetLedCount(15);
      record = Run(page, *mouse, 2, c);
      break;
    }
    case Kind::Pad: {
      auto pad = devsim::AttachMousePad();
      auto* page = new PacedPage<CMoraventMousePadDevice>();
      page->SetLedCount(15);
      record = Run(page, *pad, DeviceTypeMousePad, c);
      break;
    }
    case Kind::Keyboard: {
      auto keyboard = devsim::AttachWiredKeyboard();
      auto* page = new PacedPage<CMoraventKeyboardDevice>();
      page->SetLedCount(170);
      page->SetKeys(104);
      LedPositionMap positions;
      for (int led = 0; led < 170; ++led) positions[led] = static_cast<uint8_t>(led < 104 ? led : 255);
      page->SetLedPositions(positions);
      // The audio helper's spectrum and colour messages, about twenty a second.
      record = Run(page, *keyboard, 1, c, [page](uint64_t ms) {
        if (ms % 48 != 0) return;
        int32_t spectrum[25], colours[6];
        for (int i = 0; i < 25; ++i) spectrum[i] = static_cast<int32_t>((ms / 48 * 37 + i * 11) % 600);
        for (int i = 0; i < 6; ++i) colours[i] = static_cast<int32_t>((ms / 48 * 13 + i * 40) % 256);
        page->OnMusicSpectrum(spectrum, 25);
        page->OnMusicBands(colours, 6);
      });
      break;
    }
    case Kind::Headset: {
      auto headset = devsim::AttachHeadset();
      auto* page = new PacedPage<CMoraventHS7241Device>();
      page->SetLedCount(13);
      record = Run(page, *headset, DeviceTypeHeadset, c);
      break;
    }
  }
  const std::string line = record.Line(c.Name());
  if (const char* out = std::getenv("PERICONF_RECORD_LIGHT_CAPTURE")) {
    std::ofstream(out, std::ios::app) << line << "\n";
    return;
  }
  const auto recorded = RecordedLines();
  const auto it = recorded.find(c.Name());
  ASSERT_NE(it, recorded.end()) << "no record for " << c.Name();
  EXPECT_EQ(line, it->second) << "frames and reports as counted and digested now, against the record";
}

std::vector<CaptureCase> AllCases() {
  std::vector<CaptureCase> cases;
  for (BYTE mode = 0; mode <= 11; ++mode) cases.push_back({Kind::Mouse, mode, false});
  for (BYTE mode = 0; mode <= 9; ++mode) cases.push_back({Kind::Pad, mode, false});
  for (BYTE mode = 0; mode <= 31; ++mode) cases.push_back({Kind::Keyboard, mode, false});
  for (BYTE mode = 0; mode <= 9; ++mode) cases.push_back({Kind::Headset, mode, false});
  cases.push_back({Kind::Pad, 3, true});
  cases.push_back({Kind::Keyboard, 6, true});
  cases.push_back({Kind::Headset, 2, true});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryMode, LightPacingCaptureTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<CaptureCase>& info) { return info.param.Name(); });

}  // namespace
