// Pictures of a part of the screen taken one after another, as fast as the X
// server gives them, on a thread of its own with its own connection to the
// display: what a user could have seen at any moment while the program was
// busy, which a test's own code, running between the program's events,
// never sees.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pelmora::test {

// To be called before anything in the process connects to the display:
// Xlib must know that more than one thread uses it.
void prepare_screen_sampling();

class ScreenSampler {
 public:
  struct Area {
    int x = 0, y = 0, width = 0, height = 0;
  };
  // One picture: width x height pixels, row by row, each 0xRRGGBB.
  using Picture = std::vector<std::uint32_t>;

  // Starts taking pictures of `area` on the current DISPLAY. Pictures equal
  // to the one before are not kept. Throws std::runtime_error when the
  // display cannot be opened.
  explicit ScreenSampler(Area area);
  ~ScreenSampler();
  ScreenSampler(const ScreenSampler&) = delete;
  ScreenSampler& operator=(const ScreenSampler&) = delete;

  // Stops, and gives every picture kept, in order, and how many were taken.
  std::vector<Picture> stop(std::size_t* taken = nullptr);
  // How many pictures were taken so far.
  std::size_t taken() const { return taken_; }

 private:
  void run();

  Area area_;
  std::atomic<bool> stop_{false};
  std::vector<Picture> pictures_;
  std::atomic<std::size_t> taken_ = 0;
  struct Connection;
  std::unique_ptr<Connection> connection_;
  std::thread thread_;
};

}  // namespace pelmora::test
