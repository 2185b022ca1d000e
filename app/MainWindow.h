// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/Connection.h"
#include "store/DatabaseLocation.h"
#include "store/QueryDataset.h"
#include "store/RecordDataset.h"

#include "photo/Camera.h"

#include <QDate>
#include <QMainWindow>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QDialog;

namespace tervalo::search {
class SearchWindow;
}

namespace tervalo::ui {
class OperatorMessages;
}

namespace tervalo::app {

class EntryForm;
class RecordPhoto;

struct MainWindowOptions
{
    store::DatabaseLocation database;
    // The computer's local date; tests fix it.
    std::function<QDate()> today = [] { return QDate::currentDate(); };
    // The camera the camera button drives.
    std::function<std::unique_ptr<photo::Camera>()> camera = [] {
        return photo::makeCamera(photo::CameraKind::Device);
    };
    // How long a save waits for another program's lock on the database.
    std::chrono::milliseconds lockWait{10000};
    // The database opened elsewhere while the window was built (waits for it,
    // throws what opening threw); when empty, the window opens it itself.
    std::function<store::OpenedDatabase()> openedDatabase;
};

// The toolbar's commands, in their order on the bar.
enum class ToolbarCommand { Search, Print, History, Statistics, About };

// The main window: the examination entry form and the record it shows, with
// the New / Save / Clear cycle. Its handlers let no error out: what they do
// not report themselves goes to the default error box.
class MainWindow : public QMainWindow
{
    Q_OBJECT
  public:
    MainWindow(ui::OperatorMessages& messages, MainWindowOptions options, QWidget* parent = nullptr);
    ~MainWindow() override;

    store::Connection& connection() { return m_connection; }
    store::RecordDataset& recordDataset() { return *m_record; }
    store::QueryDataset& scratchDataset() { return m_scratch; }
    EntryForm& form() { return *m_form; }
    QAction* toolbarAction(ToolbarCommand command) const;
    // "快速查找", Ctrl+F.
    QAction* quickFindAction() const { return m_quickFindAction; }

    void setAboutWindow(QDialog* about) { m_about = about; }
    void setSearchWindow(search::SearchWindow* search);
    // Makes the search window when it is first needed (see setSearchWindow).
    void setSearchWindowFactory(std::function<search::SearchWindow*()> factory)
    {
        m_searchFactory = std::move(factory);
    }
    // Shows the statistics window ("统计").
    void setStatisticsOpener(std::function<void()> opener) { m_showStatistics = std::move(opener); }

    // On while the form shows a record it started itself; off for a loaded one.
    bool entryMode() const { return m_entryMode; }
    void setEntryMode(bool on) { m_entryMode = on; }
    bool cameraSessionActive() const;
    RecordPhoto& recordPhoto() { return *m_photo; }

    // Where the image begins inside a stored photo value; -1 when nowhere.
    static int jpegOffsetInBlob(const QByteArray& value);

    // The next serial number of today; the scratch dataset is left on its query.
    QString nextSerialNumber();
    // Why the database cannot be written (New and Save then refuse); empty when it can.
    const QString& writeRefusal() const { return m_writeRefusal; }
    // Whether the record shown holds typing or a photo that is not in the table.
    bool hasUnsavedChanges() const;
    // True when nothing unsaved is shown, or the operator agrees to drop it.
    bool mayDiscardShownRecord();

    // Replaces the record by the stored one with this serial number; entry mode
    // goes off. Throws when it cannot be loaded.
    void loadRecord(const QString& serialNo);

  public Q_SLOTS:
    // The start-up sequence, run once when the window is first shown.
    void startUp();
    // New: a blank record with today's date and the next serial number;
    // unsaved typing is dropped only when the operator agrees.
    void newRecord();
    // Save: the three checks, the confirmation, then the record goes to the table.
    void saveRecord();
    // Clear: New without asking, the operator's own discard; also Esc.
    void clearRecord();
    // A date field was left on text that is no date.
    void refuseDateText(const QString& column, const QString& text);
    // About.
    void showAbout();
    // "打印": the form of the record shown, unless it is a new, unsaved one.
    void printShownRecord();
    // "修改记录": the change log of the record shown, unless it is not stored yet.
    void showHistoryOfShownRecord();
    // "查询": the records of the date in the examination-date field.
    void searchByDate();
    // "统计": how many were examined, by period, sex, conclusion or employer.
    void showStatistics();
    // Ctrl+F: the search window with its quick-find line focused.
    void quickFind();
    // Leaving Name of a new record: earlier examinations of that name, if any.
    void lookUpName();
    // The camera button: preview on the first click, the still into PIC on the second.
    void toggleCamera();
    // The record dataset arrived at a record: its photo into the photo box.
    void showPhotoOfRecord();

  Q_SIGNALS:
    // The database could not be opened; the operator has been told, the program ends.
    void startupFailed();

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildToolbar();
    // The search window, made on first use; null when there is none.
    search::SearchWindow* searchWindow();
    // Opens the connection and checks the table; false when the operator has been told it failed.
    bool openDatabase();
    // Adds the tables of our own that an older database lacks.
    void upgradeDatabase();
    // The designed size, or less where the screen's available area is smaller; centred.
    void fitToScreen();
    // A blank record, read from nowhere: its first save inserts.
    void startBlankRecord();
    void save();
    // Sends the record to the table; false when it is not saved, the operator told why.
    // `note` gets what the success message must add.
    bool sendRecord(QString& note);
    // Database work of a handler: a lost connection to the server is restored and the work run again.
    void runOnDatabase(const std::function<void()>& work);
    bool refusedForReadOnlyDatabase(const QString& headline);
    std::vector<QVariant> shownValues() const;
    void rememberUnchangedRecord();
    void searchRecordsOfDate();
    void lookUpEarlierExaminations();
    bool checkRequired(const char* column, const QString& message);
    // After "保存成功" and before the next blank record: the place where printing is offered.
    void offerPrintingOfSavedRecord();
    void showHistory(const QVariant& rowKey, QWidget* over);

    ui::OperatorMessages& m_messages;
    MainWindowOptions m_options;
    store::Connection m_connection;
    std::unique_ptr<store::RecordDataset> m_record;
    store::QueryDataset m_scratch;
    EntryForm* m_form = nullptr;
    QAction* m_toolbarActions[5] = {};
    QAction* m_quickFindAction = nullptr;
    QAction* m_readOnlyBanner = nullptr; // the banner's place in the toolbar
    QDialog* m_about = nullptr;
    search::SearchWindow* m_search = nullptr;
    std::function<search::SearchWindow*()> m_searchFactory;
    std::function<void()> m_showStatistics;
    RecordPhoto* m_photo = nullptr;
    bool m_entryMode = false;
    bool m_shownOnce = false;
    QString m_writeRefusal;
    std::vector<QVariant> m_unchangedValues; // the record as started or loaded
};

} // namespace tervalo::app
