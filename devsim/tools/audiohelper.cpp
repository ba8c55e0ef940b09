// audiohelper: plays the outside audio-capture helper for Periconf. A top-level window found by its
// class and title takes the program's style block and commands, and sends the program's window a
// spectrum block of a generated sound on every timer tick, and a keyboard colour block.
//   audiohelper [--target SELECTOR] [--signal music|tone|noise|silence] [--seed N] [--interval MS]
//               [--count N] [--keyboard-every K] [--spectrum-bytes N] [--keyboard-bytes N]
//               [--paused] [--verbose]
// The blocks go to the window that sent the last style block (its wParam); until one arrives, to the
// window --target names ("class=C", "title=T" or "class=C|title=T"), looked up again every second.
// One line per event on standard output: "ready 0x...", "style R G B from 0x...", "command W L",
// "target 0x...", "target lost", "done N" (after --count blocks), "bye".
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devsim/AudioHelperProtocol.h"
#include "devsim/AudioSpectrumGenerator.h"
#include "windows.h"

namespace {

using namespace audiohelper;

constexpr UINT_PTR kTickTimer = 1;
constexpr UINT kSendTimeoutMs = 1000;    // a program that stops answering drops the block
constexpr uint64_t kLookupEveryMs = 1000;
constexpr size_t kMaxBlockBytes = 8192;  // --spectrum-bytes and --keyboard-bytes beyond this are cut

struct Options {
  std::wstring targetClass, targetTitle;
  devsim::AudioSignal signal = devsim::AudioSignal::Music;
  uint32_t seed = 1;
  UINT intervalMs = 30;
  long long count = -1;          // spectra to send; -1 without end
  unsigned keyboardEvery = 3;    // a keyboard block after every K spectra; 0 only on colour changes
  size_t spectrumBytes = kSpectrumValues * 4;
  size_t keyboardBytes = kKeyboardValues * 4;
  bool paused = false;
  bool verbose = false;
};

struct Helper {
  Options options;
  devsim::AudioSpectrumGenerator generator{devsim::AudioSignal::Music};
  UINT commandMessage = 0;
  HWND self = nullptr;
  HWND target = nullptr;
  bool capturing = true;
  uint64_t sent = 0;             // spectra sent, also the index of the next block
  uint64_t lastLookupMs = 0;
  int32_t colour[3] = {0, 0, 0};  // the external colour, 0..255
  devsim::SpectrumBlock last{};
};
Helper* g_helper = nullptr;

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::putchar('\n');
  std::fflush(stdout);
}

unsigned long long Handle(HWND h) { return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(h)); }

// Sends one copy-data block of `bytes` bytes: the values first, zeros after them, or cut short.
bool SendBlock(Helper& h, uintptr_t code, const int32_t* values, size_t count, size_t bytes) {
  if (!h.target) return false;
  std::vector<uint8_t> block(bytes, 0);
  if (!block.empty() && values) std::memcpy(block.data(), values, std::min(bytes, count * 4));
  COPYDATASTRUCT cds{code, static_cast<DWORD>(block.size()), block.empty() ? nullptr : block.data()};
  DWORD_PTR result = 0;
  if (SendMessageTimeoutW(h.target, WM_COPYDATA, reinterpret_cast<WPARAM>(h.self), reinterpret_cast<LPARAM>(&cds),
                          SMTO_BLOCK | SMTO_ABORTIFHUNG, kSendTimeoutMs, &result))
    return true;
  if (!IsWindow(h.target)) {
    Say("target lost");
    h.target = nullptr;
  }
  return false;
}

void SendKeyboard(Helper& h) {
  int32_t values[kKeyboardValues] = {};
  values[kRed] = h.colour[0];
  values[kGreen] = h.colour[1];
  values[kBlue] = h.colour[2];
  values[kLoudness] = h.sent ? h.generator.Loudness(h.sent - 1) : 0;
  values[kPeakBand] = devsim::PeakBand(h.last);
  values[kSequence] = static_cast<int32_t>(h.sent);
  SendBlock(h, kCopyKeyboard, values, kKeyboardValues, h.options.keyboardBytes);
}

void LookUpTarget(Helper& h) {
  if (h.target || (h.options.targetClass.empty() && h.options.targetTitle.empty())) return;
  uint64_t now = GetTickCount64();
  if (h.lastLookupMs && now - h.lastLookupMs < kLookupEveryMs) return;
  h.lastLookupMs = now;
  HWND found = FindWindowW(h.options.targetClass.empty() ? nullptr : h.options.targetClass.c_str(),
                           h.options.targetTitle.empty() ? nullptr : h.options.targetTitle.c_str());
  if (found) {
    h.target = found;
    Say("target 0x%llx", Handle(found));
  }
}

void Tick(Helper& h) {
  LookUpTarget(h);
  if (!h.capturing || !h.target) return;
  if (h.options.count >= 0 && h.sent >= static_cast<uint64_t>(h.options.count)) return;
  h.last = h.generator.Block(h.sent);
  if (!SendBlock(h, kCopySpectrum, h.last.data(), h.last.size(), h.options.spectrumBytes)) return;
  ++h.sent;
  if (h.options.verbose) Say("spectrum %llu", static_cast<unsigned long long>(h.sent));
  if (h.options.keyboardEvery && h.sent % h.options.keyboardEvery == 0) SendKeyboard(h);
  if (h.options.count >= 0 && h.sent == static_cast<uint64_t>(h.options.count))
    Say("done %llu", static_cast<unsigned long long>(h.sent));
}

