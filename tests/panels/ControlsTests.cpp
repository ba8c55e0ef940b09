// The own skin controls in a window: what they paint (read from the window's paint record), their
// repaint rules, mouse handling and notifications, and the zero-range guards of the drawing controls.
#include <gtest/gtest.h>
#include <plat/debug.h>
#include <plat/desktop_settings.h>

#include <fstream>
#include <memory>

#include "DeviceKeyButtonUI.h"
#include "DrawingControls.h"
#include "DPIEditUI.h"
#include "HandImageButtons.h"
#include "ListItemControls.h"
#include "RedioMacroButtonUI.h"
#include "PageTestSupport.h"
#include "SelectPanelUI.h"
#include "TempFolder.h"

using namespace pagetest;

namespace {

// A PNG header is all the UI library reads of a picture.
void WritePng(const std::string& path, uint32_t width, uint32_t height) {
  unsigned char h[33] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R'};
  for (int i = 0; i < 4; ++i) {
    h[16 + i] = static_cast<unsigned char>(width >> (24 - 8 * i));
    h[20 + i] = static_cast<unsigned char>(height >> (24 - 8 * i));
  }
  h[24] = 8;
  h[25] = 6;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(h), sizeof(h));
}

class ControlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SetUpEnvironment(); }

  void Open(const std::wstring& body) {
    wnd_ = std::make_unique<HostWnd>(L"<Window size=\"800,600\"><HorizontalLayout name=\"root\">" + body +
                                     L"</HorizontalLayout></Window>");
    ASSERT_NE(wnd_->Open(), nullptr);
    wnd_->pm().UpdateLayout();
  }
  void TearDown() override {
    if (wnd_) wnd_->Destroy();
  }
  std::wstring Image(const std::string& name, uint32_t w = 16, uint32_t h = 16) {
    WritePng(temp_.Path(name), w, h);
    std::string p = temp_.Path(name);
    return std::wstring(p.begin(), p.end());
  }
  std::vector<PaintOp> PaintOf(LPCTSTR name) {
    wnd_->pm().Paint();
    return wnd_->pm().GetPaintRecord().OpsOf(name);
  }
  static std::vector<PaintOp> OfKind(const std::vector<PaintOp>& ops, PaintOpKind kind) {
    std::vector<PaintOp> out;
    for (const PaintOp& op : ops)
      if (op.kind == kind) out.push_back(op);
    return out;
  }
  void Send(CControlUI* control, int type, POINT pt) { wnd_->pm().SendEventToControl(control, type, pt); }

  TempFolder temp_;
  std::unique_ptr<HostWnd> wnd_;
};

TEST_F(ControlsTest, KeyButtonPaintsStatusLightUnsetAndSetImagesInThatOrder) {
  std::wstring normal = Image("normal.png"), light = Image("light.png"), set = Image("set.png"),
               unset = Image("unset.png");
  Open(L"<DeviceKeyButton name=\"key_0\" width=\"40\" height=\"30\" normalimage=\"" + normal + L"\" lightimage=\"" +
       light + L"\" keysetimage=\"" + set + L"\" keyunsetimage=\"" + unset + L"\" gmnametextcolor=\"#FF00FF00\"/>");
  auto* key = wnd_->Find<CDeviceKeyButtonUI>(L"key_0");
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(key->GetAttribute(L"gmnametextcolor").IsEmpty());  // taken by the button, not kept
  EXPECT_EQ(OfKind(PaintOf(L"key_0"), PaintOpKind::Image).size(), 1u);  // a new button: no light, overlays hidden

  key->SetLightColor(0x00FF8040, 255, 1);
  key->SetKeyUnsetImageHidden(false);
  key->SetKeySetImageHidden(false);
  std::vector<PaintOp> images = OfKind(PaintOf(L"key_0"), PaintOpKind::Image);
  ASSERT_EQ(images.size(), 4u);
  EXPECT_EQ(std::wstring(images[0].sImage.GetData()), normal);
  EXPECT_EQ(std::wstring(images[1].sImage.GetData()), light);
  EXPECT_TRUE(images[1].bOverlay);
  EXPECT_EQ(images[1].dwColor, 0x00FF8040u);
  EXPECT_EQ(images[1].nAlpha, 255);
  EXPECT_EQ(std::wstring(images[2].sImage.GetData()), unset);
  EXPECT_EQ(std::wstring(images[3].sImage.GetData()), set);
  for (const PaintOp& op : images) EXPECT_EQ(op.rc.right - op.rc.left, 40);
  EXPECT_FALSE(images[0].bOverlay);
  EXPECT_FALSE(images[3].bOverlay);
}

