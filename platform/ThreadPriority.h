#pragma once

// Sets the calling thread's scheduling priority, given on the Win32 scale
// (-15 idle .. 0 normal .. 15 time-critical). Levels the process may not
// take (above normal without privileges) leave the priority as it is.
void SetCurrentThreadPriority(int win32Priority);
