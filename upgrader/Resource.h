// Resource and control ids of Flashlift.
#pragma once

#define IDM_ABOUTBOX 0x0010
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_FLASHLIFT_DIALOG 102
#define IDR_MAINFRAME 139
#define IDR_BIN_FIRMWARE 144
// Beside the image, under the same number: the firmware version it installs (16 bits, little endian).
#define IDR_BIN_FIRMWARE_VERSION_TYPE L"BINVER"
// The version resource: type 16 (the system's version type), number 1.
#define IDR_VERSION_TYPE 16
#define IDR_VERSION 1

#define IDC_BUTTON_START 1000
#define IDC_BUTTON_CLEAR 1001
#define IDC_PROGRESS_UPGRADE 1002
#define IDC_EDIT_LOG 1006
