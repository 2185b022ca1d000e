#pragma once

#include <QString>
#include <stdexcept>

namespace tervalo::store {

// Every failure of the storage layer: the engine's text or our own.
// The storage layer never shows anything; callers decide how to report.
class StoreError : public std::runtime_error
{
  public:
    explicit StoreError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString& message() const { return m_message; }

  private:
    QString m_message;
};

} // namespace tervalo::store
