#include "SearchGridColumns.h"

namespace tervalo::search {

namespace {

// Seven columns are shown; the others are there, hidden for good.
const GridColumn Columns[] = {
    {"cxGrid1DBTableView1SerialNo", "SerialNo", "序列号", 89, true},
    {"cxGrid1DBTableView1TestDate", "TestDate", "体检日期", 0, true},
    {"cxGrid1DBTableView1Name", "Name", "姓名", 100, true},
    {"cxGrid1DBTableView1Sex", "Sex", "性别", 68, true},
    {"cxGrid1DBTableView1DBColumn1", "BirthDate", "出生日期", 0, true},
    {"cxGrid1DBTableView1BirthYear", "BirthYear", "出生年", 103, false},
    {"cxGrid1DBTableView1BirthMonth", "BirthMonth", "出生月", 84, false},
    {"cxGrid1DBTableView1From", "From", "藉贯", 112, false},
    {"cxGrid1DBTableView1IDNo", "IDNo", "身份证", 150, false},
    {"cxGrid1DBTableView1ToFactory", "ToFactory", nullptr, 0, false},
    {"cxGrid1DBTableView1DiseaseHistroy", "DiseaseHistroy", nullptr, 0, false},
    {"cxGrid1DBTableView1BloodPreasure", "BloodPreasure", nullptr, 0, false},
    {"cxGrid1DBTableView1Pulsation", "Pulsation", nullptr, 0, false},
    {"cxGrid1DBTableView1EyesightLeft", "EyesightLeft", nullptr, 0, false},
    {"cxGrid1DBTableView1EyesightRight", "EyesightRight", nullptr, 0, false},
    {"cxGrid1DBTableView1Liver", "Liver", nullptr, 0, false},
    {"cxGrid1DBTableView1Spleen", "Spleen", nullptr, 0, false},
    {"cxGrid1DBTableView1Heart", "Heart", nullptr, 0, false},
    {"cxGrid1DBTableView1Lung", "Lung", nullptr, 0, false},
    {"cxGrid1DBTableView1LiverFunction", "LiverFunction", nullptr, 0, false},
    {"cxGrid1DBTableView1SurfaceAntigen", "SurfaceAntigen", nullptr, 0, false},
    {"cxGrid1DBTableView1HeartLungClairvoyance", "HeartLungClairvoyance", nullptr, 0, false},
    {"cxGrid1DBTableView1Others", "Others", nullptr, 0, false},
    {"cxGrid1DBTableView1TervaloResults", "TervaloResults", nullptr, 0, false},
    {"cxGrid1DBTableView1PIC", "PIC", nullptr, 0, false},
    {"cxGrid1DBTableView1DBColumn3", "电话或住址", nullptr, 144, true},
    {"cxGrid1DBTableView1DBColumn2", "化验单编号", nullptr, 123, true},
};

} // namespace

std::span<const GridColumn> gridColumns()
{
    return Columns;
}

} // namespace tervalo::search
