// The editor window's upload of the open schedule to the stations' FTP server.

#include "downloader/windows/tfrmupload.h"
#include "editor/panels/audition.h"
#include "editor/windows/tfrmedit.h"

namespace kavro {

void TFrmEdit::btnUpLoadJMClick() {
    // What is published is the file on the disk, so unsaved changes are settled first.
    if (!confirmLeave())
        return;
    if (m_doc.path().isEmpty()) {
        setStatus(QStringLiteral("节目上传: 请先保存节目表"));
        return;
    }
    if (m_audition)
        m_audition->stop();
    UploadWindowInputs in;
    in.kind = UploadJob::Kind::Schedule;
    in.channel = m_doc.channel();
    in.stationDir = m_services.stationDir;
    in.schedulePath = m_doc.path();
    in.grids = {{QStringLiteral("上传节目：") + m_doc.path(), m_doc.grid()}};
    // The account, server and station root are shared with the playout program and the
    // downloader in Kavro.INI; the password stays in the editor's own file.
    in.settings = {kavroIni(), m_services.settingsPath};
    in.placeFile = m_services.settingsPath;
    auto* window = new TFrmUpload(std::move(in), {}, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->open();
}

}  // namespace kavro
