// SPDX-License-Identifier: GPL-3.0-or-later

#include "EntryFormFields.h"

#include <array>

namespace tervalo::app {

namespace {

using K = FieldKind;
using G = FormGroup;

// Positions in pixels at 96 dpi, relative to the group box. Captions keep
// their blanks and full-width colons exactly.
// One field a line reads best.
// clang-format off
const FieldSpec Fields[] = {
    {G::Heading, 0, "TestDate", K::DateEdit, {79, 39, 121, 21}, "体检日期：", {8, 45}, nullptr, {}, "", false},
    {G::Heading, 1, "SerialNo", K::Edit, {664, 40, 113, 21}, "序列号：", {608, 42}, nullptr, {}, "", true},
    {G::Heading, 2, "化验单编号", K::Edit, {856, 39, 113, 21}, "化验单编号：", {784, 43}, nullptr, {}, "", false},
    {G::Personal, 0, "Name", K::Edit, {79, 17, 119, 21}, "姓         名：", {8, 19}, nullptr, {}, "", false},
    {G::Personal, 1, "Sex", K::Combo, {288, 16, 97, 21}, "性         别：", {224, 19}, nullptr, {}, "男|女", false},
    {G::Personal, 2, "BirthDate", K::DateEdit, {472, 13, 126, 21}, "出生年月：", {405, 19}, nullptr, {}, "", false},
    // Bound but never shown: the birth date is entered through BirthDate alone.
    {G::Personal, 3, "BirthYear", K::HiddenList, {471, 13, 73, 21}, nullptr, {}, nullptr, {}, "", false},
    {G::Personal, 4, "BirthMonth", K::HiddenList, {551, 13, 49, 21}, nullptr, {}, nullptr, {}, "1|2|3|4|5|6|7|8|9|10|11|12", false},
    {G::Findings, 0, "婚否", K::Combo, {79, 9, 97, 21}, "婚        否：", {9, 12}, nullptr, {}, "是|否", false},
    {G::Findings, 1, "电话或住址", K::Edit, {256, 8, 305, 21}, "电话或住址：", {187, 11}, nullptr, {}, "", false},
    {G::Findings, 2, "ToFactory", K::Edit, {648, 6, 305, 21}, "拟进单位：", {577, 10}, nullptr, {}, "", false},
    {G::Findings, 3, "DiseaseHistroy", K::Memo, {80, 40, 657, 25}, "疾病史：", {20, 42}, nullptr, {}, "", false},
    {G::Findings, 4, "EyesightLeft", K::Edit, {79, 77, 119, 21}, "视力  左：", {17, 75}, nullptr, {}, "", false},
    {G::Findings, 5, "EyesightRight", K::Edit, {79, 106, 119, 21}, "右：", {49, 107}, nullptr, {}, "", false},
    {G::Findings, 6, "矫正视力左", K::Edit, {279, 78, 119, 21}, "矫正视力  左：", {200, 75}, nullptr, {}, "", false},
    {G::Findings, 7, "矫正视力右", K::Edit, {279, 102, 119, 21}, "右：", {251, 109}, nullptr, {}, "", false},
    {G::Findings, 8, "矫正度数左", K::Edit, {486, 76, 119, 21}, "矫正度数  左：", {400, 75}, nullptr, {}, "", false},
    {G::Findings, 9, "矫正度数右", K::Edit, {487, 102, 119, 21}, "右：", {454, 109}, nullptr, {}, "", false},
    {G::Findings, 10, "单色识别", K::Combo, {680, 75, 97, 21}, "单色识别：", {616, 75}, nullptr, {}, "红|绿|紫|蓝|黄", false},
    {G::Findings, 11, "彩色图案及编码", K::Edit, {710, 104, 65, 21}, "彩色图案及编码：", {614, 109}, nullptr, {}, "", false},
    {G::Findings, 12, "其它眼病", K::Memo, {80, 136, 695, 25}, "其它眼病：", {16, 138}, nullptr, {}, "", false},
    {G::Findings, 13, "听力左", K::Edit, {79, 178, 119, 21}, "听力  左：", {17, 179}, nullptr, {}, "", false},
    {G::Findings, 14, "听力右", K::Edit, {79, 202, 119, 21}, "右：", {48, 211}, nullptr, {}, "", false},
    {G::Findings, 15, "耳疾", K::Edit, {278, 177, 119, 21}, "耳疾：", {225, 179}, nullptr, {}, "", false},
    {G::Findings, 16, "颜面部", K::Edit, {278, 206, 119, 21}, "颜面部：", {217, 211}, nullptr, {}, "", false},
    {G::Findings, 17, "嗅觉", K::Edit, {486, 177, 119, 21}, "嗅觉：", {441, 179}, nullptr, {}, "", false},
    {G::Findings, 18, "咽喉", K::Edit, {485, 203, 119, 21}, "咽喉：", {441, 208}, nullptr, {}, "", false},
    {G::Findings, 19, "鼻病", K::Edit, {655, 173, 119, 21}, "鼻病：", {617, 177}, nullptr, {}, "", false},
    {G::Findings, 20, "唇腭", K::Edit, {655, 200, 119, 21}, "唇腭：", {618, 204}, nullptr, {}, "", false},
    {G::Findings, 21, "门齿", K::Edit, {77, 234, 119, 21}, "门齿：", {37, 237}, nullptr, {}, "", false},
    {G::Findings, 22, "口吃", K::Edit, {277, 234, 119, 21}, "口吃：", {229, 237}, nullptr, {}, "", false},
    {G::Findings, 23, "五官科其它", K::Edit, {485, 234, 292, 21}, "其它：", {441, 237}, nullptr, {}, "", false},
    {G::Findings, 24, "身高", K::Edit, {77, 264, 119, 21}, "身高：", {36, 269}, nullptr, {}, "", false},
    {G::Findings, 25, "体重", K::Edit, {77, 288, 119, 21}, "体重：", {36, 293}, nullptr, {}, "", false},
    {G::Findings, 26, "皮肤", K::Edit, {277, 265, 119, 21}, "皮肤：", {229, 267}, nullptr, {}, "", false},
    {G::Findings, 27, "脊柱", K::Edit, {277, 288, 119, 21}, "脊柱：", {229, 291}, nullptr, {}, "", false},
    {G::Findings, 28, "淋巴", K::Edit, {486, 262, 119, 21}, "淋巴：", {439, 266}, nullptr, {}, "", false},
    {G::Findings, 29, "四肢", K::Edit, {486, 286, 119, 21}, "四肢：", {439, 290}, nullptr, {}, "", false},
    {G::Findings, 30, "甲状腺", K::Edit, {654, 262, 119, 21}, "甲状腺：", {611, 266}, nullptr, {}, "", false},
    {G::Findings, 31, "扁平足", K::Edit, {654, 286, 119, 21}, "扁平足：", {611, 290}, nullptr, {}, "", false},
    {G::Findings, 32, "关节", K::Edit, {77, 310, 119, 21}, "关节：", {36, 314}, nullptr, {}, "", false},
    {G::Findings, 33, "外科其它", K::Edit, {276, 310, 119, 21}, "外科其它：", {209, 315}, nullptr, {}, "", false},
    {G::Findings, 34, "BloodPreasure", K::Edit, {79, 338, 119, 21}, "血压：", {33, 339}, nullptr, {}, "", false},
    {G::Findings, 35, "Pulsation", K::Edit, {279, 338, 119, 21}, "心率：", {233, 339}, nullptr, {}, "", false},
    {G::Findings, 36, "发育及营养状况", K::Edit, {487, 338, 119, 21}, "发育及营养状况：", {400, 340}, nullptr, {}, "", false},
    {G::Findings, 37, "神经及精神", K::Edit, {655, 338, 119, 21}, "神经精神：", {608, 340}, nullptr, {}, "", false},
    {G::Findings, 38, "Lung", K::Edit, {79, 362, 119, 21}, "肺及呼吸道：", {2, 365}, nullptr, {}, "", false},
    {G::Findings, 39, "Heart", K::Edit, {279, 362, 119, 21}, "心脏及血管：", {204, 365}, nullptr, {}, "", false},
    {G::Findings, 40, "Liver", K::Edit, {487, 362, 119, 21}, "肝：", {435, 366}, nullptr, {}, "", false},
    {G::Findings, 41, "Spleen", K::Edit, {656, 362, 119, 21}, "脾：", {620, 365}, nullptr, {}, "", false},
    {G::Findings, 42, "内科其它", K::Edit, {76, 390, 700, 21}, "内科其它：", {9, 395}, nullptr, {}, "", false},
    {G::Findings, 43, "血", K::Edit, {76, 421, 325, 21}, "血：", {41, 426}, nullptr, {}, "", false},
    {G::Findings, 44, "LiverFunction", K::Edit, {487, 421, 290, 21}, "肝功能：", {413, 423}, nullptr, {}, "", false},
    {G::Findings, 45, "尿", K::Edit, {76, 445, 325, 21}, "尿：", {41, 450}, nullptr, {}, "", false},
    {G::Findings, 46, "心电图检查", K::Edit, {75, 474, 702, 21}, "心电图检查：", {6, 478}, nullptr, {}, "", false},
    {G::Findings, 47, "肺部X光检查", K::Edit, {75, 498, 702, 21}, "肺部X光检查：", {5, 499}, nullptr, {}, "", false},
    {G::Findings, 48, "B超及其它检查", K::Memo, {74, 522, 703, 38}, "B超", {45, 521}, "及其它检查：", {5, 537}, "", false},
    {G::Findings, 50, "TervaloResults", K::Memo, {784, 197, 201, 188}, "体检结果：", {781, 177}, nullptr, {}, "", false},
};
// clang-format on

const std::array<QPoint, 6> Separators = {{{69, 69}, {77, 167}, {73, 258}, {77, 333}, {87, 416}, {85, 467}}};

} // namespace

// Gives a view of the static table without copying it, so pointers to rows stay valid while the
// program runs; the form's tab chain relies on that while sorting. Row order decides creation
// order, and with it which of two overlapping fields lies on top; the tab number alone decides the
// way through a group. A new row needs a column the schema knows and no other row uses, a tab
// number that fits its group, and a rectangle measured from that group's corner. Items matter only
// for the two list kinds; the form ignores them elsewhere.
std::span<const FieldSpec> entryFormFields()
{
    return Fields;
}

// Only top left corners, measured from the examination group; the form adds the width of 688 and
// height of 3 and draws one line for each point. The first, at 69, 69, runs to x 757 and fills y
// 69 to 71, between the DiseaseHistroy memo that ends at 40 + 25 = 65 and the eyesight row that
// starts at 75. Nothing ties the lines to the rows, so moving a row of fields means checking the
// separator beside it as well. A further point needs no change in the form, but the array's size
// must grow with it.
std::span<const QPoint> examinationSeparators()
{
    return Separators;
}

} // namespace tervalo::app
