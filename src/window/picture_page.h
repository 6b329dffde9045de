#pragma once
// The boot picture page "画面修改": the preview (square pixels, or with "电视比例" as a TV
// shows it), the size and room figures, the two settings selectors and the export and
// import buttons. It owns its controls and what it shows; the picture, its sizes and the
// settings selection come from the document.
#include <QWidget>

#include <cstdint>

#include "common/picture_bitmap.h"
#include "edit/image_document.h"
#include "picture/picture_module.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zelmor {

class TForm2;

class PicturePage : public QWidget {
    Q_OBJECT

public:
    explicit PicturePage(TForm2& form);

    // When the window is first shown: the size fields take digits only, the dwell-time
    // list gets its 256 items.
    void FormShow();
    // Fills the page from the open image, once per opened image, when it is the page in front.
    void ShowPictureInfo();
    // After an edit, undo or redo, once the page is filled: the figures from the edited
    // bytes and, when `redraw`, the picture shown again; and the selectors.
    void Refresh(bool redraw);
    // A new image is being opened: the selectors wait for it, and the page is filled again
    // when next turned to.
    void Forget();
    // No image: nothing of the previous one is shown.
    void Clear();
    // The selectors from the document's settings selection (disabled without settings bytes).
    void ShowSettings();
    // The selectors' choice as the document's settings selection: a selector left as
    // shown keeps the image's own byte (one the two-item mode list cannot show).
    void TakeSettings();

    void Button9Click();
    void Button10Click();
    // 电视比例: the view switches between the picture with square pixels and the picture
    // the bytes hold as a TV shows it.
    void TvAspectClick();
    void ExportPicture();
    void ImportPicture();

    // What the tests read: the picture module's figures from the bytes, whether the page
    // is filled, the picture that Image3 shows (empty when none), and how often the page
    // has been filled since the window was made.
    [[nodiscard]] PictureModule Picture() const;
    [[nodiscard]] bool PictureShown() const { return filled_; }
    [[nodiscard]] const PictureBitmap& ShownPicture() const { return shown_; }
    [[nodiscard]] int PictureFills() const { return fills_; }
    // With 电视比例: the picture at the TV's display size with the two safe frames, before
    // it is fitted into Image3 (empty otherwise, or when no picture decodes).
    [[nodiscard]] const PictureBitmap& TvPicture() const { return tv_; }

    QFrame* Panel1 = nullptr;
    QLabel* Image3 = nullptr;
    QLabel* Label18 = nullptr;
    QLabel* Label22 = nullptr;
    QLabel* PictureQuality = nullptr;  // "画质 36.9 dB, 29675 / 29696 字节" after an import
    QCheckBox* TvAspect = nullptr;     // 电视比例
    QLineEdit* Edit15 = nullptr;
    QLineEdit* Edit16 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QPushButton* Button9 = nullptr;
    QPushButton* Button10 = nullptr;

private:
    // A selector as ShowSettings left it.
    struct Shown {
        int index = -1;
        QString text;
    };
    void ShowBitmap(PictureBitmap picture);
    // Image3 as the check box asks: the shown picture stretched, or the TV view.
    void ShowView();
    [[nodiscard]] bool ShowTvView();
    void ShowDecoderUnavailable(const std::string& problem);
    void ShowFigures(const PictureInfo& info);
    void ShowPictureLine(const PictureInfo& info, bool shown);
    void SettingsEdited();
    [[nodiscard]] SettingsSelection Selection() const;

    TForm2& form_;
    bool filled_ = false;
    int fills_ = 0;
    PictureBitmap shown_;
    PictureBitmap tv_;
    QString tvNote_;  // what the status panel says of the TV view
    Shown shownMode_, shownDwell_;
};

}  // namespace zelmor
