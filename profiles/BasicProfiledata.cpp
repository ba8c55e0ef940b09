#include "BasicProfiledata.h"

#include <windows.h>

#include <shlwapi.h>

#include "DebugLog.h"
#include "FileCopy.h"
#include "JsonMerge.h"
#include "JsonValueAccess.h"
#include "ProfileListFile.h"
#include "ProfileValueBounds.h"
#include "StringHelpers.h"

namespace {

// The folder of the executable, with its trailing separator; empty when it cannot be told.
DuiLib::CDuiString ProgramFolder() {
  wchar_t path[MAX_PATH + 1] = {};
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return DuiLib::CDuiString();
  DuiLib::CDuiString folder(path, static_cast<int>(length));
  int cut = -1;
  for (int i = 0; i < folder.GetLength(); ++i) {
    if (folder[i] == L'\\' || folder[i] == L'/') cut = i;
  }
  return cut >= 0 ? folder.Left(cut + 1) : DuiLib::CDuiString();
}

// The template's entry that gives the kind of each value of a profile's entry; null without a template.
Json::Value TemplateEntry(const DuiLib::CDuiString& templatePath, Json::ArrayIndex index) {
  if (templatePath.IsEmpty()) return Json::Value();
  return JsonGet(JsonGet(CJsonFile::ReadJsonFile(templatePath), "Device"), index);
}

BYTE ByteOf(const Json::Value& object, const char* key) { return JsonByte(JsonGet(object, key)); }
BYTE FlagOf(const Json::Value& object, const char* key) { return JsonFlag(JsonGet(object, key)) ? 1 : 0; }

}  // namespace

bool ParseLightList(const Json::Value& lightList, std::vector<LightListRecord>& records, int count) {
  if (count < 0) count = 0;
  records.assign(static_cast<size_t>(count), LightListRecord{});
  for (int i = 0; i < count; ++i) {
    const Json::Value& entry = JsonGet(lightList, static_cast<Json::ArrayIndex>(i));
    if (!entry.isObject()) continue;  // null (or not an entry at all): zeros, not present
    LightListRecord& r = records[static_cast<size_t>(i)];
    r.LightMode = ByteOf(entry, "LEDREGMode");
    r.Brightness = ByteOf(entry, "LEDBrightness");
    r.Speed = ByteOf(entry, "LEDSpeed");
    r.Direction = FlagOf(entry, "LEDDirection");
    r.MultiColor = FlagOf(entry, "LEDMultiColor");
    r.Red = ByteOf(entry, "red");
    r.Green = ByteOf(entry, "green");
    r.Blue = ByteOf(entry, "blue");
    r.Present = 1;
  }
  return true;
}

CBasicProfiledata::CBasicProfiledata() = default;
CBasicProfiledata::~CBasicProfiledata() = default;

void CBasicProfiledata::SetDefaultProfilePath(const DuiLib::CDuiString& path) {
  if (!path.IsEmpty()) m_templatePath = path;
}

void CBasicProfiledata::SetProfilePath(const DuiLib::CDuiString& path) {
  if (path.IsEmpty()) return;
  if (path != m_profilePath) m_profileAsRead = Json::Value();  // read from another file, if at all
  m_profilePath = path;
}

DuiLib::CDuiString CBasicProfiledata::GetProfilePath() const { return m_profilePath; }

void CBasicProfiledata::SetConfigPath(const DuiLib::CDuiString& path) { m_configPath = path; }

DuiLib::CDuiString CBasicProfiledata::GetConfigPath() const { return m_configPath; }

void CBasicProfiledata::SetDeviceIndex(int index) { m_deviceIndex = index < 0 ? 0 : index; }

bool CBasicProfiledata::IsProfileDocument(const Json::Value& document) { return document.isObject(); }

Json::Value CBasicProfiledata::ReadProfileFile(const DuiLib::CDuiString& path) {
  return CJsonFile::ReadUserJsonFile(path, IsProfileDocument);
}

