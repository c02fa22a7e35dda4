/*
 * Maps each EditorRights flag to the controls it governs and enables or disables them. The table
 * pairs a pointer to a flag with object names and item texts. ApplyEditorRights reads each flag
 * and sets every widget and action with a matching object name, then every action and button whose
 * text matches. It then sets fixed tooltips and the grid's selection and edit behaviour.
 */
#include "editor/panels/editorrightsview.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QWidget>

namespace kavro {

namespace {

struct Governed {
    // A pointer to a bool member of EditorRights, read as rights.*flag.
    bool EditorRights::*flag;
    QStringList names;  // object names of widgets or actions
    QStringList texts;  // texts of buttons or actions
};

const QList<Governed>& governed() {
    // Built once, on the first call.
    static const QList<Governed> list = {
        {&EditorRights::btnWorker, {"btnWorker"}, {}},
        {&EditorRights::deviceConfiguration,
         {"btnSaveID", "btnSaveDev", "btnLoadDevID", "cbDevID", "edFunction", "btnSetZBPara",
          "btnUse"},
         {}},
        {&EditorRights::updateAllProgrammes, {}, {"更新所有节目"}},
        {&EditorRights::adArrangement, {"btnGGEdit"}, {"广告编排"}},
        {&EditorRights::speechTest, {}, {"测试朗读速度"}},
        {&EditorRights::btnAuditor, {"btnAuditor"}, {}},
        {&EditorRights::btnLink, {"btnLink"}, {}},
        {&EditorRights::rowEditing,
         {"btnAddRow", "Insertrcd", "btnCopyInsert", "btnCopy", "btnDelRow"},
         {}},
        {&EditorRights::paste, {"btnPast"}, {}},
        {&EditorRights::save, {"btnSaveTab", "btnSaveTabAs"}, {}},
        {&EditorRights::cancelControl, {"btnCancelCtrl"}, {}},
        {&EditorRights::upload, {"btnUpLoadJM"}, {}},
        {&EditorRights::removeMissingFiles, {}, {"清除无效节目[文件不存在]"}},
        {&EditorRights::updateProgramme, {}, {"更新节目"}},
        {&EditorRights::templates,
         {},
         {"产生<单开口>节目表模版", "产生<双开口>节目表模版", "产生<三开口>节目表模版",
          "产生<四开口>节目表模版"}},
        {&EditorRights::playbackVolume, {"tbVolume"}, {}},
        {&EditorRights::textEditing, {"btnEdit"}, {"文本编辑", "保存文本"}},
        {&EditorRights::defaultVolume, {"spDefaultVol"}, {}},
        {&EditorRights::speechVoice, {"cbVoice", "tbSpeechVolume", "tbSpeechRate"}, {}},
    };
    return list;
}

}  // namespace

void ApplyEditorRights(QWidget* window, const EditorRights& rights) {
    for (const Governed& g : governed()) {
        const bool on = rights.*(g.flag);
        for (const QString& name : g.names) {
            // Every descendant with the name is set, not only the first.
            for (QWidget* w : window->findChildren<QWidget*>(name))
                w->setEnabled(on);
            for (QAction* a : window->findChildren<QAction*>(name))
                a->setEnabled(on);
        }
        // Entries without texts skip the scans of all actions and buttons.
        if (g.texts.isEmpty())
            continue;
        for (QAction* a : window->findChildren<QAction*>())
            if (g.texts.contains(a->text()))
                a->setEnabled(on);
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
            if (g.texts.contains(b->text()))
                b->setEnabled(on);
    }
    // These tooltips are set whatever the rights.
    if (QWidget* w = window->findChild<QWidget*>(QStringLiteral("btnWorker")))
        w->setToolTip(kWorkerHint);
    if (QWidget* w = window->findChild<QWidget*>(QStringLiteral("cbVoice")))
        w->setToolTip(kVoiceHint);
    if (auto* grid = window->findChild<QAbstractItemView*>(QStringLiteral("sgTab"))) {
        grid->setSelectionBehavior(rights.rowSelectMode ? QAbstractItemView::SelectRows
                                                        : QAbstractItemView::SelectItems);
        // Row-select mode turns editing off. Otherwise editing starts on the edit key, on typing
        // or on a click on a selected cell, and double-click is not an edit trigger.
        grid->setEditTriggers(rights.rowSelectMode ? QAbstractItemView::NoEditTriggers
                                                   : QAbstractItemView::EditKeyPressed |
                                                         QAbstractItemView::AnyKeyPressed |
                                                         QAbstractItemView::SelectedClicked);
        grid->setToolTip(rights.gridHint);
    }
}

}  // namespace kavro
