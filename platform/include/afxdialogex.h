// The class library's extended dialog base (CDialogEx), declared with the other dialog classes.
#pragma once
#include "afxwin.h"
