// SPDX-License-Identifier: GPL-3.0-or-later

#include "SearchGridColumns.h"

namespace tervalo::search {

namespace {

// Seven columns are shown; the others are there, hidden for good.
const GridColumn Columns[] = {
    {"SerialNo", "序列号", 89, true},
    {"TestDate", "体检日期", 0, true},
    {"Name", "姓名", 100, true},
    {"Sex", "性别", 68, true},
    {"BirthDate", "出生日期", 0, true},
    {"BirthYear", "出生年", 103, false},
    {"BirthMonth", "出生月", 84, false},
    {"From", "藉贯", 112, false},
    {"IDNo", "身份证", 150, false},
    {"ToFactory", nullptr, 0, false},
    {"DiseaseHistroy", nullptr, 0, false},
    {"BloodPreasure", nullptr, 0, false},
    {"Pulsation", nullptr, 0, false},
    {"EyesightLeft", nullptr, 0, false},
    {"EyesightRight", nullptr, 0, false},
    {"Liver", nullptr, 0, false},
    {"Spleen", nullptr, 0, false},
    {"Heart", nullptr, 0, false},
    {"Lung", nullptr, 0, false},
    {"LiverFunction", nullptr, 0, false},
    {"SurfaceAntigen", nullptr, 0, false},
    {"HeartLungClairvoyance", nullptr, 0, false},
    {"Others", nullptr, 0, false},
    {"TervaloResults", nullptr, 0, false},
    {"PIC", nullptr, 0, false},
    {"电话或住址", nullptr, 144, true},
    {"化验单编号", nullptr, 123, true},
};

} // namespace

// The position in the table is the section number used by the model and the window, so moving an
// entry renumbers the grid's columns. The span looks at a static array and stays valid for the
// whole run. A width of 0 is replaced by the window only for columns the schema calls dates;
// others keep the view's default width.
std::span<const GridColumn> gridColumns()
{
    return Columns;
}

} // namespace tervalo::search
