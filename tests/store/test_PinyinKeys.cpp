// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/PinyinKeys.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tervalo::store;

namespace {

struct NameCase
{
    const char* name;
    std::vector<const char*> finding;    // typed texts that find the name
    std::vector<const char*> notFinding; // and some that do not
};

bool found(const QStringList& keys, const char* typed)
{
    const QString prefix = QString::fromUtf8(typed);
    return std::any_of(keys.begin(), keys.end(), [&](const QString& key) { return key.startsWith(prefix); });
}

class PinyinKeysOfName : public ::testing::TestWithParam<NameCase>
{};

TEST_P(PinyinKeysOfName, SpellsEveryReadingWithInitialsAfterWholeSyllables)
{
    const QStringList keys = pinyinPrefixKeys(QString::fromUtf8(GetParam().name));
    for (const char* typed : GetParam().finding)
        EXPECT_TRUE(found(keys, typed)) << typed << " in " << keys.join(u' ').toStdString();
    for (const char* typed : GetParam().notFinding)
        EXPECT_FALSE(found(keys, typed)) << typed << " in " << keys.join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Names, PinyinKeysOfName,
    ::testing::Values(
        NameCase{"张三", {"zs", "zhangs", "zhangsan"}, {"zhangsān", "zhang san", "sz", "zhangsana"}},
        NameCase{
            "欧阳明月", {"oymy", "ouymy", "ouyangmy", "ouyangmingy", "ouyangmingyue"}, {"ouyangmingy ue"}},
        // A surname of two readings: both, with the given name after either.
        NameCase{"单田芳", {"dtf", "stf", "dantf", "shantf", "shantianfang", "dantianfang"}, {}},
        NameCase{"曾国藩", {"zgf", "cgf", "zengguofan"}, {}},
        // Only the surname takes the surname's readings.
        NameCase{"田单", {"td", "tiandan"}, {"tianshan"}},
        // ü typed as v or u.
        NameCase{"吕小红", {"lxh", "lvxiaohong", "luxiaohong"}, {}},
        // Separators and Latin words.
        NameCase{"阿依古丽·买买提", {"aygl", "ayiguli", "ayglmmt", "ayigulimaimaiti"}, {"aiyiguli"}},
        NameCase{"Mary O'Neil", {"mon", "mary", "maryoneil"}, {"oneil"}},
        NameCase{"Zoë 张", {"zz", "zoez", "zoezhang"}, {}}));

struct GivenNameCase
{
    const char* name;
    std::vector<const char*> keys; // exactly these, in any order
};

class PinyinKeysOfGivenName : public ::testing::TestWithParam<GivenNameCase>
{};

TEST_P(PinyinKeysOfGivenName, SpellsTheSyllablesAfterTheSurname)
{
    QStringList keys = givenNamePrefixKeys(QString::fromUtf8(GetParam().name));
    QStringList expected;
    for (const char* key : GetParam().keys)
        expected << QString::fromUtf8(key);
    keys.sort();
    expected.sort();
    EXPECT_EQ(keys, expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Names, PinyinKeysOfGivenName,
                         ::testing::Values(GivenNameCase{"李鹏轩", {"px", "pengx", "pengxuan"}},
                                           GivenNameCase{"王测试", {"cs", "ces", "ceshi"}},
                                           GivenNameCase{"张三", {"s", "san"}},
                                           // A compound surname is one surname, simplified or traditional.
                                           GivenNameCase{"欧阳明月", {"my", "mingy", "mingyue"}},
                                           GivenNameCase{"司馬相如", {"xr", "xiangr", "xiangru"}},
                                           // Two characters are surname and given name, even when they
                                           // could be a compound surname.
                                           GivenNameCase{"东方", {"f", "fang"}},
                                           // The surname's other readings stay with the surname.
                                           GivenNameCase{"单田芳", {"tf", "tianf", "tianfang"}},
                                           // ü typed as u or v.
                                           GivenNameCase{"张绿", {"l", "lu", "lv"}},
                                           // No Han surname, or nothing after it: no given name.
                                           GivenNameCase{"Mary O'Neil", {}}, GivenNameCase{"Zoë 张", {}},
                                           GivenNameCase{"张", {}}, GivenNameCase{"", {}}));

TEST(PinyinKeys, NothingToSpellGivesNoKeys)
{
    EXPECT_TRUE(pinyinPrefixKeys(QString()).isEmpty());
    EXPECT_TRUE(pinyinPrefixKeys(QStringLiteral("· 123 ·")).isEmpty());
}

TEST(PinyinKeys, OnlyLettersAreAPinyinQuery)
{
    EXPECT_EQ(pinyinQueryKey(QStringLiteral("ZhangS")), QStringLiteral("zhangs"));
    EXPECT_EQ(pinyinQueryKey(QStringLiteral("zhang san")), QStringLiteral("zhangsan"));
    EXPECT_EQ(pinyinQueryKey(QStringLiteral("xi'an")), QStringLiteral("xian"));
    EXPECT_EQ(pinyinQueryKey(QStringLiteral("张s")), QString());
    EXPECT_EQ(pinyinQueryKey(QStringLiteral("1234")), QString());
    EXPECT_EQ(pinyinQueryKey(QStringLiteral("a_b")), QString());
}

} // namespace
