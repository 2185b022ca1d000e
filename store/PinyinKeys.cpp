// SPDX-License-Identifier: GPL-3.0-or-later

#include "PinyinKeys.h"

#include "StoreError.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <cstddef>
#include <memory>
#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <vector>

namespace tervalo::store {

namespace {

// Readings beyond these are left out: a name of several polyphonic
// characters would otherwise multiply its keys.
constexpr int MaxReadingsPerName = 8;

// ICU's transliterators, made once (their rules take a while to compile), and
// the readings of every character met, which are few.
class HanReadings
{
  public:
    static HanReadings& instance()
    {
        static HanReadings readings;
        return readings;
    }

    // The readings of a Han character, the surname's ones too when asked.
    QStringList of(char32_t c, bool asSurname)
    {
        const QMutexLocker lock(&m_mutex);
        const quint64 key = (quint64(c) << 1) | (asSurname ? 1 : 0);
        const auto held = m_cache.constFind(key);
        if (held != m_cache.constEnd())
            return *held;
        QStringList readings = spelled(*m_plain, c);
        if (asSurname)
            readings += spelled(*m_names, c);
        readings.removeDuplicates();
        readings.removeAll(QString());
        m_cache.insert(key, readings);
        return readings;
    }

  private:
    HanReadings() : m_plain(make(u"Han-Latin; Lower")), m_names(make(u"Han-Latin/Names; Lower")) {}

    static std::unique_ptr<icu::Transliterator> make(const char16_t* id)
    {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> t(
            icu::Transliterator::createInstance(icu::UnicodeString(id), UTRANS_FORWARD, status));
        if (U_FAILURE(status) || !t)
            throw StoreError(QStringLiteral("无法载入 ICU 的汉字转拼音规则：%1")
                                 .arg(QString::fromLatin1(u_errorName(status))));
        return t;
    }

    // One reading, and its ü also as v (the way it is typed).
    static QStringList spelled(icu::Transliterator& t, char32_t c)
    {
        icu::UnicodeString text(static_cast<UChar32>(c));
        t.transliterate(text);
        // Tone marks go; the diaeresis of ü makes it v.
        const QString out = QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length())
                                .normalized(QString::NormalizationForm_D);
        QString ascii;
        for (const QChar ch : out) {
            if (ch >= QLatin1Char('a') && ch <= QLatin1Char('z'))
                ascii += ch;
            else if (ch == QChar(0x0308) && ascii.endsWith(QLatin1Char('u')))
                ascii.back() = QLatin1Char('v');
        }
        QStringList readings;
        if (ascii.isEmpty())
            return readings;
        if (ascii.contains(QLatin1Char('v')))
            readings << QString(ascii).replace(QLatin1Char('v'), QLatin1Char('u'));
        readings << ascii;
        return readings;
    }

    QMutex m_mutex;
    std::unique_ptr<icu::Transliterator> m_plain;
    std::unique_ptr<icu::Transliterator> m_names;
    QHash<quint64, QStringList> m_cache;
};

bool isHan(char32_t c)
{
    return QChar::script(c) == QChar::Script_Han;
}

// A Latin letter without its accent, lower case; 0 for anything else.
char latinLetter(char32_t c)
{
    if (c < 0x80) {
        const char a = static_cast<char>(c);
        if (a >= 'a' && a <= 'z')
            return a;
        if (a >= 'A' && a <= 'Z')
            return static_cast<char>(a - 'A' + 'a');
        return 0;
    }
    if (QChar::script(c) != QChar::Script_Latin)
        return 0;
    const QString base = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD).toLower();
    return base.isEmpty() ? 0 : latinLetter(base.at(0).unicode());
}

// One syllable of a name with its readings; `han` is its character, 0 for a Latin word.
struct Syllable
{
    QStringList readings;
    char32_t han = 0;
};

