// The macro list of a device's folder ("macro.config": "MacroInfo", an array of {"MacroName", "Guid"}) and
// the event lists of the macros it names (the folder + "Guid" + ".mac", its "Events").
//
// A missing list and an unreadable one are told apart from a list without macros: only a list that was
// read says which macro indices exist, so only then may a page give keys that call other indices their
// default function. A "Guid" names a file only when it is a plain file name.
#pragma once
#include <json/json.h>

#include "EventListBlob.h"
#include "UIString.h"

class MacroListFile {
 public:
  enum class State { Missing, Damaged, Read };

  // The macro panel holds 50 macros; a longer list is cut to them.
  static constexpr int kMaxMacros = 50;
  // The most events one macro can send: alone in the largest macro space a device reports (its
  // information byte 6, at most 255, times 128 bytes), behind the blob's header and its list head.
  static constexpr int kMaxEventsPerMacro =
      static_cast<int>((255 * 128 - EventListBlob::kHeaderSize - 2 - EventListBlob::kListHeadSize) / 4);

  // The list file and a macro file as every reader takes them (CJsonFile::ReadUserJsonFile): a damaged
  // file is set aside whole and reads as null; macros past kMaxMacros and events past
  // kMaxEventsPerMacro are dropped (logged), the file as it was set aside first.
  static Json::Value ReadListDocument(const DuiLib::CDuiString& path);
  static Json::Value ReadMacroDocument(const DuiLib::CDuiString& path);

  // Reads folder (ending in a separator) + fileName.
  static MacroListFile Read(const DuiLib::CDuiString& folder, const wchar_t* fileName = L"macro.config");

  State GetState() const { return m_state; }
  bool IsRead() const { return m_state == State::Read; }
  // The number of macros; 0 unless the list was read.
  int Count() const;
  // The events of macro `index`, its ".mac" file read once per call. Empty (and logged) when the index is
  // outside the list, its "Guid" is not a plain file name, or the file holds no "Events" array.
  EventListBlob::EventList Events(int index) const;
  // How far the events of the macros exceed `space` bytes, in the device's count (4-byte words over, plus
  // one); 0 when they fit or the list was not read.
  int Excess(const std::vector<int>& indices, size_t space) const;
  // The block the macro upload writes for the macros `indices` into `space` bytes, each macro file read
  // once: empty when the list was not read, or when the events exceed the space (`excess` then says by how
  // much, as Excess does; 0 when they fit but not the block's format).
  std::vector<BYTE> Blob(const std::vector<int>& indices, size_t space, int* excess = nullptr) const;

 private:
  DuiLib::CDuiString m_folder;
  State m_state = State::Missing;
  Json::Value m_macros;  // the "MacroInfo" array when read
};
