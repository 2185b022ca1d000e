// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "common/MessageError.h"

#include <QString>

namespace tervalo::photo {

// A photo that cannot be encoded or decoded; the message says why.
class PhotoError : public MessageError
{
  public:
    using MessageError::MessageError;
};

} // namespace tervalo::photo
