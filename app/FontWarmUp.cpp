/*
 * Runs FcInit() on a thread that the destructor joins.
 */
#include "FontWarmUp.h"

#include <fontconfig/fontconfig.h>

namespace tervalo::app {

FontWarmUp::FontWarmUp() : m_thread([] { FcInit(); }) {}

FontWarmUp::~FontWarmUp()
{
    m_thread.join();
}

} // namespace tervalo::app
