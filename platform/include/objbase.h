// COM and OLE start-up: recorded, without effect.
#pragma once
#include "windef.h"
#include "winerror.h"

HRESULT WINAPI CoInitialize(LPVOID reserved);
HRESULT WINAPI CoInitializeEx(LPVOID reserved, DWORD mode);
void WINAPI CoUninitialize();
HRESULT WINAPI OleInitialize(LPVOID reserved);
void WINAPI OleUninitialize();
#define COINIT_APARTMENTTHREADED 0x2
