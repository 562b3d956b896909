// Parts of one piece of work run at once, each on a thread of its own, or on
// the calling thread when no thread can be had.
//
// Invariants: part(0) runs on the calling thread, after the threads of the
// other parts have been started; a part whose thread could not be started
// runs on the calling thread after part(0), in order; every part has ended
// when the call returns, so nothing started here outlives it. The parts may
// read what the caller shares with them, but each writes only what belongs
// to its own index. A part must not throw: on a thread of its own that ends
// the process.
#pragma once

#include <cstddef>
#include <functional>

namespace mirelva {

// Calls part(0) .. part(count - 1), side by side where threads can be had.
void RunSideBySide(std::size_t count, const std::function<void(std::size_t)>& part);

}  // namespace mirelva
