// The audio-capture helper: the spectra of its generated sounds, and the helper process talking to a
// window of this test as it talks to the program's main window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "devsim/AudioHelperProtocol.h"
#include "devsim/AudioSpectrumGenerator.h"
#include "test_desktop.h"
#include "windows.h"

extern char** environ;

namespace {

using devsim::AudioSignal;
using devsim::AudioSpectrumGenerator;
using devsim::SpectrumBlock;

size_t Strongest(const SpectrumBlock& b) {
  return static_cast<size_t>(std::max_element(b.begin(), b.end()) - b.begin());
}

TEST(AudioSpectrumGenerator, EachSignalGivesItsSpectrum) {
  const AudioSpectrumGenerator silence(AudioSignal::Silence), tone(AudioSignal::Tone), noise(AudioSignal::Noise, 3),
      music(AudioSignal::Music, 5);
  EXPECT_EQ(silence.Block(7), SpectrumBlock{});
  EXPECT_EQ(silence.Loudness(7), 0);

  // The tone: every block the same, its peak on bin 23 at half of full scale.
  EXPECT_EQ(tone.Block(0), tone.Block(9));
  EXPECT_EQ(Strongest(tone.Block(0)), 23u);
  EXPECT_NEAR(tone.Block(0)[23], 2000, 50);
  EXPECT_NEAR(tone.Loudness(0), 354, 2);  // 0.5 / sqrt(2)

  // Noise spreads over every band and changes from block to block, the same for the same seed.
  EXPECT_NE(noise.Block(0), noise.Block(1));
  EXPECT_EQ(noise.Block(4), AudioSpectrumGenerator(AudioSignal::Noise, 3).Block(4));
  EXPECT_NE(noise.Block(4), AudioSpectrumGenerator(AudioSignal::Noise, 4).Block(4));
  EXPECT_NEAR(noise.Loudness(2), 144, 10);  // 0.25 / sqrt(3)

  // The music: a kick at the start of each beat (every 21.5 blocks) puts the lowest band on top,
  // and it has decayed a third of a beat later.
  EXPECT_EQ(music.Block(3), AudioSpectrumGenerator(AudioSignal::Music, 5).Block(3));
  EXPECT_NE(music.Block(3), AudioSpectrumGenerator(AudioSignal::Music, 6).Block(3));
  EXPECT_EQ(devsim::PeakBand(music.Block(0)), 0);
  EXPECT_GT(music.Loudness(0), 2 * music.Loudness(8));
  for (uint64_t i : {0, 1, 8, 21, 22, 100})
    for (int32_t v : music.Block(i)) ASSERT_TRUE(v >= 0 && v <= 8000) << v;
}

// ---- the helper process ----

// What the helper sent this test's window.
struct Received {
  std::mutex mutex;
  std::vector<std::vector<uint8_t>> spectra, keyboard;
  size_t Spectra() {
    std::lock_guard<std::mutex> lk(mutex);
    return spectra.size();
  }
  size_t Keyboard() {
    std::lock_guard<std::mutex> lk(mutex);
    return keyboard.size();
  }
};

std::vector<uint8_t> Bytes(const void* p, size_t n) {
  auto* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}

std::vector<uint8_t> Values(std::vector<int32_t> v) { return Bytes(v.data(), v.size() * 4); }

// One private desktop for the whole process (its bus server stays in the directory it started in).
class AudioHelperProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    command_ = RegisterWindowMessageW(audiohelper::kCommandMessage);
    proc_ = [this](HWND, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
      if (msg != WM_COPYDATA) return std::nullopt;
      auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      std::lock_guard<std::mutex> lk(got_.mutex);
      if (cds->dwData == audiohelper::kCopySpectrum) got_.spectra.push_back(Bytes(cds->lpData, cds->cbData));
      if (cds->dwData == audiohelper::kCopyKeyboard) got_.keyboard.push_back(Bytes(cds->lpData, cds->cbData));
      return 1;
    };
    ui_ = std::make_unique<usertest::UiThread>([this] { window_ = usertest::MakeWindow(&proc_, L"audio target"); });
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    PostMessageW(window_, WM_CLOSE, 0, 0);  // no window of this test is left for the next to find
    ui_.reset();
  }
  // Starts the helper and waits (seconds) for its window.
  HWND Start(std::vector<std::string> args) {
    args.insert(args.begin(), AUDIOHELPER_EXE);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawn(&pid_, AUDIOHELPER_EXE, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return nullptr;
    HWND found = nullptr;
    usertest::PumpUntil(
        [&] { return (found = FindWindowW(audiohelper::kWindowClass, audiohelper::kWindowTitle)) != nullptr; });
    return found;
  }
  // The style block as the program sends it: levels at 0, 4 and 8 of 40 bytes.
  LRESULT SendStyle(HWND helper, std::vector<uint32_t> words, uintptr_t code = audiohelper::kCopyAudioStyle) {
    COPYDATASTRUCT cds{code, static_cast<DWORD>(words.size() * 4), words.data()};
    DWORD_PTR r = 0;
    SendMessageTimeoutW(helper, WM_COPYDATA, reinterpret_cast<WPARAM>(window_), reinterpret_cast<LPARAM>(&cds),
                        SMTO_BLOCK, 5000, &r);
    return static_cast<LRESULT>(r);
  }
  LRESULT Command(HWND helper, WPARAM w, LPARAM l = 0) {
    DWORD_PTR r = 0;
    EXPECT_TRUE(SendMessageTimeoutW(helper, command_, w, l, SMTO_BLOCK, 5000, &r));
    return static_cast<LRESULT>(r);
  }
  bool WaitFor(const std::function<bool()>& pred) { return usertest::PumpUntil(pred, 20000); }
  int WaitForExit() {
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(10000);
    }
    return -1;
  }

  Received got_;
  usertest::Handler proc_;
  std::unique_ptr<usertest::UiThread> ui_;
  HWND window_ = nullptr;
  UINT command_ = 0;
  pid_t pid_ = -1;
};