// The syllables of a name, each with its readings.
std::vector<Syllable> syllables(const QString& name)
{
    std::vector<Syllable> result;
    QString word;
    const auto endWord = [&] {
        if (!word.isEmpty())
            result.push_back({{word}, 0});
        word.clear();
    };
    for (const char32_t c : name.toUcs4()) {
        if (isHan(c)) {
            endWord();
            const QStringList readings = HanReadings::instance().of(c, result.empty());
            if (!readings.isEmpty())
                result.push_back({readings, c});
        } else if (const char letter = latinLetter(c)) {
            word += QLatin1Char(letter);
        } else {
            endWord();
        }
    }
    endWord();
    return result;
}

// The surnames of two characters, simplified and traditional.
bool isCompoundSurname(char32_t first, char32_t second)
{
    static const QStringList surnames =
        QStringLiteral(
            "欧阳 歐陽 司马 司馬 诸葛 諸葛 上官 东方 東方 皇甫 尉迟 尉遲 公孙 公孫 慕容 长孙 長孫 宇文 司徒 "
            "司空 夏侯 轩辕 軒轅 令狐 钟离 鍾離 鐘離 闾丘 閭丘 端木 独孤 獨孤 南宫 南宮 西门 西門 东门 東門 "
            "申屠 澹台 澹臺 公冶 呼延 太史 濮阳 濮陽 淳于 单于 單于 赫连 赫連 拓跋 万俟 萬俟 百里 东郭 東郭 "
            "第五 左丘 谷梁 穀梁 仲孙 仲孫 宗政 公羊 梁丘 公西 漆雕 乐正 樂正 壤驷 壤駟 亓官 司寇 巫马 巫馬 "
            "子车 子車 颛孙 顓孫 羊舌 微生 鲜于 鮮于 闻人 聞人 太叔 公良 夹谷 夾谷 宰父 段干 南门 南門")
            .split(QLatin1Char(' '));
    static const QSet<QString> known(surnames.begin(), surnames.end());
    const char32_t pair[] = {first, second};
    return known.contains(QString::fromUcs4(pair, 2));
}

// How many of the leading syllables are the surname: none unless the name
// begins with a Han character. Two characters of a compound surname count as
// one only when a given name follows them: a name of two is surname and given name.
size_t surnameLength(const std::vector<Syllable>& parts)
{
    if (parts.empty() || parts[0].han == 0)
        return 0;
    if (parts.size() >= 3 && parts[1].han != 0 && isCompoundSurname(parts[0].han, parts[1].han))
        return 2;
    return 1;
}

// The prefix keys of syllables, as pinyinPrefixKeys() describes them.
QStringList prefixKeys(std::vector<Syllable>::const_iterator begin, std::vector<Syllable>::const_iterator end)
{
    if (begin == end)
        return {};
    // Every combination of readings, up to the limit.
    std::vector<QStringList> spellings{{}};
    for (auto part = begin; part != end; ++part) {
        std::vector<QStringList> next;
        for (const QStringList& start : spellings) {
            for (const QString& reading : part->readings) {
                if (int(next.size()) >= MaxReadingsPerName)
                    break;
                next.push_back(start + QStringList{reading});
            }
        }
        spellings = std::move(next);
    }
    QStringList keys;
    for (const QStringList& spelling : spellings) {
        for (qsizetype full = 0; full <= spelling.size(); ++full) {
            QString key;
            for (qsizetype i = 0; i < spelling.size(); ++i)
                key += i < full ? spelling[i] : spelling[i].left(1);
            keys << key;
        }
    }
    keys.removeDuplicates();
    return keys;
}

} // namespace

QStringList pinyinPrefixKeys(const QString& name)
{
    const std::vector<Syllable> parts = syllables(name);
    return prefixKeys(parts.begin(), parts.end());
}

QStringList givenNamePrefixKeys(const QString& name)
{
    const std::vector<Syllable> parts = syllables(name);
    const size_t surname = surnameLength(parts);
    if (surname == 0)
        return {};
    return prefixKeys(parts.begin() + std::ptrdiff_t(surname), parts.end());
}

QString pinyinQueryKey(const QString& typed)
{
    static const QRegularExpression separators(QStringLiteral("[\\s'’·\\-]"));
    static const QRegularExpression letters(QStringLiteral("^[a-z]+$"));
    QString key = typed.toLower();
    key.remove(separators);
    return letters.match(key).hasMatch() ? key : QString();
}

} // namespace tervalo::store
