#include "MainWindow.h"

#include "AppError.h"

#include "RecordPhoto.h"
#include "ReportPrinting.h"
#include "SerialNumberGenerator.h"
#include "app/messages/OperatorMessages.h"
#include "form/EntryForm.h"
#include "form/NullableDateEdit.h"
#include "photo/JpegCodec.h"
#include "search/SearchWindow.h"
#include "store/Schema.h"
#include "store/Statement.h"
#include "store/StoreError.h"

#include <QAction>
#include <QDialog>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QToolBar>

namespace tervalo::app {

namespace {
const QString ConnectionFailed = QStringLiteral("体检数据库连接失败，请检查!");
}

MainWindow::MainWindow(ui::OperatorMessages& messages, MainWindowOptions options, QWidget* parent)
    : QMainWindow(parent), m_messages(messages), m_options(std::move(options)),
      m_record(std::make_unique<store::RecordDataset>(m_connection)), m_scratch(m_connection)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Tervalo"));
    buildToolbar();
    m_form = new EntryForm(*m_record, m_options.today, this);
    setCentralWidget(m_form);
    // The designed client area; the frame around it makes the 1000 x 735 window.
    resize(992, 701);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - frameGeometry().center() + pos());

    connect(m_form->newButton(), &QPushButton::clicked, this, &MainWindow::newRecord);
    connect(m_form->saveButton(), &QPushButton::clicked, this, &MainWindow::saveRecord);
    connect(m_form->clearButton(), &QPushButton::clicked, this, &MainWindow::clearRecord);
    m_form->field(QString::fromLatin1(store::schema::Name))->installEventFilter(this);

    m_photo = new RecordPhoto({m_record.get(), m_form->photoBox(), m_form->cameraButton(), this,
                               // The hidden panel's rectangle, taken in this window's coordinates.
                               m_form->previewPanel()->geometry()},
                              m_messages, m_options.camera(), this);
    connect(m_form->cameraButton(), &QPushButton::clicked, this, &MainWindow::toggleCamera);
    connect(m_record.get(), &store::RecordDataset::arrivedAtRecord, this, &MainWindow::showPhotoOfRecord);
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
    m_photo->cameraButtonClicked();
}

void MainWindow::showPhotoOfRecord()
{
    m_photo->showCurrentRecordPhoto();
}

search::SearchWindow* MainWindow::searchWindow()
{
    if (!m_search && m_searchFactory)
        setSearchWindow(m_searchFactory());
    return m_search;
}

void MainWindow::setSearchWindow(search::SearchWindow* search)
{
    m_search = search;
    if (!m_search)
        return;
    m_search->setRecordLoader([this](const QString& serialNo) { loadRecord(serialNo); });
    m_search->setListPrinter([this](const store::Statement& list) {
        // Read page by page as shown: the record in the form stays as it is.
        showReport(m_connection, list, m_messages, m_search);
    });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Name lost the focus to another control of this window (not to a box or another window).
    if (event->type() == QEvent::FocusOut &&
        watched == m_form->field(QString::fromLatin1(store::schema::Name))) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            lookUpName();
    }
    return QMainWindow::eventFilter(watched, event);
}

MainWindow::~MainWindow()
{
    m_form->field(QString::fromLatin1(store::schema::Name))->removeEventFilter(this);
}

