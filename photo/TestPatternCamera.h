// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Camera.h"

#include <QPointer>
#include <functional>

class QTimer;

namespace tervalo::photo {

// A camera without hardware: a moving synthetic picture with the time in it,
// for tests and for showing the program on a machine without a camera.
class TestPatternCamera : public Camera
{
    Q_OBJECT
  public:
    static constexpr QSize FrameSize{640, 480};

    explicit TestPatternCamera(QObject* parent = nullptr);
    ~TestPatternCamera() override;

    void start(QWidget* parent, const QRect& rect) override;
    QImage currentFrame() override;
    void stop() override;
    bool isRunning() const override { return m_preview != nullptr; }

    QWidget* preview() const { return m_preview; }
    // The picture at a moment in its animation.
    static QImage frameAt(int tick, const QTime& time);

  private:
    QPointer<QWidget> m_preview;
    QTimer* m_timer = nullptr;
    int m_tick = 0;
};

} // namespace tervalo::photo
