// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Camera.h"

#include <QPointer>

class QCamera;
class QMediaCaptureSession;
class QVideoWidget;

namespace tervalo::photo {

// The first video input of the system, through Qt Multimedia.
class DeviceCamera : public Camera
{
    Q_OBJECT
  public:
    explicit DeviceCamera(QObject* parent = nullptr);
    ~DeviceCamera() override;

    void start(QWidget* parent, const QRect& rect) override;
    QImage currentFrame() override;
    void stop() override;
    bool isRunning() const override;

  private:
    QCamera* m_camera = nullptr;
    QMediaCaptureSession* m_session = nullptr;
    QPointer<QVideoWidget> m_preview;
    QImage m_lastFrame;
    QString m_error;
};

} // namespace tervalo::photo
