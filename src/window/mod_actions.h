#pragma once
// The two mod buttons beside the open button: "导出改版包" makes a mod of the edits made since
// the image was opened (unsaved ones included) and writes it where the user says;
// "应用改版包" reads a mod, tries it on a copy of the open image and shows its entries and
// any refusal before anything changes, then, when the user agrees, applies it as one edit
// that one Ctrl+Z undoes.
#include <QObject>
#include <QString>

#include "common/bytes.h"
#include "mod/mod_texts.h"

class QPushButton;

namespace zelmor {

class TForm2;
struct Mod;
struct ModuleTable;

class ModActions : public QObject {
    Q_OBJECT

public:
    explicit ModActions(TForm2& form);

    void ExportModClick();  // 导出改版包
    // The comparison page's mod: what turns the open image (`base`, as compared) into the
    // compared file `moddedName`, asked for and written as ExportModClick does.
    void ExportComparedMod(ByteView base, const ModuleTable& baseTable, ByteView modded, const ModuleTable& moddedTable,
                           const QString& moddedName);
    void ApplyModClick();   // 应用改版包
    // Applies the mod at `path` to the open image after the user's yes; false when it
    // was not applied (unreadable, refused, already held, or the user said no).
    bool ApplyModFile(const QString& path);

    QPushButton* ExportModButton = nullptr;
    QPushButton* ApplyModButton = nullptr;

private:
    // Tells why no mod was made: nothing to record (`nothing`, then what differs but is not
    // carried) or CreateMod's refusal.
    void ShowNoMod(const std::string& message, const char* nothing);
    // Writes `mod` with the user's title and note, proposing `stem` for both; the message
    // names the file and its entries.
    void SaveMod(Mod& mod, const QString& stem);

    TForm2& form_;
};

}  // namespace zelmor