TEST_F(ControlsTest, KeyButtonFlagsRepaintOnlyWhenTheyChange) {
  Open(L"<DeviceKeyButton name=\"key_0\" width=\"40\" height=\"30\" bkcolor=\"#FF101010\"/>");
  auto* key = wnd_->Find<CDeviceKeyButtonUI>(L"key_0");
  ShowWindow(wnd_->GetHWND(), SW_SHOW);
  duitest::Pump();
  CPaintRecord& record = wnd_->pm().GetPaintRecord();
  auto repainted = [&](const std::function<void()>& change) {
    duitest::Pump();
    record.Clear();
    change();
    duitest::Pump();
    return !record.Ops().empty();
  };
  EXPECT_TRUE(key->IsKeySetImageHidden());
  EXPECT_TRUE(key->IsKeyUnsetImageHidden());
  EXPECT_FALSE(key->IsChanged());
  EXPECT_FALSE(repainted([&] { key->SetKeySetImageHidden(true); }));
  EXPECT_FALSE(repainted([&] { key->SetKeyUnsetImageHidden(true); }));
  EXPECT_FALSE(repainted([&] { key->SetChanged(false); }));
  EXPECT_FALSE(repainted([&] { key->SetLightColor(0x123456, 10, 1); }));
  EXPECT_TRUE(repainted([&] { key->SetKeySetImageHidden(false); }));
  EXPECT_TRUE(repainted([&] { key->SetKeyUnsetImageHidden(false); }));
  EXPECT_TRUE(repainted([&] { key->SetChanged(true); }));
  EXPECT_FALSE(repainted([&] { key->SetChanged(true); }));
  EXPECT_TRUE(key->IsChanged());
  EXPECT_TRUE(key->IsShown());
  key->SetVisible(false);
  EXPECT_FALSE(key->IsShown());
}

TEST_F(ControlsTest, KeyButtonDoubleClickSendsDbclickAndItsReleaseTheClick) {
  Open(L"<DeviceKeyButton name=\"key_0\" width=\"40\" height=\"30\"/>");
  auto* key = wnd_->Find<CDeviceKeyButtonUI>(L"key_0");
  duitest::Recorder recorder;
  wnd_->pm().AddNotifier(&recorder);
  RECT rc = key->GetPos();
  POINT inside = {rc.left + 5, rc.top + 5};
  Send(key, UIEVENT_DBLCLICK, POINT{rc.right + 50, rc.top});  // elsewhere: dropped
  EXPECT_TRUE(recorder.seen.empty());
  Send(key, UIEVENT_DBLCLICK, inside);
  Send(key, UIEVENT_BUTTONUP, inside);
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"dbclick:key_0", "click:key_0"}));
  key->SetEnabled(false);
  Send(key, UIEVENT_DBLCLICK, inside);
  EXPECT_EQ(recorder.seen.size(), 2u);
  wnd_->pm().RemoveNotifier(&recorder);
}

