// SPDX-License-Identifier: GPL-3.0-or-later

#include "DeviceCamera.h"

#include "TestPatternCamera.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

namespace tervalo::photo {

// Shows the system's first video input live in a widget and hands out its newest frame as a still.
// start() joins camera, session and preview; from then on the preview's sink refreshes m_lastFrame
// and camera errors land in m_error. currentFrame() only turns that stored state into a picture or
// a CameraError. A non-null m_camera marks the camera as running until stop() resets it.
DeviceCamera::DeviceCamera(QObject* parent) : Camera(parent) {}

DeviceCamera::~DeviceCamera()
{
    stop();
}

void DeviceCamera::start(QWidget* parent, const QRect& rect)
{
    // Ends an earlier run before looking for inputs, so a failed start leaves the camera closed.
    stop();
    const auto inputs = QMediaDevices::videoInputs();
    if (inputs.isEmpty())
        throw CameraError(QStringLiteral("没有找到摄像头。请连接摄像头，或在照片上单击右键从文件导入照片。"));

    m_error.clear();
    m_lastFrame = QImage();
    m_camera = new QCamera(inputs.first(), this);
    m_session = new QMediaCaptureSession(this);
    m_session->setCamera(m_camera);
    m_preview = new QVideoWidget(parent);
    m_preview->setObjectName(QStringLiteral("cameraPreview"));
    m_preview->setAspectRatioMode(Qt::IgnoreAspectRatio);
    m_preview->setGeometry(rect);
    m_session->setVideoOutput(m_preview.data());
    // Keep the newest frame: the second click takes it.
    connect(m_preview->videoSink(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        if (frame.isValid())
            m_lastFrame = frame.toImage();
    });
    connect(m_camera, &QCamera::errorOccurred, this,
            [this](QCamera::Error, const QString& text) { m_error = text; });
    m_preview->show();
    m_preview->raise();
    m_camera->start();
    if (m_camera->error() != QCamera::NoError) {
        // The text is fetched first because stop() deletes the camera that reports it.
        const QString text = m_camera->errorString();
        stop();
        throw CameraError(QStringLiteral("摄像头无法启动：%1").arg(text));
    }
}

QImage DeviceCamera::currentFrame()
{
    if (!m_camera)
        throw CameraError(QStringLiteral("摄像头没有打开"));
    // An error wins over a frame already kept, so no stale picture is returned.
    if (!m_error.isEmpty())
        throw CameraError(QStringLiteral("摄像头出错：%1。照片未保存。").arg(m_error));
    if (m_lastFrame.isNull())
        throw CameraError(QStringLiteral("摄像头没有送来画面，照片未保存。"));
    return m_lastFrame;
}

void DeviceCamera::stop()
{
    if (m_camera)
        m_camera->stop();
    // If the parent widget has already destroyed the preview, the QPointer is null and the delete
    // does nothing.
    delete m_preview.data();
    m_preview = nullptr;
    delete m_session;
    m_session = nullptr;
    delete m_camera;
    m_camera = nullptr;
}

bool DeviceCamera::isRunning() const
{
    return m_camera != nullptr;
}

std::unique_ptr<Camera> makeCamera(CameraKind kind)
{
    if (kind == CameraKind::TestPattern)
        return std::make_unique<TestPatternCamera>();
    return std::make_unique<DeviceCamera>();
}

} // namespace tervalo::photo
