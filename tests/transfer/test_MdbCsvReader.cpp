// SPDX-License-Identifier: GPL-3.0-or-later

#include "transfer/MdbCsvReader.h"
#include "transfer/TransferError.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace tervalo::transfer;

namespace {

// The header line comes back as row 0, so the first record is rows[1]. An error in the text passes
// through to the caller as an exception.
std::vector<std::vector<CsvField>> readAll(const QByteArray& text)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    MdbCsvReader reader(buffer);
    std::vector<std::vector<CsvField>> rows;
    std::vector<CsvField> row;
    while (reader.next(row))
        rows.push_back(row);
    return rows;
}

TEST(MdbCsvReader, TellsNullFromEmptyTextAndUndoesDoubledQuotes)
{
    // The record holds all three cases side by side: doubled quotes inside a value, nothing
    // between two commas for Null, and a pair of quotes for empty text.
    const auto rows = readAll("Name,BirthYear,Memo\n"
                              "\"O'Brien \"\"Bob\"\"\",,\"\"\n");
    ASSERT_EQ(rows.size(), 2u);
    const auto& r = rows[1];
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].text, QByteArray("O'Brien \"Bob\""));
    EXPECT_TRUE(r[0].quoted);
    EXPECT_TRUE(r[1].isNull());
    EXPECT_FALSE(r[2].isNull()) << "an empty quoted text is text, not Null";
    EXPECT_TRUE(r[2].text.isEmpty());
}

TEST(MdbCsvReader, AQuotedValueMayHoldLineBreaksAndCommas)
{
    const auto rows = readAll("a,b\n\"line one\r\nline two, still\",7\n\"x\",8");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][0].text, QByteArray("line one\r\nline two, still"));
    EXPECT_EQ(rows[1][1].text, QByteArray("7"));
    EXPECT_EQ(rows[2][1].text, QByteArray("8")) << "the last row needs no line break";
}

TEST(MdbCsvReader, AValueLongerThanOneReadIsKeptWhole)
{
    // A photo in hexadecimal is far longer than the reader's chunk.
    QByteArray hex(1'500'000, 'A');
    // One differing character in the middle shows whether pieces were put together in the right
    // order; equal characters alone would show only the length.
    hex[700'000] = 'F';
    const auto rows = readAll("PIC,n\n\"" + hex + "\",1\n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0].text, hex);
    EXPECT_EQ(rows[1][1].text, QByteArray("1"));
}

TEST(MdbCsvReader, AQuotedValueThatNeverEndsIsAnError)
{
    // Here the quote is still open when the input ends. In the next text a letter follows the
    // closing quote, where a comma or a line break should stand.
    EXPECT_THROW(readAll("a,b\n\"cut off,1\n"), TransferError);
    EXPECT_THROW(readAll("a\n\"x\"y\n"), TransferError);
}

} // namespace
