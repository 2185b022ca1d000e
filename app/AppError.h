// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <stdexcept>

namespace tervalo::app {

// A command of the main window that cannot be carried out as asked (a date
// that is no date, say); shown in the default error box.
class AppError : public std::runtime_error
{
  public:
    explicit AppError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString& message() const { return m_message; }

  private:
    QString m_message;
};

} // namespace tervalo::app
