// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPoint>
#include <QRect>
#include <span>

namespace tervalo::app {

enum class FieldKind { Edit, DateEdit, Combo, Memo, HiddenList };

// The form's three group boxes, top to bottom.
enum class FormGroup { Heading, Personal, Findings };
inline constexpr int FormGroupCount = 3;

// One bound field of the entry form: where it and its label stand in their
// group box, and the column it shows. The form is built from this table alone.
struct FieldSpec
{
    FormGroup group;
    int tab;            // position in the tab order within the group box
    const char* column; // also the field's object name
    FieldKind kind;
    QRect geometry;
    const char* label; // nullptr: no label
    QPoint labelAt;
    const char* secondLabel; // a label written in two lines
    QPoint secondLabelAt;
    const char* items; // the drop-down's fixed items, separated by '|'
    bool disabled;
};

std::span<const FieldSpec> entryFormFields();

// The gradient lines that divide the examination area into sections.
std::span<const QPoint> examinationSeparators();

} // namespace tervalo::app
