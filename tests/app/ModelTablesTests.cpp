// The model tables against the rows the program is specified with, and their lookups.
#include <gtest/gtest.h>

#include "ModelTables.h"

namespace {

TEST(ModelTables, HidInterfaceRows) {
  // vid, pid, interface, collection, type, sub-type, usage page, usage, partner
  const int expected[kHidInterfaceRowCount][9] = {
      {0, 0, 1, 4, 1, 0x00, 0xFF1C, 0x92, 2},       {0, 0, 1, 3, 1, 0xFF, 0x0C, 0x01, 3},
      {0, 0, 1, 4, 9, 0x00, 0xFF1C, 0x92, 0},       {0, 0, 1, 3, 9, 0xFF, 0x0C, 0x01, 1},
      {0x320F, 0x225A, 1, 4, 2, 0, 0xFF1C, 0x92, 6}, {0x320F, 0x225A, 1, 3, 2, 0xFF, 0x0C, 0x01, 7},
      {0x320F, 0x225B, 1, 4, 6, 0, 0xFF1C, 0x92, 4}, {0x320F, 0x225B, 1, 3, 6, 0xFF, 0x0C, 0x01, 5},
      {0, 0, 1, 4, 2, 0x00, 0xFF1C, 0x92, 10},      {0, 0, 1, 3, 2, 0xFF, 0x0C, 0x01, 11},
      {0x320F, 0x2260, 0, 5, 6, 0, 0xFF1C, 0x92, 8}, {0x320F, 0x2260, 0, 4, 6, 0xFF, 0x0C, 0x01, 9},
  };
  ASSERT_EQ(HidInterfaceTableCount, kHidInterfaceRowCount);
  for (int i = 0; i < kHidInterfaceRowCount; ++i) {
    SCOPED_TRACE(i);
    const HidInterfaceRecord& r = HidInterfaceTable[i];
    const int actual[9] = {r.vendorId, r.productId, r.interfaceNumber, r.collectionNumber, r.interfaceType,
                           r.subType, r.usagePage, r.usage, r.partnerRow};
    EXPECT_EQ(std::vector<int>(actual, actual + 9), std::vector<int>(expected[i], expected[i] + 9));
    EXPECT_EQ(r.attached, 0);
    EXPECT_EQ(r.paired, 1);
    EXPECT_TRUE(r.devicePath.IsEmpty());
    // Partners point at each other: the same collection of the same device on the other link.
    const HidInterfaceRecord& p = HidInterfaceTable[r.partnerRow];
    EXPECT_EQ(p.partnerRow, i);
    EXPECT_EQ(p.subType, r.subType);
    EXPECT_NE(p.interfaceType, r.interfaceType);
  }
}

TEST(ModelTables, DeviceOptionAndLayoutRows) {
  struct Row {
    const wchar_t* name;
    int reserved[3];
    int lightSet, vid, pid, type, sub;
    int leds, keys, power, logo;
    const wchar_t* page;
  };
  const Row expected[kDeviceModelCount] = {
      {L"mouse", {0, 0, 0}, 1, 0x320F, 0x225A, 2, 0, 15, 11, 1, -1, L"XML\\DeviceXml\\mousedevice.xml"},
      {L"mouse", {0, 0, 0}, 1, 0, 0, 2, 0, 15, 11, 1, -1, L"XML\\DeviceXml\\mousedevice1.xml"},
      {L"keyboard", {1, 1, -1}, 0, 0, 0, 1, 0, 170, 170, 0, -1, L"XML\\DeviceXml\\keyboarddevice.xml"},
      {L"MousePad", {2, 2, 1}, 2, 0x320F, 0x1004, 3, 0, 15, 0, 0, -1, L"XML\\DeviceXml\\mousepaddevice.xml"},
      {L"HD", {3, 3, -1}, 3, 0x0C76, 0x1630, 7, 0, 13, 0, 0, -1, L"XML\\DeviceXml\\hs7241device.xml"},
  };
  ASSERT_EQ(DeviceOptionTableCount, kDeviceModelCount);
  for (int i = 0; i < kDeviceModelCount; ++i) {
    SCOPED_TRACE(i);
    const DeviceOptionRecord& o = DeviceOptionTable[i];
    const DeviceLayoutRecord& l = DeviceLayoutTable[i];
    const Row& e = expected[i];
    EXPECT_EQ(o.entryLayout, L"XML\\CustomControlXML\\DeviceOption.xml");
    EXPECT_EQ(o.optionGroup, L"tab_header_device");
    EXPECT_EQ(o.powerSwitch, L"device_power_switch");
    EXPECT_EQ(o.deviceName, e.name);
    EXPECT_EQ(std::vector<int>(o.reserved, o.reserved + 3), std::vector<int>(e.reserved, e.reserved + 3));
    EXPECT_EQ((std::vector<int>{o.lightNameSet, o.vendorId, o.productId, o.deviceType, o.deviceSubType}),
              (std::vector<int>{e.lightSet, e.vid, e.pid, e.type, e.sub}));
    EXPECT_EQ((std::vector<int>{l.ledCount, l.keyCount, l.powerStatus, l.logoLed}),
              (std::vector<int>{e.leds, e.keys, e.power, e.logo}));
    EXPECT_EQ(l.pageLayout, e.page);
    EXPECT_EQ(l.lightConfigName, L"ovrin_light");
  }
}

TEST(ModelTables, LookupsBindTheStartUpPagesAndTakeTheFirstMatch) {
  // The pages made at start-up find their interface rows: model 0 -> row 4, 1 -> 8, 2 -> 0.
  for (auto [model, row] : {std::pair{0, 4}, {1, 8}, {2, 0}}) {
    const DeviceOptionRecord& o = DeviceOptionTable[model];
    EXPECT_EQ(FindHidInterfaceRow(o.vendorId, o.productId, o.deviceType, o.deviceSubType), row) << model;
  }
  EXPECT_EQ(FindDeviceOptionRow(0x320F, 0x225A, 2, 0), 0);
  EXPECT_EQ(FindDeviceOptionRow(0, 0, 2, 0), 1);
  EXPECT_EQ(FindDeviceOptionRow(0, 0, 1, 0), 2);
  EXPECT_EQ(FindDeviceOptionRow(0x320F, 0x1004, 3, 0), 3);
  EXPECT_EQ(FindDeviceOptionRow(0x0C76, 0x1630, 7, 0), 4);
  EXPECT_EQ(FindDeviceOptionRow(0x320F, 0x225B, 6, 0), -1);  // the table never holds receiver codes
  EXPECT_EQ(FindDeviceOptionRow(0x320F, 0x225A, 2, 1), -1);
  EXPECT_EQ(FindHidInterfaceRow(0x320F, 0x2260, 6, 0), 10);
  EXPECT_EQ(FindHidInterfaceRow(0x320F, 0x2260, 6, 0xFF), 11);
  EXPECT_EQ(FindHidInterfaceRow(0x320F, 0x1004, 3, 0), -1);  // no interface rows for the pad
}

}  // namespace