// The program's style block: red, green and blue levels 0..9 of the selected group at offsets 0, 4, 8.
LRESULT OnStyle(Helper& h, HWND sender, const COPYDATASTRUCT* cds) {
  if (!cds || cds->dwData != kCopyAudioStyle || cds->cbData < 12 || !cds->lpData) {
    Say("block ignored");
    return FALSE;
  }
  uint32_t level[3];
  std::memcpy(level, cds->lpData, sizeof level);
  for (int i = 0; i < 3; ++i) {
    uint32_t l = std::min<uint32_t>(level[i], 9);
    h.colour[i] = static_cast<int32_t>(l * 255 / 9);
  }
  Say("style %u %u %u from 0x%llx", level[0], level[1], level[2], Handle(sender));
  if (sender && IsWindow(sender) && sender != h.target) {
    h.target = sender;
    Say("target 0x%llx", Handle(sender));
  }
  return TRUE;
}

// Answers each command with the number of spectra sent so far (what a test synchronises on).
LRESULT OnCommand(Helper& h, WPARAM command, LPARAM value) {
  Say("command %llu %lld", static_cast<unsigned long long>(command), static_cast<long long>(value));
  switch (command) {
    case kResumeCapture: h.capturing = true; break;
    case kStopCapture: h.capturing = false; break;
    case kReleaseTarget: h.target = nullptr; break;
    case kQuit: PostMessageW(h.self, WM_CLOSE, 0, 0); break;
    case kSetRed:
    case kSetGreen:
    case kSetBlue:
      h.colour[command - kSetRed] = static_cast<int32_t>(std::clamp<LPARAM>(value, 0, 255));
      if (h.capturing) SendKeyboard(h);
      break;
    default: break;
  }
  return static_cast<LRESULT>(h.sent);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Helper& h = *g_helper;
  if (msg == h.commandMessage && h.commandMessage) return OnCommand(h, wParam, lParam);
  switch (msg) {
    case WM_COPYDATA: return OnStyle(h, reinterpret_cast<HWND>(wParam), reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_TIMER:
      if (wParam == kTickTimer) Tick(h);
      return 0;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

bool ParseCount(const char* text, long long* out, long long max) {
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 0);
  if (!*text || *end || v < 0 || v > max) return false;
  *out = v;
  return true;
}

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

bool ParseSelector(const std::string& text, Options* o) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t bar = text.find('|', start);
    std::string part = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (part.rfind("class=", 0) == 0) o->targetClass = Wide(part.substr(6));
    else if (part.rfind("title=", 0) == 0) o->targetTitle = Wide(part.substr(6));
    else return false;
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return !o->targetClass.empty() || !o->targetTitle.empty();
}

int Usage() {
  std::fprintf(stderr,
               "usage: audiohelper [--target class=C|title=T] [--signal music|tone|noise|silence] [--seed N]\n"
               "                   [--interval MS] [--count N] [--keyboard-every K] [--spectrum-bytes N]\n"
               "                   [--keyboard-bytes N] [--paused] [--verbose]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    long long v = 0;
    if (a == "--paused") o.paused = true;
    else if (a == "--verbose") o.verbose = true;
    else if (!next) return Usage();
    else if (a == "--target" && ParseSelector(next, &o)) ++i;
    else if (a == "--signal" && devsim::AudioSignalFromName(next)) o.signal = *devsim::AudioSignalFromName(argv[++i]);
    else if (a == "--seed" && ParseCount(next, &v, 0xFFFFFFFFll)) o.seed = static_cast<uint32_t>(v), ++i;
    else if (a == "--interval" && ParseCount(next, &v, 60000) && v >= USER_TIMER_MINIMUM) o.intervalMs = static_cast<UINT>(v), ++i;
    else if (a == "--count" && ParseCount(next, &v, 1ll << 40)) o.count = v, ++i;
    else if (a == "--keyboard-every" && ParseCount(next, &v, 1000000)) o.keyboardEvery = static_cast<unsigned>(v), ++i;
    else if (a == "--spectrum-bytes" && ParseCount(next, &v, kMaxBlockBytes)) o.spectrumBytes = static_cast<size_t>(v), ++i;
    else if (a == "--keyboard-bytes" && ParseCount(next, &v, kMaxBlockBytes)) o.keyboardBytes = static_cast<size_t>(v), ++i;
    else return Usage();
  }

  Helper h;
  h.options = o;
  h.generator = devsim::AudioSpectrumGenerator(o.signal, o.seed);
  h.capturing = !o.paused;
  h.commandMessage = RegisterWindowMessageW(kCommandMessage);
  g_helper = &h;

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&wc)) return 3;
  h.self = CreateWindowExW(0, kWindowClass, kWindowTitle, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (!h.self) return 3;
  SetTimer(h.self, kTickTimer, o.intervalMs, nullptr);
  Say("ready 0x%llx", Handle(h.self));
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  Say("bye");
  return 0;
}
