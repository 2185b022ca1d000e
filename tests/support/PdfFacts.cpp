#include "PdfFacts.h"

#include <QFile>
#include <QRegularExpression>

namespace tervalo::testing {

PdfFacts readPdf(const QString& path)
{
    PdfFacts facts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return facts;
    // Qt writes page objects and boxes as plain text; Latin-1 keeps every byte.
    const QString text = QString::fromLatin1(file.readAll());
    facts.isPdf = text.startsWith(QLatin1String("%PDF-"));
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    facts.pages = static_cast<int>(text.count(page));
    static const QRegularExpression box(
        QStringLiteral("/MediaBox\\s*\\[\\s*([-\\d.]+)\\s+([-\\d.]+)\\s+([-\\d.]+)\\s+([-\\d.]+)\\s*\\]"));
    for (auto it = box.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        facts.mediaBoxes << QSizeF(m.captured(3).toDouble() - m.captured(1).toDouble(),
                                   m.captured(4).toDouble() - m.captured(2).toDouble());
    }
    return facts;
}

} // namespace tervalo::testing
