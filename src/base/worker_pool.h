// Threads kept from one split of work for the next.
//
// Starting a thread costs more than a small band of rows takes to render, and
// a call that splits its work over the cores several times (reading the
// picture, dithering, writing it out) would start them again each time. A
// thread started here stays after its work, waiting for the next; a split
// takes the waiting threads first and starts new ones only when none waits.
// Safe to use from several threads at once, and from inside the work itself.
#pragma once

#include <functional>

namespace tramelle {

// Calls work(w) for every w in 0..workers-1 at once, w = 0 on the caller's
// thread, and returns when every call has returned. A call whose thread
// cannot be had (a build without threads, or the system refuses one) runs on
// the caller's thread after its own.
void RunOnWorkers(int workers, const std::function<void(int)>& work);

}  // namespace tramelle
