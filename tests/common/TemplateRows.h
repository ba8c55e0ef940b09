// The rows of a stored-read table drawn from a device's profile template: each member of the template's
// entry missing and of another shape (a list by one of its elements, and shorter and longer), and what a
// page shows, flattened, to compare a row's page with the template's.
#pragma once
#include <json/json.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "UIAutomation.h"

namespace templaterows {

struct Row {
  std::string what;
  std::function<void(Json::Value&)> change;
  bool otherDevice = false;  // one of the entry's tables missing, of another kind or length: an import refuses it
};

// The value at `path`: member names, and "#" and a number for an element of a list ("7ColorFlags" is a
// member).
inline Json::Value& At(Json::Value& entry, const std::vector<std::string>& path) {
  Json::Value* v = &entry;
  for (const std::string& step : path)
    v = step[0] == '#' ? &(*v)[static_cast<Json::ArrayIndex>(std::stoi(step.substr(1)))] : &(*v)[step];
  return *v;
}

// Every member of `pattern` missing and of another shape; each non-empty list shorter and longer, and its
// element `element` (or its last) taken further.
inline std::vector<Row> RowsOf(const Json::Value& pattern, Json::ArrayIndex element) {
  std::vector<Row> rows;
  std::function<void(const Json::Value&, const std::vector<std::string>&)> collect =
      [&](const Json::Value& node, const std::vector<std::string>& at) {
        std::string name;
        for (const std::string& step : at) name += "/" + step;
        if (!at.empty()) {
          const std::string last = at.back();
          const std::vector<std::string> parent(at.begin(), at.end() - 1);
          const bool table = at.size() == 1 && (node.isArray() || node.isObject());
          if (last[0] != '#' && !node.isNull())  // a null member missing is the same to every reader
            rows.push_back({name + " missing", [=](Json::Value& e) { At(e, parent).removeMember(last); }, table});
          rows.push_back({name + " of another shape",
                          [=](Json::Value& e) {
                            Json::Value& v = At(e, at);
                            v = v.isString() ? Json::Value(7) : Json::Value("junk");
                          },
                          table});
        }
        if (node.isArray() && !node.empty()) {
          const bool table = at.size() == 1;
          rows.push_back({name + " shorter", [=](Json::Value& e) { At(e, at).resize(At(e, at).size() - 1); }, table});
          rows.push_back({name + " longer", [=](Json::Value& e) { At(e, at).append(At(e, at)[0u]); }, table});
          std::vector<std::string> next = at;
          next.push_back("#" + std::to_string(std::min<Json::ArrayIndex>(node.size() - 1, element)));
          collect(node[std::min<Json::ArrayIndex>(node.size() - 1, element)], next);
        } else if (node.isObject()) {
          for (const std::string& member : node.getMemberNames()) {
            std::vector<std::string> next = at;
            next.push_back(member);
            collect(node[member], next);
          }
        }
      };
  collect(pattern, {});
  return rows;
}

// What the page shows: every control of it with its text, value and state, one per line.
inline std::wstring PageShows(DuiLib::CControlUI* page) {
  std::wstring out;
  std::function<void(const plat::AutomationNode&, const std::wstring&)> walk = [&](const plat::AutomationNode& n,
                                                                                  const std::wstring& at) {
    const std::wstring here = at + L"/" + n.name;
    out += here + L" [" + n.text + L"|" + n.value + L"|" + (n.visible ? L"v" : L"-") + (n.enabled ? L"e" : L"-") +
           (n.selected ? L"s" : L"-") + L"]\n";
    for (const auto& child : n.children) walk(child, here);
  };
  walk(DuiLib::CDuiAutomationProvider::NodeOf(page), L"");
  return out;
}

// The first line in which two page texts differ, for a failure that says where.
inline std::string FirstDifference(const std::wstring& a, const std::wstring& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const size_t line = at == 0 ? std::wstring::npos : a.rfind(L'\n', at - 1);
  const size_t from = line == std::wstring::npos ? 0 : line + 1;
  const std::wstring text = a.substr(from, a.find(L'\n', at) - from) + L"  <>  " + b.substr(from, b.find(L'\n', at) - from);
  std::string narrow;
  for (wchar_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
  return narrow;
}

// Bytes in hex, for comparing what devices hold.
inline std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

}  // namespace templaterows
