// SPDX-License-Identifier: GPL-3.0-or-later

#include "ConnectionRetry.h"

#include <cstdio>

namespace tervalo::ui {

// Builds the question put to the operator while the server is away, and logs each reason to
// stderr.
QString connectionRetryHeadline()
{
    return QStringLiteral("与数据库服务器的连接已断开，正在重试…");
}

std::function<bool(const QString& reason)> connectionRetryQuestion(OperatorMessages& messages)
{
    // Holds `messages` by reference, so that object must outlive the returned function.
    return [&messages](const QString& reason) {
        std::fprintf(stderr, "Tervalo: %s\n", reason.toUtf8().constData());
        return messages.askToRetry(connectionRetryHeadline() + QLatin1Char('\n') + reason.trimmed() +
                                   QStringLiteral("\n点“重试”再次连接，点“取消”放弃这次操作。"));
    };
}

} // namespace tervalo::ui
