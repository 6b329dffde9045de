#pragma once
// The font generator page "字体生成": the memo and the library buttons on the left, the
// character inspector on the right (character, code, zone and position, the 36 x 36
// preview, the dot grid and the three scroll bars). It owns its controls and the raster
// settings with which characters become glyphs: the inspector's size and offsets and the
// font that the font choice below the pages (字体选择钮) sets. The font page's text import
// draws with these settings and shows its run here.
#include <QWidget>

#include "common/bitmap.h"
#include "font/rasterizer.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPainter;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRect;
class QScrollBar;
class QTableWidget;

namespace zelmor {

class TForm2;

class GeneratorPage : public QWidget {
    Q_OBJECT

public:
    explicit GeneratorPage(TForm2& form);

    void DrawPreview();
    void Edit7Change();
    void Edit8Change();
    void ScrollBar1Scroll(int position);
    void ScrollBar2Scroll(int position);
    void ScrollBar3Scroll(int position);
    // Paints one cell of the dot grid: red when its text ends with a space.
    void StringGrid2DrawCell(QPainter& painter, int column, int row, const QRect& rect);
    void Button4Click();  // 字体选择钮 (below the pages)
    void Button5Click();  // 生成小字库
    void Button6Click();  // 生成标准字库
    void Button7Click();  // 导入文本
    [[nodiscard]] const RasterSettings& Raster() const { return raster_; }

    // A run of the rasterizer, the generator's or the font page's text import: the
    // progress bar and, with 生成预览 ticked, the live picture, while every other command
    // of the window waits; at its end the count, the duration and the preview again.
    [[nodiscard]] RenderCallbacks Callbacks();
    void BeginRender();
    void EndRender();
    void ShowRenderResult(const RenderResult& result);

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button5 = nullptr;
    QPushButton* Button6 = nullptr;
    QPushButton* Button7 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLineEdit* Edit6 = nullptr;
    QLabel* Label7 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Image2 = nullptr;
    QLineEdit* Edit7 = nullptr;
    QLineEdit* Edit8 = nullptr;
    QLineEdit* Edit9 = nullptr;
    QLineEdit* Edit10 = nullptr;
    QTableWidget* StringGrid2 = nullptr;
    QScrollBar* ScrollBar1 = nullptr;
    QScrollBar* ScrollBar2 = nullptr;
    QScrollBar* ScrollBar3 = nullptr;
    // Which face draws the preview and the libraries (a substitute when the chosen face is missing).
    QLabel* DrawingFaceLabel = nullptr;

private:
    void ShowPicture2(const Bitmap& picture);
    void ShowCodeWithoutCharacter(const QString& message);

    TForm2& form_;
    RasterSettings raster_;
};

}  // namespace zelmor
