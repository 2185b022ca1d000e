// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AboutDialog.h"
#include "MainWindow.h"
#include "search/SearchWindow.h"

#include <memory>

namespace tervalo::app {

// The program's three windows, living until the program ends. The search
// window runs on the main window's connection.
class ApplicationWindows
{
  public:
    ApplicationWindows(ui::OperatorMessages& messages, MainWindowOptions options);
    ~ApplicationWindows();

    MainWindow& mainWindow() { return *m_main; }
    // Made on first use.
    search::SearchWindow& searchWindow();
    AboutDialog& aboutWindow() { return *m_about; }

  private:
    ui::OperatorMessages& m_messages;
    std::unique_ptr<MainWindow> m_main;
    std::unique_ptr<search::SearchWindow> m_search;
    std::unique_ptr<AboutDialog> m_about;
};

} // namespace tervalo::app
