// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AboutDialog.h"
#include "MainWindow.h"
#include "search/SearchWindow.h"
#include "statistics/window/StatisticsWindow.h"

#include <memory>

namespace tervalo::app {

// The program's windows, living until the program ends. The search and
// statistics windows run on the main window's connection.
class ApplicationWindows
{
  public:
    ApplicationWindows(ui::OperatorMessages& messages, MainWindowOptions options);
    ~ApplicationWindows();

    MainWindow& mainWindow() { return *m_main; }
    // Made on first use.
    search::SearchWindow& searchWindow();
    AboutDialog& aboutWindow() { return *m_about; }
    // Made on first use.
    statistics::StatisticsWindow& statisticsWindow();
    // "统计", from the toolbar or the search list's popup: modal.
    void showStatistics();

  private:
    ui::OperatorMessages& m_messages;
    std::unique_ptr<MainWindow> m_main;
    std::unique_ptr<search::SearchWindow> m_search;
    std::unique_ptr<statistics::StatisticsWindow> m_statistics;
    std::unique_ptr<AboutDialog> m_about;
};

} // namespace tervalo::app