TEST_F(ControlsTest, SelectionPanelMarksTheKeyButtonsTheBandMeetsAfterADrag) {
  Open(L"<SelectPanel name=\"panel\" width=\"400\" height=\"300\">"
       L"<DeviceKeyButton name=\"key_0\" float=\"true\" pos=\"10,10,50,40\"/>"
       L"<DeviceKeyButton name=\"key_1\" float=\"true\" pos=\"100,10,140,40\"/>"
       L"<DeviceKeyButton name=\"key_2\" float=\"true\" pos=\"300,200,340,240\"/>"
       L"<HandImgButton name=\"other\" float=\"true\" pos=\"20,20,60,60\"/>"
       L"</SelectPanel>");
  wnd_->pm().UpdateLayout();
  auto* panel = wnd_->Find<CSelectPanelUI>(L"panel");
  auto* k0 = wnd_->Find<CDeviceKeyButtonUI>(L"key_0");
  auto* k1 = wnd_->Find<CDeviceKeyButtonUI>(L"key_1");
  auto* k2 = wnd_->Find<CDeviceKeyButtonUI>(L"key_2");
  ASSERT_NE(panel, nullptr);
  duitest::Recorder recorder;
  wnd_->pm().AddNotifier(&recorder);
  RECT p = panel->GetPos();
  k2->SetBandSelected(true);
  // A press and a release without a move select nothing.
  Send(panel, UIEVENT_BUTTONDOWN, POINT{p.left + 5, p.top + 5});
  Send(panel, UIEVENT_BUTTONUP, POINT{p.left + 5, p.top + 5});
  EXPECT_TRUE(recorder.seen.empty());
  EXPECT_TRUE(k2->IsBandSelected());
  // A band from (5,5) to (120,30) meets key_0 and key_1; key_2 is cleared.
  Send(panel, UIEVENT_BUTTONDOWN, POINT{p.left + 120, p.top + 30});
  Send(panel, UIEVENT_MOUSEMOVE, POINT{p.left + 60, p.top + 20});
  Send(panel, UIEVENT_MOUSEMOVE, POINT{p.left + 5, p.top + 5});
  EXPECT_TRUE(panel->IsDragging());
  RECT band = panel->GetSelectionRect();
  EXPECT_EQ(band.left, p.left + 5);
  EXPECT_EQ(band.bottom, p.top + 30);
  Send(panel, UIEVENT_BUTTONUP, POINT{p.left + 5, p.top + 5});
  EXPECT_TRUE(k0->IsBandSelected());
  EXPECT_TRUE(k1->IsBandSelected());
  EXPECT_FALSE(k2->IsBandSelected());
  EXPECT_FALSE(panel->IsDragging());
  EXPECT_EQ(recorder.seen, std::vector<std::string>{"click_select_end:panel"});
  wnd_->pm().RemoveNotifier(&recorder);
}

TEST_F(ControlsTest, RingSweepsItsShareOfTheRangeAndAnEmptyRangeDrawsNoProgress) {
  const struct {
    int min, max, value;
    int sweep;  // -1: no progress drawn
  } rows[] = {
      {0, 100, 100, 360}, {0, 100, 50, 180}, {20, 100, 40, 180}, {0, 3, 1, 120},
      {0, 100, 0, 0},     {50, 100, 100, 360},  // 100 / 50 of a turn, clamped
      {10, 10, 10, -1},
  };
  Open(L"<CircleProgress name=\"ring\" width=\"100\" height=\"80\" bkcolor=\"#80112233\" forecolor=\"#FF445566\"/>");
  auto* ring = wnd_->Find<CCircleProgressUI>(L"ring");
  ASSERT_NE(ring, nullptr);
  RECT rc = ring->GetPos();
  for (const auto& row : rows) {
    ring->SetMinValue(row.min);
    ring->SetMaxValue(row.max);
    ring->SetValue(row.value);
    std::vector<PaintOp> pies = OfKind(PaintOf(L"ring"), PaintOpKind::GdiPie);
    ASSERT_EQ(pies.size(), row.sweep < 0 ? 1u : 3u) << row.min << " " << row.max << " " << row.value;
    EXPECT_EQ(pies[0].dwColor, 0x80112233u);
    EXPECT_FLOAT_EQ(pies[0].fSweepAngle, 360.0f);
    EXPECT_EQ(pies[0].rc.left, rc.left);
    EXPECT_EQ(pies[0].rc.bottom, rc.bottom);
    if (row.sweep < 0) continue;
    EXPECT_EQ(pies[1].dwColor, 0xFF445566u);
    EXPECT_FLOAT_EQ(pies[1].fStartAngle, 90.0f);
    EXPECT_FLOAT_EQ(pies[1].fSweepAngle, static_cast<float>(row.sweep));
    EXPECT_EQ(pies[2].dwColor, 0xFFFFFFFFu);
    EXPECT_EQ(pies[2].rc.left, rc.left + 10);
    EXPECT_EQ(pies[2].rc.right, rc.right - 10);
    EXPECT_EQ(pies[2].rc.top, rc.top + 10);
  }
}

