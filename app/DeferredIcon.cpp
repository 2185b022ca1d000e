// SPDX-License-Identifier: GPL-3.0-or-later

#include "DeferredIcon.h"

#include <QIconEngine>
#include <QPainter>

namespace tervalo::app {

namespace {

// Puts off making an icon by acting as its engine: each drawing or measuring call goes through
// icon(), which runs the factory on first use and keeps the result. key() and clone() do not
// trigger it.
class DeferredIconEngine : public QIconEngine
{
  public:
    explicit DeferredIconEngine(std::function<QIcon()> make) : m_make(std::move(make)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // In device pixels already: asked at a ratio of one.
        return icon().pixmap(size, 1.0, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("tervalo-deferred"); }
    QIconEngine* clone() const override
    {
        // Before first use the copy gets the factory and makes its own icon later; afterwards it
        // gets the finished icon and an empty factory.
        auto* copy = new DeferredIconEngine(m_make);
        copy->m_icon = m_icon;
        return copy;
    }

  private:
    QIcon& icon()
    {
        if (m_make) {
            m_icon = m_make();
            // Cleared after the call: an empty factory marks the icon as made, and what the
            // function captured is released.
            m_make = nullptr;
        }
        return m_icon;
    }

    std::function<QIcon()> m_make;
    QIcon m_icon;
};

} // namespace

QIcon deferredIcon(std::function<QIcon()> make)
{
    return QIcon(new DeferredIconEngine(std::move(make)));
}

} // namespace tervalo::app
