#include "ApplicationWindows.h"

namespace tervalo::app {

ApplicationWindows::ApplicationWindows(ui::OperatorMessages& messages, MainWindowOptions options)
{
    m_main = std::make_unique<TMainFrm>(messages, std::move(options));
    m_search = std::make_unique<search::TSearchFrm>(m_main->ADOConnection1(), messages);
    m_about = std::make_unique<TAbout>();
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