std::wstring CBasicProfiledata::WholeProfileDamage(const Json::Value& file, const DuiLib::CDuiString& templatePath,
                                                   int deviceIndex) {
  if (!file.isObject()) return L"it is no profile";
  const Json::Value& devices = JsonGet(file, "Device");
  if (!devices.isArray()) return devices.isNull() ? L"it has no \"Device\" entries" : L"its \"Device\" entries are not a list";
  const Json::ArrayIndex index = static_cast<Json::ArrayIndex>(deviceIndex < 0 ? 0 : deviceIndex);
  if (!JsonGet(devices, index).isObject()) return L"it has no profile entry";
  Json::Value entry = devices[index];
  std::string otherKind;
  FitProfileEntry(entry, TemplateEntry(templatePath, index), ProfileFit::Stored, {}, &otherKind);
  if (otherKind.empty()) return {};
  return L"members of it are of another kind than a profile's: " + std::wstring(otherKind.begin(), otherKind.end());
}

namespace {

// A profile file made where none is (a listed profile whose file is gone) or in place of a damaged one:
// the template's root, as a new profile's file is, under the name and UUID its list entry gives it.
Json::Value NewProfileFile(const DuiLib::CDuiString& templatePath, const DuiLib::CDuiString& path,
                           const DuiLib::CDuiString& listedName) {
  Json::Value file = CJsonFile::ReadJsonFile(templatePath);
  if (!file.isObject()) file = Json::Value(Json::objectValue);
  file["profilename"] = WideToUtf8(listedName);
  file["profileUUID"] = WideToUtf8(CJsonFile::GetBaseName(path));
  return file;
}

}  // namespace

Json::Value CBasicProfiledata::LoadEntry(Json::Value& document, const DuiLib::CDuiString& path, Json::Value* asRead) {
  const Json::ArrayIndex index = static_cast<Json::ArrayIndex>(m_deviceIndex);
  DuiLib::CDuiString listedName;
  const bool fromTemplate = path == m_templatePath;
  if (!fromTemplate && !PathFileExistsW(path)) {
    if (CProfileListFile::ListedName(path, listedName)) {
      // Its list still names it: made again from the template, as the list makes a new profile's file.
      DebugLog(std::wstring(L"profile file is gone; it is made again from the template: ") + path.GetData());
      CJsonFile::WriteJsonFile(path, NewProfileFile(m_templatePath, path, listedName));
    }
  }
  if (!fromTemplate && !PathFileExistsW(path)) {
    // Profile files are made by the profile list: one that is not there and that no list names was
    // removed with its entry (on another page of the same folder) and is not made again. The page shows
    // the template's values until it follows the list; its saves find no file to write.
    DebugLog(std::wstring(L"profile not read, its file is gone: ") + path.GetData());
    document = JsonGet(JsonGet(CJsonFile::ReadJsonFile(m_templatePath), "Device"), index);
    if (!document.isObject()) document = Json::Value();
    if (asRead != nullptr) *asRead = Json::Value();
    FitRead(document, m_templatePath);
    return document;
  }
  Json::Value file = ReadProfileFile(path);
  // Whether a repair would replace something of the file's: a "Device" that is missing (the entries
  // may stand under another name) or of another type, or an entry that is there but no object.
  const Json::Value& devicesAsRead = JsonGet(file, "Device");
  const wchar_t* replaced = nullptr;
  if (file.isObject() && devicesAsRead.isNull())
    replaced = L"it has no \"Device\" entries";
  else if (!devicesAsRead.isNull() && !devicesAsRead.isArray())
    replaced = L"its \"Device\" entries are not a list";
  else if (devicesAsRead.isArray() && !JsonGet(devicesAsRead, index).isNull() && !JsonGet(devicesAsRead, index).isObject())
    replaced = L"its profile entry is not an object";
  const bool fileUnread = !file.isObject();  // damaged (and now aside), or unreadable
  if (fileUnread && !fromTemplate) {
    // In place of the damaged file, a new profile's under the list's name and UUID, so that the profile
    // stays one that an export and an import take.
    if (!CProfileListFile::ListedName(path, listedName)) listedName = CJsonFile::GetBaseName(path);
    file = NewProfileFile(m_templatePath, path, listedName);
    JsonMember(file, "Device") = Json::Value(Json::arrayValue);
  }
  Json::Value& entry = JsonElement(JsonMember(file, "Device"), index);
  document = entry;
  if (!document.isObject()) {
    // Missing, null or damaged entry: create or repair it from the template, keeping the file's
    // other root members; what the repair replaces is kept with the file as it was.
    if (replaced != nullptr) SetDamagedFileAside(path, replaced);
    Json::Value templateFile = CJsonFile::ReadJsonFile(m_templatePath);
    document = JsonGet(JsonGet(templateFile, "Device"), index);
    if (!document.isObject()) document = Json::Value();  // no usable template entry either
    entry = document;
    if (!fromTemplate) {
      // A profile file names itself as its list entry does.
      if (!JsonGet(file, "profileUUID").isString()) file["profileUUID"] = WideToUtf8(CJsonFile::GetBaseName(path));
      if (!JsonGet(file, "profilename").isString()) {
        if (listedName.IsEmpty() && !CProfileListFile::ListedName(path, listedName))
          listedName = CJsonFile::GetBaseName(path);
        file["profilename"] = WideToUtf8(listedName);
      }
      CJsonFile::WriteJsonFile(path, file);
    }
  }
  // What the page shows of a value is what the device is given: values outside their ranges or options
  // are taken as the page shows them (the file keeps its values until the next save, which writes them
  // bounded: against the entry as read, a bounded value is the page's change).
  if (asRead != nullptr) *asRead = document;
  FitRead(document, path);
  return document;
}

