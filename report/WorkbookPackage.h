// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <map>
#include <memory>

namespace tervalo::report {

// Pieces of XML for one part of a workbook's package, written to a file as
// they come rather than held: a sheet of many forms has tens of thousands.
class PartLines
{
  public:
    explicit PartLines(const QString& path);
    // Throws ReportError when the file cannot be written.
    void add(const QByteArray& line);
    // Flushes and closes the file; throws ReportError when it cannot.
    void finish();
    qint64 count() const { return m_count; }
    QString path() const { return m_file.fileName(); }

  private:
    QFile m_file;
    qint64 m_count = 0;
};

// What is added to the package the library wrote, by part name
// ("xl/worksheets/sheet1.xml", "xl/drawings/drawing1.xml").
struct PackageAdditions
{
    // <mergeCell .../> elements, after the sheet's cells.
    std::map<QString, std::unique_ptr<PartLines>> mergedRanges;
    // <xdr:from>...</xdr:to> of each picture in order, in place of the library's.
    std::map<QString, std::unique_ptr<PartLines>> pictureAnchors;
};

// Copies the package `packed` to `target` with the additions. The other parts
// are copied still compressed. Throws ReportError.
void completePackage(const QString& packed, const QString& target, const PackageAdditions& additions);

} // namespace tervalo::report
