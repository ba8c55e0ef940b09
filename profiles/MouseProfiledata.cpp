#include "MouseProfiledata.h"

#include "JsonValueAccess.h"
#include "StringHelpers.h"

namespace {

// The 17 "SystemStages" members and their fields (field 6 lives in "ReportStages", 8 nowhere).
struct SystemKey {
  const char* Key;
  WORD MouseSystemStages::*Field;
  bool Flag;
};

const SystemKey kSystemKeys[] = {
    {"DoubleClickTime", &MouseSystemStages::DoubleClickTime, false},
    {"MouseSpeed", &MouseSystemStages::MouseSpeed, false},
    {"PointerPrecision", &MouseSystemStages::PointerPrecision, false},
    {"ScorllPage", &MouseSystemStages::ScorllPage, false},
    {"WheelScorlllinse", &MouseSystemStages::WheelScorlllinse, false},
    {"DormancyTime", &MouseSystemStages::DormancyTime, false},
    {"SilentAltitudeItem", &MouseSystemStages::SilentAltitudeItem, false},
    {"AntiShake", &MouseSystemStages::AntiShake, false},
    {"SensorLif", &MouseSystemStages::SensorLif, true},
    {"MotionSync", &MouseSystemStages::MotionSync, true},
    {"LinearCalibration", &MouseSystemStages::LinearCalibration, false},
    {"KeyDelay", &MouseSystemStages::KeyDelay, false},
    {"DeepSleepOff", &MouseSystemStages::DeepSleepOff, false},
    {"sleeptime", &MouseSystemStages::sleeptime, false},
    {"sleeptimeH", &MouseSystemStages::sleeptimeH, false},
    {"ReportSelectItemUSB", &MouseSystemStages::ReportSelectItemUSB, false},
    {"ReportSelectItem24K", &MouseSystemStages::ReportSelectItem24K, false},
};
static_assert(sizeof(kSystemKeys) / sizeof(kSystemKeys[0]) == 17);

}  // namespace

CMouseProfiledata::CMouseProfiledata() = default;
CMouseProfiledata::~CMouseProfiledata() = default;

std::vector<DpiStageRecord> CMouseProfiledata::GetDpiStages() {
  std::vector<DpiStageRecord> fresh;
  if (!m_profile.isNull()) {
    Json::Value& dpi = JsonMember(m_profile, "DPIStages");
    if (dpi.isObject()) {
      m_stageActive = JsonInt(JsonMember(dpi, "StageActive"));
      Json::Value& stages = JsonMember(dpi, "StageDPIs");
      if (stages.isArray()) {
        for (Json::ArrayIndex i = 0; i < stages.size(); ++i) {
          Json::Value& s = stages[i];
          DpiStageRecord r{};
          r.StageActive = JsonByte(JsonMember(s, "StageActive"));
          r.StageXY = JsonByte(JsonMember(s, "StageXY"));
          r.StageDPIX = JsonWord(JsonMember(s, "StageDPIX"));
          r.StageDPIY = JsonWord(JsonMember(s, "StageDPIY"));
          r.StageColorR = JsonByte(JsonMember(s, "StageColorR"));
          r.StageColorG = JsonByte(JsonMember(s, "StageColorG"));
          r.StageColorB = JsonByte(JsonMember(s, "StageColorB"));
          fresh.push_back(r);
        }
      }
    }
  }
  for (size_t j = 0; j < fresh.size(); ++j) {
    if (j < m_dpiStages.size()) {
      m_dpiStages[j] = fresh[j];
    } else {
      m_dpiStages.push_back(fresh[j]);
    }
  }
  return m_dpiStages;
}

void CMouseProfiledata::SetDpiStages(const std::vector<DpiStageRecord>& stages) {
  m_dpiStages = stages;
  for (size_t i = 0; i < stages.size(); ++i) {
    Json::Value& list = JsonMember(JsonMember(m_profile, "DPIStages"), "StageDPIs");
    Json::Value& s = JsonElement(list, static_cast<Json::ArrayIndex>(i));
    const DpiStageRecord& r = stages[i];
    JsonMember(s, "StageActive") = r.StageActive;
    JsonMember(s, "StageXY") = r.StageXY;
    JsonMember(s, "StageDPIX") = static_cast<Json::UInt>(r.StageDPIX);
    JsonMember(s, "StageDPIY") = static_cast<Json::UInt>(r.StageDPIY);
    JsonMember(s, "StageColorR") = r.StageColorR;
    JsonMember(s, "StageColorG") = r.StageColorG;
    JsonMember(s, "StageColorB") = r.StageColorB;
  }
}

void CMouseProfiledata::SetStageActive(int stage) {
  m_stageActive = stage;
  JsonMember(JsonMember(m_profile, "DPIStages"), "StageActive") = stage;
}

MouseSystemStages CMouseProfiledata::GetSystemStages() {
  MouseSystemStages result{};
  if (!m_profile.isNull()) {
    Json::Value& system = JsonMember(m_profile, "SystemStages");
    if (system.isObject()) {
      for (const SystemKey& k : kSystemKeys) {
        Json::Value& v = JsonMember(system, k.Key);
        result.*k.Field = k.Flag ? (JsonFlag(v) ? 1 : 0) : JsonWord(v);
      }
      Json::Value& report = JsonMember(m_profile, "ReportStages");
      result.StageActive = report.isObject() ? JsonWord(JsonMember(report, "StageActive")) : 0;
    }
  }
  m_systemStages = result;
  return result;
}

void CMouseProfiledata::SetSystemStages(const MouseSystemStages& stages) {
  m_systemStages = stages;
  for (const SystemKey& k : kSystemKeys) {
    JsonMember(JsonMember(m_profile, "SystemStages"), k.Key) = static_cast<Json::UInt>(stages.*k.Field);
  }
  JsonMember(JsonMember(m_profile, "ReportStages"), "StageActive") = static_cast<Json::UInt>(stages.StageActive);
}

std::vector<CorrectInfoRecord> CMouseProfiledata::GetCorrectInfo() {
  std::vector<CorrectInfoRecord> list;
  if (!m_profile.isNull()) {
    Json::Value& entries = JsonMember(m_profile, "CorrectInfo");
    if (entries.isArray()) {
      for (Json::ArrayIndex i = 0; i < entries.size(); ++i) {
        Json::Value& e = entries[i];
        CorrectInfoRecord r;
        r.CorrectPixThresh = JsonByte(JsonMember(e, "CorrectPixThresh"));
        r.CorrectMinSq = JsonByte(JsonMember(e, "CorrectMinSq"));
        r.CorrectSelect = JsonByte(JsonMember(e, "CorrectSelect"));
        r.CorrectName = Utf8ToDuiString(JsonText(JsonMember(e, "CorrectName")));
        list.push_back(r);
      }
    }
  }
  m_correctInfo = list;
  return list;
}
