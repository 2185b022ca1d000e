// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "common/MessageError.h"

#include <QString>

namespace tervalo::transfer {

// A failure that stops an import or a copy as a whole; the target is left as
// it was before the batch that was being written.
class TransferError : public MessageError
{
  public:
    using MessageError::MessageError;
};

// The operator asked to stop (Ctrl+C); the open batch was rolled back.
class TransferCancelled : public TransferError
{
  public:
    TransferCancelled() : TransferError(QStringLiteral("已中断")) {}
};

} // namespace tervalo::transfer