TEST_F(ControlsTest, LevelGraphDrawsOneBarPerTwoPixelsUpToFiveHundred) {
  for (int width : {1000, 100, 1}) {
    Open(L"<AudioRecord name=\"graph\" width=\"" + std::to_wstring(width) + L"\" height=\"8192\"/>");
    std::vector<PaintOp> fills = OfKind(PaintOf(L"graph"), PaintOpKind::Color);
    ASSERT_EQ(fills.size(), 1u + (width + 1) / 2) << width;
    EXPECT_EQ(fills[0].dwColor, 0xFFFFFFFFu);
    const PaintOp& bar = fills[1 + ((width + 1) / 2 > 200 ? 200 : 0)];
    RECT rc = wnd_->Find<CControlUI>(L"graph")->GetPos();
    int i = (width + 1) / 2 > 200 ? 200 : 0;
    EXPECT_EQ(bar.rc.left, rc.left + 2 * i);
    EXPECT_EQ(bar.rc.right - bar.rc.left, 1);
    EXPECT_EQ(bar.rc.top, rc.bottom - i);  // sample i of a full scale equal to the height
    EXPECT_EQ(bar.dwColor, 0xFF000000u);
    wnd_->Destroy();
    wnd_.reset();
  }
}

TEST_F(ControlsTest, PieChartDrawsShadowsSharesAndLegendAndNothingWithoutShares) {
  Open(L"<Control name=\"pad\" width=\"1\"/>");
  auto* chart = static_cast<CChartViewUI*>(CChartViewUI::CreateControl());
  chart->SetName(L"chart");
  chart->SetFixedWidth(400);
  chart->SetFixedHeight(200);
  wnd_->Root()->Add(chart);
  wnd_->pm().UpdateLayout();
  EXPECT_TRUE(OfKind(PaintOf(L"chart"), PaintOpKind::GdiEllipse).empty());  // no items
  chart->AddItem(L"a", 1);
  chart->AddItem(L"b", 1);
  chart->AddItem(L"c", 2);
  std::vector<PaintOp> ops = PaintOf(L"chart");
  std::vector<PaintOp> shadows = OfKind(ops, PaintOpKind::GdiEllipse);
  std::vector<PaintOp> pies = OfKind(ops, PaintOpKind::GdiPie);
  std::vector<PaintOp> boxes = OfKind(ops, PaintOpKind::GdiRectangle);
  std::vector<PaintOp> texts = OfKind(ops, PaintOpKind::Text);
  ASSERT_EQ(shadows.size(), 2u);
  EXPECT_EQ(shadows[0].dwColor, 0x1E1E1E1Eu);
  EXPECT_EQ(shadows[1].dwColor, 0x64646464u);
  ASSERT_EQ(pies.size(), 3u);
  const float starts[] = {0, 90, 180}, sweeps[] = {90, 90, 180};
  const DWORD colours[] = {0xFF3F96F5, 0xFFFF5A01, 0xFF6AF4C0};  // the palette, red in the low byte
  RECT rc = chart->GetPos();
  int d = std::min(400 - 110, 200 - 10);
  for (int j = 0; j < 3; ++j) {
    EXPECT_FLOAT_EQ(pies[j].fStartAngle, starts[j]);
    EXPECT_FLOAT_EQ(pies[j].fSweepAngle, sweeps[j]);
    EXPECT_EQ(pies[j].dwColor, colours[j]);
    EXPECT_EQ(pies[j].rc.right - pies[j].rc.left, d);
    EXPECT_EQ(pies[j].nSmoothing, 4);
  }
  EXPECT_EQ(pies[0].rc.left, rc.left + (290 - d) / 2 + 5);
  ASSERT_EQ(boxes.size(), 3u);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(boxes[1].rc.top - boxes[0].rc.top, 22);
  EXPECT_EQ(texts[0].sText, L"a");
  EXPECT_EQ(texts[0].rc.left, boxes[0].rc.left + 18 + 5);

  chart->RemoveAllItems();
  chart->AddItem(L"zero", 0);
  chart->AddItem(L"nothing", 0);
  ops = PaintOf(L"chart");
  EXPECT_TRUE(OfKind(ops, PaintOpKind::GdiPie).empty());
  EXPECT_TRUE(OfKind(ops, PaintOpKind::GdiEllipse).empty());
}

