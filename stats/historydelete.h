#pragma once
// Deleting whole days of play history, which only an administrator may do. The right is checked
// at the moment of deleting, not only when the button was enabled: the session must hold the
// administrator role and, unless it is the factory login, the user table must still give that
// user the role (an administrator demoted since logging in deletes nothing). Only the day files
// Played/YYYY-MM-DD.His (the name in any letter case) are deleted; nothing else in the folder.
// Plain functions on the calling thread.

#include "common/usertable.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace kavro {

inline const QString kDeleteDaysQuestion = QStringLiteral("删除历史资料后，将不能再恢复！！");
inline const QString kDeleteDaysTitle = QStringLiteral("确认删除");
inline const QString kDeleteRefusedText = QStringLiteral("只有系统管理人员才能删除历史文件！");

struct DeleteDaysOutcome {
    bool refused = false;  // the user may not delete: nothing was touched
    QStringList deleted;   // paths
    QStringList failures;  // "path: reason"
};

// Whether the session may delete days now (see above).
bool MayDeleteHistory(const LoginSession& session, const QString& stationDir);

DeleteDaysOutcome DeleteHistoryDays(const QString& stationDir, const QList<QDate>& days,
                                    const LoginSession& session);

}  // namespace kavro
