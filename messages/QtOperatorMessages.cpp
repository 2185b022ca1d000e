// SPDX-License-Identifier: GPL-3.0-or-later

#include "QtOperatorMessages.h"

#include "WholeTitle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace tervalo::ui {

namespace {

// Tells the close button apart from the No button: QMessageBox maps both
// onto its escape button.
class QuestionBox : public QMessageBox
{
    Q_OBJECT

  public:
    using QMessageBox::QMessageBox;
    // Stays false when a button or Escape ends the box.
    bool closedByFrame = false;

  protected:
    void closeEvent(QCloseEvent* event) override
    {
        // The base class then records the escape button as the one clicked, so this flag is the
        // only trace of how the box was closed.
        closedByFrame = true;
        QMessageBox::closeEvent(event);
    }
};

QMessageBox::Icon iconFor(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Error:
        return QMessageBox::Critical;
    case MessageKind::Information:
        return QMessageBox::Information;
    case MessageKind::Confirmation:
        return QMessageBox::Question;
    }
    // Reached only by a value outside the enum. Without a default branch the compiler can warn
    // when a new kind is not handled.
    return QMessageBox::NoIcon;
}

} // namespace

QString titleFor(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Error:
        return QStringLiteral("Error");
    case MessageKind::Information:
        return QStringLiteral("Information");
    case MessageKind::Confirmation:
        return QStringLiteral("Confirm");
    }
    return {};
}

void QtOperatorMessages::notify(MessageKind kind, const QString& text)
{
    // NoButton, so that the box has just the button added below. activeWindow() may be null; the
    // box then has no parent.
    QMessageBox box(iconFor(kind), titleFor(kind), text, QMessageBox::NoButton, QApplication::activeWindow());
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    box.setDefaultButton(yes);
    // Escape and the close button count as this button too, so a notice can always be dismissed.
    box.setEscapeButton(yes);
    // Must come after the title is set, which it measures, and before exec() shows the box.
    keepTitleWhole(box);
    box.exec();
}

Answer QtOperatorMessages::ask(const QString& text)
{
    return askWithDefault(text, Answer::Yes);
}

Answer QtOperatorMessages::askBeforeDiscarding(const QString& text)
{
    return askWithDefault(text, Answer::No);
}

Answer QtOperatorMessages::askWithDefault(const QString& text, Answer preferred)
{
    QuestionBox box(QMessageBox::Question, titleFor(MessageKind::Confirmation), text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    // Enter takes the preferred answer, while Escape means No for both kinds of question.
    box.setDefaultButton(preferred == Answer::No ? no : yes);
    box.setEscapeButton(no);
    keepTitleWhole(box);
    box.exec();
    // Tested first: after the close button clickedButton() is the No button, and the answer would
    // come out as No.
    if (box.closedByFrame)
        return Answer::Closed;
    return box.clickedButton() == yes ? Answer::Yes : Answer::No;
}

void QtOperatorMessages::showError(const QString& text)
{
    // A standard OK button, which as the only one also serves Escape and the close button.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Tervalo"), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    keepTitleWhole(box);
    box.exec();
}

bool QtOperatorMessages::askToRetry(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Tervalo"), text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    QPushButton* retry = box.addButton(QStringLiteral("重试"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(retry);
    // Escape and the close button therefore end as a cancel, and the comparison with `retry` below
    // gives false.
    box.setEscapeButton(cancel);
    keepTitleWhole(box);
    box.exec();
    return box.clickedButton() == retry;
}

} // namespace tervalo::ui

namespace tervalo::ui {

QString QtOperatorMessages::chooseFileToOpen(const QString& title, const QString& filter)
{
    // The empty directory leaves the starting folder to Qt. A cancelled dialog returns an empty
    // string.
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, QString(), filter);
}

QString QtOperatorMessages::chooseFileToSave(const QString& title, const QString& filter,
                                             QString* selectedFilter)
{
    // Qt writes the filter the operator picked through this pointer.
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, QString(), filter,
                                        selectedFilter);
}

} // namespace tervalo::ui

#include "QtOperatorMessages.moc"
