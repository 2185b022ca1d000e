#pragma once

#include "store/DatabaseLocation.h"

#include <future>
#include <thread>

namespace tervalo::app {

// Work the first shown record would otherwise wait for, done on the second
// core while the main thread connects to the display and builds the windows:
// fontconfig's configuration and font caches (the first widget with text needs
// them) and the database driver's plugin (the connection opens once the window
// is up). Both initialise once and safely from any thread.
class StartupWarmUp
{
  public:
    // Starts on the fonts at once; make it before the application object.
    StartupWarmUp();
    ~StartupWarmUp();
    StartupWarmUp(const StartupWarmUp&) = delete;
    StartupWarmUp& operator=(const StartupWarmUp&) = delete;

    // Once the application object exists: fills Qt's font database, which the
    // first widget with text would otherwise wait for.
    void fillFontDatabase();
    // Waits for the font work; before the application object goes, which it uses.
    void finishFonts();
    // Once the application object exists: loads the engine's driver.
    void preloadDatabaseDriver(store::DatabaseLocation::Engine engine);

  private:
    std::promise<bool> m_applicationReady;
    bool m_readySaid = false;
    std::thread m_fonts;
    std::thread m_driver;
};

} // namespace tervalo::app
