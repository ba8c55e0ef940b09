// The marks of the key buttons: selection, reassigned keys, clearing, on the keyboard's and the mouse's
// forms. A button's marks read as three letters: S keyset overlay shown, U keyunset overlay shown, C
// changed flag, "-" for a mark that is off.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DeviceKeyButtonUI.h"
#include "KeyButtonMarks.h"

namespace {

using DuiLib::CDeviceKeyButtonUI;

class KeyButtonMarksTest : public testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      owned_.push_back(std::make_unique<CDeviceKeyButtonUI>());
      buttons_.push_back(owned_.back().get());
      // key i: current = default = mouse button bit i
      const BYTE bit = static_cast<BYTE>(1 << i);
      keys_.push_back({{static_cast<WORD>(i), 0x10, bit, 0, 0}, {static_cast<WORD>(i), 0x10, bit, 0, 0}});
    }
  }

  std::vector<std::string> Marks() const {
    std::vector<std::string> out;
    for (CDeviceKeyButtonUI* b : buttons_) {
      if (b == nullptr) {
        out.push_back("   ");
        continue;
      }
      out.push_back(std::string(b->IsKeySetImageHidden() ? "-" : "S") + (b->IsKeyUnsetImageHidden() ? "-" : "U") +
                    (b->IsChanged() ? "C" : "-"));
    }
    return out;
  }
  void Reassign(size_t key) { keys_[key].Current = {static_cast<WORD>(key), 0x13, 1, 0, 0}; }

  std::vector<std::unique_ptr<CDeviceKeyButtonUI>> owned_;
  KeyButtonList buttons_;
  std::vector<KeyAssignment> keys_;
};

using MarkList = std::vector<std::string>;

struct Step {
  const char* what;
  std::function<void()> act;
  MarkList expected;
};

TEST_F(KeyButtonMarksTest, SelectionsOnTheMouse) {
  auto select = [&](int k) { return [&, k] { MarkKeySelection(KeyPageForm::Mouse, buttons_, keys_, k); }; };
  const Step steps[] = {
      {"the selected key is marked", select(0), {"S-C", "---", "---"}},
      {"selecting it again while at its default unmarks it", select(0), {"---", "---", "---"}},
      {"a key left unassigned loses its mark when another is selected", [&] { select(0)(); select(1)(); },
       {"---", "S-C", "---"}},
      {"a reassigned key keeps its mark", [&] { Reassign(1); select(2)(); }, {"---", "S-C", "S-C"}},
      {"and keeps it when selected again", select(1), {"---", "S-C", "---"}},
      {"an index outside the list marks nothing", select(3), {"---", "S-C", "---"}},
      {"refresh shows only the reassigned keys", [&] { RefreshKeyButtonMarks(buttons_, keys_); },
       {"---", "S--", "---"}},
      {"the mouse's clear hides the keyset overlays only",
       [&] {
         select(0)();
         ClearKeyButtonMarks(KeyPageForm::Mouse, buttons_);
       },
       {"--C", "---", "---"}},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(Marks(), s.expected) << s.what;
  }
}

TEST_F(KeyButtonMarksTest, SelectionsOnTheKeyboard) {
  auto select = [&](int k) { return [&, k] { MarkKeySelection(KeyPageForm::Keyboard, buttons_, keys_, k); }; };
  const Step steps[] = {
      {"the keyboard marks with the keyunset overlay", select(0), {"-UC", "---", "---"}},
      {"selecting it again at its default unmarks it", select(0), {"---", "---", "---"}},
      {"unless parameter 3 differs from the default's",
       [&] {
         keys_[0].Current.P3 = 1;
         select(0)();
         select(0)();
       },
       {"-UC", "---", "---"}},
      {"refresh: keyset for reassigned keys, keyunset and flags cleared",
       [&] {
         Reassign(2);
         RefreshKeyButtonMarks(buttons_, keys_);
       },
       {"---", "---", "S--"}},
      {"the keyboard's clear removes every mark",
       [&] {
         select(1)();
         ClearKeyButtonMarks(KeyPageForm::Keyboard, buttons_);
       },
       {"---", "---", "---"}},
      {"the light selection marks with the keyset overlay and ignores parameter 3",
       [&] {
         MarkLightSelection(buttons_, keys_, 0);
         MarkLightSelection(buttons_, keys_, 0);
       },
       {"---", "---", "---"}},
      {"a reassigned light stays marked", [&] { MarkLightSelection(buttons_, keys_, 2); MarkLightSelection(buttons_, keys_, 2); },
       {"---", "---", "S-C"}},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(Marks(), s.expected) << s.what;
  }
}

TEST_F(KeyButtonMarksTest, EmptyButtonsAndKeysWithoutARecordAreLeftAlone) {
  buttons_[1] = nullptr;
  keys_.resize(1);  // key 2 has a button but no record
  buttons_[2]->SetChanged(true);
  MarkKeySelection(KeyPageForm::Mouse, buttons_, keys_, 0);
  RefreshKeyButtonMarks(buttons_, keys_);
  EXPECT_EQ(Marks(), (MarkList{"---", "   ", "--C"}));
  ClearKeyButtonMarks(KeyPageForm::Keyboard, buttons_);  // clearing needs no record
  EXPECT_EQ(Marks(), (MarkList{"---", "   ", "---"}));
}

}  // namespace