void CBasicProfiledata::SetListedLightModes(int modes) {
  if (modes < 0) modes = 0;
  if (modes == m_listedLightModes) return;
  m_listedLightModes = modes;
  // What was read before the page knew its modes is taken within them now, before it is shown or sent.
  FitRead(m_profile, m_profilePath);
  if (m_unsavedEntry.isObject()) Fit(m_unsavedEntry);
}

std::string CBasicProfiledata::Fit(Json::Value& document) const {
  std::string bounded = FitProfileEntry(document, TemplateEntry(m_templatePath, static_cast<Json::ArrayIndex>(m_deviceIndex)),
                                        ProfileFit::Stored, PageOffers(m_keyFunctionOffer, m_listedLightModes));
  // The key editor never takes the left click away, and neither does a read.
  if (m_needsLeftButton) {
    const std::string kept = KeepLeftButton(document);
    if (!kept.empty()) bounded += (bounded.empty() ? "" : ", ") + kept;
  }
  return bounded;
}

void CBasicProfiledata::FitRead(Json::Value& document, const DuiLib::CDuiString& path) {
  if (document.isNull()) return;
  const Json::Value asRead = document;
  const std::string bounded = Fit(document);
  if (bounded.empty()) return;
  // A file read again as it was (the connect reads the profile the apply read) is told once.
  const std::wstring file = path.GetData();
  if (file == m_fitLoggedPath && SameJsonValue(asRead, m_fitLoggedContent)) return;
  m_fitLoggedPath = file;
  m_fitLoggedContent = asRead;
  DebugLog(L"profile " + file + L": taken within its bounds: " + std::wstring(bounded.begin(), bounded.end()));
}

Json::Value CBasicProfiledata::LoadProfile(const DuiLib::CDuiString& path) {
  Json::Value asRead;
  Json::Value loaded = LoadEntry(m_profile, path, &asRead);
  // Loaded from elsewhere (the default profile), the document replaces the file's entry whole.
  m_profileAsRead = path == m_profilePath ? asRead : Json::Value();
  m_saveFailed = false;
  m_unsavedEntry = Json::Value();
  return loaded;
}

CBasicProfiledata::FileChange CBasicProfiledata::FollowProfileFile() {
  if (m_profilePath.IsEmpty() || m_profilePath == m_templatePath) return FileChange::None;
  if (!PathFileExistsW(m_profilePath)) return FileChange::Gone;
  const Json::Value file = ReadProfileFile(m_profilePath);
  const Json::Value& entry = JsonGet(JsonGet(file, "Device"), static_cast<Json::ArrayIndex>(m_deviceIndex));
  // A file that no longer reads, or an entry that is no profile, is the save's to repair.
  if (!entry.isObject()) return FileChange::None;
  // Unchanged since this object last read or wrote it: what the records hold is what the file holds.
  if (SameJsonValue(entry, m_profileAsRead)) return FileChange::None;
  // What the file holds now, with what this object changed and has not written yet on top.
  m_profile = m_profileAsRead.isNull() ? entry : MergeJsonChanges(m_profileAsRead, m_profile, entry);
  if (!m_unsavedEntry.isNull() && !m_profileAsRead.isNull())
    m_unsavedEntry = MergeJsonChanges(m_profileAsRead, m_unsavedEntry, entry);
  m_profileAsRead = entry;
  FitRead(m_profile, m_profilePath);
  return FileChange::Taken;
}

Json::Value CBasicProfiledata::LoadOtherProfile(const DuiLib::CDuiString& path) {
  return LoadEntry(m_otherProfile, path);
}

