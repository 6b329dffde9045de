#pragma once
// What the window asks of the desktop: its message boxes and questions, its file and font
// dialogs, the mod's title and note, and where the desktop folder is. The window holds one
// set; QtDesktopDialogs opens the real ones, and a test gives the window a set that answers
// from its script.
#include <QMessageBox>
#include <QString>

#include <optional>

class QWidget;

namespace zelmor {

class DesktopDialogs {
public:
    // A question with the answers Yes and No under the given labels (an empty label leaves
    // the button out) and Cancel; closing the box is Cancel.
    enum class Answer { Yes, No, Cancel };
    struct Question {
        QString text;
        QString yes;
        QString no;
    };
    // The title and note a mod carries.
    struct ModText {
        QString title;
        QString note;
    };
    // The font as the font dialog takes and gives it: family, weight 100 to 900, italic.
    struct FontChoice {
        QString family;
        int weight = 700;
        bool italic = false;
    };

    virtual ~DesktopDialogs() = default;

    // The desktop folder as the platform reports it (not created when missing).
    [[nodiscard]] virtual QString DesktopFolder() = 0;
    // The information box and the platform's error box.
    virtual void ShowMessage(const QString& text) = 0;
    virtual void ShowErrorBox(const QString& text) = 0;
    [[nodiscard]] virtual Answer AskQuestion(const Question& question) = 0;

    // The dialogs below give the chosen path, or nothing when the user cancels.
    // OpenDialog1, the shared open dialog, showing the files `filter` names in the
    // "description|patterns" form (every file when empty).
    [[nodiscard]] virtual std::optional<QString> OpenDialog1(const QString& filter) = 0;
    // OpenDialog2: a text file ("txt|*.txt").
    [[nodiscard]] virtual std::optional<QString> OpenDialog2() = 0;
    // SaveDialog1: kSaveDialog1FileName proposed, kSaveDialog1DefaultExt added to a name
    // without an extension.
    [[nodiscard]] virtual std::optional<QString> SaveDialog1() = 0;
    // The save dialog of a mod file, proposing `name`.
    [[nodiscard]] virtual std::optional<QString> ModSaveDialog(const QString& name) = 0;
    // The small dialog asking for a mod's title and note; nothing when cancelled.
    [[nodiscard]] virtual std::optional<ModText> AskModText(const ModText& proposed) = 0;
    // FontDialog1, opened on `current` at `pointSize`; the chosen font, or nothing.
    [[nodiscard]] virtual std::optional<FontChoice> FontDialog1(const FontChoice& current, int pointSize) = 0;
};

inline constexpr char kSaveDialog1FileName[] = "Zelmor.bmp";
inline constexpr char kSaveDialog1DefaultExt[] = "bmp";

// The platform's dialogs and boxes, shown over `window` under its title. The file dialogs
// start in the desktop folder the window writes to, then where the user last went; a mod,
// an output, is always proposed in the desktop folder.
class QtDesktopDialogs : public DesktopDialogs {
public:
    explicit QtDesktopDialogs(QWidget* window) : window_(window) {}

    QString DesktopFolder() override;
    void ShowMessage(const QString& text) override;
    void ShowErrorBox(const QString& text) override;
    Answer AskQuestion(const Question& question) override;
    std::optional<QString> OpenDialog1(const QString& filter) override;
    std::optional<QString> OpenDialog2() override;
    std::optional<QString> SaveDialog1() override;
    std::optional<QString> ModSaveDialog(const QString& name) override;
    std::optional<ModText> AskModText(const ModText& proposed) override;
    std::optional<FontChoice> FontDialog1(const FontChoice& current, int pointSize) override;

private:
    void ShowBox(QMessageBox::Icon icon, const QString& text);
    [[nodiscard]] QString Title() const;
    [[nodiscard]] QString StartFolder();
    void RememberFolder(const QString& chosenPath);
    std::optional<QString> ChooseOpenFile(const QString& filter);
    // A save dialog proposing `name` in `folder`, adding `suffix` to a name without one.
    std::optional<QString> ChooseSaveFile(const QString& folder, const QString& name, const QString& suffix,
                                          const QString& filter);

    QWidget* window_;
    QString lastFolder_;
};

}  // namespace zelmor
