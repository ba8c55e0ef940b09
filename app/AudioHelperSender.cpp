#include "AudioHelperSender.h"

#include <process.h>

#include <string>

#include "DebugLog.h"
#include "WindowMessages.h"

CAudioHelperSender::~CAudioHelperSender() {
  if (wake_ != nullptr) CloseHandle(wake_);
}

bool CAudioHelperSender::Start(HANDLE stop, HANDLE* thread) {
  if (stop == nullptr || thread == nullptr) return false;
  if (*thread != nullptr) return true;
  stop_ = stop;
  if (wake_ == nullptr) wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (wake_ == nullptr) return false;
  *thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &CAudioHelperSender::Run, this, 0, nullptr));
  if (*thread == nullptr) DebugLog(L"the audio helper's sending thread did not start: its messages are dropped");
  return *thread != nullptr;
}

bool CAudioHelperSender::Request(const Message& message, HANDLE stop, HANDLE* thread) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (finished_) return false;
  }
  if (!Start(stop, thread)) return false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (waiting_.empty()) dropLogged_ = false;
    Message* back = waiting_.empty() ? nullptr : &waiting_.back();
    if (message.replaceable && back != nullptr && back->replaceable && back->helper == message.helper &&
        back->command == message.command) {
      back->value = message.value;
    } else if (waiting_.size() >= kMaxWaiting) {
      if (!dropLogged_) DebugLog(L"messages to the audio helper come faster than it takes them: some are dropped");
      dropLogged_ = true;
      return false;
    } else {
      waiting_.push_back(message);
    }
  }
  SetEvent(wake_);
  return true;
}

bool CAudioHelperSender::Finish(const Message* messages, size_t count, HANDLE stop, HANDLE* thread) {
  if (!Start(stop, thread)) return false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!waiting_.empty()) DebugLog(L"the way out drops " + std::to_wstring(waiting_.size()) + L" messages to the audio helper");
    waiting_.clear();
    for (size_t i = 0; i < count; ++i) {
      waiting_.push_back(messages[i]);
      waiting_.back().last = true;
    }
    finished_ = true;
  }
  SetEvent(wake_);
  return true;
}

bool CAudioHelperSender::Next(Message* message, bool stopping) {
  std::lock_guard<std::mutex> hold(lock_);
  // Told to stop, the thread sends only the way out's messages: anything else could hold the join.
  while (!waiting_.empty() && stopping && !waiting_.front().last) waiting_.pop_front();
  if (waiting_.empty()) return false;
  *message = waiting_.front();
  waiting_.pop_front();
  return true;
}

unsigned WINAPI CAudioHelperSender::Run(void* self) {
  auto* sender = static_cast<CAudioHelperSender*>(self);
  SetThreadDescription(GetCurrentThread(), L"audio helper");
  const HANDLE handles[2] = {sender->stop_, sender->wake_};
  for (;;) {
    const bool stopping = WaitForSingleObject(sender->stop_, 0) == WAIT_OBJECT_0;
    Message message;
    if (sender->Next(&message, stopping)) {
      Send(message);
      continue;
    }
    if (stopping) break;
    const DWORD woke = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    if (woke != WAIT_OBJECT_0 && woke != WAIT_OBJECT_0 + 1) break;
  }
  return 0;
}

void CAudioHelperSender::Send(const Message& message) {
  DWORD_PTR result = 0;
  if (message.style) {
    AudioStyleBlock block = message.block;
    COPYDATASTRUCT data{};
    data.dwData = COPYDATA_AUDIO_STYLE;
    data.cbData = static_cast<DWORD>(block.size());
    data.lpData = block.data();
    // A hung helper costs at most the time-out; the style is then dropped.
    if (SendMessageTimeoutW(message.helper, WM_COPYDATA, reinterpret_cast<WPARAM>(message.owner),
                            reinterpret_cast<LPARAM>(&data), message.flags, message.timeoutMs, &result) == 0)
      DebugLog(L"audio style not taken by the helper");
    return;
  }
  if (SendMessageTimeoutW(message.helper, WM_AUDIO_HELPER_COMMAND_MSG, message.command, message.value, message.flags,
                          message.timeoutMs, &result) == 0)
    DebugLog(L"audio helper command " + std::to_wstring(message.command) + L" not taken");
}
