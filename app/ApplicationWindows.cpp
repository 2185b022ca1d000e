#include "ApplicationWindows.h"

namespace tervalo::app {

ApplicationWindows::ApplicationWindows(ui::OperatorMessages& messages, MainWindowOptions options)
{
    m_main = std::make_unique<MainWindow>(messages, std::move(options));
    m_search = std::make_unique<search::SearchWindow>(m_main->connection());
    m_about = std::make_unique<AboutDialog>();
    m_main->setAboutWindow(m_about.get());
    m_main->setSearchWindow(m_search.get());
}

// The search and About windows go first: they may refer to the main window's connection.
ApplicationWindows::~ApplicationWindows()
{
    m_main->setSearchWindow(nullptr);
    m_main->setAboutWindow(nullptr);
    m_about.reset();
    m_search.reset();
    m_main.reset();
}

} // namespace tervalo::app
