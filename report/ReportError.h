// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "common/MessageError.h"

#include <QString>

namespace tervalo::report {

// Every failure of the printed form: a bad template, a missing font, a file
// that cannot be written. The message says what and where.
class ReportError : public MessageError
{
  public:
    using MessageError::MessageError;
};

// A template that cannot be used: the message names the file and the element.
class TemplateError : public ReportError
{
  public:
    using ReportError::ReportError;
};

} // namespace tervalo::report
