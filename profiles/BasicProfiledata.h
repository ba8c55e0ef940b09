// CBasicProfiledata: the profile of one device page in memory, mapped to the profile file on disk
// (entry "Device"[device index]), with the light configuration and the timed effect lists it names.
// Readers take values from a document into records and keep the last result; writers change the
// document only; nothing reaches the file until a save runs.
#pragma once
#include <json/json.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "JsonFile.h"
#include "KeyFunction.h"
#include "ProfileRecords.h"
#include "ProfileValueBounds.h"
#include "UIString.h"

// Fills `records` with `count` LightList entries of the array: a null element gives all zeros with
// present flag 0, an object its fields with present flag 1. Always true.
bool ParseLightList(const Json::Value& lightList, std::vector<LightListRecord>& records, int count);

class CBasicProfiledata {
 public:
  // No device has more LEDs than this; a longer LightList in a file is cut here.
  static constexpr int kMaxLightListEntries = 170;

  CBasicProfiledata();
  virtual ~CBasicProfiledata();

  void SetDefaultProfilePath(const DuiLib::CDuiString& path);  // an empty path is ignored
  void SetProfilePath(const DuiLib::CDuiString& path);         // an empty path is ignored
  DuiLib::CDuiString GetProfilePath() const;
  void SetConfigPath(const DuiLib::CDuiString& path);
  DuiLib::CDuiString GetConfigPath() const;
  void SetDeviceIndex(int index);
  int GetDeviceIndex() const { return m_deviceIndex; }
  // The key functions the page's key panel offers; every read takes the keys within them.
  void SetKeyFunctionOffer(KeyFunctionOffer offers) { m_keyFunctionOffer = std::move(offers); }
  // A mouse's profile: every read keeps some key on the left click (KeepLeftButton).
  void SetNeedsLeftButton(bool needs) { m_needsLeftButton = needs; }
  // The number of light modes the page lists (0 while not known); every read, and the document held now,
  // takes the light mode within them.
  void SetListedLightModes(int modes);

  // Whether a parsed profile file has the profile form: an object (a "Device" of another type is
  // repaired by the load, which keeps the file as it was aside).
  static bool IsProfileDocument(const Json::Value& document);
  // A profile file of the user's, as the profile readers take it: a damaged one is set aside whole
  // (CJsonFile::ReadUserJsonFile) and gives a null value.
  static Json::Value ReadProfileFile(const DuiLib::CDuiString& path);
  // Why a profile file's document cannot be taken whole as the profile of a device of the template: no
  // "Device" list, no entry object at the index, or members of another kind than the template's (which a
  // read replaces by the template's); empty when it can.
  static std::wstring WholeProfileDamage(const Json::Value& file, const DuiLib::CDuiString& templatePath,
                                         int deviceIndex = 0);

  // Loads entry [device index] of the file into the current (other) profile document and returns a
  // copy. A missing or damaged entry is taken from the template and written into the file; a damaged
  // file is set aside whole first and replaced by a new profile's file under the name and UUID its list
  // entry gives. A file that is not there is made from the template when the list of its folder still
  // names it; else it is not made: the document is the template's entry, and no save writes it.
  Json::Value LoadProfile(const DuiLib::CDuiString& path);
  Json::Value LoadOtherProfile(const DuiLib::CDuiString& path);

  // Another page on the same folder may have written the current profile's file since this object read
  // or wrote it. FollowProfileFile reads the entry again: None when it holds what this object last read
  // or wrote (or there is no file of the user's to follow), Taken when it differed: the current profile
  // document is then the file's entry with this object's own changes not yet written on top (the records
  // are the caller's to take again); Gone when the file was removed (nothing is written for it).
  enum class FileChange { None, Taken, Gone };
  FileChange FollowProfileFile();
  // Whether the last save brought values another writer had put into the file since.
  bool MergedAtLastSave() const { return m_mergedAtSave; }
  // Whether the last save of the current profile document failed: the file keeps its old values of what
  // that save wrote (cleared by a save that succeeds, or a load that replaces the document).
  bool LastSaveFailed() const { return m_saveFailed; }

