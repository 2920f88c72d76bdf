#pragma once
// Objects named with a child's pid that the child looks for while it runs (its
// markers) must outlive the starter's interest in it: a child nobody waits for
// keeps them until it ends, and then they go, so they never pile up.
#include <vector>

#include "port/holder.h"
#include "port/process.h"

namespace port {

// Lets every marker go, removing the files nobody holds any longer.
void RetireMarkers(std::vector<Marker>& markers);

// Hands the child and its markers to the process's one watcher thread, which
// collects the child once it has ended and then retires the markers. False,
// with both left to the caller, when no watcher can be had.
bool WatchUntilEnd(ChildProcess& child, std::vector<Marker>& markers);

// Takes over the child and its markers: the process's one watcher thread
// collects the child once it has ended, then retires the markers. Without a
// watcher to be had they go at once.
void ReleaseAtChildEnd(ChildProcess child, std::vector<Marker> markers);

}  // namespace port