TEST_F(ControlsTest, ChartViewAttributesAreExactAndTheHistogramGuardsItsSizes) {
  std::unique_ptr<CChartViewUI> chart(static_cast<CChartViewUI*>(CChartViewUI::CreateControl()));
  const struct {
    const wchar_t* value;
    int view;
  } views[] = {{L"histpgram", 1}, {L"histogram", 1}, {L"Pie", 1}, {L"pie", 0}, {L"HISTPGRAM", 0}};
  for (const auto& row : views) {
    chart->SetAttribute(L"view", row.value);
    EXPECT_EQ(chart->GetView(), row.view) << std::wstring(row.value).size();
  }
  chart.reset();

  std::wstring pillar = Image("pillar.png", 10, 100);
  Open(L"<Control name=\"pad\" width=\"1\"/>");
  auto* histogram = static_cast<CChartViewUI*>(CChartViewUI::CreateControl());
  histogram->SetName(L"bars");
  histogram->SetFixedWidth(200);
  histogram->SetFixedHeight(125);
  histogram->SetAttribute(L"view", L"histpgram");
  histogram->SetAttribute(L"pillarimage", pillar.c_str());
  histogram->SetAttribute(L"shadowimage", L"missing_shadow.png");
  histogram->SetAttribute(L"shadowimageheight", L"5");
  wnd_->Root()->Add(histogram);
  wnd_->pm().UpdateLayout();
  histogram->AddItem(L"a", 0);
  histogram->AddItem(L"b", 0);
  // No pillar width: the pillars are one pixel wide (and nothing divides by zero).
  std::vector<PaintOp> thin = OfKind(PaintOf(L"bars"), PaintOpKind::Image);
  ASSERT_EQ(thin.size(), 2u);
  EXPECT_EQ(thin[0].rc.right - thin[0].rc.left, 1);
  EXPECT_TRUE(histogram->GetShadowImage().IsEmpty());  // a failed shadow is not tried again
  histogram->SetAttribute(L"pillarimagewidth", L"20");
  std::vector<PaintOp> ops = PaintOf(L"bars");
  std::vector<PaintOp> pillars = OfKind(ops, PaintOpKind::Image);
  ASSERT_EQ(pillars.size(), 2u);  // all values 0: pillars of no height
  RECT rc = histogram->GetPos();
  EXPECT_EQ(pillars[0].rc.left, rc.left + 20);  // gap (200 / 20) * 2
  EXPECT_EQ(pillars[0].rc.top, rc.bottom - 25);
  EXPECT_EQ(pillars[1].rc.left, rc.left + 20 + 20 + 20);
  histogram->AddItem(L"c", 4);
  pillars = OfKind(PaintOf(L"bars"), PaintOpKind::Image);
  ASSERT_EQ(pillars.size(), 3u);
  EXPECT_EQ(pillars[2].rc.top, rc.bottom - 25 - 100);
  EXPECT_EQ(OfKind(PaintOf(L"bars"), PaintOpKind::Text).size(), 3u);
}

TEST_F(ControlsTest, HandPictureButtonPansWithinThePictureAndStopsAtItsEdge) {
  std::wstring picture = Image("picture.png", 400, 300);
  Open(L"<HandImgSelectButton name=\"pan\" width=\"100\" height=\"100\" cursor=\"hand\"/>");
  auto* pan = wnd_->Find<CHandImgSelectButtonUI>(L"pan");
  ASSERT_NE(pan, nullptr);
  EXPECT_EQ(pan->GetCursor(), 32649);
  pan->SetAttribute(L"cursor", L"nosuchcursor");
  EXPECT_EQ(pan->GetCursor(), 32649);
  pan->SetAttribute(L"cursor", L"SizeAll");
  EXPECT_EQ(pan->GetCursor(), 32646);

  pan->SetAttribute(L"handimage", picture.c_str());
  EXPECT_EQ(pan->GetImageSize().cx, 400);
  EXPECT_EQ(std::wstring(pan->GetDrawString().GetData()), L"file='" + picture + L"' source='0,0,100,100'");
  RECT rc = pan->GetPos();
  auto at = [&](int x, int y) { return POINT{rc.left + x, rc.top + y}; };
  Send(pan, UIEVENT_BUTTONDOWN, at(50, 50));
  Send(pan, UIEVENT_MOUSEMOVE, at(20, 40));  // left 30, up 10: the window moves right and down
  RECT src = pan->GetSourceWindow();
  EXPECT_EQ(src.left, 30);
  EXPECT_EQ(src.right, 130);
  EXPECT_EQ(src.top, 10);
  Send(pan, UIEVENT_MOUSEMOVE, at(120, 40));  // right 100 > left 30: stops at the left edge
  src = pan->GetSourceWindow();
  EXPECT_EQ(src.left, 0);
  EXPECT_EQ(src.right, 100);
  EXPECT_EQ(std::wstring(pan->GetDrawString().GetData()), L"file='" + picture + L"' source='0,10,100,110'");
  Send(pan, UIEVENT_BUTTONUP, at(120, 40));
  EXPECT_FALSE(pan->IsDragging());
  Send(pan, UIEVENT_MOUSEMOVE, at(0, 0));  // not dragging: nothing moves
  EXPECT_EQ(pan->GetSourceWindow().top, 10);
  std::vector<PaintOp> drawn = OfKind(PaintOf(L"pan"), PaintOpKind::Bitmap);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].rcSource.top, 10);

  // Applied before the button has a size: the whole picture goes into the button.
  std::unique_ptr<CHandImgSelectButtonUI> early(static_cast<CHandImgSelectButtonUI*>(CHandImgSelectButtonUI::CreateControl()));
  early->SetAttribute(L"handimage", picture.c_str());
  RECT none = early->GetSourceWindow();
  EXPECT_EQ(none.right, 0);
  EXPECT_EQ(none.bottom, 0);
}

