// The process-wide skin-change broadcast: the skin frame publishes each background choice, the main
// window receives it. Observers and receivers know each other through ordered maps keyed by a running
// count, so receivers hear a broadcast in the order they subscribed. UI thread only.
#pragma once
#include <map>

#include "UIString.h"

struct SkinChangedParam {
  bool bColor = false;       // true: use the colour, false: the picture
  DWORD bkcolor = 0;         // ARGB
  DuiLib::CDuiString bgimage;
};

template <typename ReturnT, typename ParamT>
class ReceiverImplBase;

template <typename ReturnT, typename ParamT>
class ObserverImplBase {
 public:
  virtual ~ObserverImplBase() = default;
  virtual void AddReceiver(ReceiverImplBase<ReturnT, ParamT>* receiver) = 0;
  virtual void RemoveReceiver(ReceiverImplBase<ReturnT, ParamT>* receiver) = 0;
  virtual ReturnT Broadcast(ParamT param) = 0;
  virtual ReturnT Notify(ParamT param) = 0;
};

template <typename ReturnT, typename ParamT>
class ReceiverImplBase {
 public:
  virtual ~ReceiverImplBase() = default;
  virtual int AddObserver(ObserverImplBase<ReturnT, ParamT>* observer) = 0;
  virtual void RemoveObserver() = 0;
  virtual ReturnT Receive(ParamT param) = 0;
  virtual ReturnT Respond(ParamT param, ObserverImplBase<ReturnT, ParamT>* observer) = 0;
};

template <typename ReturnT, typename ParamT>
class ObserverImpl : public ObserverImplBase<ReturnT, ParamT> {
 public:
  using Receiver = ReceiverImplBase<ReturnT, ParamT>;

  void Subscribe(Receiver* receiver) { AddReceiver(receiver); }
  ReturnT Publish(ParamT param) { return Broadcast(param); }

  void AddReceiver(Receiver* receiver) override {
    if (receiver == nullptr) return;
    m_receivers[m_count] = receiver;
    receiver->AddObserver(this);
    ++m_count;
  }
  void RemoveReceiver(Receiver* receiver) override {
    if (receiver == nullptr) return;
    for (auto it = m_receivers.begin(); it != m_receivers.end(); ++it) {
      if (it->second == receiver) {
        m_receivers.erase(it);
        return;
      }
    }
  }
  ReturnT Broadcast(ParamT param) override {
    for (auto& entry : m_receivers) entry.second->Receive(param);
    return ReturnT();
  }
  ReturnT Notify(ParamT param) override {
    for (auto& entry : m_receivers) entry.second->Respond(param, this);
    return ReturnT();
  }

 private:
  std::map<int, Receiver*> m_receivers;
  int m_count = 0;
};

template <typename ReturnT, typename ParamT>
class ReceiverImpl : public ReceiverImplBase<ReturnT, ParamT> {
 public:
  using Observer = ObserverImplBase<ReturnT, ParamT>;

  int AddObserver(Observer* observer) override {
    m_observers[m_count] = observer;
    return ++m_count;
  }
  void RemoveObserver() override {
    for (auto& entry : m_observers) entry.second->RemoveReceiver(this);
  }
  ReturnT Receive(ParamT) override { return ReturnT(); }
  ReturnT Respond(ParamT, Observer*) override { return ReturnT(); }

 private:
  std::map<int, Observer*> m_observers;
  int m_count = 0;
};

using SkinChangedObserver = ObserverImpl<int, SkinChangedParam>;
using SkinChangedReceiver = ReceiverImpl<int, SkinChangedParam>;

// The process's one observer, made on first use and kept until the process ends.
SkinChangedObserver& GetSkinChangedObserver();
