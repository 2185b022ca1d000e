// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <stdexcept>

namespace tervalo {

// The base of each library's error: it carries the message the operator
// reads, in Chinese, whole; what() gives it in UTF-8.
class MessageError : public std::runtime_error
{
  public:
    explicit MessageError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}

    const QString& message() const { return m_message; }

  private:
    QString m_message;
};

} // namespace tervalo
