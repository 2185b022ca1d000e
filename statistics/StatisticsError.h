// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "common/MessageError.h"

namespace tervalo::statistics {

// A request the statistics cannot count, told in Chinese.
class StatisticsError : public MessageError
{
  public:
    using MessageError::MessageError;
};

} // namespace tervalo::statistics
