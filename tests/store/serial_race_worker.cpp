// SPDX-License-Identifier: GPL-3.0-or-later
// Saves new records of a given day as a workstation does: number from the
// generator, a short pause while the operator types, then the save. Prints
// each saved number. Used by the race test, two of these at once:
//   serial_race_worker DATABASE COUNT NAME YYYY-MM-DD
#include "app/SerialNumberGenerator.h"
#include "store/Connection.h"
#include "store/QueryDataset.h"
#include "store/RecordDataset.h"
#include "store/Statement.h"
#include "store/StoreError.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

using namespace tervalo;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    const QString worker = args.at(3);
    // Both workers number the same given day, whatever the clock says meanwhile.
    const QDate day = QDate::fromString(args.at(4), Qt::ISODate);
    if (!day.isValid())
        return 2;
    try {
        store::Connection connection;
        connection.open(store::DatabaseLocation::parse(args.at(1)));
        store::RecordDataset record(connection);
        store::QueryDataset scratch(connection);
        const int count = args.at(2).toInt();
        for (int i = 0; i < count; ++i) {
            record.startBlankRecord();
            record.setValue(QStringLiteral("TestDate"), day);
            record.setValue(QStringLiteral("SerialNo"), app::nextSerialNo(scratch, day));
            record.setValue(QStringLiteral("Name"), QStringLiteral("%1-%2").arg(worker).arg(i));
            QThread::usleep(200 + (i % 5) * 300);
            record.save();
            std::printf("%s\n", record.value(QStringLiteral("SerialNo")).toString().toLatin1().constData());
        }
    } catch (const store::StoreError& e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}
