// SPDX-License-Identifier: GPL-3.0-or-later

#include "ColumnCaptions.h"

#include "app/form/EntryFormFields.h"
#include "store/Schema.h"

#include <QHash>

namespace tervalo::app {

namespace {

// Builds the table behind columnCaption() from the labels of the entry form, once, on the first
// call; a field without a label is left out, so its column shows its own name.
QHash<QString, QString> captionsOfTheForm()
{
    QHash<QString, QString> captions;
    for (const FieldSpec& field : entryFormFields()) {
        if (!field.label)
            continue;
        QString caption = QString::fromUtf8(field.label);
        if (field.secondLabel)
            caption += QString::fromUtf8(field.secondLabel);
        caption.remove(QLatin1Char('&'));
        caption = caption.simplified().remove(QLatin1Char(' '));
        while (caption.endsWith(QStringLiteral("：")) || caption.endsWith(QLatin1Char(':')))
            caption.chop(1);
        if (!caption.isEmpty())
            captions.insert(QString::fromUtf8(field.column), caption);
    }
    captions.insert(QString::fromLatin1(store::schema::Pic), QStringLiteral("照片"));
    return captions;
}

} // namespace

QString columnCaption(const QString& column)
{
    static const QHash<QString, QString> captions = captionsOfTheForm();
    return captions.value(column, column);
}

} // namespace tervalo::app
