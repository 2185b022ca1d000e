// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "EngineFailure.h"
#include "common/MessageError.h"

#include <QString>

namespace tervalo::store {

// Every failure of the storage layer: the engine's text or our own.
// The storage layer never shows anything; callers decide how to report.
class StoreError : public MessageError
{
  public:
    explicit StoreError(const QString& message, FailureKind kind = FailureKind::Other)
        : MessageError(message), m_kind(kind)
    {}

    // The engine's failure behind it; Other for our own.
    FailureKind kind() const { return m_kind; }

  private:
    FailureKind m_kind;
};

// The connection broke while COMMIT was on its way: whether the transaction
// was committed is not known, so its work must not simply run again.
class CommitOutcomeUnknown : public StoreError
{
  public:
    using StoreError::StoreError;
};

// The operator stopped waiting for another program's lock: nothing was written.
class WriteCancelled : public StoreError
{
  public:
    using StoreError::StoreError;
};

} // namespace tervalo::store
