// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

namespace tervalo::store {

// The pinyin prefixes a name is found by: for every reading of the name, its
// syllables with the first k written out and the rest by their initials
// ("zs", "zhangs", "zhangsan" for 张三), lower-case ASCII, without tones or
// separators. A surname's other readings count too (单 as dan and shan), and
// ü is written both u and v. Words in Latin letters count as syllables.
// Empty when the name has nothing to spell.
QStringList pinyinPrefixKeys(const QString& name);

// The same keys of the given name alone: the syllables after the surname (a
// name's first Han character, or two of a compound surname such as 欧阳).
// Empty for a name that does not begin with a Han character, or has no given name.
QStringList givenNamePrefixKeys(const QString& name);

// What the operator typed, as it is compared with those keys: lower case,
// separators dropped. Empty when it is not made of Latin letters only.
QString pinyinQueryKey(const QString& typed);

} // namespace tervalo::store
