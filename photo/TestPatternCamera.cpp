// SPDX-License-Identifier: GPL-3.0-or-later

#include "TestPatternCamera.h"

#include <QLabel>
#include <QPainter>
#include <QTime>
#include <QTimer>
#include <QWidget>
#include <cmath>

namespace tervalo::photo {

namespace {

// Paints the current frame scaled into itself.
class PatternPreview : public QWidget
{
    Q_OBJECT

  public:
    // The function runs at each paint and may capture its camera, so the preview must not outlive
    // that camera; TestPatternCamera::stop() deletes it.
    PatternPreview(QWidget* parent, std::function<QImage()> frame)
        : QWidget(parent), m_frame(std::move(frame))
    {}

  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(rect(), m_frame()); }

  private:
    std::function<QImage()> m_frame;
};

} // namespace

TestPatternCamera::TestPatternCamera(QObject* parent) : Camera(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(66); // a preview frame every 66 ms
    connect(m_timer, &QTimer::timeout, this, [this] {
        ++m_tick;
        // The QPointer is null once the preview is gone, even if its parent destroyed it while the
        // timer runs.
        if (m_preview)
            m_preview->update();
    });
}

TestPatternCamera::~TestPatternCamera()
{
    stop();
}

QImage TestPatternCamera::frameAt(int tick, const QTime& time)
{
    QImage image(FrameSize, QImage::Format_RGB32);
    QPainter p(&image);
    // Colour bars that drift sideways, a ball that circles, and the clock.
    const QColor bars[] = {Qt::white,   Qt::yellow, Qt::cyan, Qt::green,
                           Qt::magenta, Qt::red,    Qt::blue, Qt::black};
    const int barWidth = FrameSize.width() / 8;
    // The bars move 4 pixels a tick and repeat after 160 ticks. At tick 30 the shift is 120: the
    // first bar starts at -40 in yellow, and the ninth, from 600, fills the right edge.
    const int shift = (tick * 4) % FrameSize.width();
    for (int i = 0; i < 9; ++i)
        p.fillRect(QRect(i * barWidth - shift % barWidth, 0, barWidth, FrameSize.height()),
                   bars[(i + shift / barWidth) % 8]);
    p.setRenderHint(QPainter::Antialiasing);
    const double angle = tick * 0.12;
    // The path is an ellipse around (320, 240), starting at (470, 240) on tick 0. The ball reaches
    // down to about 382, just above the clock's band at 390.
    const QPointF centre(FrameSize.width() / 2.0 + 150 * std::cos(angle),
                         FrameSize.height() / 2.0 + 100 * std::sin(angle));
    p.setBrush(QColor(30, 30, 30));
    p.setPen(QPen(Qt::white, 4));
    p.drawEllipse(centre, 40, 40);
    p.fillRect(QRect(0, FrameSize.height() - 90, FrameSize.width(), 90), QColor(0, 0, 0, 170));
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(56);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, FrameSize.height() - 90, FrameSize.width(), 90), Qt::AlignCenter,
               time.toString(QStringLiteral("HH:mm:ss")));
    return image;
}

void TestPatternCamera::start(QWidget* parent, const QRect& rect)
{
    // Removes an earlier preview first; m_tick is not reset, so the animation goes on where it
    // stopped.
    stop();
    m_preview = new PatternPreview(parent, [this] { return frameAt(m_tick, QTime::currentTime()); });
    m_preview->setObjectName(QStringLiteral("cameraPreview"));
    m_preview->setGeometry(rect);
    m_preview->show();
    m_preview->raise();
    m_timer->start();
}

QImage TestPatternCamera::currentFrame()
{
    if (!m_preview)
        throw CameraError(QStringLiteral("摄像头没有打开"));
    // Painted afresh from the current tick and clock, not copied from the preview, so the time may
    // be later than the one last shown.
    return frameAt(m_tick, QTime::currentTime());
}

void TestPatternCamera::stop()
{
    m_timer->stop();
    // Deleting a null pointer does nothing, so stop() may be called again, as start() and the
    // destructor do.
    delete m_preview.data();
    m_preview = nullptr;
}

} // namespace tervalo::photo

#include "TestPatternCamera.moc"
