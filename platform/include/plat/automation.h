// Automation: what a window's program (the UI library) tells the desktop bus about its controls,
// and the actions desktopctl can ask of them.
#pragma once
#include <string>
#include <vector>

#include "../windows.h"

namespace plat {

struct AutomationNode {
  std::wstring name;
  std::wstring cls;
  std::wstring text;
  std::wstring value;
  bool visible = true;
  bool enabled = true;
  bool selected = false;
  std::vector<AutomationNode> children;
};

class AutomationProvider {
 public:
  virtual ~AutomationProvider() = default;
  // Both are called on the window's own thread.
  virtual AutomationNode Tree() = 0;
  // action: "click", "select" (argument: index or item text), "value" (number), "text".
  // Returns false and sets *error when the control is missing, hidden, disabled or refuses.
  virtual bool Perform(const std::wstring& control, const std::string& action, const std::wstring& argument,
                       std::string* error) = 0;
};

// The provider answers for hwnd until it is replaced, removed (nullptr) or the window is destroyed.
void RegisterAutomationProvider(HWND hwnd, AutomationProvider* provider);

}  // namespace plat
