// Pausing the interpreter's cyclic garbage collector for a stretch of
// object making.
//
//     {
//         GcPause paused;               // no collection starts in here
//         result = make_many_tracked_objects();
//     }                                 // the caller's setting is back, also when unwinding
//
// A conversion that makes many objects the collector tracks (every
// annotated str, dict and list of an annotated result) would otherwise
// start collections that walk what it made so far again and again, a cost
// that grows faster than the input. Paused, the objects are walked once, by
// the first collection after the scope. Nothing is untracked, so every
// object that can be part of a cycle stays visible to the collector.
#pragma once

#include <Python.h>

namespace quillmere::py {

class GcPause {
public:
    GcPause() : was_enabled_(PyGC_Disable() != 0) {}
    GcPause(const GcPause&) = delete;
    GcPause& operator=(const GcPause&) = delete;
    ~GcPause() {
        if (was_enabled_) PyGC_Enable();
    }

private:
    bool was_enabled_;
};

}  // namespace quillmere::py
