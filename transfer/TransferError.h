// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <stdexcept>

namespace tervalo::transfer {

// A failure that stops an import or a copy as a whole; the target is left as
// it was before the batch that was being written.
class TransferError : public std::runtime_error
{
  public:
    explicit TransferError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString& message() const { return m_message; }

  private:
    QString m_message;
};

// The operator asked to stop (Ctrl+C); the open batch was rolled back.
class TransferCancelled : public TransferError
{
  public:
    TransferCancelled() : TransferError(QStringLiteral("已中断")) {}
};

} // namespace tervalo::transfer
