// The recoil editor on the mouse page: the page sets it up over the mouse's user folder and the shipped
// defaults, and what the editor saves is what the mouse's recoil upload sends.
#include <gtest/gtest.h>

#include "EventListBlob.h"
#include "MousePageTestSupport.h"
#include "ShootControlUI.h"

using namespace mousetest;
using devsim::Area;

namespace {

class RecoilEditorPageTest : public MousePageTest {
 protected:
  CShootControlUI* Editor() { return Find<CShootControlUI>(L"ShootControlItem"); }
  std::string ShippedFile(int gun) {
    std::ifstream in(std::string(PERICONF_DEFAULT_DATA_DIR) + "/ShootData_" + std::to_string(gun) + ".Shoot",
                     std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string UserFile(int gun) {
    std::ifstream in(FolderPath("ShootData_" + std::to_string(gun) + ".Shoot"), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

TEST_F(RecoilEditorPageTest, ThePageSetsUpTheEditorOverTheMousesFolder) {
  ASSERT_NE(Build(kFirstModelLayout, true), nullptr);
  CShootControlUI* editor = Editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->HasAllControls());
  EXPECT_EQ(std::wstring(editor->GetShootDataFolder()), std::wstring(page_->GetDeviceDataFolder()));
  EXPECT_EQ(std::wstring(editor->GetDefaultShootDataFolder()), std::wstring(page_->GetDefaultDataFolder()));
  // The four gun files are the shipped ones; gun 0, bullet 0 is shown.
  for (int gun = 0; gun < 4; ++gun) EXPECT_EQ(UserFile(gun), ShippedFile(gun)) << gun;
  EXPECT_EQ(editor->GetSelectedGun(), 0);
  EXPECT_EQ(editor->GetSelectedBullet(), 0);
  const ShootBullet first = ShootFile::ReadBullet(CJsonFile::ReadJsonFile(editor->GunFilePath(0)), 0);
  EXPECT_EQ(std::wstring(Find<CControlUI>(L"bullet_delay_eidt")->GetText()), std::to_wstring(first.delay));
  EXPECT_EQ(std::wstring(Find<CControlUI>(L"bullet_y_eidt")->GetText()), std::to_wstring(first.vertical));

  // A second build keeps what the user has.
  WriteUserFile("ShootData_2.Shoot", "{\"Events\": [], \"Mine\": 1}\r\n");
  ASSERT_NE(Build(kFirstModelLayout, true), nullptr);
  EXPECT_EQ(UserFile(2), "{\"Events\": [], \"Mine\": 1}\r\n");
}

TEST_F(RecoilEditorPageTest, ASavedBulletIsWhatTheRecoilUploadSends) {
  ASSERT_NE(Build(kFirstModelLayout, true), nullptr);
  Plug(devsim::AttachWiredMouse());
  CShootControlUI* editor = Editor();
  ASSERT_NE(editor, nullptr);
  editor->SelectGun(1);
  editor->SelectBullet(4);
  Find<COptionUI>(L"bullet_x_check")->Selected(true, false);
  Find<COptionUI>(L"bullet_y_check")->Selected(false, false);
  Find<CControlUI>(L"bullet_x_eidt")->SetText(L"12");
  Find<CControlUI>(L"bullet_y_eidt")->SetText(L"300");  // more than the device's byte: kept at 255
  Find<CControlUI>(L"bullet_delay_eidt")->SetText(L"1234");
  ASSERT_TRUE(editor->SaveCurrentBullet());

  ASSERT_EQ(Run([&] { return page_->UploadShootData(); }), HID_CMD_OK);
  std::vector<EventListBlob::EventList> lists;
  for (int gun = 0; gun < 4; ++gun) lists.push_back(EventListBlob::FromJsonEvents(ParseEvents(UserFile(gun))));
  const Bytes blob = EventListBlob::Build(lists);
  ASSERT_EQ(AreaPrefix(Area::Recoil, blob.size()), blob);
  // Gun 1's list starts after the header, the four offsets and gun 0's list; bullet 4 is events 24-29.
  const size_t gun1 = 16 + 2 * 4 + 4 + 4 * 180 + 4;
  auto event = [&](int i) {
    const size_t at = gun1 + 4 * static_cast<size_t>(i);
    return Bytes(blob.begin() + static_cast<long>(at), blob.begin() + static_cast<long>(at + 4));
  };
  // Delay low, delay high, type (bit 7: "down"), button.
  EXPECT_EQ(event(24), (Bytes{10, 0, 0x81, 1}));
  EXPECT_EQ(event(25), (Bytes{0, 0, 0x01, 1}));
  EXPECT_EQ(event(26), (Bytes{5, 0, 0x84, 12}));
  EXPECT_EQ(event(27), (Bytes{0xD2, 0x04, 0x05, 255}));
  EXPECT_EQ(event(28), (Bytes{0, 0, 0x84, 0}));
  EXPECT_EQ(event(29), (Bytes{0, 0, 0x05, 0}));
  // The other guns are the shipped patterns still.
  EXPECT_EQ(UserFile(0), ShippedFile(0));
  EXPECT_EQ(UserFile(3), ShippedFile(3));
}

}  // namespace