int CBasicProfiledata::SaveProfileEntry(const Json::Value& entry, const DuiLib::CDuiString& path) {
  return WriteEntry(entry, path, nullptr);
}

int CBasicProfiledata::WriteEntry(const Json::Value& entry, const DuiLib::CDuiString& path, Json::Value* asRead) {
  m_mergedAtSave = false;
  if (path.IsEmpty()) {
    DebugLog(L"profile not written: no profile file is set yet");
    return -1;
  }
  const bool there = PathFileExistsW(path) != FALSE;
  Json::Value file = there ? ReadProfileFile(path) : Json::Value();
  // A file of another form than a profile's (its entries no list, this entry no object, members of another
  // kind: what the save would replace is no profile's) is damaged: set aside, and the profile written
  // anew. An entry the list does not hold yet replaces nothing.
  const Json::Value& devices = JsonGet(file, "Device");
  if (file.isObject() && !(devices.isArray() && JsonGet(devices, static_cast<Json::ArrayIndex>(m_deviceIndex)).isNull())) {
    const std::wstring damage = WholeProfileDamage(file, m_templatePath, m_deviceIndex);
    if (!damage.empty()) {
      if (!SetDamagedFileAside(path, damage.c_str())) return -1;
      file = Json::Value();
    }
  }
  const bool anew = !file.isObject();
  if (anew) {
    // Profile files are made by the profile list: one that is gone and that no list names went with its
    // entry (removed on another page of the same folder) and is not made again. One the list still names,
    // or one that was damaged (and now lies aside), is written anew under its entry's name and UUID.
    DuiLib::CDuiString listedName;
    const bool listed = CProfileListFile::ListedName(path, listedName);
    if (!there && !listed) {
      DebugLog(std::wstring(L"profile not written, its file is gone: ") + path.GetData());
      return -1;
    }
    DebugLog(std::wstring(there ? L"profile file unreadable" : L"profile file is gone") +
             L"; the profile is written anew: " + path.GetData());
    file = NewProfileFile(m_templatePath, path, listed ? listedName : CJsonFile::GetBaseName(path));
    JsonMember(file, "Device") = Json::Value(Json::arrayValue);
  }
  Json::Value& slot = JsonElement(JsonMember(file, "Device"), static_cast<Json::ArrayIndex>(m_deviceIndex));
  // Another page on the same folder may have written this profile since it was read here: its changes
  // are kept, and this page's own go on top.
  const bool merged = asRead != nullptr && !asRead->isNull() && !anew && !SameJsonValue(slot, *asRead);
  Json::Value written = merged ? MergeJsonChanges(*asRead, entry, slot) : entry;
  // What another writer brought in is written within its bounds, as a read takes it.
  if (merged) FitRead(written, path);
  slot = written;
  m_mergedAtSave = merged && !SameJsonValue(written, entry);
  const int result = CJsonFile::WriteJsonFile(path, file);
  if (result == 0 && asRead != nullptr) *asRead = std::move(written);
  return result;
}

int CBasicProfiledata::SaveProfile() {
  const int result = WriteEntry(m_profile, m_profilePath, &m_profileAsRead);
  m_saveFailed = result != 0;
  m_unsavedEntry = result == 0 ? Json::Value() : m_profile;
  if (result == 0) {
    // With what another writer brought in, within its bounds as the save wrote it.
    m_profile = m_profileAsRead;
  }
  return result;
}

int CBasicProfiledata::SaveProfileMembers(std::initializer_list<const char*> members) {
  // The entry as this object last read or wrote it (or, without that, as the file holds it now), with
  // only these members as the document has them. An entry that is no profile is the whole save's to repair.
  Json::Value base = m_profileAsRead;
  if (!base.isObject())
    base = JsonGet(JsonGet(ReadProfileFile(m_profilePath), "Device"), static_cast<Json::ArrayIndex>(m_deviceIndex));
  if (!base.isObject() || !m_profile.isObject()) return SaveProfile();
  if (m_profileAsRead.isNull()) m_profileAsRead = base;
  // What the saves that failed since were to write is the file's too, whatever they touched.
  if (m_unsavedEntry.isObject()) base = m_unsavedEntry;
  Json::Value entry = base;
  // The rest as the page shows it and the device has it: within its bounds, as every read takes it.
  Fit(entry);
  for (const char* member : members)
    if (m_profile.isMember(member)) entry[member] = m_profile[member];
  const int result = WriteEntry(entry, m_profilePath, &m_profileAsRead);
  m_saveFailed = result != 0;
  m_unsavedEntry = result == 0 ? Json::Value() : entry;
  if (result == 0) {
    // The document keeps its unwritten changes and takes what another writer brought into the file.
    m_profile = MergeJsonChanges(base, m_profile, m_profileAsRead);
  }
  return result;
}

