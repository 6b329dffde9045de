#pragma once
// The menu texts page "菜单文字": the main code's texts in a grid (TextGrid: address, room,
// text, new text), the new text typed in place with its bytes against the room and the
// reasons it would be refused shown as it is typed (red when there is one, missing
// characters among them); "写入文字" writes the changed rows as one edit, "导出翻译" writes
// the texts as a PO file to the desktop, "导入翻译" writes a PO file's translated entries,
// "补字" adds the characters the texts and the typed texts use that the library lacks.
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

namespace zelmor {

class TForm2;
struct TextChange;

class TextPage : public QWidget {
    Q_OBJECT

public:
    explicit TextPage(TForm2& form);

    QTableWidget* TextGrid = nullptr;
    QPushButton* WriteTextsButton = nullptr;
    QPushButton* ExportPoButton = nullptr;
    QPushButton* ImportPoButton = nullptr;
    QPushButton* MissingGlyphsButton = nullptr;
    QLabel* TextNote = nullptr;  // why there are no texts (no main code, a packed one)

    void WriteTextsClick();
    void ExportPoClick();
    void ImportPoClick();
    void MissingGlyphsClick();
    // Fills the grid from the image as it is now, when it changed since the last filling; the
    // window calls it when the page is shown and after an edit made while it is shown.
    void FillIfEdited();
    // Forgets the grid (another image was opened).
    void Clear();

private:
    void Fill();
    void NewTextEdited(int row);
    [[nodiscard]] std::vector<TextChange> ChangedRows() const;
    [[nodiscard]] std::vector<std::string> TypedTexts() const;  // each row's typed text that differs from its text
    void Write(const std::vector<TextChange>& changes);

    TForm2& form_;
    std::vector<std::int64_t> offsets_;  // each row's module offset
    std::vector<QString> texts_;         // each row's text as the image holds it
    std::uint64_t filledRevision_ = 0;
    bool filled_ = false;
    bool filling_ = false;
};

}  // namespace zelmor
