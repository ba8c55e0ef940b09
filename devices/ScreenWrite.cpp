#include "ScreenWrite.h"

#include <algorithm>

void ScreenWrite::Add(std::wstring part, std::vector<BYTE> bytes, Exchange write) {
  m_parts.push_back(Part{std::move(part), std::move(bytes), std::move(write)});
}

void ScreenWrite::Skip(std::wstring part, MissCause cause, std::wstring why) {
  m_skipped.push_back(Skipped{std::move(part), cause, std::move(why)});
}

void ScreenWrite::WaitForConnect(std::wstring part) { m_waiting.push_back(std::move(part)); }

std::vector<HidCommandResult> ScreenWrite::Run() const {
  std::vector<HidCommandResult> results;
  for (const Part& part : m_parts) {
    results.push_back(part.write ? part.write() : HID_CMD_NO_REPLY);
    if (results.back() != HID_CMD_OK) break;
  }
  return results;
}

const ScreenWrite::Part* ScreenWrite::Find(const std::wstring& part) const {
  const auto found = std::find_if(m_parts.begin(), m_parts.end(), [&](const Part& p) { return p.name == part; });
  return found == m_parts.end() ? nullptr : &*found;
}

const std::vector<BYTE>* ScreenWrite::BytesOf(const std::wstring& part) const {
  const Part* found = Find(part);
  return found == nullptr ? nullptr : &found->bytes;
}

std::optional<HidCommandResult> ScreenWrite::ResultOf(const std::wstring& part,
                                                      const std::vector<HidCommandResult>& results) const {
  const Part* found = Find(part);
  if (found == nullptr) return std::nullopt;
  const auto at = static_cast<size_t>(found - m_parts.data());
  if (at >= results.size()) return std::nullopt;
  return results[at];
}

bool ScreenWrite::IsSkipped(const std::wstring& part) const {
  return std::any_of(m_skipped.begin(), m_skipped.end(), [&](const Skipped& s) { return s.part == part; });
}

bool ScreenWrite::TakenWhole(const std::vector<HidCommandResult>& results) const {
  if (!m_skipped.empty() || !m_waiting.empty() || results.size() != m_parts.size()) return false;
  return std::all_of(results.begin(), results.end(), [](HidCommandResult r) { return r == HID_CMD_OK; });
}

bool ScreenWrite::StillShown(const ScreenWrite& now) const {
  return std::all_of(m_parts.begin(), m_parts.end(), [&](const Part& part) {
    const Part* current = now.Find(part.name);
    return current != nullptr && current->bytes == part.bytes;
  });
}
