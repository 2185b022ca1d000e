/*
 * Opens the database once the main window is on screen and puts a blank, dated and numbered record
 * into edit mode. The first show event queues FormShow, which opens the connection and then shares
 * startBlankRecord with the New button. The record dataset and the scratch dataset use one
 * connection; the scratch one looks up serial numbers, so the record being edited keeps its own
 * query.
 */
#include "TMainFrm.h"

#include "OperatorMessages.h"
#include "SerialNumberGenerator.h"
#include "store/Schema.h"
#include "store/Statement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

namespace tervalo::app {

namespace {
const QString ConnectionFailed = QStringLiteral("体检数据库连接失败，请检查!");
}

// The datasets are built on m_connection, so it must stay declared before them; it is then also
// destroyed after them.
TMainFrm::TMainFrm(ui::OperatorMessages& messages, MainWindowOptions options, QWidget* parent)
    : QMainWindow(parent),
      m_messages(messages),
      m_options(std::move(options)),
      m_record(std::make_unique<store::RecordDataset>(m_connection)),
      m_scratch(m_connection)
{
    setObjectName(QStringLiteral("MainFrm"));
    setWindowTitle(QStringLiteral("Tervalo"));
    resize(1000, 735);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TMainFrm::~TMainFrm() = default;

void TMainFrm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // Runs as the event loop starts, so that the window is on screen first.
    QTimer::singleShot(0, this, &TMainFrm::FormShow);
}

void TMainFrm::FormShow()
{
    try {
        // Only the opening is guarded here: a failure tells the operator, emits startupFailed and
        // leaves no record started.
        m_connection.close();
        m_connection.open(m_options.database);
    } catch (const std::exception&) {
        m_messages.notify(ui::MessageKind::Error, ConnectionFailed);
        Q_EMIT startupFailed();
        return;
    }
    // Failures from here on reach the default error box; entry mode stays off.
    startBlankRecord(store::statements::noRecordAtStartup());
    m_cameraSession = false;
}

void TMainFrm::Button1Click()
{
    startBlankRecord(store::statements::noRecordForNew());
}

void TMainFrm::startBlankRecord(const store::Statement& noRecord)
{
    store::RecordDataset& record = ADOQueryTervalo();
    record.replaceStatement(noRecord);
    // The dataset must be open and in edit mode before the values are set.
    record.open();
    record.edit();
    record.setValue(QString::fromLatin1(store::schema::TestDate), QDateTime(m_options.today(), QTime(0, 0)));
    record.setValue(QString::fromLatin1(store::schema::SerialNo), GetSerialNo());
    focusField(store::schema::Name);
    // Set last, so an exception in an earlier step leaves the mode as it was.
    m_entryMode = true;
}

QString TMainFrm::GetSerialNo()
{
    return nextSerialNo(m_scratch, m_options.today());
}

void TMainFrm::focusField(const char* objectName)
{
    if (auto* field = findChild<QWidget*>(QString::fromUtf8(objectName)))
        field->setFocus(Qt::OtherFocusReason);
}

} // namespace tervalo::app
