// The runtime's thread routine.
#pragma once
#include "windef.h"

typedef unsigned(WINAPI* _beginthreadex_proc_type)(void*);
uintptr_t _beginthreadex(void* security, unsigned stackSize, _beginthreadex_proc_type start, void* arg,
                         unsigned initFlag, unsigned* threadId);
void _endthreadex(unsigned exitCode);