int CBasicProfiledata::SaveOtherProfile(const DuiLib::CDuiString& path) { return SaveProfileEntry(m_otherProfile, path); }

int CBasicProfiledata::WriteJson(const Json::Value& value, const DuiLib::CDuiString& path) {
  return CJsonFile::WriteJsonFile(path, value);
}

LightParams CBasicProfiledata::GetLightInfo() {
  LightParams result = m_defaultLightInfo;
  if (!m_profile.isNull()) {
    const Json::Value info = JsonMember(m_profile, "LightInfo");
    if (info.isObject()) {
      result = LightParams{};
      result.LightMode = ByteOf(info, "SelectItem");
      result.Brightness = ByteOf(info, "Light");
      result.Speed = ByteOf(info, "Speed");
      result.Direction = ByteOf(info, "Fx");
      result.MultiColor = FlagOf(info, "MultiColor");
      result.Red = ByteOf(info, "Red");
      result.Green = ByteOf(info, "Green");
      result.Blue = ByteOf(info, "Blue");
      result.SubMode = ByteOf(info, "ZZCCLedMode");
      result.CustomGroup = ByteOf(info, "CustomGroup");
      result.OldLedMode = ByteOf(info, "OldLedmode");
    }
  }
  m_lightInfo = result;
  return result;
}

void CBasicProfiledata::SetLightInfo(const LightParams& params) {
  m_lightInfo = params;
  Json::Value info(Json::objectValue);
  info["SelectItem"] = params.LightMode;
  info["Light"] = params.Brightness;
  info["Speed"] = params.Speed;
  info["Fx"] = params.Direction;
  info["MultiColor"] = params.MultiColor;
  info["Red"] = params.Red;
  info["Green"] = params.Green;
  info["Blue"] = params.Blue;
  info["ZZCCLedMode"] = params.SubMode;
  info["CustomGroup"] = params.CustomGroup;
  info["OldLedmode"] = params.OldLedMode;
  JsonMember(m_profile, "LightInfo") = info;
}

AudioLightParams CBasicProfiledata::GetAudioLightInfo() {
  AudioLightParams result{};
  if (!m_profile.isNull()) {
    const Json::Value info = JsonMember(m_profile, "AudioLightInfo");
    if (info.isObject()) {
      result.AudioMode = ByteOf(info, "AudioMode");
      result.BkColorR = ByteOf(info, "BkColorR");
      result.BkColorG = ByteOf(info, "BkColorG");
      result.BkColorB = ByteOf(info, "BkColorB");
      result.FgColorR = ByteOf(info, "FgColorR");
      result.FgColorG = ByteOf(info, "FgColorG");
      result.FgColorB = ByteOf(info, "FgColorB");
      result.SevenColorFlag = FlagOf(info, "7ColorFlags");
      result.ColorTypeFlag = FlagOf(info, "ColorTypeFlags");
    }
  }
  m_audioLightInfo = result;
  return result;
}

void CBasicProfiledata::SetAudioLightInfo(const AudioLightParams& params) {
  m_audioLightInfo = params;
  Json::Value info(Json::objectValue);
  info["AudioMode"] = params.AudioMode;
  info["BkColorR"] = params.BkColorR;
  info["BkColorG"] = params.BkColorG;
  info["BkColorB"] = params.BkColorB;
  info["FgColorR"] = params.FgColorR;
  info["FgColorG"] = params.FgColorG;
  info["FgColorB"] = params.FgColorB;
  info["7ColorFlags"] = params.SevenColorFlag;
  info["ColorTypeFlags"] = params.ColorTypeFlag;
  JsonMember(m_profile, "AudioLightInfo") = info;
}

std::vector<LightListRecord> CBasicProfiledata::GetLightList() {
  std::vector<LightListRecord> list;
  if (!m_profile.isNull()) {
    const Json::Value lightList = JsonMember(m_profile, "LightList");
    if (lightList.isArray()) {
      int count = static_cast<int>(std::min<Json::ArrayIndex>(lightList.size(), kMaxLightListEntries));
      ParseLightList(lightList, list, count);
    }
  }
  m_lightList = list;
  return list;
}

