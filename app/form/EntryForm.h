// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "EntryFormFields.h"

#include <QDate>
#include <QFrame>
#include <QHash>
#include <functional>
#include <vector>

class QLineEdit;
class QComboBox;
class QPushButton;

namespace tervalo::store {
class RecordDataset;
}
namespace tervalo::photo {
class PhotoBox;
}

namespace tervalo::app {

class EntryKeyboard;
class NullableDateEdit;
class RecordBinding;

// The panel under the toolbar (entryPanel): heading row, personal data and the
// examination area, every field placed and bound as the field table says.
// Controls keep their places when the window grows; only the examination
// area's frame grows with it.
class EntryForm : public QFrame
{
    Q_OBJECT
  public:
    EntryForm(store::RecordDataset& dataset, std::function<QDate()> today, QWidget* parent = nullptr);
    ~EntryForm() override;

    // The field bound to the column (its object name is the column's).
    QWidget* field(const QString& column) const;
    // The text a field shows, whatever its kind.
    QString fieldText(const QString& column) const;
    // The widget that takes the keyboard focus for the field.
    QWidget* focusTarget(const QString& column) const;

    photo::PhotoBox* photoBox() const { return m_photo; }
    QPushButton* cameraButton() const { return m_camera; }
    QWidget* previewPanel() const { return m_previewPanel; }
    QPushButton* newButton() const { return m_new; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* clearButton() const { return m_clear; }
    RecordBinding& binding() const { return *m_binding; }

    // Every focusable control in tab order.
    const std::vector<QWidget*>& tabOrder() const { return m_tabOrder; }

    // Whether a date field shows text that is no date.
    bool holdsInvalidDate() const;
    // Refuses the first date field's text that is no date (dateTextRefused); true then.
    bool refuseInvalidDate();

  Q_SIGNALS:
    // The operator left a date field on text that is no date; the field keeps it.
    void dateTextRefused(const QString& column, const QString& text);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void buildFields(std::function<QDate()> today);
    void buildRightColumn();
    void chainTabOrder();

    store::RecordDataset& m_dataset;
    QFrame* group(FormGroup g) const { return m_groups[static_cast<int>(g)]; }

    QFrame* m_groups[FormGroupCount] = {};
    QHash<QString, QWidget*> m_fields;
    RecordBinding* m_binding = nullptr;
    EntryKeyboard* m_keyboard = nullptr;
    photo::PhotoBox* m_photo = nullptr;
    QPushButton* m_camera = nullptr;
    QWidget* m_previewPanel = nullptr;
    QPushButton* m_new = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_clear = nullptr;
    std::vector<QWidget*> m_tabOrder;
    std::vector<NullableDateEdit*> m_dateEdits;
};

} // namespace tervalo::app