void MainWindow::buildToolbar()
{
    auto* bar = new QToolBar(QStringLiteral("工具栏"), this);
    bar->setObjectName(QStringLiteral("mainToolBar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setFixedHeight(26);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->toggleViewAction()->setEnabled(false);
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
        {ToolbarCommand::About, "aboutAction", QStringLiteral("关于"), &MainWindow::showAbout},
    };
    for (const Command& c : commands) {
        if (c.command != ToolbarCommand::Search)
            bar->addSeparator();
        QAction* action = bar->addAction(c.caption);
        action->setObjectName(QString::fromLatin1(c.objectName));
        action->setToolTip(c.caption);
        connect(action, &QAction::triggered, this, c.handler);
        m_toolbarActions[static_cast<int>(c.command)] = action;
    }
    addToolBar(Qt::TopToolBarArea, bar);
    setContextMenuPolicy(Qt::NoContextMenu);
}

QAction* MainWindow::toolbarAction(ToolbarCommand command) const
{
    return m_toolbarActions[static_cast<int>(command)];
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // Runs as the event loop starts, so that the window is on screen first.
    QTimer::singleShot(0, this, &MainWindow::startUp);
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // Clear is the window's cancel button: Esc presses it wherever the focused
    // control leaves the key unused.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_form->clearButton()->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::startUp()
{
    try {
        m_connection.close();
        m_connection.open(m_options.database);
    } catch (const std::exception&) {
        m_messages.notify(ui::MessageKind::Error, ConnectionFailed);
        Q_EMIT startupFailed();
        return;
    }
    // Failures from here on reach the default error box; entry mode stays off.
    startBlankRecord(store::statements::noRecordAtStartup());
}

void MainWindow::newRecord()
{
    startBlankRecord(store::statements::noRecordForNew());
}

void MainWindow::clearRecord()
{
    m_form->newButton()->click();
}

void MainWindow::startBlankRecord(const store::Statement& noRecord)
{
    store::RecordDataset& record = recordDataset();
    record.replaceStatement(noRecord);
    record.open();
    record.edit();
    record.setValue(QString::fromLatin1(store::schema::TestDate), QDateTime(m_options.today(), QTime(0, 0)));
    record.setValue(QString::fromLatin1(store::schema::SerialNo), nextSerialNumber());
    m_form->focusTarget(QString::fromLatin1(store::schema::Name))->setFocus(Qt::OtherFocusReason);
    m_entryMode = true;
}

QString MainWindow::nextSerialNumber()
{
    return nextSerialNo(m_scratch, m_options.today());
}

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
    if (!m_record->isActive())
        return;
    if (!checkRequired(store::schema::Name, QStringLiteral("请输入姓名!")) ||
        !checkRequired(store::schema::Sex, QStringLiteral("请输入性别!")) ||
        !checkRequired(store::schema::BirthDate, QStringLiteral("请输入出生日期!")))
        return;
    // Only No stops; Yes, Enter and the close button all go on.
    if (m_messages.ask(QStringLiteral("确认要保存吗？")) == ui::Answer::No)
        return;
    try {
        m_record->save();
        m_messages.notify(ui::MessageKind::Information, QStringLiteral("保存成功"));
        offerPrintingOfSavedRecord();
        newRecord();
    } catch (const std::exception&) {
        m_messages.notify(ui::MessageKind::Error, QStringLiteral("保存错误"));
    }
}

void MainWindow::offerPrintingOfSavedRecord()
{
    if (m_messages.ask(QStringLiteral("要打印吗？")) == ui::Answer::Yes)
        showReport(*m_record, m_messages, this);
}

void MainWindow::printShownRecord()
{
    if (m_entryMode) {
        m_messages.notify(ui::MessageKind::Error, QStringLiteral("当前数据还没有保存,请先保存后再打印"));
        return;
    }
    showReport(*m_record, m_messages, this);
}

void MainWindow::searchByDate()
{
    const QString text = m_form->fieldText(QString::fromLatin1(store::schema::TestDate));
    search::SearchWindow* window = text.isEmpty() ? nullptr : searchWindow();
    if (!window)
        return;
    store::SearchDataset& found = window->searchDataset();
    const auto date = NullableDateEdit::parse(text);
    if (!date || date->isNull()) {
        found.close();
        throw AppError(QStringLiteral("“%1”不是有效的日期").arg(text));
    }
    found.replaceStatement(store::statements::recordsByTestDate(*date));
    found.open();
    window->showModally();
}

void MainWindow::lookUpName()
{
    const QString name = m_form->fieldText(QString::fromLatin1(store::schema::Name));
    search::SearchWindow* window = name.isEmpty() || !m_entryMode ? nullptr : searchWindow();
    if (!window)
        return;
    // The count comes from the scratch dataset, the list from the search dataset.
    store::Statement byName = store::statements::recordsByName(name);
    store::Statement count = byName;
    count.selectList = QStringLiteral("\"SerialNo\"");
    m_scratch.replaceStatement(count);
    m_scratch.open();
    window->searchDataset().replaceStatement(byName);
    window->searchDataset().open();
    if (m_scratch.recordCount() > 0)
        window->showModally();
}

void MainWindow::loadRecord(const QString& serialNo)
{
    m_record->replaceStatement(store::statements::recordBySerialNo(serialNo));
    m_record->open();
    m_entryMode = false;
}

void MainWindow::showAbout()
{
    if (m_about)
        m_about->exec();
}

} // namespace tervalo::app
