/*
 * Maps a LoginSession to an editor mode, then to the enable state of the editor's controls. A
 * result starts from EditorRights' defaults, with every flag off, the grid in row-select mode and
 * the editors-only hint, and each mode turns on only its own flags. For an editor, the selected
 * channel's right and the real-schedule view decide whether the grid may change.
 */
#include "editor/editrights.h"

namespace kavro {

EditorMode EditorModeFor(const LoginSession& session) {
    if (!session.isLoggedIn())
        return EditorMode::Viewer;
    // The system-admin flag is tested before the role, so it outranks whatever role is current.
    if (session.IsSystemAdmin || session.CurrentRole == kRoleAdmin)
        return EditorMode::Administrator;
    if (session.CurrentRole == kRoleEditor)
        return EditorMode::Editor;
    if (session.CurrentRole == kRoleAuditor)
        return EditorMode::Auditor;
    return EditorMode::Viewer;
}

EditorRights EditorRightsFor(const LoginSession& session, int channel, bool clipboardHasRows,
                             bool realScheduleView) {
    EditorRights r;
    r.mode = EditorModeFor(session);
    switch (r.mode) {
        case EditorMode::Administrator:
            r.btnWorker = r.deviceConfiguration = true;
            r.updateAllProgrammes = r.adArrangement = r.speechTest = true;
            break;
        case EditorMode::Auditor:
            r.btnAuditor = true;
            break;
        case EditorMode::Viewer:
            break;
        case EditorMode::Editor: {
            r.playbackVolume = r.textEditing = r.defaultVolume = true;
            // The voice choice needs the right on channel 1 and channel 1 selected, whatever other
            // channels the user may edit.
            r.speechVoice = channel == 1 && session.mayEditChannel(1);
            // The real schedule is the merge of the ads into a copy: nothing of it is changed
            // or saved, while the channel's saved file may still be sent to the playout.
            const bool channelRight = session.mayEditChannel(channel);
            const bool mayChange = channelRight && !realScheduleView;
            r.btnLink = r.upload = r.updateProgramme = channelRight;
            r.rowEditing = r.save = r.cancelControl = mayChange;
            r.removeMissingFiles = r.templates = r.cellEditing = mayChange;
            r.paste = mayChange && clipboardHasRows;
            // The grid selects whole rows exactly when the schedule may not be changed.
            r.rowSelectMode = !mayChange;
            // Without a channel right the hint names it; the real view and a changeable grid show
            // no hint.
            r.gridHint = mayChange || realScheduleView ? QString() : kGridHintNoChannelRight;
            break;
        }
    }
    return r;
}

// Depends only on the mode and the channel right.
bool MaySaveSchedule(const LoginSession& session, int channel) {
    return EditorModeFor(session) == EditorMode::Editor && session.mayEditChannel(channel);
}

bool MayApproveSchedule(const LoginSession& session) {
    return EditorModeFor(session) == EditorMode::Auditor;
}

}  // namespace kavro
