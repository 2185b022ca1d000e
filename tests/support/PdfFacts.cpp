// SPDX-License-Identifier: GPL-3.0-or-later

#include "PdfFacts.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace tervalo::testing {

// Gathers facts about a PDF in two ways. readPdf scans the raw bytes with regular expressions, so
// it sees only objects stored uncompressed, while pdfText and checkedPageCount run a poppler tool
// through runPoppler and use what it prints. A file that cannot be opened returns the default
// facts.
PdfFacts readPdf(const QString& path)
{
    PdfFacts facts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return facts;
    // Qt writes page objects and boxes as plain text; Latin-1 keeps every byte.
    const QString text = QString::fromLatin1(file.readAll());
    facts.isPdf = text.startsWith(QLatin1String("%PDF-"));
    // The lookahead keeps the page tree node out of the count: "/Type /Page" matches, "/Type
    // /Pages" does not.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    facts.pages = static_cast<int>(text.count(page));
    static const QRegularExpression box(
        QStringLiteral("/MediaBox\\s*\\[\\s*([-\\d.]+)\\s+([-\\d.]+)\\s+([-\\d.]+)\\s+([-\\d.]+)\\s*\\]"));
    for (auto it = box.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // A MediaBox gives two corners, so [0 0 595 842] becomes 595 x 842 and a shifted origin is
        // subtracted.
        facts.mediaBoxes << QSizeF(m.captured(3).toDouble() - m.captured(1).toDouble(),
                                   m.captured(4).toDouble() - m.captured(2).toDouble());
    }
    return facts;
}

namespace {

struct Poppler
{
    int exitCode = -1;
    QString out;
    QString err;
};

Poppler runPoppler(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.start(tool, arguments);
    Poppler run;
    // A tool that cannot be started or that crashes leaves exitCode at -1 and both texts empty.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

QString pdfText(const QString& path)
{
    return runPoppler(QStringLiteral("pdftotext"),
                      {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")})
        .out;
}

int checkedPageCount(const QString& path)
{
    const Poppler info = runPoppler(QStringLiteral("pdfinfo"), {path});
    static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)$"),
                                          QRegularExpression::MultilineOption);
    const auto m = pages.match(info.out);
    // Error output counts as damage even when pdfinfo exits with 0 and prints a page count.
    if (info.exitCode != 0 || info.err.contains(QLatin1String("Error")) || !m.hasMatch())
        return -1;
    return m.captured(1).toInt();
}

} // namespace tervalo::testing
