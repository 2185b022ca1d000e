// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QRect>
#include <memory>

class QPushButton;
class QWidget;

namespace tervalo::store {
class RecordDataset;
}
namespace tervalo::photo {
class Camera;
class PhotoBox;
} // namespace tervalo::photo
namespace tervalo::ui {
class OperatorMessages;
}

namespace tervalo::app {

// The photo of the main window's record: shown in the photo box when the
// record dataset arrives at a record, taken with the camera in two clicks,
// imported from a file or deleted. A still goes into PIC of whichever record
// is current when it is taken; it reaches the table only through Save.
class RecordPhoto : public QObject
{
    Q_OBJECT
  public:
    struct Parts
    {
        store::RecordDataset* record;
        photo::PhotoBox* box;
        QPushButton* cameraButton;
        QWidget* previewParent; // the entry panel, so that the preview scrolls with it
        QRect previewRect;      // in the preview parent's coordinates
    };

    RecordPhoto(Parts parts, ui::OperatorMessages& messages, std::unique_ptr<photo::Camera> camera,
                QObject* parent = nullptr);
    ~RecordPhoto() override;

    bool sessionRunning() const { return m_session; }
    photo::Camera& camera() { return *m_camera; }

    // The camera button: the first click starts the preview, the second takes the still.
    void cameraButtonClicked();
    // Shows the current record's photo, or empties the box when it has none.
    void showCurrentRecordPhoto();
    void importFromFile();
    void deletePhoto();

  private:
    void storeStill(const QImage& still);
    void showContextMenu(const QPoint& at);

    Parts m_parts;
    ui::OperatorMessages& m_messages;
    std::unique_ptr<photo::Camera> m_camera;
    bool m_session = false;
};

} // namespace tervalo::app
