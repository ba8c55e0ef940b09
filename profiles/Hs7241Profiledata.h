// CHs7241Profiledata: the headset page's profile object; adds the audio settings, the band values
// of the equaliser presets and the user's custom equalisers to the base.
#pragma once
#include "BasicProfiledata.h"

// "SystemSetStages" of a headset profile.
struct HeadsetSystemSetStages {
  int32_t MagicEnable;
  int32_t MagicType;
  int32_t EqType;              // 1-12 presets, 13 the custom equaliser
  int32_t CustomEqSeletIndex;  // custom equaliser in use
  int32_t MicInSelect;
  int32_t MicInValue;
  int32_t MicMoniterSelect;
  int32_t MicMoniterValue;
};

class CHs7241Profiledata : public CBasicProfiledata {
 public:
  static constexpr int kBandCount = 10;
  static constexpr int kCustomEqType = 13;
  // The headset panel keeps at most this many custom equalisers; other indices are refused.
  static constexpr int kMaxCustomEqs = 20;

  CHs7241Profiledata();
  ~CHs7241Profiledata() override;

  HeadsetSystemSetStages GetSystemSetStages();
  void SetSystemSetStages(const HeadsetSystemSetStages& stages);
  void SetSystemSetStages(int magicEnable, int magicType, int eqType, int customEqSeletIndex, int micInSelect,
                          int micInValue, int micMoniterSelect, int micMoniterValue);

  // Ten band values of a preset (0 and numbers above 13 stand for preset 1); empty for 13.
  std::vector<int> GetEQHzValueInfo(int eqType);
  void SetEQHzValueInfo(int eqType, const std::vector<int>& bands);

  std::vector<DuiLib::CDuiString> GetCustomEQNameInfo();
  void SetCustomEQNameInfo(const std::vector<DuiLib::CDuiString>& names);

  // Ten band values of a custom equaliser; an index outside 0-19 gives zeros and writes nothing.
  std::vector<int> GetCustomEQHzValueInfo(int index);
  void SetCustomEQHzValueInfo(int index, const std::vector<int>& bands);

 protected:
  std::vector<int> ReadBands(const char* key, Json::ArrayIndex index);
  void WriteBands(const char* key, Json::ArrayIndex index, const std::vector<int>& bands);

  HeadsetSystemSetStages m_systemSetStages{};
};
