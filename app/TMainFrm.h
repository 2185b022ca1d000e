#pragma once

#include "store/Connection.h"
#include "store/DatabaseLocation.h"
#include "store/QueryDataset.h"
#include "store/RecordDataset.h"

#include <QDate>
#include <QMainWindow>
#include <functional>
#include <memory>

namespace tervalo::ui {
class OperatorMessages;
}

namespace tervalo::app {

struct MainWindowOptions
{
    store::DatabaseLocation database;
    // The computer's local date; tests fix it.
    std::function<QDate()> today = [] { return QDate::currentDate(); };
};

// The main window: the examination entry form and the record it shows.
class TMainFrm : public QMainWindow
{
    Q_OBJECT
public:
    TMainFrm(ui::OperatorMessages& messages, MainWindowOptions options, QWidget* parent = nullptr);
    ~TMainFrm() override;

    store::Connection& ADOConnection1() { return m_connection; }
    store::RecordDataset& ADOQueryTervalo() { return *m_record; }
    store::QueryDataset& ADOQueryTemp() { return m_scratch; }

    // On while the form shows a record it started itself; off for a loaded one.
    bool entryMode() const { return m_entryMode; }
    void setEntryMode(bool on) { m_entryMode = on; }
    bool cameraSessionActive() const { return m_cameraSession; }

    // The next serial number of today; the scratch dataset is left on its query.
    QString GetSerialNo();

public Q_SLOTS:
    // The start-up sequence, run once when the window is first shown.
    void FormShow();
    // New: a blank record with today's date and the next serial number.
    void Button1Click();

Q_SIGNALS:
    // The database could not be opened; the operator has been told, the program ends.
    void startupFailed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void startBlankRecord(const store::Statement& noRecord);
    void focusField(const char* objectName);

    ui::OperatorMessages& m_messages;
    MainWindowOptions m_options;
    store::Connection m_connection;
    std::unique_ptr<store::RecordDataset> m_record;
    store::QueryDataset m_scratch;
    bool m_entryMode = false;
    bool m_cameraSession = false;
    bool m_shownOnce = false;
};

} // namespace tervalo::app
