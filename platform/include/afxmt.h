// The class library's synchronisation objects: a (recursive) critical section and its scoped lock.
#pragma once
#include "afxwin.h"

class CCriticalSection {
 public:
  CCriticalSection() { InitializeCriticalSection(&m_sect); }
  ~CCriticalSection() { DeleteCriticalSection(&m_sect); }
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;
  BOOL Lock() {
    EnterCriticalSection(&m_sect);
    return TRUE;
  }
  BOOL Unlock() {
    LeaveCriticalSection(&m_sect);
    return TRUE;
  }
  operator CRITICAL_SECTION*() { return &m_sect; }
  CRITICAL_SECTION m_sect;
};

class CSingleLock {
 public:
  explicit CSingleLock(CCriticalSection* section, BOOL initialLock = FALSE) : section_(section) {
    if (initialLock) Lock();
  }
  ~CSingleLock() { Unlock(); }
  CSingleLock(const CSingleLock&) = delete;
  CSingleLock& operator=(const CSingleLock&) = delete;
  BOOL Lock() {
    if (!locked_ && section_) locked_ = section_->Lock();
    return locked_;
  }
  BOOL Unlock() {
    if (locked_ && section_) section_->Unlock();
    locked_ = FALSE;
    return TRUE;
  }
  BOOL IsLocked() const { return locked_; }

 private:
  CCriticalSection* section_;
  BOOL locked_ = FALSE;
};