  // The saves return 0 when the file was written, -1 when not (the old file is then unchanged). A file
  // that is gone while its list still names it, or that is damaged, is written anew (the template's root
  // under the list's name and UUID); one that is gone and no list names is not written.
  virtual int SaveProfile();
  // Writes only the named top-level members of the current profile document into its file (one the
  // document lacks is left as the file has it): the file keeps its own values of every other member,
  // and the document keeps the changes of those it has not written yet. Values another writer put into
  // the file since are kept in the file and taken into the document. What earlier saves that failed were
  // to write goes with it: after a whole save failed, the file takes the document as that save had it.
  int SaveProfileMembers(std::initializer_list<const char*> members);
  virtual int SaveProfileEntry(const Json::Value& entry, const DuiLib::CDuiString& path);
  virtual int SaveOtherProfile(const DuiLib::CDuiString& path);
  virtual int WriteJson(const Json::Value& value, const DuiLib::CDuiString& path);

  LightParams GetLightInfo();
  void SetLightInfo(const LightParams& params);
  void SetLightInfo(DWORD w0, DWORD w1, DWORD w2, DWORD w3) { SetLightInfo(LightParams::FromWords(w0, w1, w2, w3)); }
  AudioLightParams GetAudioLightInfo();
  void SetAudioLightInfo(const AudioLightParams& params);
  void SetAudioLightInfo(DWORD w0, DWORD w1, DWORD w2) { SetAudioLightInfo(AudioLightParams::FromWords(w0, w1, w2)); }

  std::vector<LightListRecord> GetLightList();
  Json::Value LoadConfig(const DuiLib::CDuiString& path);
  // The effect list named in the light configuration for the current light mode. Its ".light" file
  // is looked up in the program folder; a name with a path in it is refused.
  std::vector<LightEffectRecord> GetLightEffectList();

  std::vector<KeyAssignment> GetKeyList();
  std::vector<KeyAssignment> GetOtherProfileKeyList();
  void SetKeyList(const std::vector<KeyAssignment>& keys);
  void SetOtherProfileKeyList(const std::vector<KeyAssignment>& keys);

  const Json::Value& GetProfileDocument() const { return m_profile; }
  // The current profile document replaced whole (a merge of changes made elsewhere); the caller saves it
  // and takes its records again.
  void SetProfileDocument(Json::Value document) { m_profile = std::move(document); }
  const Json::Value& GetOtherProfileDocument() const { return m_otherProfile; }

 protected:
  Json::Value LoadEntry(Json::Value& document, const DuiLib::CDuiString& path, Json::Value* asRead = nullptr);
  static std::vector<KeyAssignment> ReadKeyList(Json::Value& document);
  static void WriteKeyList(Json::Value& document, const std::vector<KeyAssignment>& keys);
  // Writes the entry into the file at the path, which must exist. With asRead (the entry as this
  // object last read or wrote it), changes another writer made since are merged in, and asRead
  // becomes what was written.
  int WriteEntry(const Json::Value& entry, const DuiLib::CDuiString& path, Json::Value* asRead);
  // The one fit of every read (ProfileValueBounds.h), against the template's entry and the page's key
  // panel; what it changed is logged once for each content read from the file at the path.
  void FitRead(Json::Value& document, const DuiLib::CDuiString& path);
  // That fit without its log line; returns what it changed.
  std::string Fit(Json::Value& document) const;

  DuiLib::CDuiString m_profilePath;
  DuiLib::CDuiString m_templatePath;
  int m_builtInLightModes = 0;  // light modes below this have no effect list
  LightParams m_lightInfo{};
  LightParams m_defaultLightInfo{};
  AudioLightParams m_audioLightInfo{};
  std::vector<LightListRecord> m_lightList;
  Json::Value m_profile;  // "Device" entry of the current profile
  Json::Value m_profileAsRead;  // the same as last read from or written to its file
  CJsonFile m_jsonFile;
  Json::Value m_otherProfile;  // "Device" entry of a profile the main window edits
  DuiLib::CDuiString m_configPath;
  std::vector<LightEffectRecord> m_effectList;
  Json::Value m_config;
  std::vector<KeyAssignment> m_keyList;
  std::vector<KeyAssignment> m_otherKeyList;
  int m_deviceIndex = 0;
  bool m_mergedAtSave = false;
  bool m_saveFailed = false;
  // The entry as the saves that failed since the last good one were to write it (null when none failed):
  // the next save writes at least this, so that no change the page showed is lost from the file.
  Json::Value m_unsavedEntry;
  KeyFunctionOffer m_keyFunctionOffer;
  int m_listedLightModes = 0;
  bool m_needsLeftButton = false;
  std::wstring m_fitLoggedPath;  // the file and the content whose fit was logged last
  Json::Value m_fitLoggedContent;
};
