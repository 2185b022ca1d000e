// SPDX-License-Identifier: GPL-3.0-or-later

#include "transfer/MdbRowConversion.h"
#include "transfer/TransferError.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace tervalo::transfer;
namespace schema = tervalo::store::schema;

namespace {

// Checks how a CSV header is bound to the schema's columns, and how a row's fields then become
// typed values or a RowProblem telling why the row is refused. The tests build a header with
// header(), pass it to fromHeader and, except where the header itself is at fault, give convert a
// row to work on. Fields go into a row by their position in the header, while converted values
// come back in schema order. A missing column or a wrong number of fields throws TransferError; a
// bad value only yields an empty result and fills in the problem.
std::vector<CsvField> header(const QStringList& names)
{
    std::vector<CsvField> fields;
    for (const QString& n : names)
        fields.push_back({n.toUtf8(), false});
    return fields;
}

QStringList allColumns()
{
    QStringList names;
    for (int i = 0; i < schema::ColumnCount; ++i)
        names << schema::columnName(i);
    return names;
}

TEST(MdbRowConversion, AMissingColumnIsAnErrorThatNamesIt)
{
    QStringList names = allColumns();
    names.removeAll(QStringLiteral("心率"));
    try {
        MdbRowConversion::fromHeader(header(names));
        // FAIL records the failure and returns; by default it throws nothing, so the catch below
        // cannot take it for the expected error.
        FAIL() << "no error";
    } catch (const TransferError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("心率"))) << e.message().toStdString();
    }
}

TEST(MdbRowConversion, ColumnsAreMatchedByNameWhateverTheirOrderOrCase)
{
    QStringList names = allColumns();
    // Reversed, the header no longer agrees with the schema's order, so matching by position would
    // put values in the wrong columns.
    std::reverse(names.begin(), names.end());
    names[names.indexOf(QStringLiteral("SerialNo"))] = QStringLiteral("SERIALNO");
    // The insertion moves the names from index 3 on by one place, so positions in the row are
    // looked up only after it.
    names.insert(3, QStringLiteral("Remark"));
    const auto c = MdbRowConversion::fromHeader(header(names));
    EXPECT_EQ(c.unknownColumns(), QStringList{QStringLiteral("Remark")});

    // One field for each header name, the unknown Remark included, because convert refuses a row
    // of any other length.
    std::vector<CsvField> row(static_cast<size_t>(names.size()));
    row[static_cast<size_t>(names.indexOf(QStringLiteral("SERIALNO")))] = {"09031401", true};
    row[static_cast<size_t>(names.indexOf(QStringLiteral("Name")))] = {"张三", true};
    row[3] = {"not ours", true};
    RowProblem problem;
    const auto values = c.convert(row, tervalo::store::TableInfo(), problem);
    ASSERT_TRUE(values.has_value()) << problem.detail.toStdString();
    // The result is indexed by schema position, not by the place the column had in this header.
    EXPECT_EQ((*values)[static_cast<size_t>(*schema::indexOf(QStringLiteral("SerialNo")))].toString(),
              QStringLiteral("09031401"));
    EXPECT_EQ((*values)[static_cast<size_t>(*schema::indexOf(QStringLiteral("Name")))].toString(),
              QStringLiteral("张三"));
}

struct ValueCase
{
    // Must be spelled exactly as in the schema: the test finds the field's place with indexOf, and
    // a -1 from it would index far outside the row.
    const char* column;
    // With empty text the second member decides: true gives an empty string, false gives a null
    // value.
    CsvField field;
    std::optional<SkipReason> reason; // nullopt: taken
    QVariant expected;                // when taken
};

class ValueConversion : public ::testing::TestWithParam<ValueCase>
{};

TEST_P(ValueConversion, TakesOrRefusesTheValue)
{
    const ValueCase& c = GetParam();
    const QStringList names = allColumns();
    const auto conversion = MdbRowConversion::fromHeader(header(names));
    std::vector<CsvField> row(static_cast<size_t>(names.size()));
    // Without a serial number the row would be refused as MissingSerialNo, whatever the field
    // under test holds.
    row[static_cast<size_t>(names.indexOf(QStringLiteral("SerialNo")))] = {"09031401", true};
    const QString column = QString::fromUtf8(c.column);
    row[static_cast<size_t>(names.indexOf(column))] = c.field;

    // The reason starts as BadBytes, so a case expecting another one passes only if convert sets
    // it. Where BadBytes itself is expected, the detail, empty at first, shows that convert filled
    // in the problem.
    RowProblem problem{SkipReason::BadBytes, {}};
    const auto values = conversion.convert(row, tervalo::store::TableInfo(), problem);
    if (c.reason) {
        ASSERT_FALSE(values.has_value());
        EXPECT_EQ(problem.reason, *c.reason);
        EXPECT_TRUE(problem.detail.contains(column)) << problem.detail.toStdString();
        return;
    }
    ASSERT_TRUE(values.has_value()) << problem.detail.toStdString();
    // The header is in schema order here, so one index serves both the row and the result.
    const QVariant& v = (*values)[static_cast<size_t>(names.indexOf(column))];
    // Validity is compared on its own so that a null value and an empty string cannot pass for
    // each other.
    EXPECT_EQ(v.isValid(), c.expected.isValid());
    EXPECT_EQ(v, c.expected);
}

