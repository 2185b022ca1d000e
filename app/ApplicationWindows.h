#pragma once

#include "TAbout.h"
#include "TMainFrm.h"
#include "search/TSearchFrm.h"

#include <memory>

namespace tervalo::app {

// The program's three windows, created in their fixed order and living until
// the program ends. The search window runs on the main window's connection.
class ApplicationWindows
{
  public:
    ApplicationWindows(ui::OperatorMessages& messages, MainWindowOptions options);
    ~ApplicationWindows();

    TMainFrm& mainWindow() { return *m_main; }
    search::TSearchFrm& searchWindow() { return *m_search; }
    TAbout& aboutWindow() { return *m_about; }

  private:
    std::unique_ptr<TMainFrm> m_main;
    std::unique_ptr<search::TSearchFrm> m_search;
    std::unique_ptr<TAbout> m_about;
};

} // namespace tervalo::app
