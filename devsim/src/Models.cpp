// The attached models: the mouse on its cable and through its receivers, the keyboard on both links, the
// mouse pad.
#include "devsim/devsim.h"

namespace devsim {

namespace {

constexpr uint16_t kVendorId = 0x320F;

// The keyboard's rows of the model tables carry vendor and product id 0: the keyboard shows itself so.
constexpr ModelIdentity kWiredMouse = {kVendorId, 0x225A, 0x0113, L"Gaming Mouse", 1, 4, 3, false, 0};
constexpr ModelIdentity kReceiverMouse = {kVendorId, 0x225B, 0x0107, L"2.4G Receiver", 1, 4, 3, true, 0};
constexpr ModelIdentity kSecondReceiver = {kVendorId, 0x2260, 0x0101, L"2.4G Receiver", 0, 5, 4, true, 1};
constexpr ModelIdentity kWiredKeyboard = {0, 0, 0x0100, L"Gaming Keyboard", 1, 4, 3, false, 0};
constexpr ModelIdentity kReceiverKeyboard = {0, 0, 0x0100, L"2.4G Receiver", 1, 4, 3, true, 0};
constexpr ModelIdentity kMousePad = {kVendorId, 0x1004, 0x0100, L"Gaming Mouse Pad", 1, 4, 3, false, 0};

template <typename Model>
std::unique_ptr<Model> Plugged(std::unique_ptr<Model> m, const AttachOptions& options) {
  if (options.plug) m->Plug();
  return m;
}

template <typename State>
std::shared_ptr<State> OrNew(const std::shared_ptr<State>& given) {
  return given ? given : std::make_shared<State>();
}

}  // namespace

MouseModel::MouseModel(const ModelIdentity& identity, const AttachOptions& options)
    : MouseModel(identity, OrNew(options.mouse), options) {}

MouseModel::MouseModel(const ModelIdentity& identity, std::shared_ptr<Mouse> mouse, const AttachOptions& options)
    : DeviceModel(identity, mouse, CommandCollectionDescriptor(), options), mouse_(std::move(mouse)) {}

KeyboardModel::KeyboardModel(const ModelIdentity& identity, const AttachOptions& options)
    : KeyboardModel(identity, OrNew(options.keyboard), options) {}

KeyboardModel::KeyboardModel(const ModelIdentity& identity, std::shared_ptr<Keyboard> keyboard,
                             const AttachOptions& options)
    : DeviceModel(identity, keyboard, CommandCollectionDescriptor(), options), keyboard_(std::move(keyboard)) {}

MousePadModel::MousePadModel(const AttachOptions& options) : MousePadModel(std::make_shared<MousePad>(), options) {}

MousePadModel::MousePadModel(std::shared_ptr<MousePad> pad, const AttachOptions& options)
    : DeviceModel(kMousePad, pad, CommandCollectionDescriptor(), options), pad_(std::move(pad)) {}

std::unique_ptr<MouseModel> AttachWiredMouse(const AttachOptions& options) {
  return Plugged(std::make_unique<MouseModel>(kWiredMouse, options), options);
}

std::unique_ptr<MouseModel> AttachReceiverMouse(const AttachOptions& options) {
  return Plugged(std::make_unique<MouseModel>(kReceiverMouse, options), options);
}

std::unique_ptr<MouseModel> AttachSecondReceiver(const AttachOptions& options) {
  return Plugged(std::make_unique<MouseModel>(kSecondReceiver, options), options);
}

std::unique_ptr<KeyboardModel> AttachWiredKeyboard(const AttachOptions& options) {
  return Plugged(std::make_unique<KeyboardModel>(kWiredKeyboard, options), options);
}

std::unique_ptr<KeyboardModel> AttachReceiverKeyboard(const AttachOptions& options) {
  return Plugged(std::make_unique<KeyboardModel>(kReceiverKeyboard, options), options);
}

std::unique_ptr<MousePadModel> AttachMousePad(const AttachOptions& options) {
  return Plugged(std::make_unique<MousePadModel>(options), options);
}

}  // namespace devsim
