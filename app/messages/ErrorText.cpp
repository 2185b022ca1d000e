/*
 * Turns an exception into text for an error box, ended by a full stop.
 */
#include "ErrorText.h"

#include "store/StoreError.h"

namespace tervalo::ui {

QString withFullStop(const QString& text)
{
    const QString trimmed = text.trimmed();
    // An ideographic full stop counts too, and empty text stays empty instead of becoming ".".
    if (trimmed.isEmpty() || trimmed.endsWith(QLatin1Char('.')) || trimmed.endsWith(QChar(0x3002)))
        return trimmed;
    return trimmed + QLatin1Char('.');
}

QString errorBoxText(const std::exception& error)
{
    if (const auto* store = dynamic_cast<const store::StoreError*>(&error))
        return withFullStop(store->message());
    return withFullStop(QString::fromUtf8(error.what()));
}

} // namespace tervalo::ui
