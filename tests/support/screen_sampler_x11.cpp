/*
 * Grabs a screen area over and over on a worker thread and keeps each picture that differs from
 * the last one kept. The constructor opens the display and starts the thread; stop() raises a flag
 * and joins, and only then touches the pictures, which have no lock.
 */
#include "support/screen_sampler.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

namespace pelmora::test {

void prepare_screen_sampling() { XInitThreads(); }

struct ScreenSampler::Connection {
  Display* display = nullptr;
  ~Connection() {
    if (display) XCloseDisplay(display);
  }
};

ScreenSampler::ScreenSampler(Area area) : area_(area), connection_(std::make_unique<Connection>()) {
  connection_->display = XOpenDisplay(nullptr);
  if (!connection_->display) throw std::runtime_error("ScreenSampler: cannot open the display");
  thread_ = std::thread([this] { run(); });
}

// Joining here keeps the connection open until run() has finished with it.
ScreenSampler::~ScreenSampler() { stop(); }

std::vector<ScreenSampler::Picture> ScreenSampler::stop(std::size_t* taken) {
  stop_ = true;
  // A second call, such as the destructor's after an explicit stop(), finds nothing to join.
  if (thread_.joinable()) thread_.join();
  if (taken) *taken = taken_;
  return std::move(pictures_);
}

void ScreenSampler::run() {
  Display* d = connection_->display;
  const Window root = DefaultRootWindow(d);
  while (!stop_) {
    XImage* image = XGetImage(d, root, area_.x, area_.y, static_cast<unsigned>(area_.width),
                              static_cast<unsigned>(area_.height), AllPlanes, ZPixmap);
    if (!image) continue;
    Picture picture;
    picture.reserve(static_cast<std::size_t>(area_.width) * static_cast<std::size_t>(area_.height));
    for (int y = 0; y < area_.height; ++y)
      for (int x = 0; x < area_.width; ++x)
        picture.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    ++taken_;
    // Pictures A, A, B, A are kept as A, B, A, while taken_ counts 4.
    if (pictures_.empty() || pictures_.back() != picture) pictures_.push_back(std::move(picture));
  }
}

}  // namespace pelmora::test
