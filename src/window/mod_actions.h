#pragma once
// The two mod buttons beside the open button: "导出改版包" makes a mod of the edits made since
// the image was opened (unsaved ones included) and writes it where the user says;
// "应用改版包" reads a mod, tries it on a copy of the open image and shows its entries and
// any refusal before anything changes, then, when the user agrees, applies it as one edit
// that one Ctrl+Z undoes.
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "common/bytes.h"

class QPushButton;

namespace zelmor {

class TForm2;
struct Mod;
struct ModuleTable;

class ModActions : public QObject {
    Q_OBJECT

public:
    explicit ModActions(TForm2& form);

    // The title and note a mod carries.
    struct ModText {
        QString title;
        QString note;
    };
    // Seams the tests replace: the small dialog asking for the title and note (nothing
    // when cancelled), and the save dialog for the mod file, proposing `name` (nothing when
    // cancelled). The mod file to apply is chosen in the window's OpenDialog1.
    std::function<std::optional<ModText>(const ModText& proposed)> askModText;
    std::function<std::optional<QString>(const QString& name)> runModSaveDialog;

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
    std::optional<ModText> AskModText(const ModText& proposed);
    std::optional<QString> ChooseModSaveFile(const QString& name);
    // Tells why no mod was made: nothing to record (`nothing`, then what differs but is not
    // carried) or CreateMod's refusal.
    void ShowNoMod(const std::string& message, const QString& nothing);
    // Writes `mod` with the user's title and note, proposing `stem` for both; the message
    // names the file and its entries.
    void SaveMod(Mod& mod, const QString& stem);

    TForm2& form_;
};

}  // namespace zelmor
