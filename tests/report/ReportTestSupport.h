// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the tests of the printed form share: records as value tables, and
// finding an element's item on a page.

#include "report/FormLayout.h"
#include "store/Schema.h"

#include <QDateTime>
#include <QHash>
#include <QVariant>
#include <gtest/gtest.h>

namespace tervalo::testing {

using Values = QHash<QString, QVariant>;

// Turns a table of column values into a laid-out page and looks up items on it. recordOf wraps the
// table as the lookup function the layout asks for each column, pageOf runs the standard form over
// that one record, and findItem and itemOf search the page by element name. Both return access
// into page.items, so the page must outlive what they return.
inline report::ColumnValues recordOf(const Values& values)
{
    return [values](const QString& column) { return values.value(column); };
}

inline const report::PageItem* findItem(const report::PreparedPage& page, const QString& element)
{
    for (const report::PageItem& item : page.items)
        if (item.element == element)
            return &item;
    return nullptr;
}

inline const report::PageItem& itemOf(const report::PreparedPage& page, const QString& element)
{
    if (const report::PageItem* item = findItem(page, element))
        return *item;
    // Throwing ends the calling test with the element's name, where findItem leaves a null pointer
    // for tests that expect no item.
    throw std::runtime_error("no item " + element.toStdString());
}

inline report::PreparedPage pageOf(const Values& values)
{
    report::PreparedReport prepared =
        report::layoutReport(report::FormTemplate::standard(), {recordOf(values)});
    EXPECT_EQ(prepared.pages.size(), 1u);
    return prepared.pages.front();
}

// Every text and memo column filled to its full size (memos with several lines).
inline Values fullRecord()
{
    Values values;
    for (const store::ColumnSpec& column : store::schema::Columns) {
        const QString name = QString::fromUtf8(column.name);
        switch (column.kind) {
        case store::ColumnKind::Text:
            values.insert(name, QString(column.size, QChar(0x6EE1))); // 满
            break;
        case store::ColumnKind::Memo:
            // The first line has 3 + 2 * 30 = 63 characters, long enough to try wrapping, and the
            // breaks mix CRLF with a bare LF.
            values.insert(name, QStringLiteral("第一行") + QStringLiteral("很长").repeated(30) +
                                    QStringLiteral("\r\n第二行\n第三行"));
            break;
        case store::ColumnKind::DateTime:
            values.insert(name, QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
            break;
        case store::ColumnKind::Integer:
            values.insert(name, 1990);
            break;
        case store::ColumnKind::Blob:
            // No entry is made, so recordOf answers with an invalid QVariant for these columns.
            break;
        }
    }
    return values;
}

} // namespace tervalo::testing
