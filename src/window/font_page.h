#pragma once
// The font library page "字库预览": the library's picture, the dot-matrix viewer, and the
// line "预览文字" whose text is drawn below it with the library's own glyphs as a TV shows
// them. It owns its controls and what they show; the library and its bytes come from the
// document, so every drawing follows the image as it is now.
#include <QWidget>

#include "common/picture_bitmap.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace zelmor {

class TForm2;

class FontPage : public QWidget {
    Q_OBJECT

public:
    explicit FontPage(TForm2& form);

    // The library's picture and the preview line drawn again from the document (the
    // picture white without a located library).
    void Refresh();
    // No image, or another being opened: the picture white, the preview without glyphs.
    void Clear();

    void Button8Click();  // 显示字体点阵
    // The preview line's text drawn with the library's glyphs and its missing characters counted.
    void PreviewTextChange();

    // What the tests read: the preview as drawn (empty when nothing is drawn).
    [[nodiscard]] const PictureBitmap& PreviewPicture() const { return preview_; }

    QLabel* Image1 = nullptr;
    QScrollArea* LibraryView = nullptr;  // Image1, scrolled when the page is short of it
    QLineEdit* Edit11 = nullptr;
    QLineEdit* Edit12 = nullptr;
    QLineEdit* Edit13 = nullptr;
    QLineEdit* Edit14 = nullptr;
    QPushButton* Button8 = nullptr;
    QLineEdit* PreviewText = nullptr;     // "预览文字"
    QScrollArea* PreviewView = nullptr;   // the dark band the text is drawn on
    QLabel* PreviewImage = nullptr;
    QLabel* PreviewMissing = nullptr;     // "缺少 N 个字: …", selectable

private:
    void ShowPicture1(const PictureBitmap& picture);
    void ShowPreview(PictureBitmap picture, const QString& missing, bool warn = false);

    TForm2& form_;
    PictureBitmap preview_;
};

}  // namespace zelmor
