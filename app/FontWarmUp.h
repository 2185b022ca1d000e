#pragma once

#include <thread>

namespace tervalo::app {

// Loads fontconfig's configuration and font caches on another core while the
// application connects to the display: the first widget with text would
// otherwise wait for it, and it is a good part of the main window's start.
// Fontconfig initialises once and safely from any thread.
class FontWarmUp
{
  public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

  private:
    std::thread m_thread;
};

} // namespace tervalo::app
