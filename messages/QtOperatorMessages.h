// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "OperatorMessages.h"

class QWidget;

namespace tervalo::ui {

// The real message boxes.
class QtOperatorMessages final : public OperatorMessages
{
  public:
    void notify(MessageKind kind, const QString& text) override;
    Answer ask(const QString& text) override;
    Answer askBeforeDiscarding(const QString& text) override;
    void showError(const QString& text) override;
    bool askToRetry(const QString& text) override;
    QString chooseFileToOpen(const QString& title, const QString& filter) override;
    QString chooseFileToSave(const QString& title, const QString& filter, QString* selectedFilter) override;

  private:
    static Answer askWithDefault(const QString& text, Answer preferred);
};

// The title a box of this kind carries.
QString titleFor(MessageKind kind);

} // namespace tervalo::ui
