// The automation tree of a large window, stage by stage: the control tree as the window's thread builds
// it, the reply as the bus writes it, and the tree as desktopctl reads it back. Each stage is linear in
// the tree's size (nodes per second stay flat as the tree grows), however deep the list sits.
#include <UIlib.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "../platform/user/bus_wire.h"
#include "../platform/user/user_services.h"

namespace {

using namespace DuiLib;

constexpr int kListDepth = 12;  // containers above the list, as a device page nests its panels
constexpr int kNodesPerRow = 4;

// A window's controls: a list of rows of three children (the macro panel's action rows), deep inside
// nested layouts.
struct LargeWindow {
  explicit LargeWindow(int rows) {
    CContainerUI* parent = root = new CVerticalLayoutUI;
    for (int d = 0; d < kListDepth; ++d) {
      auto* layout = new CVerticalLayoutUI;
      layout->SetName((L"layout_" + std::to_wstring(d)).c_str());
      parent->Add(layout);
      parent = layout;
    }
    auto* list = new CListUI;
    list->SetName(L"big_list");
    parent->Add(list);
    for (int i = 0; i < rows; ++i) {
      auto* row = new CListContainerElementUI;
      row->SetName(L"row");
      row->SetFixedHeight(30);
      list->Add(row);
      auto* name = new CLabelUI;
      name->SetText(L"mouse_key_middle");
      auto* action = new CLabelUI;
      action->SetText(std::to_wstring(i).c_str());
      auto* delay = new CEditUI;
      delay->SetText(L"10");
      row->Add(name);
      row->Add(action);
      row->Add(delay);
    }
    manager.AttachDialog(root);
  }
  CPaintManagerUI manager;
  CContainerUI* root = nullptr;
};

int64_t Nodes(int rows) { return 1 + kListDepth + 1 + static_cast<int64_t>(rows) * kNodesPerRow; }

void BM_WindowBuildsItsTree(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  LargeWindow window(rows);
  CDuiAutomationProvider provider(&window.manager);
  for (auto _ : state) {
    plat::AutomationNode tree = provider.Tree();
    benchmark::DoNotOptimize(tree.children.size());
  }
  state.SetItemsProcessed(state.iterations() * Nodes(rows));
}
BENCHMARK(BM_WindowBuildsItsTree)->Arg(1000)->Arg(8154)->Arg(32000)->Unit(benchmark::kMillisecond);

void BM_BusWritesTheTree(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  LargeWindow window(rows);
  const plat::AutomationNode tree = CDuiAutomationProvider(&window.manager).Tree();
  for (auto _ : state) {
    Json::Value reply(Json::objectValue);
    reply["tree"] = plat::user::NodeToJson(tree);
    std::string frame = plat::user::ToJson(reply);
    benchmark::DoNotOptimize(frame.size());
  }
  state.SetItemsProcessed(state.iterations() * Nodes(rows));
}
BENCHMARK(BM_BusWritesTheTree)->Arg(1000)->Arg(8154)->Arg(32000)->Unit(benchmark::kMillisecond);

void BM_ClientReadsTheTree(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  LargeWindow window(rows);
  Json::Value reply(Json::objectValue);
  reply["tree"] = plat::user::NodeToJson(CDuiAutomationProvider(&window.manager).Tree());
  const std::string frame = plat::user::ToJson(reply);
  for (auto _ : state) {
    Json::Value parsed;
    plat::AutomationNode tree;
    if (!plat::user::FromJson(frame, &parsed) || !plat::user::NodeFromJson(parsed["tree"], &tree))
      state.SkipWithError("the tree does not read back");
    benchmark::DoNotOptimize(tree.children.size());
  }
  state.SetItemsProcessed(state.iterations() * Nodes(rows));
}
BENCHMARK(BM_ClientReadsTheTree)->Arg(1000)->Arg(8154)->Arg(32000)->Unit(benchmark::kMillisecond);

}  // namespace
