#pragma once

#include <sys/types.h>

namespace quorvane::desktop {

// Memory of a process and all its descendants (the engine's helper
// processes), in kB, two ways: the resident sizes summed, which counts a page
// the processes share (the engine's libraries, a forked process's memory)
// once in each; and the proportional sizes summed, which counts it once in
// all, what the tree really takes from the machine.
struct TreeMemory {
    long residentKb = 0;
    long proportionalKb = 0;
};

// Reads /proc; a process that ends meanwhile is left out. Linux only.
TreeMemory MemoryOfProcessTree(pid_t root);

}  // namespace quorvane::desktop
