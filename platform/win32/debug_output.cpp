// OutputDebugStringW/A: one UTF-8 line to the sink a test installs, or on standard error when the setting
// WIN32_DEBUG_OUTPUT=stderr asks for it; otherwise the line goes nowhere, as on a desktop without a
// debugger or a viewer attached.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "../include/plat/debug.h"
#include "../include/plat/text.h"
#include "../include/winbase.h"
#include "../include/winnls.h"
#include "internal.h"

namespace plat {
namespace {

std::mutex g_sinkLock;
DebugSink& Sink() {
  static DebugSink* sink = new DebugSink;
  return *sink;
}

// Whether a sink is installed: read on every line without the lock, so that nobody pays for lines nobody hears.
std::atomic<int> g_sinks{0};

bool ToStandardError() {
  static const bool wanted = [] {
    const char* value = std::getenv("WIN32_DEBUG_OUTPUT");
    return value != nullptr && (std::strcmp(value, "stderr") == 0 || std::strcmp(value, "1") == 0);
  }();
  return wanted;
}

bool IsUtf8(const std::string& text) { return Utf8(Wide(text)) == text; }

void EmitLine(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  DebugSink sink;
  {
    std::lock_guard<std::mutex> g(g_sinkLock);
    sink = Sink();
  }
  if (sink) {
    sink(line);
    return;
  }
  if (!ToStandardError()) return;
  line += '\n';
  fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

void SetDebugSink(DebugSink sink) {
  std::lock_guard<std::mutex> g(g_sinkLock);
  Sink() = std::move(sink);
  g_sinks.store(Sink() ? 1 : 0);
}

bool DebugOutputListening() { return g_sinks.load(std::memory_order_relaxed) != 0 || ToStandardError(); }

void LogNotice(const std::string& text) {
  std::string line = "[win32] " + text + "\n";
  fwrite(line.data(), 1, line.size(), stderr);
}

struct DebugCapture::State {
  mutable std::mutex lock;
  std::vector<std::string> lines;
  DebugSink previous;
};

DebugCapture::DebugCapture() : state_(std::make_shared<State>()) {
  std::lock_guard<std::mutex> g(g_sinkLock);
  state_->previous = Sink();
  std::weak_ptr<State> weak = state_;
  Sink() = [weak](const std::string& line) {
    if (auto s = weak.lock()) {
      std::lock_guard<std::mutex> g(s->lock);
      s->lines.push_back(line);
    }
  };
  g_sinks.store(1);
}

DebugCapture::~DebugCapture() {
  std::lock_guard<std::mutex> g(g_sinkLock);
  Sink() = std::move(state_->previous);
  g_sinks.store(Sink() ? 1 : 0);
}

std::vector<std::string> DebugCapture::Lines() const {
  std::lock_guard<std::mutex> g(state_->lock);
  return state_->lines;
}

bool DebugCapture::Contains(const std::string& fragment) const {
  std::lock_guard<std::mutex> g(state_->lock);
  for (const auto& line : state_->lines)
    if (line.find(fragment) != std::string::npos) return true;
  return false;
}

void DebugCapture::Clear() {
  std::lock_guard<std::mutex> g(state_->lock);
  state_->lines.clear();
}

}  // namespace plat

void WINAPI OutputDebugStringW(LPCWSTR text) {
  if (!plat::DebugOutputListening()) return;
  plat::EmitLine(plat::Utf8(text));
}

void WINAPI OutputDebugStringA(LPCSTR text) {
  if (!plat::DebugOutputListening()) return;
  std::string bytes = text ? text : "";
  if (!plat::IsUtf8(bytes)) {
    // Not UTF-8: read as the ANSI code page.
    int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
    bytes = plat::Utf8(wide);
  }
  plat::EmitLine(bytes);
}
