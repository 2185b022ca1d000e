#include "ReportPrinting.h"

#include "app/messages/ErrorText.h"
#include "app/messages/OperatorMessages.h"
#include "report/FormTemplate.h"
#include "report/ReportError.h"
#include "report/ReportPreview.h"
#include "store/RecordDataset.h"
#include "store/Schema.h"
#include "store/StoreError.h"

#include <QCoreApplication>
#include <QHash>
#include <QProgressDialog>

namespace tervalo::app {

report::PreparedReport prepareReport(store::RecordDataset& records, QWidget* parent)
{
    if (!records.isActive())
        records.open();
    records.post();
    const int count = records.recordCount();
    QProgressDialog progress(QStringLiteral("正在准备报表…"), QString(), 0, count, parent);
    progress.setWindowTitle(QStringLiteral("Tervalo"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    const report::FormTemplate& form = report::FormTemplate::standard();
    report::PreparedReport prepared;
    for (int i = 0; i < count; ++i) {
        records.moveTo(i);
        // A snapshot of the record: the layout reads it after the dataset has moved on.
        QHash<QString, QVariant> values;
        for (const auto& column : store::schema::Columns) {
            const QString name = QString::fromUtf8(column.name);
            values.insert(name, records.value(name));
        }
        report::PreparedReport one =
            report::layoutReport(form, {[values](const QString& c) { return values.value(c); }});
        for (auto& page : one.pages)
            prepared.pages.push_back(std::move(page));
        progress.setValue(i + 1);
    }
    return prepared;
}

void showReport(store::RecordDataset& records, ui::OperatorMessages& messages, QWidget* parent)
{
    report::PreparedReport prepared;
    try {
        prepared = prepareReport(records, parent);
    } catch (const report::ReportError& e) {
        messages.notify(ui::MessageKind::Error,
                        QStringLiteral("报表无法准备：%1").arg(ui::withFullStop(e.message())));
        return;
    } catch (const store::StoreError& e) {
        messages.notify(ui::MessageKind::Error,
                        QStringLiteral("报表无法准备：%1").arg(ui::withFullStop(e.message())));
        return;
    }
    if (prepared.pages.empty())
        return;
    report::ReportPreview preview(std::move(prepared), messages, parent);
    preview.exec();
}

} // namespace tervalo::app
