// Stopping a child process without holding up the user-interface thread.
//
// Thread safety: the stop runs on a thread of its own, which gets the task
// and nothing else.
#pragma once

#include <chrono>
#include <memory>

#include "platform/process_task.h"

namespace pelmora {

// How long closing waits for each stopped process's output to end.
inline constexpr std::chrono::seconds EXIT_WAIT{5};

// Asks the task to stop on a thread of its own and returns at once; the
// task reports its end as it always does.
void stop_in_background(std::shared_ptr<platform::ProcessTask> task);

}  // namespace pelmora