Json::Value CBasicProfiledata::LoadConfig(const DuiLib::CDuiString& path) {
  m_config = CJsonFile::ReadJsonFile(path);
  return m_config;
}

std::vector<LightEffectRecord> CBasicProfiledata::GetLightEffectList() {
  std::vector<LightEffectRecord> list;
  if (!m_config.isNull() && m_lightInfo.LightMode >= m_builtInLightModes) {
    const Json::Value& entry =
        JsonGet(JsonGet(JsonGet(m_config, "LightInfo"), static_cast<Json::ArrayIndex>(m_deviceIndex)),
                static_cast<Json::ArrayIndex>(m_lightInfo.LightMode - m_builtInLightModes));
    DuiLib::CDuiString name = Utf8ToDuiString(JsonText(JsonGet(entry, "Guid")));
    DuiLib::CDuiString folder = ProgramFolder();
    if (!IsBareFileName(name)) {
      OutputDebugStringW(L"light effect list refused: the name holds a path\n");
    } else if (!folder.IsEmpty()) {
      Json::Value effects = CJsonFile::ReadJsonFile(folder + name + L".light");
      if (!effects.isNull()) {
        const Json::Value& steps = JsonGet(effects, "LEDEffectList");
        Json::ArrayIndex n = JsonArraySize(steps);
        list.resize(n);
        for (Json::ArrayIndex i = 0; i < n; ++i) {
          const Json::Value& step = JsonGet(steps, i);
          LightEffectRecord& r = list[i];
          r.Light.LightMode = ByteOf(step, "LEDREGMode");
          r.Light.Direction = ByteOf(step, "LEDDirection");
          r.Light.Brightness = ByteOf(step, "LEDBrightness");
          r.Light.Speed = ByteOf(step, "LEDSpeed");
          r.Light.MultiColor = ByteOf(step, "LEDMultiColor");
          r.Light.Red = ByteOf(step, "red");
          r.Light.Green = ByteOf(step, "green");
          r.Light.Blue = ByteOf(step, "blue");
          r.Time = JsonInt(JsonGet(step, "Time"));
          r.Cyle = JsonInt(JsonGet(step, "Cyle"));
        }
      }
    }
  }
  m_effectList = list;
  return list;
}

std::vector<KeyAssignment> CBasicProfiledata::ReadKeyList(Json::Value& document) {
  std::vector<KeyAssignment> list;
  if (document.isNull()) return list;
  Json::Value& keys = JsonMember(document, "KeyList");
  if (!keys.isArray()) return list;
  list.reserve(keys.size());
  for (Json::ArrayIndex i = 0; i < keys.size(); ++i) {
    Json::Value& element = keys[i];
    DWORD current = static_cast<DWORD>(JsonInteger(JsonMember(element, "Assignment")));
    DWORD original = static_cast<DWORD>(JsonInteger(JsonMember(element, "DefaultAssignment")));
    WORD code = static_cast<WORD>(i);
    list.push_back(KeyAssignment{KeyFunction::FromPacked(code, current), KeyFunction::FromPacked(code, original)});
  }
  return list;
}

void CBasicProfiledata::WriteKeyList(Json::Value& document, const std::vector<KeyAssignment>& keys) {
  for (size_t i = 0; i < keys.size(); ++i) {
    Json::Value& element = JsonElement(JsonMember(document, "KeyList"), static_cast<Json::ArrayIndex>(i));
    JsonMember(element, "Assignment") = static_cast<Json::Int>(keys[i].Current.Packed());
  }
}

std::vector<KeyAssignment> CBasicProfiledata::GetKeyList() {
  m_keyList = ReadKeyList(m_profile);
  return m_keyList;
}

std::vector<KeyAssignment> CBasicProfiledata::GetOtherProfileKeyList() {
  m_otherKeyList = ReadKeyList(m_otherProfile);
  return m_otherKeyList;
}

void CBasicProfiledata::SetKeyList(const std::vector<KeyAssignment>& keys) {
  m_keyList = keys;
  WriteKeyList(m_profile, keys);
}

void CBasicProfiledata::SetOtherProfileKeyList(const std::vector<KeyAssignment>& keys) {
  m_otherKeyList = keys;
  WriteKeyList(m_otherProfile, keys);
}
