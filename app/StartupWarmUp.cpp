#include "StartupWarmUp.h"

#include "store/Connection.h"

#include <fontconfig/fontconfig.h>

namespace tervalo::app {

StartupWarmUp::StartupWarmUp() : m_fonts([] { FcInit(); }) {}

StartupWarmUp::~StartupWarmUp()
{
    m_fonts.join();
    if (m_driver.joinable())
        m_driver.join();
}

void StartupWarmUp::preloadDatabaseDriver(store::DatabaseLocation::Engine engine)
{
    if (!m_driver.joinable())
        m_driver = std::thread([engine] { store::Connection::preloadDriver(engine); });
}

} // namespace tervalo::app