// Each of these characters takes three bytes in UTF-8, so the 150 bytes accepted for Name show
// that its limit of 50 counts characters, not bytes.
const QString fifty = QString(50, QChar(0x957F)); // 长 × 50

// Many cases sit in pairs on either side of a limit: 50 and 51 characters for Name, 4 and 5 for
// Sex, the years 0100 and 0099 for dates. 3000000000 is refused because it exceeds 2147483647, the
// largest 32-bit signed integer. A photo is read as pairs of hex digits in either case, so a lone
// F is refused, while FF"D8 gives three bytes.
INSTANTIATE_TEST_SUITE_P(
    Values, ValueConversion,
    ::testing::Values(
        ValueCase{"Name", {fifty.toUtf8(), true}, std::nullopt, fifty},
        ValueCase{"Name", {(fifty + QStringLiteral("长")).toUtf8(), true}, SkipReason::TooLong, {}},
        ValueCase{"Sex", {"男性别x", true}, std::nullopt, QStringLiteral("男性别x")},
        ValueCase{"Sex", {"男性别xy", true}, SkipReason::TooLong, {}},
        ValueCase{"Name", {"", true}, std::nullopt, QString(QLatin1String(""))},
        ValueCase{"Name", {"", false}, std::nullopt, QVariant()},
        ValueCase{"Name", {"\xff\xfe", true}, SkipReason::BadText, {}},
        ValueCase{
            "DiseaseHistroy", {QByteArray(5000, 'x'), true}, std::nullopt, QString(5000, QLatin1Char('x'))},
        ValueCase{"BirthYear", {"1990", false}, std::nullopt, 1990},
        ValueCase{"BirthYear", {"-12", false}, std::nullopt, -12},
        ValueCase{"BirthYear", {"3000000000", false}, SkipReason::BadNumber, {}},
        ValueCase{"BirthYear", {"19x0", false}, SkipReason::BadNumber, {}},
        ValueCase{"TestDate",
                  {"2009-03-14 00:00:00", true},
                  std::nullopt,
                  QDateTime(QDate(2009, 3, 14), QTime(0, 0))},
        ValueCase{"BirthDate",
                  {"1899-12-30 00:00:00", true},
                  std::nullopt,
                  QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
        ValueCase{"TestDate", {"2009-02-30 00:00:00", true}, SkipReason::BadDate, {}},
        ValueCase{"TestDate", {"-4713-01-01 00:00:00", true}, SkipReason::BadDate, {}},
        ValueCase{"TestDate", {"0099-12-31 00:00:00", true}, SkipReason::BadDate, {}},
        ValueCase{"TestDate",
                  {"0100-01-01 00:00:00", true},
                  std::nullopt,
                  QDateTime(QDate(100, 1, 1), QTime(0, 0))},
        ValueCase{"TestDate", {"09-03-14 00:00:00", true}, SkipReason::BadDate, {}},
        ValueCase{"TestDate",
                  {"2009-03-14 08:30:15", true},
                  std::nullopt,
                  QDateTime(QDate(2009, 3, 14), QTime(8, 30, 15))},
        ValueCase{"TestDate", {"", false}, std::nullopt, QVariant()},
        // Bytes in front of the JPEG stay where they are.
        ValueCase{"PIC", {"00FFD8ffd9", true}, std::nullopt, QByteArray::fromHex("00FFD8FFD9")},
        // A quote byte written as itself (and doubled, as mdb-export does) is that byte.
        ValueCase{"PIC", {"FF\"D8", true}, std::nullopt, QByteArray("\xff\"\xd8", 3)},
        ValueCase{"PIC", {"", true}, std::nullopt, QByteArray("")},
        ValueCase{"PIC", {"F", true}, SkipReason::BadBytes, {}},
        ValueCase{"PIC", {"GG", true}, SkipReason::BadBytes, {}}));

TEST(MdbRowConversion, ARecordWithoutSerialNumberIsNotTaken)
{
    const QStringList names = allColumns();
    const auto conversion = MdbRowConversion::fromHeader(header(names));
    // The second serial is quoted and not empty, yet blanks alone count as no serial number.
    for (const CsvField& serial : {CsvField{"", false}, CsvField{"  ", true}}) {
        std::vector<CsvField> row(static_cast<size_t>(names.size()));
        row[static_cast<size_t>(names.indexOf(QStringLiteral("SerialNo")))] = serial;
        RowProblem problem;
        EXPECT_FALSE(conversion.convert(row, tervalo::store::TableInfo(), problem).has_value());
        EXPECT_EQ(problem.reason, SkipReason::MissingSerialNo);
    }
}

TEST(MdbRowConversion, ARowWithAnotherNumberOfFieldsIsAnError)
{
    const auto conversion = MdbRowConversion::fromHeader(header(allColumns()));
    RowProblem problem;
    // Three fields cannot be lined up with the full header, so this is thrown instead of being
    // reported through problem as a refused row.
    EXPECT_THROW(conversion.convert(std::vector<CsvField>(3), tervalo::store::TableInfo(), problem),
                 TransferError);
}

} // namespace
