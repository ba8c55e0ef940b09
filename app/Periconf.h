// The program entry of Periconf and its start-up steps.
#pragma once
#include <windows.h>

// Prepares the process (fonts, COM, one instance, the skin, the control classes, the messages), runs the
// main window's message loop on this thread and releases everything in reverse order. Always 0.
int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow);

// The skin from "skin\" beside the executable, and the program's control classes.
void SetupSkinResources();