TEST_F(ControlsTest, HandImageButtonReportsHoverAndClicksOnReleaseInside) {
  std::wstring hand = Image("hand.png", 30, 30);
  Open(L"<HandImgButton name=\"hand\" width=\"60\" height=\"60\" handimage=\"" + hand + L"\"/>");
  auto* button = wnd_->Find<CHandImgButtonUI>(L"hand");
  duitest::Recorder recorder;
  wnd_->pm().AddNotifier(&recorder);
  RECT rc = button->GetPos();
  POINT inside = {rc.left + 10, rc.top + 10};
  Send(button, UIEVENT_MOUSEENTER, inside);
  Send(button, UIEVENT_DBLCLICK, inside);
  Send(button, UIEVENT_BUTTONUP, inside);
  Send(button, UIEVENT_BUTTONDOWN, inside);
  Send(button, UIEVENT_BUTTONUP, POINT{rc.right + 10, rc.top});  // released outside: no click
  Send(button, UIEVENT_MOUSELEAVE, inside);
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"msenter:hand", "click:hand", "msleave:hand"}));
  wnd_->pm().RemoveNotifier(&recorder);
  EXPECT_TRUE(button->IsBadgeHidden());
  std::vector<PaintOp> drawn = OfKind(PaintOf(L"hand"), PaintOpKind::Bitmap);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].rc.right - drawn[0].rc.left, 60);
  EXPECT_EQ(drawn[0].rcSource.right, 30);
}

TEST_F(ControlsTest, AMissingPictureIsLoggedOnceAndDrawnAsNothing) {
  plat::DebugCapture capture;
  Open(L"<DeviceKeyButton name=\"key_0\" width=\"40\" height=\"30\" normalimage=\"no/such/picture.png\"/>");
  EXPECT_TRUE(OfKind(PaintOf(L"key_0"), PaintOpKind::Image).empty());
  PaintOf(L"key_0");
  int said = 0;
  for (const std::string& line : capture.Lines())
    if (line.find("image not found") != std::string::npos && line.find("picture.png") != std::string::npos) ++said;
  EXPECT_EQ(said, 1);
}

TEST(PanelControlFactory, TagsAndFactoryNamesMakeTheirControls) {
  SetUpEnvironment();
  const struct {
    const wchar_t* tag;
    const wchar_t* className;
  } tags[] = {{L"DeviceKeyButton", L"DeviceKeyButton"}, {L"handimgbutton", L"HandImgButton"},
              {L"HandImgSelectButton", L"HandImgSelectButton"}, {L"RedioMacroButton", L"RedioMacroButton"},
              {L"SelectPanel", L"SelectPanel"}, {L"CircleProgress", L"CircleProgress"}, {L"AudioRecord", L"AudioRecord"}};
  for (const auto& row : tags) {
    std::unique_ptr<CControlUI> made(CreatePanelControlForTag(row.tag));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetClass(), row.className);
  }
  EXPECT_EQ(CreatePanelControlForTag(L"ChartView"), nullptr);
  for (const wchar_t* name : {L"CDeviceOptionUI", L"CChartViewUI", L"CWndUI", L"CSelectPanelUI"}) {
    std::unique_ptr<CControlUI> made(CControlFactory::GetInstance()->CreateControl(name));
    EXPECT_NE(made, nullptr);
  }
}

}  // namespace

