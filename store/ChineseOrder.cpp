// SPDX-License-Identifier: GPL-3.0-or-later

#include "ChineseOrder.h"

#include <QString>
#include <algorithm>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <unicode/ucol.h>
#include <unordered_map>

namespace tervalo::store {

namespace {

// Sorting compares each text with many others: its ICU sort key is made once
// and kept (a list of names repeats most of them), and keys compare as bytes.
class ChineseOrder
{
  public:
    ChineseOrder(UCollator* collator, bool utf8) : m_collator(collator), m_utf8(utf8) {}
    ~ChineseOrder() { ucol_close(m_collator); }
    ChineseOrder(const ChineseOrder&) = delete;
    ChineseOrder& operator=(const ChineseOrder&) = delete;

    int compare(int lengthA, const void* a, int lengthB, const void* b)
    {
        const std::string_view textA(static_cast<const char*>(a), static_cast<size_t>(lengthA));
        const std::string_view textB(static_cast<const char*>(b), static_cast<size_t>(lengthB));
        // A sorted list compares many a text with itself.
        if (textA == textB)
            return 0;
        const std::string& keyA = keyOf(textA);
        const std::string& keyB = keyOf(textB);
        return keyA.compare(keyB);
    }

  private:
    // Never more keys than this are kept: memory stays flat however long the list.
    static constexpr size_t MaxKeys = 50'000;

    // Looks texts up without copying them.
    struct TextHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };

    const std::string& keyOf(std::string_view text)
    {
        if (const auto found = m_keys.find(text); found != m_keys.end())
            return found->second;
        if (m_keys.size() >= MaxKeys)
            m_keys.clear();
        // Broken UTF-8 reads as U+FFFD, as everywhere else in the program.
        const QString unicode =
            m_utf8 ? QString::fromUtf8(text.data(), qsizetype(text.size()))
                   : QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size() / 2));
        const auto* chars = reinterpret_cast<const UChar*>(unicode.utf16());
        std::string key(64, '\0');
        int32_t needed = ucol_getSortKey(m_collator, chars, int32_t(unicode.size()),
                                         reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
        if (needed > int32_t(key.size())) {
            key.resize(size_t(needed));
            needed = ucol_getSortKey(m_collator, chars, int32_t(unicode.size()),
                                     reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
        }
        // Equal keys of different texts still order by the texts' bytes: a total order.
        key.resize(size_t(std::max(needed, 0)));
        key += text;
        return m_keys.emplace(std::string(text), std::move(key)).first->second;
    }

    UCollator* m_collator;
    bool m_utf8;
    std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> m_keys;
};

int compare(void* order, int lengthA, const void* a, int lengthB, const void* b)
{
    return static_cast<ChineseOrder*>(order)->compare(lengthA, a, lengthB, b);
}

void destroy(void* order)
{
    delete static_cast<ChineseOrder*>(order);
}

} // namespace

bool registerChineseOrder(sqlite3* connection, const char* name, bool utf8)
{
    if (!connection)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open("zh", &status);
    if (!collator || U_FAILURE(status)) {
        if (collator)
            ucol_close(collator);
        return false;
    }
    auto* order = new ChineseOrder(collator, utf8);
    // SQLite destroys it with the connection; not when the registration fails.
    if (sqlite3_create_collation_v2(connection, name, utf8 ? SQLITE_UTF8 : SQLITE_UTF16, order, compare,
                                    destroy) != SQLITE_OK) {
        delete order;
        return false;
    }
    return true;
}

} // namespace tervalo::store
