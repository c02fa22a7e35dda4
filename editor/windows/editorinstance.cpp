#include "editor/windows/editorinstance.h"

#include "common/textcodec.h"

namespace kavro {

EditorInstance ClaimEditorInstance(SharedProgramBlock& block, const QString& programPath,
                                   QString* error) {
    if (!block.open(SharedProgramBlock::DefaultName(), error))
        return EditorInstance::BlockUnavailable;
    // Taking the flag's lock is the test-and-set: of two editors started together one loses.
    if (block.isFlagLive(SharedProgramBlock::kCorvaneRunning) ||
        !block.claimFlag(SharedProgramBlock::kCorvaneRunning)) {
        block.close();
        return EditorInstance::SecondInstance;
    }
    block.writeProgramPath(programPath);
    block.writeMessage(toGbk(QStringLiteral("Corvane 节目编辑程序启动")));
    return EditorInstance::Claimed;
}

}  // namespace kavro
