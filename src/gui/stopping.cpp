/*
 * Runs stop() on a detached thread that keeps the task alive until it returns.
 */
#include "gui/stopping.h"

#include <thread>

namespace pelmora {

void stop_in_background(std::shared_ptr<platform::ProcessTask> task) {
  std::thread([task = std::move(task)] { task->stop(); }).detach();
}

}  // namespace pelmora
