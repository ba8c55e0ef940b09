// Messages to the audio-capture helper go from a thread of their own, one after the other in the order the
// window gave them: the helper is another program, and however long it takes to answer (or if it never
// does), the main window's thread waits for none of it.
#pragma once
#include <windows.h>

#include <deque>
#include <mutex>

#include "AudioLightGroups.h"

class CAudioHelperSender {
 public:
  // Messages that wait for the thread beyond the one being sent: more are dropped (logged once a burst),
  // so that a helper that does not answer costs a bounded queue, never a growing one.
  static constexpr size_t kMaxWaiting = 16;

  struct Message {
    HWND helper = nullptr;
    bool style = false;  // the style block (copy data from `owner`), else a command
    HWND owner = nullptr;
    AudioStyleBlock block{};
    WPARAM command = 0;
    LPARAM value = 0;
    UINT flags = SMTO_BLOCK;
    UINT timeoutMs = 0;
    // A slider value: a later one of the same command replaces it while it waits last.
    bool replaceable = false;
    bool last = false;  // one of the way out's commands: still sent once the thread is told to stop
  };

  CAudioHelperSender() = default;
  ~CAudioHelperSender();
  CAudioHelperSender(const CAudioHelperSender&) = delete;
  CAudioHelperSender& operator=(const CAudioHelperSender&) = delete;

  // On the window's thread: one more message. The first one starts the thread into *thread, ended by
  // `stop` (its owner sets it and joins). False when the message was dropped.
  bool Request(const Message& message, HANDLE stop, HANDLE* thread);
  // On the window's thread at the way out, before `stop` is set: what still waits is dropped, these are
  // the last messages sent (the thread sends them before it ends), and later requests are refused.
  bool Finish(const Message* messages, size_t count, HANDLE stop, HANDLE* thread);
  // How many messages wait for the thread (the one being sent not among them).
  size_t Waiting() {
    std::lock_guard<std::mutex> hold(lock_);
    return waiting_.size();
  }

 private:
  static unsigned WINAPI Run(void* self);
  bool Start(HANDLE stop, HANDLE* thread);
  bool Next(Message* message, bool stopping);
  static void Send(const Message& message);

  HANDLE stop_ = nullptr;
  HANDLE wake_ = nullptr;  // auto-reset: a message came
  std::mutex lock_;
  std::deque<Message> waiting_;  // under lock_
  bool finished_ = false;        // under lock_
  bool dropLogged_ = false;      // under lock_
};
