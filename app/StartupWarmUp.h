// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/Connection.h"

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace tervalo::app {

// Work the first shown record would otherwise wait for, done on the second
// core while the main thread connects to the display and builds the windows:
// fontconfig's configuration and font caches (the first widget with text needs
// them), then opening the database (the record is read once the window is up).
// One thread, in the order the main thread needs them: a database opening
// beside the fonts would slow both, and its driver's loading holds the lock
// the main thread's own plugins wait for.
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
    // Before the first widget with text: waits until fontconfig is set up, which
    // that widget would otherwise do a second time beside this thread.
    void awaitFontConfiguration();
    // Once the application object exists, on the thread that will use the
    // database: opens it after the fonts. The returned function waits for the
    // opened database, or throws what opening it threw.
    std::function<store::OpenedDatabase()> openDatabase(const store::DatabaseLocation& location,
                                                        std::chrono::milliseconds lockWait);
    // Waits for the work; before the application object goes, which it uses.
    void finish();

  private:
    void giveDatabaseWork(std::function<void()> work);

    std::promise<void> m_fontsConfigured;
    std::shared_future<void> m_fontsConfiguredSaid = m_fontsConfigured.get_future().share();
    std::promise<bool> m_applicationReady;
    std::promise<std::function<void()>> m_databaseWork;
    bool m_readySaid = false;
    bool m_workGiven = false;
    std::thread m_worker;
};

} // namespace tervalo::app
