// CMainWnd: language, fonts and window scale. Entry points of the start-up and the dispatch; the
// language and scale handling fills them.
#include "MainWnd.h"

int CMainWnd::LoadLanguageSetting() { return m_LanguageIndex; }

void CMainWnd::ApplyLanguage(int index) { m_LanguageIndex = index; }

void CMainWnd::ApplyWindowDpi() {}