// The program's start-up style block names the window the blocks go to; the spectra are the
// generator's blocks in order, byte for byte, with a keyboard block after every third.
TEST_F(AudioHelperProcess, StyleBlockStartsSpectraThatCommandsStopAndResume) {
  HWND helper = Start({"--signal", "music", "--seed", "5", "--interval", "10"});
  ASSERT_TRUE(helper);
  EXPECT_EQ(SendStyle(helper, {3, 1}), 0);  // too short: the three levels take 12 bytes
  EXPECT_EQ(SendStyle(helper, {3, 1, 7, 0, 0, 0, 0, 0, 0, 0}, 11), 0);
  EXPECT_EQ(got_.Spectra(), 0u);
  ASSERT_EQ(SendStyle(helper, {3, 1, 7, 0, 0, 0, 0, 0, 0, 0}), 1);
  ASSERT_TRUE(WaitFor([&] { return got_.Keyboard() >= 1; }));

  // Stopping answers the number sent: everything before it has arrived, nothing after it.
  size_t stopped = static_cast<size_t>(Command(helper, audiohelper::kStopCapture));
  ASSERT_GE(stopped, 3u);
  EXPECT_EQ(got_.Spectra(), stopped);
  EXPECT_EQ(static_cast<size_t>(Command(helper, audiohelper::kSetRed, 300)), stopped);  // no block while stopped
  Command(helper, audiohelper::kResumeCapture);
  ASSERT_TRUE(WaitFor([&] { return got_.Spectra() >= stopped + 3; }));
  size_t released = static_cast<size_t>(Command(helper, audiohelper::kReleaseTarget));
  EXPECT_EQ(got_.Spectra(), released);
  Command(helper, audiohelper::kSetGreen, 100);  // no target: nothing to send it to

  // A new style block takes the target back; the next block goes on from where it stopped.
  ASSERT_EQ(SendStyle(helper, {2, 0, 12, 0, 0, 0, 0, 0, 0, 0}), 1);
  ASSERT_TRUE(WaitFor([&] { return got_.Spectra() >= released + 1; }));
  Command(helper, audiohelper::kSetRed, 300);
  Command(helper, audiohelper::kSetGreen, 77);
  LRESULT total = Command(helper, audiohelper::kStopCapture);
  EXPECT_EQ(Command(helper, audiohelper::kQuit), total);
  EXPECT_EQ(WaitForExit(), 0);

  const AudioSpectrumGenerator music(AudioSignal::Music, 5);
  std::lock_guard<std::mutex> lk(got_.mutex);
  for (size_t i = 0; i < got_.spectra.size(); ++i) {
    SpectrumBlock b = music.Block(i);
    ASSERT_EQ(got_.spectra[i], Bytes(b.data(), 2000)) << "block " << i;
  }
  // Levels 0..9 become 0..255 (above 9 count as 9); a style block sets all three channels, the
  // commands one each, clamped to 255.
  EXPECT_EQ(got_.keyboard[0], Values({85, 28, 198, music.Loudness(2), devsim::PeakBand(music.Block(2)), 3}));
  int32_t rgb[3];
  std::memcpy(rgb, got_.keyboard.back().data(), 12);
  EXPECT_EQ(std::vector<int32_t>(rgb, rgb + 3), (std::vector<int32_t>{255, 77, 255}));
}

// The block sizes a test asks for, short or oversized (the rest zero), to the window --target names.
TEST_F(AudioHelperProcess, BlocksOfTheAskedSizeGoToTheNamedTarget) {
  struct Case {
    std::string spectrumBytes, keyboardBytes;
    size_t spectrumSize, keyboardSize;
  };
  const Case cases[] = {{"100", "24", 100, 24}, {"2400", "40", 2400, 40}, {"0", "0", 0, 0}};
  const SpectrumBlock tone = AudioSpectrumGenerator(AudioSignal::Tone).Block(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spectrumBytes + "/" + c.keyboardBytes);
    {
      std::lock_guard<std::mutex> lk(got_.mutex);
      got_.spectra.clear();
      got_.keyboard.clear();
    }
    HWND helper = Start({"--target", "class=UserTestWindow|title=audio target", "--signal", "tone", "--count", "1",
                         "--keyboard-every", "1", "--interval", "10", "--spectrum-bytes", c.spectrumBytes,
                         "--keyboard-bytes", c.keyboardBytes});
    ASSERT_TRUE(helper);
    ASSERT_TRUE(WaitFor([&] { return got_.Keyboard() >= 1; }));
    Command(helper, audiohelper::kQuit);
    EXPECT_EQ(WaitForExit(), 0);
    std::lock_guard<std::mutex> lk(got_.mutex);
    ASSERT_EQ(got_.spectra.size(), 1u);
    std::vector<uint8_t> expected(c.spectrumSize, 0);
    if (!expected.empty()) std::memcpy(expected.data(), tone.data(), std::min<size_t>(c.spectrumSize, 2000));
    EXPECT_EQ(got_.spectra[0], expected);
    EXPECT_EQ(got_.keyboard[0].size(), c.keyboardSize);
  }
}

}  // namespace

int main(int argc, char** argv) {
  usertest::UsePrivateDesktop();
  unsetenv("HIDSIM_SOCKET");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
