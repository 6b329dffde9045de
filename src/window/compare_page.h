#pragma once
// The comparison page "固件对比": the open image, as it is in memory, against a second
// image the user picks. The grid shows each module's status in colour; a double click on
// a changed module shows its first differing bytes from both images in hex; a mod of what
// turns the open image into the compared one can be made from the comparison.
//
// The page keeps the picked file's bytes and its walk; the open image is the document's.
// After an edit of the open image (or an undo, a redo, a save that fixed bytes) the page
// compares again when it is shown, not at every edit: a comparison may unpack 16 MiB.
#include <QWidget>

#include <cstdint>
#include <vector>

#include "image/image_diff.h"
#include "image/module_table.h"

class QColor;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace zelmor {

class TForm2;

class ComparePage : public QWidget {
    Q_OBJECT

public:
    explicit ComparePage(TForm2& form);

    QLabel* Label28 = nullptr;
    QLineEdit* Edit17 = nullptr;          // the second image's file name
    QPushButton* Button11 = nullptr;      // 选择对比固件: OpenDialog1, then CompareWith
    QPushButton* Button12 = nullptr;      // 生成改版包: the mod that turns the open image into the compared one
    QTableWidget* StringGrid3 = nullptr;  // one row per module, coloured by status
    QPlainTextEdit* Memo2 = nullptr;      // settings, font, picture lines; a module's first differing bytes

    void Button11Click();
    void Button12Click();
    // False (after a message) when the file at `path` cannot be read or is not an image.
    [[nodiscard]] bool CompareWith(const QString& path);
    void StringGrid3DblClick(int row);
    // Compares again when the open image changed since the last comparison; the window
    // calls it when the page is shown and after an edit made while it is shown.
    void CompareAgainIfEdited();
    // Forgets the last comparison (another image was opened).
    void Clear();
    [[nodiscard]] const ImageDiff& Comparison() const { return compared_.diff; }
    // How many comparisons the page has made (each walks and compares both images).
    [[nodiscard]] int ComparisonsMade() const { return comparisonsMade_; }
    [[nodiscard]] static QColor CompareStatusColour(ModuleDiffStatus status);

private:
    // The picked file, its walk, and the comparison with the document at `revision`.
    struct ComparedFile {
        std::vector<std::uint8_t> bytes;
        ModuleTable table;
        ImageDiff diff;
        std::uint64_t revision = 0;
    };
    // The open image as it is now against the picked file, into the grid and the memo.
    void Compare();
    [[nodiscard]] bool Stale() const;
    TForm2& form_;
    ComparedFile compared_;
    int comparisonsMade_ = 0;
};

}  // namespace zelmor
