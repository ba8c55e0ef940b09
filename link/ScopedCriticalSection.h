// Holds a critical section for one scope.
#pragma once
#include <windows.h>

class ScopedCriticalSection {
 public:
  explicit ScopedCriticalSection(CRITICAL_SECTION* section) : m_section(section) {
    if (m_section != nullptr) EnterCriticalSection(m_section);
  }
  ~ScopedCriticalSection() {
    if (m_section != nullptr) LeaveCriticalSection(m_section);
  }
  ScopedCriticalSection(const ScopedCriticalSection&) = delete;
  ScopedCriticalSection& operator=(const ScopedCriticalSection&) = delete;

 private:
  CRITICAL_SECTION* m_section;
};
