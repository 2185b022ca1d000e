// SPDX-License-Identifier: GPL-3.0-or-later

#include "RecordPhoto.h"

#include "messages/HandlerGuard.h"
#include "messages/OperatorMessages.h"
#include "photo/Camera.h"
#include "photo/JpegCodec.h"
#include "photo/PhotoBox.h"
#include "photo/StoredPhoto.h"
#include "store/RecordDataset.h"
#include "store/Schema.h"

#include <QImageReader>
#include <QMenu>
#include <QPushButton>

namespace tervalo::app {

namespace {

const QString PicColumn = QString::fromLatin1(store::schema::Pic);
const QString TakeCaption = QStringLiteral("拍照");
const QString SaveCaption = QStringLiteral("保存");

// Builds the dialog's filter from the formats Qt can read on this computer, so installed image
// plugins count too. With jpg and png alone it gives "图像文件 (*.jpg *.png)".
QString imageFileFilter()
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return QStringLiteral("图像文件 (%1)").arg(patterns.join(QLatin1Char(' ')));
}

} // namespace

RecordPhoto::RecordPhoto(Parts parts, ui::OperatorMessages& messages, std::unique_ptr<photo::Camera> camera,
                         QObject* parent)
    : QObject(parent), m_parts(parts), m_messages(messages), m_camera(std::move(camera))
{
    // Without this policy the box would not emit customContextMenuRequested, and the menu below
    // would never open.
    m_parts.box->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_parts.box, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ui::runGuarded(m_messages, [&] { showContextMenu(at); }); });
}

RecordPhoto::~RecordPhoto() = default;

void RecordPhoto::showCurrentRecordPhoto()
{
    const QVariant value = m_parts.record->value(PicColumn);
    // The box never shows a photo that is not the current record's.
    m_parts.box->clear();
    // An invalid value means the record has no photo, and the box stays empty without a message.
    if (!value.isValid())
        return;
    const photo::StoredPhoto decoded = photo::decodeStoredPhoto(value.toByteArray());
    if (!decoded.image.isNull()) {
        m_parts.box->setImage(decoded.image);
    } else if (!decoded.problem.isEmpty()) {
        // The record itself is fine: it loads, without its picture.
        m_messages.notify(ui::MessageKind::Error,
                          QStringLiteral("此记录的照片已损坏，无法显示（%1）。").arg(decoded.problem));
    }
}

// One button with two states, kept in m_session: the first click starts the preview, the second
// takes the still and stores it in the record.
void RecordPhoto::cameraButtonClicked()
{
    if (!m_parts.record->isActive())
        return;
    if (!m_session) {
        // When the start fails, m_session and the caption are unchanged, so the next click simply
        // tries again.
        try {
            m_camera->start(m_parts.previewParent, m_parts.previewRect);
        } catch (const photo::CameraError& e) {
            m_messages.notify(ui::MessageKind::Error, QString::fromUtf8(e.what()));
            return;
        }
        m_session = true;
        m_parts.cameraButton->setText(SaveCaption);
        return;
    }
    // Reset before the frame is fetched, so a failed grab also leaves the button ready for a new
    // preview.
    m_session = false;
    m_parts.cameraButton->setText(TakeCaption);
    QImage still;
    try {
        // The frame has to be fetched while the camera still runs; both the failure path and the
        // normal one stop it afterwards.
        still = m_camera->currentFrame();
    } catch (const photo::CameraError& e) {
        m_camera->stop();
        m_messages.notify(ui::MessageKind::Error, QString::fromUtf8(e.what()));
        return;
    }
    m_camera->stop();
    storeStill(still);
}

// Shared by the camera and the file import. The photo goes into the record being edited, and
// reaches the table only when that record is saved.
void RecordPhoto::storeStill(const QImage& still)
{
    const QByteArray jpeg = photo::encodeJpeg(still);
    store::RecordDataset& record = *m_parts.record;
    record.edit();
    record.setValue(PicColumn, jpeg);
    // The box shows what was stored, as any later load will show it.
    m_parts.box->setImage(photo::decodeJpeg(jpeg));
}

void RecordPhoto::importFromFile()
{
    if (!m_parts.record->isActive() || m_parts.record->currentIndex() < 0)
        return;
    const QString path = m_messages.chooseFileToOpen(QStringLiteral("从文件导入照片"), imageFileFilter());
    if (path.isEmpty())
        return;
    QImageReader reader(path);
    // Must be set before read(): it applies the orientation noted in the file, without which a
    // photo taken with the camera turned would lie on its side.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        m_messages.notify(ui::MessageKind::Error,
                          QStringLiteral("无法读取图像文件“%1”：%2").arg(path, reader.errorString()));
        return;
    }
    storeStill(image);
}

void RecordPhoto::deletePhoto()
{
    store::RecordDataset& record = *m_parts.record;
    // Tested in this order so that the value is read only from an active dataset standing on a
    // record.
    if (!record.isActive() || record.currentIndex() < 0 || !record.value(PicColumn).isValid())
        return;
    if (m_messages.ask(QStringLiteral("要删除这张照片吗？")) != ui::Answer::Yes)
        return;
    record.edit();
    // An invalid QVariant is the same "no photo" that showCurrentRecordPhoto tests for.
    record.setValue(PicColumn, QVariant());
    m_parts.box->clear();
}

void RecordPhoto::showContextMenu(const QPoint& at)
{
    QMenu menu(m_parts.box);
    menu.setObjectName(QStringLiteral("photoMenu"));
    QAction* import = menu.addAction(QStringLiteral("从文件导入照片…"));
    QAction* remove = menu.addAction(QStringLiteral("删除照片"));
    // Greyed out when there is nothing to delete; deletePhoto still makes its own check.
    remove->setEnabled(m_parts.record->value(PicColumn).isValid());
    // exec() waits for the choice and gives null when the menu is dismissed, which matches neither
    // action below.
    QAction* chosen = menu.exec(m_parts.box->mapToGlobal(at));
    if (chosen == import)
        importFromFile();
    else if (chosen == remove)
        deletePhoto();
}

} // namespace tervalo::app
