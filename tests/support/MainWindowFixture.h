// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "MainWindow.h"
#include "ScriptedMessages.h"
#include "TervaloApplication.h"
#include "TestDatabase.h"
#include "form/EntryForm.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace tervalo::testing {

// A main window on a fresh SQLite database, started on a fixed day, with
// every message box answered by the script.
class MainWindowFixture : public ::testing::Test
{
  protected:
    static inline const QDate Today{2024, 3, 5};

    void SetUp() override
    {
        application()->setMessages(&messages);
        // Unless a test says otherwise, nobody prints after saving.
        messages.standing.insert(QStringLiteral("要打印吗？"), ui::Answer::No);
        db = std::make_unique<TestDatabase>(Engine::Sqlite);
    }
    void TearDown() override
    {
        window.reset();
        application()->setMessages(nullptr);
    }

    static app::TervaloApplication* application() { return static_cast<app::TervaloApplication*>(qApp); }

    std::unique_ptr<app::MainWindow> makeWindow(const store::DatabaseLocation& location)
    {
        app::MainWindowOptions options;
        options.database = location;
        options.today = [] { return Today; };
        options.lockWait = lockWait;
        options.camera = [this] {
            return cameraFactory ? cameraFactory() : photo::makeCamera(photo::CameraKind::TestPattern);
        };
        return std::make_unique<app::MainWindow>(messages, options);
    }

    // Shows the window on the test database and lets the start-up sequence run.
    void start()
    {
        window = makeWindow(db->location());
        showAndStart(*window);
        ASSERT_TRUE(window->entryMode()) << messages.texts().join(QLatin1Char('|')).toStdString();
    }

    static void showAndStart(app::MainWindow& w)
    {
        // Start-up runs once the event loop turns: it ends with a record or a failure.
        QSignalSpy failed(&w, &app::MainWindow::startupFailed);
        w.show();
        QApplication::setActiveWindow(&w);
        // The caller checks what start-up ended in.
        (void)QTest::qWaitFor([&] { return w.recordDataset().isActive() || !failed.isEmpty(); });
    }

    app::EntryForm& form() { return window->form(); }
    QWidget* field(const char* column) { return form().field(QString::fromUtf8(column)); }
    QWidget* focusTarget(const char* column) { return form().focusTarget(QString::fromUtf8(column)); }
    QString text(const char* column) { return form().fieldText(QString::fromUtf8(column)); }
    QVariant value(const char* column) { return window->recordDataset().value(QString::fromUtf8(column)); }

    // Clicks into the field and types, as the operator does.
    void type(const char* column, const QString& text)
    {
        QWidget* target = focusTarget(column);
        // A modal window that just closed may have left no window active.
        QApplication::setActiveWindow(target->window());
        target->setFocus(Qt::MouseFocusReason);
        typeInto(target, text);
    }
    // Key by key, any characters (QTest::keyClicks takes Latin-1 only); a
    // character outside the BMP comes as one key, as from a keyboard or an input method.
    static void typeInto(QWidget* target, const QString& text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
            const QString typed = pair ? text.mid(i++, 2) : QString(c);
            const Qt::Key k = c.isDigit() ? Qt::Key(Qt::Key_0 + c.digitValue()) : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, target, k, typed, Qt::NoModifier);
        }
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget();
        if (!target) {
            QApplication::setActiveWindow(window.get());
            target = window->focusWidget();
        }
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, k, mods);
    }
    static QString focusedColumn()
    {
        QWidget* w = QApplication::focusWidget();
        // A date edit's line has no name of its own.
        while (w && w->objectName().isEmpty())
            w = w->parentWidget();
        return w ? w->objectName() : QString();
    }

    ScriptedMessages messages;
    // The camera the window gets; the test pattern when unset.
    std::function<std::unique_ptr<photo::Camera>()> cameraFactory;
    // How long the window's saves wait for another program's lock.
    std::chrono::milliseconds lockWait{10000};
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<app::MainWindow> window;
};

} // namespace tervalo::testing