namespace {

TEST_F(ControlsTest, RecordingPulseFadesTheNormalImageOnlyWhileItRuns) {
  plat::ScopedVirtualClock clock(1000);
  Open(L"<RedioMacroButton name=\"record\" width=\"40\" height=\"40\" normalimage=\"plain.png\"/>");
  auto* button = wnd_->Find<CRedioMacroButtonUI>(L"record");
  ASSERT_NE(button, nullptr);
  button->SetPulse(true);
  Advance(clock, 50);
  EXPECT_EQ(std::wstring(button->GetNormalImage()), L"plain.png");  // no pulse image: nothing changes
  button->SetAttribute(L"redioimage", L"record_pulse");
  Advance(clock, 50 * 9);
  EXPECT_EQ(button->GetFade(), 80);  // 255 down by 20 to 95, then 80, where it turns
  Advance(clock, 50);
  EXPECT_EQ(std::wstring(button->GetNormalImage()), L"res='record_pulse' fade='100'");
  button->SetPulse(false);
  Advance(clock, 200);
  EXPECT_EQ(button->GetFade(), 100);
  EXPECT_FALSE(wnd_->pm().HasTimer(button, TIMER_RECORD_PULSE));
}

TEST_F(ControlsTest, HostedWindowFollowsThePlaceholder) {
  Open(L"<Control name=\"pad\" width=\"30\"/>");
  auto* holder = static_cast<CWndUI*>(CWndUI::CreateControl());
  holder->SetFixedWidth(100);
  holder->SetFixedHeight(50);
  wnd_->Root()->Add(holder);
  HostWnd hosted;
  ASSERT_NE(hosted.Open(), nullptr);
  SetWindowPos(wnd_->GetHWND(), nullptr, 200, 100, 800, 600, SWP_NOZORDER | SWP_NOACTIVATE);
  holder->Attach(hosted.GetHWND());
  wnd_->pm().NeedUpdate();
  wnd_->pm().UpdateLayout();
  RECT placed = {};
  GetWindowRect(hosted.GetHWND(), &placed);
  RECT rc = holder->GetPos();
  EXPECT_EQ(placed.left, 200 + rc.left);
  EXPECT_EQ(placed.top, 100 + rc.top);
  EXPECT_EQ(placed.right - placed.left, 100);
  EXPECT_TRUE(IsWindowVisible(hosted.GetHWND()));
  holder->SetVisible(false);
  EXPECT_FALSE(IsWindowVisible(hosted.GetHWND()));
  holder->Attach(nullptr);
  hosted.Destroy();
}

TEST_F(ControlsTest, ComboEditRowsSelectReportAndKeepTheirOwnTexts) {
  Open(L"<List name=\"rows\" multiselect=\"true\" width=\"400\" height=\"200\">"
       L"<ComboEditContainerElement name=\"row0\" height=\"30\" normalimage=\"file='x.png'\"/>"
       L"<ComboEditContainerElement name=\"row1\" height=\"30\"/></List>");
  auto* list = wnd_->Find<CListUI>(L"rows");
  auto* row0 = wnd_->Find<CComboEditContainerElementUI>(L"row0");
  auto* row1 = wnd_->Find<CComboEditContainerElementUI>(L"row1");
  ASSERT_NE(list, nullptr);
  ASSERT_NE(row0, nullptr);
  ASSERT_NE(row1, nullptr);
  // Each row holds its own texts and edit, though every row's are named alike.
  ASSERT_NE(row0->GetText1(), nullptr);
  EXPECT_NE(row0->GetText1(), row1->GetText1());
  EXPECT_EQ(row1->GetDelayEdit()->GetParent()->GetParent(), row1);
  EXPECT_TRUE(row0->GetAttribute(L"normalimage").IsEmpty());

  duitest::Recorder recorder;
  wnd_->pm().AddNotifier(&recorder);
  const RECT rc = row0->GetPos();
  const POINT inside{rc.left + 3, rc.top + 3};
  TEventUI key{};
  key.Type = UIEVENT_KEYDOWN;
  key.chKey = VK_RETURN;
  key.pSender = row0;
  row0->DoEvent(key);
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"itemactivate:row0", "return:row0"}));
  recorder.seen.clear();
  Send(row0, UIEVENT_BUTTONDOWN, inside);
  EXPECT_TRUE(std::none_of(recorder.seen.begin(), recorder.seen.end(), [](const std::string& s) {
    return s == "itemclick:row0";
  }));
  EXPECT_TRUE(row0->IsSelected());
  Send(row0, UIEVENT_BUTTONUP, inside);
  EXPECT_EQ(recorder.seen.back(), "itemclick:row0");

  // Ctrl adds to and removes from the selection; a plain click selects one row.
  plat::SetKeyState(VK_CONTROL, true, false);
  Send(row1, UIEVENT_BUTTONDOWN, POINT{row1->GetPos().left + 3, row1->GetPos().top + 3});
  EXPECT_TRUE(row0->IsSelected());
  EXPECT_TRUE(row1->IsSelected());
  Send(row0, UIEVENT_BUTTONDOWN, inside);
  EXPECT_FALSE(row0->IsSelected());
  EXPECT_TRUE(row1->IsSelected());
  plat::SetKeyState(VK_CONTROL, false, false);
  Send(row0, UIEVENT_BUTTONDOWN, inside);
  EXPECT_TRUE(row0->IsSelected());
  EXPECT_FALSE(row1->IsSelected());
  // A disabled row takes no click.
  row1->SetEnabled(false);
  recorder.seen.clear();
  Send(row1, UIEVENT_BUTTONDOWN, POINT{row1->GetPos().left + 3, row1->GetPos().top + 3});
  Send(row1, UIEVENT_BUTTONUP, POINT{row1->GetPos().left + 3, row1->GetPos().top + 3});
  EXPECT_FALSE(row1->IsSelected());
  EXPECT_TRUE(recorder.seen.empty());
  wnd_->pm().RemoveNotifier(&recorder);
}

