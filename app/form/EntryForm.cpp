// SPDX-License-Identifier: GPL-3.0-or-later

#include "EntryForm.h"

#include "ClearGlyph.h"
#include "EntryFormFields.h"
#include "EntryKeyboard.h"
#include "FieldLook.h"
#include "GradientSeparator.h"
#include "NullableDateEdit.h"
#include "RecordBinding.h"
#include "photo/PhotoBox.h"
#include "store/Schema.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <algorithm>

namespace tervalo::app {

namespace {

constexpr int PanelBorder = 2;
constexpr int HeadingTop = 2, HeadingHeight = 63;
// Each row starts where the one above ends: 2 + 63 = 65, and 65 + 40 = 105 for the examination
// area. A change to one height has to move the tops below it.
constexpr int PersonalTop = 65, PersonalHeight = 40;
constexpr int ExaminationTop = 105;

QLabel* addLabel(QWidget* parent, const QString& text, const QPoint& at)
{
    auto* label = new QLabel(text, parent);
    // One line, as high as the font and wide enough for any character, instead
    // of shaping every caption for its exact size before the window shows: the
    // caption is drawn from the left, and a field laid over the spare width stays on top.
    const int lineHeight = label->fontMetrics().height();
    // Five characters at a line height of 16 give a label 80 wide.
    label->setGeometry(at.x(), at.y(), int(text.size()) * lineHeight, lineHeight);
    label->lower(); // where a long caption reaches a field, the field stays whole
    return label;
}

// The schema's size for a text column; 0 for other kinds, which have no text length to pass on.
int textLimit(const QString& column)
{
    const auto& spec = store::schema::column(column);
    return spec.kind == store::ColumnKind::Text ? spec.size : 0;
}

} // namespace

// The order of the steps matters: the group frames are the parents of everything else, the binding
// must exist before buildFields, buildRightColumn uses the keyboard helper made there, and
// chainTabOrder needs both the fields and the buttons. The dataset is kept by reference and must
// outlive the form.
EntryForm::EntryForm(store::RecordDataset& dataset, std::function<QDate()> today, QWidget* parent)
    : QFrame(parent), m_dataset(dataset)
{
    setObjectName(QStringLiteral("entryPanel"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(PanelBorder);
    // In the order of FormGroup, because group() uses the enum value as the index.
    const char* groupNames[FormGroupCount] = {"headingGroup", "personalGroup", "findingsGroup"};
    for (int g = 0; g < FormGroupCount; ++g) {
        m_groups[g] = new QFrame(this);
        m_groups[g]->setObjectName(QString::fromLatin1(groupNames[g]));
        m_groups[g]->setFrameStyle(QFrame::Box | QFrame::Plain); // a flat one-line frame, no caption
        m_groups[g]->setLineWidth(1);
    }
    group(FormGroup::Heading)->setGeometry(PanelBorder, HeadingTop, 988, HeadingHeight);
    group(FormGroup::Personal)->setGeometry(PanelBorder, PersonalTop, 988, PersonalHeight);
    // Starting sizes only: resizeEvent sets width and height again from the panel's own size.
    group(FormGroup::Findings)->setGeometry(PanelBorder, ExaminationTop, 988, 568);

    // The title, its characters spaced out.
    auto* heading = new QLabel(QStringLiteral("T e r v a l o"), group(FormGroup::Heading));
    heading->setObjectName(QStringLiteral("headingLabel"));
    QFont headingFont = font();
    // Set in pixels, like the fixed label rectangle, so the text does not outgrow it at another
    // font resolution.
    headingFont.setPixelSize(21);
    heading->setFont(headingFont);
    heading->setGeometry(288, 32, 260, 24);

    // Made before the fields, so that a field overlapping a line is stacked above it.
    for (const QPoint& at : examinationSeparators()) {
        auto* line = new GradientSeparator(group(FormGroup::Findings));
        line->setGeometry(at.x(), at.y(), 688, 3);
    }

    m_binding = new RecordBinding(m_dataset, this);
    buildFields(std::move(today));
    buildRightColumn();
    chainTabOrder();
    // Comes last, when all fields are bound.
    m_binding->refresh();
}

EntryForm::~EntryForm() = default;

bool EntryForm::holdsInvalidDate() const
{
    return std::any_of(m_dateEdits.begin(), m_dateEdits.end(),
                       [](const NullableDateEdit* e) { return e->holdsInvalidText(); });
}

// any_of stops at the first field that refuses. With both dates wrong, only the earlier one in the
// field table is refused in this call; the other has its turn in a later call.
bool EntryForm::refuseInvalidDate()
{
    return std::any_of(m_dateEdits.begin(), m_dateEdits.end(),
                       [](NullableDateEdit* e) { return e->refuseInvalidText(); });
}

// Makes one widget for each row of the field table, binds it to its column, then gives it the
// place, look, keys and labels the row asks for.
void EntryForm::buildFields(std::function<QDate()> today)
{
    auto* look = new FieldLook(this);
    m_keyboard = new EntryKeyboard(this);
    EntryKeyboard* keyboard = m_keyboard;
    for (const FieldSpec& spec : entryFormFields()) {
        QWidget* parent = group(spec.group);
        const QString column = QString::fromUtf8(spec.column);
        QWidget* widget = nullptr;
        // The widget is what is placed, named and stored; the target is what receives the keys.
        // They differ only for a date, whose keys go to its inner line edit.
        QWidget* target = nullptr;
        switch (spec.kind) {
        case FieldKind::Edit: {
            auto* edit = new QLineEdit(parent);
            m_binding->bind(edit, column, textLimit(column));
            widget = target = edit;
            break;
        }
        case FieldKind::DateEdit: {
            // Passed on without std::move, because the table has more than one date field and each
            // needs the function.
            auto* date = new NullableDateEdit(today, parent);
            m_binding->bind(date, column);
            m_dateEdits.push_back(date);
            // The column is captured by value: the local string is gone when the signal arrives.
            connect(date, &NullableDateEdit::textRefused, this,
                    [this, column](const QString& text) { Q_EMIT dateTextRefused(column, text); });
            widget = date;
            target = date->lineEdit();
            break;
        }
        case FieldKind::Combo:
        case FieldKind::HiddenList: {
            auto* combo = new QComboBox(parent);
            const bool editable = spec.kind == FieldKind::Combo;
            combo->setEditable(editable);
            // Whatever is typed is what is stored; the list only offers.
            if (editable)
                combo->setInsertPolicy(QComboBox::NoInsert);
            // An empty item list yields no entries rather than one blank entry; "男|女" yields two.
            // The list is filled before binding because an empty combo box can select its first
            // item while being filled.
            combo->addItems(QString::fromUtf8(spec.items).split(QLatin1Char('|'), Qt::SkipEmptyParts));
            m_binding->bind(combo, column, textLimit(column));
            widget = target = combo;
            break;
        }
        case FieldKind::Memo: {
            auto* memo = new QPlainTextEdit(parent);
            // Enter is turned into a Tab key for memos outside the heading row; without this
            // setting that Tab would be typed into the text.
            memo->setTabChangesFocus(true);
            memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            m_binding->bind(memo, column, textLimit(column));
            keyboard->escapeRestores(memo);
            widget = target = memo;
            break;
        }
        }
        widget->setObjectName(column);
        widget->setGeometry(spec.geometry);
        look->apply(widget, target);
        if (spec.disabled)
            widget->setEnabled(false);
        // A hidden list takes no keys. In the heading row Enter is swallowed, in the other groups
        // it goes to the next field. The explicit hide() also keeps the list hidden when its
        // parent is shown.
        if (spec.kind == FieldKind::HiddenList)
            widget->hide();
        else if (spec.group == FormGroup::Heading)
            keyboard->enterStays(target);
        else
            keyboard->enterMovesOn(target);
        if (spec.label)
            addLabel(parent, QString::fromUtf8(spec.label), spec.labelAt);
        if (spec.secondLabel)
            addLabel(parent, QString::fromUtf8(spec.secondLabel), spec.secondLabelAt);
        // Columns must be unique in the table: a second row with the same column would replace
        // this entry, and field() could no longer find the first widget.
        m_fields.insert(column, widget);
    }
}

// Builds the controls that are not in the field table. Only the caption, photo, camera button,
// preview rectangle and button box are placed relative to the examination area; the three record
// buttons are placed relative to their box, so the save button stands at 784 + 67, 392 + 72 in the
// area.
void EntryForm::buildRightColumn()
{
    QWidget* area = group(FormGroup::Findings);
    addLabel(area, QStringLiteral("照片："), {745, 37});

    m_photo = new photo::PhotoBox(area);
    m_photo->setObjectName(QStringLiteral("photoBox"));
    m_photo->setGeometry(784, 40, 161, 129);

    m_camera = new QPushButton(QStringLiteral("拍照"), area);
    m_camera->setObjectName(QStringLiteral("cameraButton"));
    m_camera->setGeometry(952, 40, 33, 129);

    // Never shown: its rectangle is where the camera preview goes.
    m_previewPanel = new QWidget(area);
    m_previewPanel->setObjectName(QStringLiteral("cameraPreviewArea"));
    m_previewPanel->setGeometry(784, 172, 161, 133);
    m_previewPanel->hide();

    auto* buttons = new QGroupBox(area);
    buttons->setObjectName(QStringLiteral("recordButtons"));
    buttons->setGeometry(784, 392, 201, 161);
    m_new = new QPushButton(QStringLiteral("新增"), buttons);
    m_new->setObjectName(QStringLiteral("newButton"));
    m_new->setGeometry(67, 16, 75, 25);
    m_save = new QPushButton(QStringLiteral("保存"), buttons);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setGeometry(67, 72, 75, 25);
    m_clear = new QPushButton(clearGlyph(), QStringLiteral("清除"), buttons);
    m_clear->setObjectName(QStringLiteral("clearButton"));
    m_clear->setGeometry(65, 128, 77, 25);
    m_clear->setIconSize(QSize(16, 16));
    // Needs m_keyboard, which buildFields creates.
    for (QPushButton* button : {m_camera, m_new, m_save, m_clear})
        m_keyboard->enterClicks(button);
}

void EntryForm::chainTabOrder()
{
    // Heading row, personal data, examination area, each in its own order;
    // the right-hand column ends it: camera, result, photo, the three buttons.
    std::vector<const FieldSpec*> specs;
    for (const FieldSpec& spec : entryFormFields())
        specs.push_back(&spec);
    // Sorted by group first, then by tab number: tab 0 of Personal comes after tab 2 of Heading.
    // Only the order of the numbers counts, so gaps are allowed.
    std::stable_sort(specs.begin(), specs.end(), [](const FieldSpec* a, const FieldSpec* b) {
        return std::pair(a->group, a->tab) < std::pair(b->group, b->tab);
    });
    // Left out of the sorted run and put in after the camera button. This column and the serial
    // number must stay in the field table, since value() gives a null pointer for a missing key.
    const QString result = QStringLiteral("TervaloResults");
    m_tabOrder.clear();
    for (const FieldSpec* spec : specs) {
        if (QString::fromUtf8(spec->column) != result)
            m_tabOrder.push_back(m_fields.value(QString::fromUtf8(spec->column)));
    }
    m_tabOrder.push_back(m_camera);
    m_tabOrder.push_back(m_fields.value(result));
    m_tabOrder.push_back(m_photo);
    m_tabOrder.push_back(m_new);
    m_tabOrder.push_back(m_save);
    m_tabOrder.push_back(m_clear);
    // Linked pair by pair from the front, as setTabOrder expects: a to b, then b to c. Hidden and
    // disabled fields are in the chain too, and Tab passes over them.
    for (size_t i = 1; i < m_tabOrder.size(); ++i)
        QWidget::setTabOrder(m_tabOrder[i - 1], m_tabOrder[i]);
    // The serial number is shown, never entered.
    m_fields.value(QString::fromLatin1(store::schema::SerialNo))->setFocusPolicy(Qt::NoFocus);
}

// Null when no field has this column.
QWidget* EntryForm::field(const QString& column) const
{
    return m_fields.value(column);
}

// A date field is a composite whose inner line edit takes the typing; other fields are their own
// target. An unknown column gives null, which qobject_cast accepts.
QWidget* EntryForm::focusTarget(const QString& column) const
{
    QWidget* w = field(column);
    if (auto* date = qobject_cast<NullableDateEdit*>(w))
        return date->lineEdit();
    return w;
}

// Reads what is on screen, not the dataset, so unsaved typing is included. An unknown column gives
// an empty string.
QString EntryForm::fieldText(const QString& column) const
{
    QWidget* w = field(column);
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
        return memo->toPlainText();
    if (auto* date = qobject_cast<NullableDateEdit*>(w))
        return date->text();
    return {};
}

void EntryForm::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The rows keep their height; the examination area takes what is left.
    const int innerWidth = width() - 2 * PanelBorder;
    group(FormGroup::Heading)->resize(innerWidth, HeadingHeight);
    group(FormGroup::Personal)->resize(innerWidth, PersonalHeight);
    // A panel of 992 x 675 gives an inner width of 988 and a height of 675 - 2 - 105 = 568, the
    // starting size. Below a height of 107 the result is held at 0. The fields inside are not
    // moved.
    group(FormGroup::Findings)->resize(innerWidth, std::max(0, height() - PanelBorder - ExaminationTop));
}

} // namespace tervalo::app
