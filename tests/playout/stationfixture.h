#pragma once
// A station folder built in a temporary directory for the playout tests: Kavro.INI, the device
// table and schedule files written through the suite's own file functions (GBK, as stations have
// them), and a shared program block name of its own so tests can run side by side.

#include "common/gridfiles.h"
#include "common/gridtable.h"
#include "common/inifile.h"
#include "playout/sharedblock.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

namespace kavro::test {

class StationFixture {
public:
    StationFixture() {
        m_block = QStringLiteral("kavro-test-") + QUuid::createUuid().toString(QUuid::Id128);
        qputenv("KAVRO_BLOCK", m_block.toUtf8());
        QDir(m_dir.path()).mkpath(QStringLiteral("Data"));
    }
    ~StationFixture() { SharedProgramBlock::Unlink(m_block); }

    QString path() const { return m_dir.path(); }
    QString file(const QString& rel) const { return QDir(m_dir.path()).filePath(rel); }
    QString ini() const { return file(QStringLiteral("Kavro.INI")); }
    const QString& blockName() const { return m_block; }

    void set(const QString& section, const QString& key, const QString& value) {
        WriteIniString(ini(), section, key, value);
    }

    // Device table rows: channel n gets cells[n-1] as its device cell and states[n-1] as state.
    void setDevices(const QStringList& devices, const QStringList& states = {}) {
        GridTable g(6, 9);
        for (int n = 1; n <= 8; ++n) {
            g.setCell(0, n, QStringLiteral("%1").arg(n, 4));
            g.setCell(1, n, devices.value(n - 1));
            g.setCell(3, n, states.value(n - 1));
        }
        SaveGridToIni(ini(), QStringLiteral("DeviceID"), g);
    }

    // A schedule file Data/<name> with `rows` entries; every tenth entry is timed.
    void writeSchedule(const QString& name, int rows = 3,
                       const QString& auditor = QStringLiteral("审核员"), int extraCells = 0) {
        GridTable g(14 + extraCells, rows + 1);
        for (int r = 1; r <= rows; ++r) {
            const bool timed = (r - 1) % 10 == 0;
            g.setCell(1, r,
                      timed ? QStringLiteral("定时文件播出") : QStringLiteral("顺序文件播出"));
            g.setCell(2, r, QStringLiteral("音乐/%1-%2.mp3").arg(name).arg(r));
            if (timed)
                g.setCell(3, r, QString::asprintf("%2.2d:%2.2d:00", 6 + r / 60, r % 60));
            g.setCell(4, r, QStringLiteral("00:03:00"));
            for (int c = 14; c < 14 + extraCells; ++c)
                g.setCell(c, r, QStringLiteral("extra"));
        }
        const QString p = file(QStringLiteral("Data/") + name);
        SaveGridToIni(p, QStringLiteral("节目内容"), g);
        WriteIniString(p, QStringLiteral("编辑"), QStringLiteral("编辑人员"),
                       QStringLiteral("编辑员"));
        WriteIniString(p, QStringLiteral("编辑"), QStringLiteral("编辑时间"),
                       QStringLiteral("2026-05-01 10:00:00"));
        WriteIniString(p, QStringLiteral("编辑"), QStringLiteral("审核人员"), auditor);
        WriteIniString(p, QStringLiteral("编辑"), QStringLiteral("审核时间"),
                       auditor.isEmpty() ? QString() : QStringLiteral("2026-05-01 11:00:00"));
    }

private:
    QTemporaryDir m_dir;
    QString m_block;
};

}  // namespace kavro::test
