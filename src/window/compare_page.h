#pragma once
// The comparison page "固件对比": the open image, as it is in memory, against a second
// image the user picks. The grid shows each module's status in colour; a double click on
// a changed module shows its first differing bytes from both images in hex; a mod of what
// turns the open image into the compared one can be made from the comparison.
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
    // Forgets the last comparison (another image was opened).
    void Clear();
    [[nodiscard]] const ImageDiff& Comparison() const { return compared_.diff; }
    [[nodiscard]] static QColor CompareStatusColour(ModuleDiffStatus status);

private:
    // Both images as they were compared, so a double click reads the same bytes.
    struct ComparedImages {
        std::vector<std::uint8_t> a, b;
        ModuleTable tableA, tableB;
        ImageDiff diff;
    };
    TForm2& form_;
    ComparedImages compared_;
};

}  // namespace zelmor
