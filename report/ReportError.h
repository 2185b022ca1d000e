// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <stdexcept>

namespace tervalo::report {

// Every failure of the printed form: a bad template, a missing font, a file
// that cannot be written. The message says what and where.
class ReportError : public std::runtime_error
{
  public:
    explicit ReportError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString& message() const { return m_message; }

  private:
    QString m_message;
};

// A template that cannot be used: the message names the file and the element.
class TemplateError : public ReportError
{
  public:
    using ReportError::ReportError;
};

} // namespace tervalo::report
