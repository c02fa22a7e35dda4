#pragma once
// What the logged-in user may do in the schedule editor: the editor's mode follows the login
// role, and an editor's channel rights decide per channel whether its schedule may be changed.
// The window asks EditorRightsFor after each login, channel selection, schedule load and toggle
// of the real schedule view, and enables its controls from the answer.
//
// Pure functions over the login session; any thread.

#include "common/usertable.h"

#include <QString>

namespace kavro {

enum class EditorMode { Administrator, Editor, Auditor, Viewer };

// Administrator for "系统管理人员" (the factory login included), editor for "节目编辑人员",
// auditor for "节目审核人员", viewer for any other role and before a login.
EditorMode EditorModeFor(const LoginSession& session);

inline const QString kGridHintEditorsOnly = QStringLiteral("只有节目编辑人员才能编辑节目表");
inline const QString kGridHintNoChannelRight = QStringLiteral("您没有编辑该频道节目表的权限！");
inline const QString kWorkerHint = QStringLiteral("管理员可进行人员管理");
inline const QString kVoiceHint = QStringLiteral("选择文本朗读的语音,只能在第一频道使用！");

// The state of the editor's controls for one user, channel and view. Field names follow the
// controls they drive.
struct EditorRights {
    EditorMode mode = EditorMode::Viewer;

    // Administrator: user management and the channel/device configuration.
    bool btnWorker = false;
    bool deviceConfiguration = false;  // "保存配置", "保存设备表", "装入播出设备表", cbDevID,
                                       // edFunction, "转播参数设置", "禁用或使用"
    bool updateAllProgrammes = false;  // pop-up "更新所有节目"
    bool adArrangement = false;        // pop-up "广告编排"
    bool speechTest = false;           // "测试朗读速度" (hint only)

    bool btnAuditor = false;  // "节目表审核": auditors only

    // Editor, with the selected channel's right.
    bool btnLink = false;             // "连接主播出机"
    bool rowEditing = false;          // "增加", "插入", "复制插入", "复制", "删除"
    bool paste = false;               // "粘贴": also needs rows on the clipboard
    bool save = false;                // "保存", "另存为"
    bool cancelControl = false;       // "取消控制"
    bool upload = false;              // "节目上传"
    bool removeMissingFiles = false;  // "清除无效节目[文件不存在]"
    bool updateProgramme = false;     // "更新节目"
    bool templates = false;           // the four template items
    bool cellEditing = false;         // in-cell typing and the double-click dialogs of sgTab

    // Editor, whatever the channel.
    bool playbackVolume = false;  // the audition volume bar writes the row's "音量"
    bool textEditing = false;     // "文本编辑", "保存文本"
    bool defaultVolume = false;
    bool speechVoice = false;  // the voice choice and the speech volume and speed bars

    // sgTab selects whole rows and cannot be edited; the hint says why.
    bool rowSelectMode = true;
    QString gridHint = kGridHintEditorsOnly;
};

// `channel` is the selected channel (1..8, 0 for none); `clipboardHasRows` whether the row
// clipboard holds rows; `realScheduleView` whether the grid shows the real schedule with ads,
// which is never edited or saved.
EditorRights EditorRightsFor(const LoginSession& session, int channel, bool clipboardHasRows,
                             bool realScheduleView);

// Whether the schedule on the grid may be saved, and whether it may be approved.
bool MaySaveSchedule(const LoginSession& session, int channel);
bool MayApproveSchedule(const LoginSession& session);

}  // namespace kavro
