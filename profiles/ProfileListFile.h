// The profile list "ProfileList.ini" of a device folder: JSON text with the entries in display order
// ("profilelist") and the index of the selected one ("profileselect"). Each entry names its profile
// file, the folder followed by the entry's "profileUUID" and ".Json".
#pragma once
#include <UIString.h>
#include <json/json.h>

#include <string>

#include "ProfileNameRules.h"

class CJsonFile;

class CProfileListFile {
 public:
  using CDuiString = DuiLib::CDuiString;

  enum class ReadResult {
    Usable,   // a list object (its "profilelist" may still be empty or absent)
    Missing,  // no file
    Damaged,  // a file that holds no list (empty, not JSON, not a list object); it now lies aside
  };

  // A list holds no more entries than the control lets the user make; a longer one is cut to this.
  static constexpr int kMaxEntries = ProfileNameRules::kMaxProfiles;

  static CDuiString ListPath(const CDuiString& folder);
  static CDuiString ProfilePath(const CDuiString& folder, const CDuiString& uuid);

  // Reads the list at the path into doc (null unless Usable). A damaged list is set aside whole
  // (CJsonFile::ReadUserJsonFile) so that whatever it held survives the list that replaces it. Entries
  // whose "profileUUID" names no plain file, and entries past kMaxEntries, are dropped (logged); the
  // list as it was is set aside first.
  static ReadResult Read(CJsonFile& json, const CDuiString& listPath, Json::Value& doc);

  // The name under which the list of the profile file's folder names that file (its base name being the
  // entry's "profileUUID"), read as the file now is; false when no list there names it. The list is only
  // read: a damaged one is its control's to set aside.
  static bool ListedName(const CDuiString& profilePath, CDuiString& name);

  // Entry access that never throws on members of unexpected JSON types: what is not an entry object
  // or not a string reads as an empty text.
  static int EntryCount(const Json::Value& doc);
  static CDuiString EntryName(const Json::Value& doc, int index);
  static CDuiString EntryUuid(const Json::Value& doc, int index);
  // "profileselect" when it is an integer, else -1.
  static int StoredSelection(const Json::Value& doc);

  // What a list is written as: entries that name no profile file are dropped and "profileselect" is
  // kept inside the list, so that no reader finds a hole or an index past the end.
  static void KeepConsistent(Json::Value& doc);

  // Whether the list names no profile the folder holds: it has no entry, or only entries whose files
  // are gone. Such a list would leave the user's profile files out of it.
  static bool NamesNoProfile(const Json::Value& doc, const CDuiString& folder);
  // Makes the entries of doc (its other members stay) from the profile files the folder holds, in the
  // order of their names (made from the time of their making), each under the name it holds (made
  // unique, as an import's is) or its UUID, at most kMaxEntries; the selection stays where it still
  // names an entry. A file that is no profile of ours (not one that reads as a profile object with
  // its entries or its own UUID) is not taken. Returns the number of entries made; logged when any.
  static int RebuildFromFolder(Json::Value& doc, const CDuiString& folder);

  // Writes a complete entry at the index ("profileislink" 0, "profilelinkmame" empty); an index past
  // the end appends.
  static void SetEntry(Json::Value& doc, int index, const CDuiString& name, const std::string& uuid);
  static void SetEntryName(Json::Value& doc, int index, const CDuiString& name);
  static void RemoveEntry(Json::Value& doc, int index);
  static void SetSelection(Json::Value& doc, int index);

  // The candidate identifier, moved on by one millisecond while it names an entry of the list or a
  // profile file in the folder, so that a new profile never takes over an existing file.
  static std::string FreeUuid(const Json::Value& doc, const CDuiString& folder, std::string candidate);
  // The time-stamp identifier one millisecond later ("%d_%02d_%02d_%02d_%02d_%02d_%03d").
  static std::string NextTimeStampId(const std::string& id);
};
