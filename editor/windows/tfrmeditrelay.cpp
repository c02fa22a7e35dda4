// TFrmEdit's relay-parameter dialog for the channel selected in the device table.
#include "editor/relayparaeditor.h"
#include "editor/windows/editorgridmodel.h"
#include "editor/windows/tfrmedit.h"
#include "editor/windows/tfrmzbpara.h"

namespace kavro {

// Loads the relay cell of the selected channel's row into the editor, which the dialog changes in
// place. The prompts hook, when set, runs the dialog instead of exec. Only on acceptance is
// editor.Text() written back, the model refreshed and the channel's row selected again.
void TFrmEdit::btnSetZBParaClick() {
    const int ch = m_doc.channel();
    RelayParaEditor editor(m_services.inputs, m_services.devices, m_clock);
    editor.Load(m_devices.grid().cell(kChanColRelay, ch));
    TFrmZBPara dialog(editor, this);
    const bool accepted = m_services.prompts.runRelayDialog
                              ? m_services.prompts.runRelayDialog(dialog)
                              : dialog.exec() == QDialog::Accepted;
    if (!accepted)
        return;
    m_devices.grid().setCell(kChanColRelay, ch, editor.Text());
    m_deviceModel->refresh();
    selectChannelRow(ch);
}

}  // namespace kavro
