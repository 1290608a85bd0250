// What a running process has cost so far, read from /proc.
#pragma once

#include <sys/types.h>

// User plus system CPU seconds of the process, or -1 when it cannot be read.
double cpu_seconds(pid_t pid);
// Its peak resident memory (VmHWM) in KiB, or -1 when it cannot be read.
long vm_hwm_kib(pid_t pid);
