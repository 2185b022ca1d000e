#include "StartupWarmUp.h"

#include "store/Connection.h"

#include <QFontDatabase>
#include <fontconfig/fontconfig.h>

namespace tervalo::app {

StartupWarmUp::StartupWarmUp()
    : m_fonts([ready = m_applicationReady.get_future()]() mutable {
          FcInit();
          // Qt's font database is thread-safe, but needs the application object.
          if (ready.get())
              QFontDatabase::families();
      })
{}

StartupWarmUp::~StartupWarmUp()
{
    finishFonts();
    if (m_driver.joinable())
        m_driver.join();
}

void StartupWarmUp::fillFontDatabase()
{
    if (m_readySaid)
        return;
    m_readySaid = true;
    m_applicationReady.set_value(true);
}

void StartupWarmUp::finishFonts()
{
    if (!m_readySaid) {
        m_readySaid = true;
        m_applicationReady.set_value(false);
    }
    if (m_fonts.joinable())
        m_fonts.join();
}

void StartupWarmUp::preloadDatabaseDriver(store::DatabaseLocation::Engine engine)
{
    if (!m_driver.joinable())
        m_driver = std::thread([engine] { store::Connection::preloadDriver(engine); });
}

} // namespace tervalo::app
