// SPDX-License-Identifier: GPL-3.0-or-later

#include "ApplicationWindows.h"

namespace tervalo::app {

ApplicationWindows::ApplicationWindows(ui::OperatorMessages& messages, MainWindowOptions options)
    : m_messages(messages)
{
    m_main = std::make_unique<MainWindow>(messages, std::move(options));
    m_about = std::make_unique<AboutDialog>();
    m_main->setAboutWindow(m_about.get());
    // The search window is made when it is first asked for, not before the
    // first record is on screen.
    m_main->setSearchWindowFactory([this] { return &searchWindow(); });
    m_main->setStatisticsOpener([this] { showStatistics(); });
}

// The search and About windows go first: they may refer to the main window's connection.
ApplicationWindows::~ApplicationWindows()
{
    m_main->setSearchWindow(nullptr);
    m_main->setAboutWindow(nullptr);
    m_statistics.reset();
    m_about.reset();
    m_search.reset();
    m_main.reset();
}

search::SearchWindow& ApplicationWindows::searchWindow()
{
    if (!m_search) {
        m_search = std::make_unique<search::SearchWindow>(m_main->connection(), m_messages);
        m_search->setStatisticsOpener([this] { showStatistics(); });
    }
    return *m_search;
}

statistics::StatisticsWindow& ApplicationWindows::statisticsWindow()
{
    if (!m_statistics) {
        m_statistics =
            std::make_unique<statistics::StatisticsWindow>(m_main->connection(), m_messages, m_main.get());
        // A cell's records: in the search window, or in the one the statistics came from.
        m_statistics->setRecordsLister([this](const store::Restriction& records, const QString& origin) {
            search::SearchWindow& search = searchWindow();
            if (search.isVisible()) {
                m_statistics->accept();
                search.listRecords(records, origin);
            } else {
                search.showRecords(records, origin);
            }
        });
    }
    return *m_statistics;
}

void ApplicationWindows::showStatistics()
{
    statisticsWindow().exec();
}

} // namespace tervalo::app
