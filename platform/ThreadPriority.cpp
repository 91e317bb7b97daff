#include "platform/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Linux nice values for the Win32 levels; on Linux a nice value set for a
// thread id applies to that thread alone.
int NiceFor(int win32Priority) {
    if (win32Priority <= -15) return 19;
    if (win32Priority <= -2) return 10;
    if (win32Priority == -1) return 5;
    if (win32Priority == 0) return 0;
    if (win32Priority == 1) return -5;
    if (win32Priority == 2) return -10;
    return -20;
}

}  // namespace

void SetCurrentThreadPriority(int win32Priority) {
    const pid_t thread = static_cast<pid_t>(syscall(SYS_gettid));
    // A refused raise is not an error: the thread keeps running as it is.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(thread), NiceFor(win32Priority));
}
