// SPDX-License-Identifier: GPL-3.0-or-later

#include "MainWindow.h"

#include "AppError.h"
#include "LockWaitBox.h"

#include "RecordPhoto.h"
#include "ReportPrinting.h"
#include "SerialNumberGenerator.h"
#include "form/EntryForm.h"
#include "form/NullableDateEdit.h"
#include "history/ColumnCaptions.h"
#include "history/RecordHistoryWindow.h"
#include "messages/ConnectionRetry.h"
#include "messages/FailureNotice.h"
#include "messages/HandlerGuard.h"
#include "messages/IndexProgress.h"
#include "messages/OperatorMessages.h"
#include "photo/JpegCodec.h"
#include "search/SearchWindow.h"
#include "store/Schema.h"
#include "store/SchemaOwnership.h"
#include "store/SchemaVersion.h"
#include "store/SearchKeys.h"
#include "store/Statement.h"
#include "store/StoreError.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <optional>
#include <utility>

namespace tervalo::app {

namespace {

// Drives the main window: the form edits one record held in m_record, and buttons and toolbar act
// on it through handlers run inside ui::runGuarded(). The first show queues startUp(), which opens
// the database, upgrades it where writing is allowed and puts a blank record in the form. The
// record is then either a new one (m_entryMode is true) or one loaded from the search window.
// m_unchangedValues is the snapshot that unsaved changes are measured against, and a non-empty
// m_writeRefusal makes New, Clear and Save refuse.
const QString ConnectionFailed = QStringLiteral("体检数据库连接失败，请检查!");
const QString SaveFailed = QStringLiteral("保存错误");
const QString SaveSucceeded = QStringLiteral("保存成功");
const QString DiscardQuestion = QStringLiteral("当前记录尚未保存，是否放弃修改？");

// Decodes what() as UTF-8 and trims it, so that a trailing newline does not leave a gap when more
// lines are appended.
QString reasonOf(const std::exception& error)
{
    return QString::fromUtf8(error.what()).trimmed();
}
// Includes the toolbar: after its 26 pixels come off, the form itself is designed for 992 x 675.
const QSize DesignedClient(992, 701);
constexpr int ToolbarHeight = 26;
// Borders and title bar of a usual window manager's frame.
const QSize FrameAllowance(8, 32);

// The operator sees that the program waits, e.g. for another program's lock.
class BusyCursor
{
  public:
    // Qt keeps override cursors on a stack, so each push needs exactly one pop. Tying the pop to
    // the destructor keeps the balance when the work throws.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would pop the cursor a second time.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

// The record and the scratch dataset are bound to m_connection here, before it is opened; the
// constructor itself runs no query. The form is built on the record, and the photo part on both,
// which fixes the order of the steps below.
MainWindow::MainWindow(ui::OperatorMessages& messages, MainWindowOptions options, QWidget* parent)
    : QMainWindow(parent), m_messages(messages), m_options(std::move(options)),
      m_record(std::make_unique<store::RecordDataset>(m_connection)), m_scratch(m_connection)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Tervalo"));
    buildToolbar();
    // The form keeps its designed size and places; where the screen is smaller
    // it scrolls inside the window, which then fits the screen.
    auto* scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("entryScrollArea"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    m_form = new EntryForm(*m_record, m_options.today, scroller);
    // The scroll area stretches the form with the window. This minimum is where the form stops
    // shrinking and scroll bars appear instead.
    m_form->setMinimumSize(DesignedClient - QSize(0, ToolbarHeight));
    scroller->setWidget(m_form);
    setCentralWidget(scroller);
    fitToScreen();

    connect(m_form->newButton(), &QPushButton::clicked, this, &MainWindow::newRecord);
    connect(m_form->saveButton(), &QPushButton::clicked, this, &MainWindow::saveRecord);
    connect(m_form->clearButton(), &QPushButton::clicked, this, &MainWindow::clearRecord);
    connect(m_form, &EntryForm::dateTextRefused, this, &MainWindow::refuseDateText);
    // eventFilter() watches this field for the loss of focus that starts the search for earlier
    // examinations.
    m_form->field(QString::fromLatin1(store::schema::Name))->installEventFilter(this);

    m_photo = new RecordPhoto({m_record.get(), m_form->photoBox(), m_form->cameraButton(), m_form,
                               // The hidden panel's rectangle, taken in this window's client
                               // coordinates, on the form so that it scrolls with the form.
                               m_form->previewPanel()->geometry().translated(0, -ToolbarHeight)},
                              m_messages, m_options.camera(), this);
    connect(m_form->cameraButton(), &QPushButton::clicked, this, &MainWindow::toggleCamera);
    // The photo is refreshed from this signal; loadRecord() does not touch it itself.
    connect(m_record.get(), &store::RecordDataset::arrivedAtRecord, this, &MainWindow::showPhotoOfRecord);
}

void MainWindow::fitToScreen()
{
    // The designed client area; the frame around it makes the 1000 x 735 window.
    QSize client = DesignedClient;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen there is nothing to fit into or centre on, so the designed size is used as
    // it is.
    if (!screen) {
        resize(client);
        return;
    }
    const QRect available = screen->availableGeometry();
    // The window manager's frame is not known before the window is shown: room for a usual one.
    const QSize frame(FrameAllowance.width(), FrameAllowance.height());
    // Each dimension is limited on its own. With 1366 x 728 available, the frame leaves 1358 x
    // 696, so the client area becomes 992 x 696 and the form scrolls vertically.
    client = client.boundedTo(available.size() - frame);
    resize(client);
    // move() places the frame's corner, not the client area's, so the rectangle that is centred
    // includes the frame.
    move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, client + frame, available).topLeft());
}

bool MainWindow::cameraSessionActive() const
{
    return m_photo->sessionRunning();
}

int MainWindow::jpegOffsetInBlob(const QByteArray& value)
{
    return photo::jpegOffsetInBlob(value);
}

void MainWindow::toggleCamera()
{
    ui::runGuarded(m_messages, [this] { m_photo->cameraButtonClicked(); });
}

void MainWindow::showPhotoOfRecord()
{
    ui::runGuarded(m_messages, [this] { m_photo->showCurrentRecordPhoto(); });
}

// Creates the search window on first use through the factory. The result is null when neither a
// window nor a factory has been set, so callers have to check it.
search::SearchWindow* MainWindow::searchWindow()
{
    if (!m_search && m_searchFactory)
        setSearchWindow(m_searchFactory());
    return m_search;
}

// Connects the search window to this one through three callbacks: load a record into the form,
// print the found list, and show a record's history. They capture this window, so they must not be
// called after it is gone.
void MainWindow::setSearchWindow(search::SearchWindow* search)
{
    m_search = search;
    if (!m_search)
        return;
    m_search->setRecordLoader([this](const QString& serialNo) {
        // Unless the operator agrees to drop unsaved typing, the chosen record is not loaded and
        // the form keeps what it shows.
        if (mayDiscardShownRecord())
            loadRecord(serialNo);
    });
    m_search->setListPrinter([this](const store::Statement& list) {
        // Read page by page as shown: the record in the form stays as it is.
        showReport(m_connection, list, m_messages, m_search);
    });
    m_search->setHistoryViewer(
        [this](const QString& serialNo) { showHistory(rowKeyOfSerialNo(m_connection, serialNo), m_search); });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Name lost the focus to another control of this window (not to a box or another window).
    if (event->type() == QEvent::FocusOut &&
        watched == m_form->field(QString::fromLatin1(store::schema::Name))) {
        // Opening a message box or switching to another program also takes the focus from Name.
        // Leaving those reasons out keeps the lookup from starting when the operator has not moved
        // on to another control.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            lookUpName();
    }
    // The event is passed on in either case: the lookup watches the focus change and does not
    // consume it.
    return QMainWindow::eventFilter(watched, event);
}

MainWindow::~MainWindow()
{
    // Done before the members are destroyed, so that Name losing the focus during teardown starts
    // no lookup.
    m_form->field(QString::fromLatin1(store::schema::Name))->removeEventFilter(this);
}

void MainWindow::buildToolbar()
{
    auto* bar = new QToolBar(QStringLiteral("工具栏"), this);
    bar->setObjectName(QStringLiteral("mainToolBar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setFixedHeight(ToolbarHeight);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->toggleViewAction()->setEnabled(false);
    // One row for each toolbar button. The rows give the order on the bar, while m_toolbarActions
    // is indexed by the enum value, so moving a row does not change what toolbarAction() returns.
    struct Command
    {
        ToolbarCommand command;
        const char* objectName;
        QString caption;
        void (MainWindow::*handler)();
    };
    const Command commands[] = {
        {ToolbarCommand::Search, "searchAction", QStringLiteral("查询"), &MainWindow::searchByDate},
        {ToolbarCommand::Print, "printAction", QStringLiteral("打印"), &MainWindow::printShownRecord},
        {ToolbarCommand::History, "historyAction", QStringLiteral("修改记录"),
         &MainWindow::showHistoryOfShownRecord},
        {ToolbarCommand::Statistics, "statisticsAction", QStringLiteral("统计"), &MainWindow::showStatistics},
        {ToolbarCommand::About, "aboutAction", QStringLiteral("关于"), &MainWindow::showAbout},
    };
    for (const Command& c : commands) {
        // Search is the first row, so a separator goes between buttons but not before the first
        // one.
        if (c.command != ToolbarCommand::Search)
            bar->addSeparator();
        QAction* action = bar->addAction(c.caption);
        action->setObjectName(QString::fromLatin1(c.objectName));
        action->setToolTip(c.caption);
        connect(action, &QAction::triggered, this, c.handler);
        m_toolbarActions[static_cast<int>(c.command)] = action;
    }
    // Stays in sight while the database may only be read.
    auto* spacer = new QWidget(bar);
    // The expanding spacer takes up the free width and pushes the banner to the right end of the
    // bar.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    auto* banner = new QLabel(QStringLiteral("只读：只能查询和打印"), bar);
    banner->setObjectName(QStringLiteral("readOnlyBanner"));
    banner->setStyleSheet(QStringLiteral("QLabel { color: #b00000; font-weight: bold; padding: 0 8px; }"));
    // A widget placed in a toolbar is shown and hidden through the action that addWidget()
    // returns, so the action is kept and not the label.
    m_readOnlyBanner = bar->addWidget(banner);
    m_readOnlyBanner->setVisible(false);
    addToolBar(Qt::TopToolBarArea, bar);
    // The default context menu of a main window lists its toolbars for hiding; this turns it off.
    setContextMenuPolicy(Qt::NoContextMenu);

    m_quickFindAction = new QAction(QStringLiteral("快速查找"), this);
    m_quickFindAction->setObjectName(QStringLiteral("quickFindAction"));
    m_quickFindAction->setShortcut(QKeySequence::Find);
    m_quickFindAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_quickFindAction, &QAction::triggered, this, &MainWindow::quickFind);
    // This action has no button. Adding it to the window is what makes its shortcut work.
    addAction(m_quickFindAction);
}

QAction* MainWindow::toolbarAction(ToolbarCommand command) const
{
    return m_toolbarActions[static_cast<int>(command)];
}

// Show events come again, for instance after the window was hidden. m_shownOnce makes sure that
// the database is opened for the first one only.
void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // Runs as the event loop starts, so that the window is on screen first.
    QTimer::singleShot(0, this, &MainWindow::startUp);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Stays true when nothing is unsaved, so the window then closes without a question.
    bool leave = true;
    ui::runGuarded(m_messages, [&] {
        // Only a Yes drops the typing: Enter, No and the box's close button keep the window.
        if (hasUnsavedChanges())
            leave = m_messages.askBeforeDiscarding(
                        QStringLiteral("当前记录还没有保存，确定不保存就退出吗？")) == ui::Answer::Yes;
    });
    if (!leave) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // Clear is the window's cancel button: Esc presses it wherever the focused
    // control leaves the key unused.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // click() emits the button's own signal, so Esc takes the same path as the mouse to
        // clearRecord() and drops the typing without asking. A disabled button ignores it.
        m_form->clearButton()->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::startUp()
{
    ui::runGuarded(m_messages, [this] {
        // openDatabase() has already told the operator why it failed, so the signal carries no
        // reason. No blank record is started then.
        if (!openDatabase()) {
            Q_EMIT startupFailed();
            return;
        }
        // Failures from here on reach the default error box; entry mode stays off.
        startBlankRecord();
    });
}

// Opens the connection, checks that it holds the expected table, and then decides between writing
// and reading only. False means that no database is open. A database that can only be read still
// gives true, with the reason left in m_writeRefusal.
bool MainWindow::openDatabase()
{
    try {
        m_connection.close();
        m_connection.setLockWait(m_options.lockWait);
        // A connection opened beforehand is taken over once. std::exchange empties the function,
        // so a later call of this method opens the database by its location.
        if (m_options.openedDatabase)
            m_connection.adopt(std::exchange(m_options.openedDatabase, nullptr)());
        else
            m_connection.open(m_options.database);
        if (!m_connection.table().exists())
            throw AppError(
                QStringLiteral("数据库 %1 中没有体检记录表 %2")
                    .arg(m_options.database.displayName(), QLatin1String(store::schema::TableName)));
        // Both checks come before upgradeDatabase(), which is the first step here that may change
        // the database.
        store::requireKnownVersion(m_connection);
        store::requireOwnSchema(m_connection);
    } catch (const std::exception& error) {
        // Closed so that a database that failed a check cannot be used by a later action.
        m_connection.close();
        ui::notifyFailure(m_messages, ConnectionFailed, reasonOf(error));
        return false;
    }
    m_writeRefusal = m_connection.writeRefusal();
    if (!m_writeRefusal.isEmpty())
        ui::notifyFailure(m_messages, QStringLiteral("体检数据库不能写入，只能查询和打印"), m_writeRefusal);
    else
        upgradeDatabase();
    // Set last because upgradeDatabase() can fill m_writeRefusal too.
    m_readOnlyBanner->setVisible(!m_writeRefusal.isEmpty());
    return true;
}

// Works in two stages with different consequences. If the upgrade is refused, fails or is
// cancelled, the session becomes read-only. If only the update of the search keys fails, the
// operator is told and saving stays possible.
void MainWindow::upgradeDatabase()
{
    // Saves into a database whose triggers are missing would go unlogged: it is only read then.
    if (const QString refusal = store::upgradeRefusal(m_connection); !refusal.isEmpty()) {
        m_writeRefusal = refusal;
        ui::notifyFailure(m_messages, QStringLiteral("数据库需要升级，本次只能查询和打印"), refusal);
        return;
    }
    // Held in an optional so that the progress box can be destroyed early, before a message
    // appears over the window.
    std::optional<ui::IndexProgress> progress(std::in_place, this);
    try {
        store::upgradeDatabase(m_connection, progress->callback());
    } catch (const std::exception& error) {
        // Read before the reset, because the flag goes with the progress object.
        const bool cancelled = progress->cancelled();
        progress.reset(); // closed before the message
        m_writeRefusal = QStringLiteral("数据库升级未完成");
        ui::notifyFailure(m_messages, QStringLiteral("数据库升级未完成，本次只能查询和打印"),
                          cancelled ? QStringLiteral("已取消，下次启动时再做") : reasonOf(error));
        return;
    }
    // Records written by other programs since the last start get their keys.
    try {
        store::drainSearchQueue(m_connection, progress->callback());
    } catch (const std::exception& error) {
        // m_writeRefusal is left alone here: the upgrade itself is complete, so records can still
        // be saved.
        const bool cancelled = progress->cancelled();
        progress.reset();
        ui::notifyFailure(m_messages, QStringLiteral("快速查找索引未更新完"),
                          cancelled ? QStringLiteral("已取消，查找时再做") : reasonOf(error));
    }
}

// True means that the action must stop and that the operator has already been told, under the
// given headline. Callers return without a message of their own.
bool MainWindow::refusedForReadOnlyDatabase(const QString& headline)
{
    if (m_writeRefusal.isEmpty())
        return false;
    ui::notifyFailure(m_messages, headline, m_writeRefusal);
    return true;
}

void MainWindow::newRecord()
{
    ui::runGuarded(m_messages, [this] {
        // Checked before the discard question, so that the operator is not asked to give up typing
        // for a record that cannot be started.
        if (refusedForReadOnlyDatabase(QStringLiteral("体检数据库不能写入，不能新增记录")))
            return;
        if (mayDiscardShownRecord())
            startBlankRecord();
    });
}

void MainWindow::clearRecord()
{
    // The operator's own discard: nothing is asked.
    ui::runGuarded(m_messages, [this] {
        if (!refusedForReadOnlyDatabase(QStringLiteral("体检数据库不能写入，不能新增记录")))
            startBlankRecord();
    });
}

// The question appears only when there is something to lose. An answer other than Yes keeps the
// record.
bool MainWindow::mayDiscardShownRecord()
{
    return !hasUnsavedChanges() || m_messages.askBeforeDiscarding(DiscardQuestion) == ui::Answer::Yes;
}

void MainWindow::refuseDateText(const QString& column, const QString& text)
{
    ui::runGuarded(m_messages, [&] {
        m_messages.notify(ui::MessageKind::Error,
                          QStringLiteral("%1“%2”不是有效的日期，请改正或清空。\n"
                                         "日期按 年-月-日 填写，例如 1990-01-31，也可写作 "
                                         "19900131、1990.1.31 或 1990/1/31。")
                              .arg(columnCaption(column), text));
    });
}

// Puts an empty record with today's date and the next serial number into the form. Callers settle
// beforehand whether the shown record may be dropped, since nothing is asked here.
void MainWindow::startBlankRecord()
{
    store::RecordDataset& record = recordDataset();
    m_unchangedValues.clear();
    record.startBlankRecord();
    record.setValue(QString::fromLatin1(store::schema::TestDate), QDateTime(m_options.today(), QTime(0, 0)));
    m_form->focusTarget(QString::fromLatin1(store::schema::Name))->setFocus(Qt::OtherFocusReason);
    m_entryMode = true;
    // Taken after the date is filled in, so that the preset date does not count as typing. This
    // snapshot is also the one that stands when no number can be offered.
    rememberUnchangedRecord();
    // A number is offered only for a record that can be saved.
    if (!m_writeRefusal.isEmpty())
        return;
    QString serialNo;
    try {
        runOnDatabase([&] { serialNo = nextSerialNumber(); });
    } catch (const std::exception& error) {
        // The blank record stays without a number, and Save refuses it.
        ui::notifyFailure(m_messages, QStringLiteral("无法生成新记录的序列号，这条记录不能保存"),
                          reasonOf(error));
        return;
    }
    record.setValue(QString::fromLatin1(store::schema::SerialNo), serialNo);
    // Taken again because the number has just changed the record. Otherwise an untouched blank
    // record would raise the discard question.
    rememberUnchangedRecord();
}

// Runs on the scratch dataset, which leaves the record in the form undisturbed.
QString MainWindow::nextSerialNumber()
{
    return nextSerialNo(m_scratch, m_options.today());
}

// Gives the record's values in the order of the schema's columns, in a form that two snapshots can
// be compared by. Without a current record the list is empty, which equals a cleared snapshot.
std::vector<QVariant> MainWindow::shownValues() const
{
    std::vector<QVariant> values;
    if (!m_record->isActive() || m_record->currentIndex() < 0)
        return values;
    for (const auto& column : store::schema::Columns) {
        QVariant value = m_record->value(QString::fromUtf8(column.name));
        // A field typed into and emptied again holds nothing new.
        if (value.typeId() == QMetaType::QString && value.toString().isEmpty())
            value = QVariant();
        values.push_back(value);
    }
    return values;
}

void MainWindow::rememberUnchangedRecord()
{
    m_unchangedValues = shownValues();
}

bool MainWindow::hasUnsavedChanges() const
{
    // Text in a date field that is no date is typing too, though the record holds no date for it.
    return shownValues() != m_unchangedValues || m_form->holdsInvalidDate();
}

// Looks at the text in the form rather than the value in the record. When it is empty, the
// operator is told and the focus goes to the field to fill in. The caller chains these checks with
// ||, so one missing field is reported at a time.
bool MainWindow::checkRequired(const char* column, const QString& message)
{
    if (!m_form->fieldText(QString::fromLatin1(column)).isEmpty())
        return true;
    m_messages.notify(ui::MessageKind::Error, message);
    m_form->focusTarget(QString::fromLatin1(column))->setFocus(Qt::OtherFocusReason);
    return false;
}

void MainWindow::saveRecord()
{
    ui::runGuarded(m_messages, [this] { save(); });
}

// Runs through the checks, the confirmation, the write, the success message and the print offer.
// Each early return leaves the record in the form as typed. The snapshot is renewed only after
// sendRecord() succeeds, so a failed save still counts as unsaved when the window is closed.
void MainWindow::save()
{
    if (!m_record->isActive())
        return;
    if (refusedForReadOnlyDatabase(QStringLiteral("体检数据库不能写入，不能保存记录")))
        return;
    const QString serialColumn = QString::fromLatin1(store::schema::SerialNo);
    // Kept from before the save, because the record may be stored under another number. The
    // comparison with savedAs below depends on it.
    const QString serialNo = m_record->value(serialColumn).toString();
    if (serialNo.isEmpty()) {
        m_messages.notify(ui::MessageKind::Error,
                          QStringLiteral("这条记录没有序列号，不能保存。\n请点击“新增”重新开始一条记录。"));
        return;
    }
    if (m_form->refuseInvalidDate())
        return;
    if (!checkRequired(store::schema::Name, QStringLiteral("请输入姓名!")) ||
        !checkRequired(store::schema::Sex, QStringLiteral("请输入性别!")) ||
        !checkRequired(store::schema::BirthDate, QStringLiteral("请输入出生日期!")))
        return;
    // Only No stops; Yes, Enter and the close button all go on.
    if (m_messages.ask(QStringLiteral("确认要保存吗？")) == ui::Answer::No)
        return;
    // Filled by sendRecord() only when the outcome had to be looked up after a lost connection.
    // Otherwise it stays empty and adds nothing to the message.
    QString note;
    if (!sendRecord(note))
        return;
    // Done before the messages, so that the stored record no longer counts as unsaved while they
    // are open.
    rememberUnchangedRecord();
    const QString savedAs = m_record->value(serialColumn).toString();
    // The operator writes the number on the laboratory sheet.
    if (savedAs == serialNo)
        m_messages.notify(ui::MessageKind::Information,
                          SaveSucceeded + QStringLiteral("\n序列号 %1").arg(savedAs) + note);
    else
        m_messages.notify(ui::MessageKind::Information,
                          SaveSucceeded +
                              QStringLiteral("\n序列号 %1 已被其他工作站使用，这条记录已保存为 %2。\n"
                                             "请按 %2 登记。")
                                  .arg(serialNo, savedAs) +
                              note);
    // The record is in the table: what follows reports its own failures, never as a failed save.
    offerPrintingOfSavedRecord();
    // Comes after the print offer, because printing reads the saved record from m_record.
    startBlankRecord();
}

// Returns true only when the record is known to be in the table. A plain save returns from the
// first part. A save with an unknown outcome goes on to the second part, either directly after the
// failed commit or at the next call, where hasUnsettledSave() skips sending. This keeps one record
// from being stored twice.
bool MainWindow::sendRecord(QString& note)
{
    // A save whose COMMIT went unanswered is looked up before anything is sent again.
    if (!m_record->hasUnsettledSave()) {
        // Another program's lock is waited for where the operator sees it and may give up.
        LockWaitBox lockWait(this);
        m_record->setLockWaiter([&lockWait] { return lockWait.waitAMoment(); });
        // The waiter refers to the local lockWait, so it must not outlive this block. The guard is
        // declared later and therefore runs first, clearing the waiter before the box is
        // destroyed, also on an exception or early return.
        const auto noWaiter = qScopeGuard([this] { m_record->setLockWaiter({}); });
        try {
            runOnDatabase([this] {
                // Lives inside the work, so the wait cursor is gone again before a question or
                // failure message from outside it appears.
                const BusyCursor busy;
                m_record->save();
            });
            return true;
        } catch (const store::CommitOutcomeUnknown&) {
            // Told below, once it is known whether the record got saved.
        } catch (const store::WriteCancelled&) {
            // No message here: the operator gave up the wait and knows about it.
            return false; // the record stays in the window, unsaved
        } catch (const std::exception& error) {
            // Other exceptions can arrive here as well. The cast gives null for them, and the
            // extra advice about the connection is then left out.
            const auto* stored = dynamic_cast<const store::StoreError*>(&error);
            const bool lost = stored && stored->kind() == store::FailureKind::ConnectionLost;
            ui::notifyFailure(
                m_messages, SaveFailed,
                reasonOf(error) +
                    (lost ? QStringLiteral("\n这条记录没有保存，仍在窗口中；连接恢复后请再点“保存”。")
                          : QString()));
            return false;
        }
    }
    auto outcome = store::RecordDataset::SaveOutcome::NotSaved;
    try {
        // Reached only with an open outcome. If this throws, it is still unknown whether the
        // record exists, so the message must not claim either result.
        runOnDatabase([&] {
            const BusyCursor busy;
            outcome = m_record->settleUnsettledSave();
        });
    } catch (const std::exception& error) {
        ui::notifyFailure(
            m_messages, SaveFailed,
            QStringLiteral("保存时与数据库服务器的连接断开，无法查明这条记录是否已经保存。\n"
                           "记录仍在窗口中；连接恢复后再点“保存”，程序先查明结果，不会重复保存。\n") +
                reasonOf(error));
        return false;
    }
    // The record is known to be missing from the table, so sending it again cannot duplicate it.
    // That is left to the operator's next Save.
    if (outcome == store::RecordDataset::SaveOutcome::NotSaved) {
        ui::notifyFailure(m_messages, SaveFailed,
                          QStringLiteral("保存时与数据库服务器的连接断开；重新连接后查明这条记录没有保存。\n"
                                         "记录仍在窗口中，请再点“保存”。"));
        return false;
    }
    note = QStringLiteral("\n（保存时与数据库服务器的连接断开过，重新连接后已查明这条记录已经保存。）");
    return true;
}

// Common way to the database for work that should survive a lost connection. The work may be run
// again after reconnecting, so what is passed here should be repeatable from its start; the
// searches below set their statement inside it for that reason.
void MainWindow::runOnDatabase(const std::function<void()>& work)
{
    m_connection.runReconnecting(work, ui::connectionRetryQuestion(m_messages));
}

void MainWindow::offerPrintingOfSavedRecord()
{
    if (m_messages.ask(QStringLiteral("要打印吗？")) == ui::Answer::Yes)
        showReport(*m_record, m_messages, this);
}

void MainWindow::printShownRecord()
{
    ui::runGuarded(m_messages, [this] {
        // Entry mode stays on until loadRecord() fetches a stored record, so a new record is
        // printed from the offer after its save and not from here.
        if (m_entryMode) {
            m_messages.notify(ui::MessageKind::Error, QStringLiteral("当前数据还没有保存,请先保存后再打印"));
            return;
        }
        showReport(*m_record, m_messages, this);
    });
}

void MainWindow::showHistoryOfShownRecord()
{
    ui::runGuarded(m_messages, [this] {
        // A record without a row key is not in the table yet and so has no history.
        const QVariant key = m_record->rowKey();
        if (!key.isValid() || key.isNull()) {
            m_messages.notify(ui::MessageKind::Error, QStringLiteral("当前数据还没有保存，没有修改记录"));
            return;
        }
        showHistory(key, this);
    });
}

void MainWindow::showHistory(const QVariant& rowKey, QWidget* over)
{
    // Tested here as well, because the search window's callback passes the key it looked up
    // straight to this method.
    if (!rowKey.isValid() || rowKey.isNull()) {
        m_messages.notify(ui::MessageKind::Information, QStringLiteral("这条记录没有修改记录"));
        return;
    }
    RecordHistoryWindow window(m_connection, rowKey, m_messages, over);
    window.exec();
}

void MainWindow::showStatistics()
{
    // Without a function set for it, the button does nothing.
    if (m_showStatistics)
        ui::runGuarded(m_messages, m_showStatistics);
}

void MainWindow::searchByDate()
{
    ui::runGuarded(m_messages, [this] { searchRecordsOfDate(); });
}

void MainWindow::quickFind()
{
    ui::runGuarded(m_messages, [this] {
        if (search::SearchWindow* window = searchWindow())
            window->showForQuickFind();
    });
}

// Lists the records of the date typed in the form. An empty date field ends it quietly, before the
// search window is even created; text that is no date is reported.
void MainWindow::searchRecordsOfDate()
{
    const QString text = m_form->fieldText(QString::fromLatin1(store::schema::TestDate));
    search::SearchWindow* window = text.isEmpty() ? nullptr : searchWindow();
    if (!window)
        return;
    store::SearchDataset& found = window->searchDataset();
    const auto date = NullableDateEdit::parse(text);
    if (!date || date->isNull()) {
        // Closed first, so that the result of an earlier search does not stay behind. The
        // exception ends in the guard around searchByDate().
        found.close();
        throw AppError(QStringLiteral("“%1”不是有效的日期").arg(text));
    }
    runOnDatabase([&] {
        found.replaceStatement(store::statements::recordsByTestDate(*date));
        found.open();
    });
    window->showModally(QStringLiteral("体检日期 ") + QLocale().toString(*date, QLocale::ShortFormat));
}

void MainWindow::lookUpName()
{
    ui::runGuarded(m_messages, [this] { lookUpEarlierExaminations(); });
}

// Runs when Name loses the focus and shows earlier records under the same name. It applies only in
// entry mode: for a loaded record, moving through the fields would otherwise bring up the search
// each time.
void MainWindow::lookUpEarlierExaminations()
{
    const QString name = m_form->fieldText(QString::fromLatin1(store::schema::Name));
    search::SearchWindow* window = name.isEmpty() || !m_entryMode ? nullptr : searchWindow();
    if (!window)
        return;
    // The count comes from the scratch dataset, the list from the search dataset.
    store::Statement byName = store::statements::recordsByName(name);
    store::Statement count = byName;
    // The copy keeps the condition of the full query but reads one column, which is enough for
    // counting rows.
    count.selectList = QStringLiteral("\"SerialNo\"");
    runOnDatabase([&] {
        m_scratch.replaceStatement(count);
        m_scratch.open();
        window->searchDataset().replaceStatement(byName);
        window->searchDataset().open();
    });
    // Without a match nothing is shown, and the operator goes on typing undisturbed.
    if (m_scratch.recordCount() > 0)
        window->showModally(QStringLiteral("姓名“%1”").arg(name));
}

// Replaces the record in the form with the stored one. Unsaved typing is lost, so the caller has
// to ask first, as the loader in setSearchWindow() does.
void MainWindow::loadRecord(const QString& serialNo)
{
    m_unchangedValues.clear();
    runOnDatabase([&] {
        m_record->replaceStatement(store::statements::recordBySerialNo(serialNo));
        m_record->open();
    });
    // Set after the query, so that a failed load does not turn entry mode off. From here on
    // printing is allowed and leaving Name starts no lookup.
    m_entryMode = false;
    rememberUnchangedRecord();
}

void MainWindow::showAbout()
{
    ui::runGuarded(m_messages, [this] {
        if (m_about)
            m_about->exec();
    });
}

} // namespace tervalo::app
