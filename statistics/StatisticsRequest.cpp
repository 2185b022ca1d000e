// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatisticsRequest.h"

namespace tervalo::statistics {

// Maps a split to the column name that StatisticsSql quotes into its value expression; a value
// outside the enum also gives an empty string.
QString splitColumn(Split split)
{
    switch (split) {
    case Split::None:
        return {};
    case Split::Sex:
        return QStringLiteral("Sex");
    case Split::Result:
        return QStringLiteral("TervaloResults");
    case Split::Employer:
        return QStringLiteral("ToFactory");
    }
    return {};
}

} // namespace tervalo::statistics
