#pragma once
// Puts an EditorRights on the editor's window: every control it governs is found among the
// window's children by its object name (btnSaveTab, cbDevID, ...) or, for pop-up menu items and
// buttons without a fixed name, by its text ("更新节目", "保存文本", "产生<单开口>节目表模版"), and
// enabled or disabled; the schedule grid sgTab gets its row-select mode and hint. Controls the
// window does not have are passed over, so the window can grow into the full set.
//
// Conditions of the window's own (a file that must exist, a text row selected) are applied by
// the window after this.
//
// Main thread only.

#include "editor/editrights.h"

class QWidget;

namespace kavro {

void ApplyEditorRights(QWidget* window, const EditorRights& rights);

}  // namespace kavro
