// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "common/MessageError.h"
#include <QImage>
#include <QObject>
#include <QRect>

#include <QString>
#include <memory>

class QWidget;

namespace tervalo::photo {

// A camera that is missing, does not start or sends no picture.
class CameraError : public MessageError
{
  public:
    using MessageError::MessageError;
};

// A camera as the entry form uses it: a live preview over the photo box
// between start and stop, and the current frame on demand.
class Camera : public QObject
{
    Q_OBJECT
  public:
    using QObject::QObject;

    // Shows the live preview as a child of `parent` at `rect`. Throws
    // CameraError when there is no camera or it does not start.
    virtual void start(QWidget* parent, const QRect& rect) = 0;
    // The frame the preview shows now. Throws CameraError when none has come.
    virtual QImage currentFrame() = 0;
    // Ends the preview; the next start begins afresh.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

enum class CameraKind { Device, TestPattern };

std::unique_ptr<Camera> makeCamera(CameraKind kind);

} // namespace tervalo::photo
