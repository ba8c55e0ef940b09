// ScreenWrite: the profile on screen as a device page writes it into its device off the window's thread
// (the catch-up with the screen, the share of a profile another page changed). The page makes it on the
// user-interface thread from its records and files, the page's exchange thread runs its parts, and the page
// takes the results back on the user-interface thread. Each part carries the bytes it puts into the device,
// so that afterwards the page tells by content whether the screen still shows what was written: a change
// the user made while the parts ran is written again.
#pragma once
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DeviceOwner.h"
#include "HidCommandResult.h"

class ScreenWrite {
 public:
  using MissCause = CDeviceOwner::MissCause;
  // The exchanges of one part: device I/O only, it runs on the exchange thread.
  using Exchange = std::function<HidCommandResult()>;

  // The names of the parts the pages write.
  static constexpr wchar_t kBlockPart[] = L"settings block";
  static constexpr wchar_t kMacroPart[] = L"macros";
  static constexpr wchar_t kKeyTablePart[] = L"key table";

  // A part that `write` puts into the device, `bytes` being what it writes.
  void Add(std::wstring part, std::vector<BYTE> bytes, Exchange write);
  // A part that cannot be written now: the device does not take it for `cause` (`why` for the log), or
  // (WaitForConnect) the connect has not read the bytes of the device's that it carries back.
  void Skip(std::wstring part, MissCause cause, std::wstring why);
  void WaitForConnect(std::wstring part);

  // The exchange thread: the parts in order until one fails (the rest goes with the next catch-up rather
  // than a time-out each now). One result per part run.
  std::vector<HidCommandResult> Run() const;

  size_t Size() const { return m_parts.size(); }
  bool Has(const std::wstring& part) const { return Find(part) != nullptr; }
  // The bytes a part puts into the device: none when there is no such part.
  const std::vector<BYTE>* BytesOf(const std::wstring& part) const;
  // The result of a part: none when there is no such part or the run ended before it.
  std::optional<HidCommandResult> ResultOf(const std::wstring& part, const std::vector<HidCommandResult>& results) const;
  struct Skipped {
    std::wstring part;
    MissCause cause;
    std::wstring why;
  };
  const std::vector<Skipped>& SkippedParts() const { return m_skipped; }
  bool IsSkipped(const std::wstring& part) const;
  bool WaitsForConnect() const { return !m_waiting.empty(); }
  // Whether the run took every part and none was skipped or left for the connect.
  bool TakenWhole(const std::vector<HidCommandResult>& results) const;
  // Whether every part of this write puts into the device what `now` (every part of the screen as it is
  // after the run) puts there for it.
  bool StillShown(const ScreenWrite& now) const;

 private:
  struct Part {
    std::wstring name;
    std::vector<BYTE> bytes;
    Exchange write;
  };
  const Part* Find(const std::wstring& part) const;

  std::vector<Part> m_parts;
  std::vector<Skipped> m_skipped;
  std::vector<std::wstring> m_waiting;
};
