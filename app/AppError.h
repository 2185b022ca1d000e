// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "common/MessageError.h"

#include <QString>

namespace tervalo::app {

// A command of the main window that cannot be carried out as asked (a date
// that is no date, say); shown in the default error box.
class AppError : public MessageError
{
  public:
    using MessageError::MessageError;
};

} // namespace tervalo::app
