// Where OutputDebugStringW/A lines go: to a sink (tests), to standard error when the setting
// WIN32_DEBUG_OUTPUT=stderr asks for it, or nowhere.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat {

// The sink receives each line as UTF-8, without the trailing line end. nullptr restores standard error.
using DebugSink = std::function<void(const std::string& line)>;
void SetDebugSink(DebugSink sink);

// True when a line written now would reach someone (a sink or the setting). Costly diagnostics (hex
// dumps) are formatted only then.
bool DebugOutputListening();

// Collects lines while it lives.
class DebugCapture {
 public:
  DebugCapture();
  ~DebugCapture();
  std::vector<std::string> Lines() const;
  bool Contains(const std::string& fragment) const;
  void Clear();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace plat
