// SPDX-License-Identifier: GPL-3.0-or-later

#include "ReportPrinting.h"

#include "messages/ConnectionRetry.h"
#include "messages/ErrorText.h"
#include "messages/OperatorMessages.h"
#include "report/FormTemplate.h"
#include "report/ReportError.h"
#include "report/ReportPreview.h"
#include "report/StoredListPages.h"
#include "store/RecordDataset.h"
#include "store/RecordHistoryMarks.h"
#include "store/Schema.h"
#include "store/StoreError.h"

#include <QHash>
#include <QSignalBlocker>

namespace tervalo::app {

namespace {

// Reads whatever record the dataset stands on, so the caller moves first. The values are copied
// into the hash by column name and stay valid after the dataset moves on.
QHash<QString, QVariant> currentValues(const store::RecordDataset& records)
{
    QHash<QString, QVariant> values;
    for (const auto& column : store::schema::Columns) {
        const QString name = QString::fromUtf8(column.name);
        values.insert(name, records.value(name));
    }
    return values;
}

// The main window's records, each noting in its log where its form went.
class DatasetPages : public report::RecordPages
{
  public:
    // Keys and records run in parallel: index i in one belongs to index i in the other. The
    // unsaved flag is taken once and covers the whole run.
    DatasetPages(store::Connection& connection, std::vector<report::ColumnValues> records,
                 std::vector<QVariant> keys, bool unsaved)
        : RecordPages(report::FormTemplate::standard(), std::move(records)), m_connection(connection),
          m_keys(std::move(keys)), m_unsaved(unsaved)
    {}

    // Turns a range of output records into row keys and marks them in one call. With four keys,
    // first 2 and count 3, the second loop test stops after indexes 2 and 3.
    void noteOutput(int first, int count, report::Output output, const QString& where) override
    {
        std::vector<QVariant> keys;
        for (int i = first; i < first + count && i < static_cast<int>(m_keys.size()); ++i) {
            // A record not yet in the table has no log.
            if (m_keys[static_cast<size_t>(i)].isValid())
                keys.push_back(m_keys[static_cast<size_t>(i)]);
        }
        store::history::markRecords(m_connection, keys,
                                    output == report::Output::Printed ? store::history::Kind::Printed
                                                                      : store::history::Kind::Exported,
                                    m_unsaved ? where + QStringLiteral("（印有未保存的修改）") : where);
    }

  private:
    // Held by reference, so the connection must outlive the pages and the preview that owns them.
    store::Connection& m_connection;
    std::vector<QVariant> m_keys;
    bool m_unsaved;
};

// Runs the preparation and the making of the preview inside one try, so a report or store error
// from either ends in one message. Other exceptions pass through to the caller.
template <typename Prepare>
void showPrepared(const Prepare& prepare, ui::OperatorMessages& messages, QWidget* parent)
{
    std::unique_ptr<report::ReportPreview> preview;
    try {
        std::unique_ptr<report::PageSource> pages = prepare();
        // Nothing to show: returns without a preview and without a message.
        if (pages->pageCount() == 0)
            return;
        preview = std::make_unique<report::ReportPreview>(std::move(pages), messages, parent);
    } catch (const report::ReportError& e) {
        messages.notify(ui::MessageKind::Error,
                        QStringLiteral("报表无法准备：%1").arg(ui::withFullStop(e.message())));
        return;
    } catch (const store::StoreError& e) {
        messages.notify(ui::MessageKind::Error,
                        QStringLiteral("报表无法准备：%1").arg(ui::withFullStop(e.message())));
        return;
    }
    // Outside the try on purpose of scope: an error while the preview is open is not reported as a
    // failure to prepare.
    preview->exec();
}

} // namespace

std::unique_ptr<report::PageSource> recordDatasetPages(store::RecordDataset& records)
{
    if (!records.isActive())
        records.open();
    // Must come before the values and the count are read, or the edit in progress would be missing
    // from the pages.
    records.post();
    // The dataset holds its few records whole; their values are taken as they stand.
    const int count = records.recordCount();
    // Below zero when no record is current; the position is then not put back after the loop.
    const int shown = records.currentIndex();
    std::vector<report::ColumnValues> values;
    std::vector<QVariant> keys;
    {
        // Silences the dataset for this block only. With three records and the first shown, the
        // loop visits 0, 1 and 2 and returns to 0 unheard; the move to 2 after the block is
        // announced.
        const QSignalBlocker quiet(records);
        for (int i = 0; i < count; ++i) {
            records.moveTo(i);
            // Each function owns its copy of the hash; a column name not in it yields an invalid
            // QVariant.
            values.push_back([v = currentValues(records)](const QString& column) { return v.value(column); });
            keys.push_back(records.rowKey());
        }
        if (shown >= 0)
            records.moveTo(shown);
    }
    // Left on the last record, as the report leaves it; the window follows only when it moved.
    if (count > 0 && shown != count - 1)
        records.moveTo(count - 1);
    return std::make_unique<DatasetPages>(records.connection(), std::move(values), std::move(keys),
                                          records.hasPendingChanges());
}

void showReport(std::unique_ptr<report::PageSource> pages, ui::OperatorMessages& messages, QWidget* parent)
{
    // The move empties the caller's pointer, which is fine because showPrepared calls prepare just
    // once.
    showPrepared([&] { return std::move(pages); }, messages, parent);
}

void showReport(store::RecordDataset& records, ui::OperatorMessages& messages, QWidget* parent)
{
    // The dataset is walked inside showPrepared's try, so a store error from opening or posting is
    // shown too.
    showPrepared([&] { return recordDatasetPages(records); }, messages, parent);
}

void showReport(store::Connection& connection, const store::Statement& list, ui::OperatorMessages& messages,
                QWidget* parent)
{
    showPrepared(
        [&]() -> std::unique_ptr<report::PageSource> {
            return std::make_unique<report::StoredListPages>(
                connection, list, report::FormTemplate::standard(), ui::connectionRetryQuestion(messages));
        },
        messages, parent);
}

} // namespace tervalo::app
