// The program's own control classes as the layouts reach them: the registrations with the UI library's
// control factory, and the main window's builder callback that maps the shorter layout tags (and the
// tags of the nested panel layouts) to them. Both lists grow as the classes are built.
#pragma once
#include <UIlib.h>

// Registers the program's classes with the control factory, in the program's order.
void RegisterControlClasses();
// The control a layout tag of the main window stands for (compared without case), or nullptr: a class,
// or the root of a nested layout built with the given paint manager.
DuiLib::CControlUI* CreateControlForTag(LPCTSTR tag, DuiLib::CPaintManagerUI* manager);
