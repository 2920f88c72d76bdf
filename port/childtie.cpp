#include "port/childtie.h"

#include <memory>
#include <thread>
#include <utility>

namespace port {

void RetireMarkers(std::vector<Marker>& markers)
{
    for (Marker& marker : markers)
        marker.Retire();
    markers.clear();
}

void ReleaseAtChildEnd(ChildProcess child, std::vector<Marker> markers)
{
    struct Tied {
        ChildProcess child;
        std::vector<Marker> markers;
    };
    auto tied = std::make_shared<Tied>(Tied{std::move(child), std::move(markers)});
    try {
        // The library stays loaded for the process's life, so the watcher may
        // outlive the stage (and the plug-in) that started the child.
        std::thread([tied] {
            tied->child.Reap();
            RetireMarkers(tied->markers);
        }).detach();
    } catch (...) {
        RetireMarkers(tied->markers);
    }
}

}  // namespace port
