// CMouseProfiledata: the mouse page's profile object; adds the DPI stages, the system settings with
// the report-rate selection, and the sensor correction entries to the base.
#pragma once
#include "BasicProfiledata.h"

#pragma pack(push, 1)
// One DPI stage, 9 bytes as the settings block lays it out ("DPIStages"."StageDPIs"[i]).
struct DpiStageRecord {
  BYTE StageActive;
  BYTE StageXY;
  WORD StageDPIX;
  WORD StageDPIY;
  BYTE StageColorR;
  BYTE StageColorG;
  BYTE StageColorB;
};
#pragma pack(pop)
static_assert(sizeof(DpiStageRecord) == 9);

// The mouse's system settings: "SystemStages" members, and field 6 from "ReportStages".
struct MouseSystemStages {
  WORD DoubleClickTime;
  WORD MouseSpeed;
  WORD PointerPrecision;
  WORD ScorllPage;
  WORD WheelScorlllinse;
  WORD StageActive;  // "ReportStages"."StageActive"
  WORD DormancyTime;
  WORD Reserved;     // not stored
  WORD AntiShake;
  WORD SilentAltitudeItem;
  WORD SensorLif;    // 0 or 1
  WORD MotionSync;   // 0 or 1
  WORD LinearCalibration;
  WORD KeyDelay;
  WORD DeepSleepOff;
  WORD sleeptime;
  WORD sleeptimeH;
  WORD ReportSelectItemUSB;
  WORD ReportSelectItem24K;
};
static_assert(sizeof(MouseSystemStages) == 38);

// One sensor correction entry ("CorrectInfo"[i]); only read, it comes from the template.
struct CorrectInfoRecord {
  BYTE CorrectPixThresh;
  BYTE CorrectMinSq;
  BYTE CorrectSelect;
  DuiLib::CDuiString CorrectName;
};

class CMouseProfiledata : public CBasicProfiledata {
 public:
  CMouseProfiledata();
  ~CMouseProfiledata() override;

  // The stages read are merged into the kept ones: the kept list never shrinks.
  std::vector<DpiStageRecord> GetDpiStages();
  void SetDpiStages(const std::vector<DpiStageRecord>& stages);
  int GetStageActive() const { return m_stageActive; }
  void SetStageActive(int stage);

  MouseSystemStages GetSystemStages();
  void SetSystemStages(const MouseSystemStages& stages);

  std::vector<CorrectInfoRecord> GetCorrectInfo();

 protected:
  std::vector<DpiStageRecord> m_dpiStages;
  int m_stageActive = 0;
  MouseSystemStages m_systemStages{};
  std::vector<CorrectInfoRecord> m_correctInfo;
};
