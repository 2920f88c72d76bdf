#pragma once
// The PRIORITY option as a nice value. Nice is per thread here: the value set on
// the calling thread is inherited by every thread and child it creates later.
namespace port {

// The nice value of PRIORITY 1-6 (-15, -10, -5, 0, 10, 19); 0 for any other value.
int NiceForPriority(int priority);

// Sets the nice value of PRIORITY 1-6 on the calling thread, then on the
// process's other threads as far as allowed. 0 leaves everything as it is.
// Returns whether the calling thread took the value; a refused raise (no right
// to lower the nice value) or a value outside 0-6 gives false and changes nothing.
bool ApplyPriority(int priority);

// The calling thread's nice value.
int CurrentNice();

}  // namespace port
