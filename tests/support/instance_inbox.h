// What an instance server received, for the test thread to wait on; shared
// by the single-instance tests of both platforms.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/single_instance.h"

namespace pelmora::test {

struct InstanceInbox {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<platform::InstanceDelivery> deliveries;
  bool answer = true;  // what the handler answers the sender

  platform::InstanceServer::Handler handler() {
    return [this](platform::InstanceDelivery d) {
      const std::lock_guard lock(mutex);
      deliveries.push_back(std::move(d));
      arrived.notify_all();
      return answer;
    };
  }
  // True once `count` deliveries have arrived, within ten seconds.
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, std::chrono::seconds(10), [&] { return deliveries.size() >= count; });
  }
};

}  // namespace pelmora::test