TEST_F(ControlsTest, DpiEditClickIsAClickAndADoubleClickEdits) {
  Open(L"<DPIEdit name=\"DPI_edit_0\" width=\"70\" height=\"28\"/>");
  auto* edit = wnd_->Find<CDPIEditUI>(L"DPI_edit_0");
  ASSERT_NE(edit, nullptr);
  duitest::Recorder recorder;
  wnd_->pm().AddNotifier(&recorder);
  wnd_->pm().ClickControl(edit);
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"click:DPI_edit_0"}));
  EXPECT_FALSE(edit->IsEditing());
  const RECT rc = edit->GetPos();
  Send(edit, UIEVENT_DBLCLICK, POINT{rc.left + 2, rc.top + 2});
  EXPECT_TRUE(edit->IsEditing());
  wnd_->pm().RemoveNotifier(&recorder);
}

TEST_F(ControlsTest, CloudShareRowFramesItselfWhileHotAndAsksForItsMenuOnlyWhenItHasOne) {
  Open(L"<List name=\"rows\" width=\"400\" height=\"200\" itemhotimage=\"hot.png\" itemlinecolor=\"#FF123456\"/>");
  auto* list = wnd_->Find<CListUI>(L"rows");
  auto* row = new CCloudShareListItemUI;
  row->SetName(L"share0");
  row->SetFixedHeight(30);
  list->Add(row);
  wnd_->pm().UpdateLayout();
  duitest::Recorder recorder;
  wnd_->pm().AddNotifier(&recorder);
  const RECT rc = row->GetPos();
  const POINT inside{rc.left + 3, rc.top + 3};
  auto frames = [&] { return OfKind(PaintOf(L"share0"), PaintOpKind::Rect); };
  EXPECT_TRUE(frames().empty());
  Send(row, UIEVENT_MOUSEENTER, inside);
  ASSERT_EQ(frames().size(), 1u);
  EXPECT_EQ(frames()[0].dwColor, 0xFF123456u);
  Send(row, UIEVENT_MOUSELEAVE, inside);
  EXPECT_TRUE(frames().empty());

  Send(row, UIEVENT_CONTEXTMENU, inside);
  EXPECT_TRUE(recorder.seen.empty());
  row->SetContextMenuUsed(true);
  Send(row, UIEVENT_CONTEXTMENU, inside);
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"menu:share0"}));
  recorder.seen.clear();
  EXPECT_TRUE(row->Activate());
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"itemactivate:share0"}));
  wnd_->pm().RemoveNotifier(&recorder);
}

}  // namespace
