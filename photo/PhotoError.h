// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <stdexcept>

namespace tervalo::photo {

// A photo that cannot be encoded or decoded; the message says why.
class PhotoError : public std::runtime_error
{
  public:
    explicit PhotoError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString& message() const { return m_message; }

  private:
    QString m_message;
};

} // namespace tervalo::photo
