/*
 * Builds the main window's fixed-size frame: the file-name box, the open button, six pages in one
 * tab widget, the module buttons, the font summary and a status bar with a hidden busy indicator.
 * It also wires each button to its handler. Construction runs BuildFrame, the undo shortcuts, then
 * FormCreate, which reads StringGrid1 and the pages and so must come after the frame. The first
 * show centres the window and fills the picture page. busy_ blocks closing, drops and the
 * page-change handler, and changingPageInCode_ keeps a page turn made by code from running that
 * handler.
 */
#include "window/form2.h"

#include "window/compare_page.h"
#include "window/text_page.h"
#include "window/font_page.h"
#include "window/generator_page.h"
#include "window/mod_actions.h"
#include "window/picture_page.h"
#include "window/qt_conversions.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>

namespace zelmor {
namespace {

// The client area is fixed at 572 by 419. The status bar is placed by hand at y = 419 - 19 = 400,
// across the full width.
constexpr int kClientWidth = 572;
constexpr int kClientHeight = 419;
constexpr int kStatusBarHeight = 19;
constexpr int kStatusPanel0Width = 278;
constexpr int kStatusPanel1Width = 50;

}  // namespace

// A null `dialogs` gives QtDesktopDialogs parented to this window, so every page asks the user
// through one object either way.
TForm2::TForm2(std::unique_ptr<DesktopDialogs> dialogs)
    : QWidget(nullptr, Qt::Window), dialogs_(dialogs ? std::move(dialogs) : std::make_unique<QtDesktopDialogs>(this)) {
    setObjectName("Form2");
    setWindowTitle(kWindowTitle);
    // There is no maximize hint, and with setFixedSize below the window can't be resized, so the
    // absolute geometries used throughout stay valid.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kClientWidth, kClientHeight);
    // Where Tahoma is missing a narrow sans keeps the grid's eight hex digits inside
    // their columns.
    QFont font;
    font.setFamilies({"Tahoma", "DejaVu Sans Condensed"});
    font.setPixelSize(11);
    setFont(font);

    BuildFrame();
    BuildUndoShortcuts();
    FormCreate();
}

TForm2::~TForm2() = default;

QLabel* TForm2::MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->move(x, y);
    label->adjustSize();
    return label;
}

QLineEdit* TForm2::MakeEdit(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(x, y, w, h);
    return edit;
}

QPushButton* TForm2::MakeButton(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setGeometry(x, y, w, h);
    return button;
}

void TForm2::BuildFrame() {
    Edit1 = MakeEdit(this, "Edit1", 3, 6, 251, 21);
    Mods = new ModActions(*this);
    OpenFile = MakeButton(this, "OpenFile", "打开文件", 456, 4, 89, 25);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    // The tab widget spans y 33 to 317. The module buttons at y 316 sit just under it.
    PageControl1->setGeometry(1, 33, 572, 284);
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName("TabSheet1");
    TabSheet2 = new FontPage(*this);
    TabSheet3 = new GeneratorPage(*this);
    TabSheet4 = new PicturePage(*this);
    TabSheet5 = new ComparePage(*this);
    TabSheet6 = new TextPage(*this);
    PageControl1->addTab(TabSheet1, "芯片结构");
    PageControl1->addTab(TabSheet2, "字库预览");
    PageControl1->addTab(TabSheet3, "字体生成");
    PageControl1->addTab(TabSheet4, "画面修改");
    PageControl1->addTab(TabSheet5, "固件对比");
    PageControl1->addTab(TabSheet6, "菜单文字");
    // BuildKeepGlyphsBox puts its check box in PageControl1's corner, so it must run after the tab
    // widget exists.
    BuildModulePage(TabSheet1);
    BuildKeepGlyphsBox();

    GetDate = MakeButton(this, "GetDate", "导出数据", 8, 316, 89, 25);
    SetDate = MakeButton(this, "SetDate", "导入数据", 103, 316, 89, 25);
    GetDateA = MakeButton(this, "GetDateA", "按段导出", 198, 316, 89, 25);
    SetDateA = MakeButton(this, "SetDateA", "按段导入", 293, 316, 89, 25);
    SaveDate = MakeButton(this, "SaveDate", "校验并保存数据", 386, 316, 182, 25);

    QFont summaryFont = font();
    summaryFont.setPixelSize(16);
    Label2 = MakeLabel(this, "Label2", "字库长度:", 16, 348);
    Label5 = MakeLabel(this, "Label5", "字库地址:", 198, 348);
    Label4 = MakeLabel(this, "Label4", "文字数量:", 16, 378);
    Label3 = MakeLabel(this, "Label3", "文字地址:", 198, 378);
    // MakeLabel sized these labels in the window's 11-pixel font. After the switch to 16 pixels
    // they are sized again, or their text would be clipped.
    for (QLabel* label : {Label2, Label3, Label4, Label5}) {
        label->setFont(summaryFont);
        label->adjustSize();
    }
    Edit2 = MakeEdit(this, "Edit2", 103, 348, 89, 21);
    Edit5 = MakeEdit(this, "Edit5", 274, 348, 89, 21);
    Edit4 = MakeEdit(this, "Edit4", 103, 376, 89, 21);
    Edit3 = MakeEdit(this, "Edit3", 274, 376, 89, 21);

    Button3 = MakeButton(this, "Button3", "文字去重复", 386, 347, 87, 25);
    Button4 = MakeButton(this, "Button4", "字体选择钮", 479, 347, 89, 25);
    Button1 = MakeButton(this, "Button1", "文字到桌面", 386, 374, 89, 25);
    Button2 = MakeButton(this, "Button2", "文字到数据", 479, 374, 89, 25);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setGeometry(0, kClientHeight - kStatusBarHeight, kClientWidth, kStatusBarHeight);
    StatusPanel0 = new QLabel(StatusBar1);
    StatusPanel0->setObjectName("StatusPanel0");
    StatusPanel0->setTextFormat(Qt::PlainText);
    StatusPanel0->setFixedWidth(kStatusPanel0Width);
    StatusPanel1 = new QLabel(StatusBar1);
    StatusPanel1->setObjectName("StatusPanel1");
    StatusPanel1->setTextFormat(Qt::PlainText);
    // The last panel reaches to the bar's right edge, so its longer texts stay readable.
    StatusPanel1->setMinimumWidth(kStatusPanel1Width);
    StatusBar1->addWidget(StatusPanel0);
    // Stretch 1 lets panel 1 take whatever width panel 0 and the permanent indicator leave.
    StatusBar1->addWidget(StatusPanel1, 1);
    BusyIndicator = new QProgressBar(StatusBar1);
    BusyIndicator->setObjectName("BusyIndicator");
    // A 0..0 range makes the bar an indeterminate busy animation rather than a percentage.
    BusyIndicator->setRange(0, 0);
    BusyIndicator->setFixedWidth(80);
    BusyIndicator->setTextVisible(false);
    StatusBar1->addPermanentWidget(BusyIndicator);
    BusyIndicator->hide();

    connect(OpenFile, &QPushButton::clicked, this, [this] { OpenFileClick(); });
    connect(GetDate, &QPushButton::clicked, this, [this] { GetDateClick(); });
    connect(SetDate, &QPushButton::clicked, this, [this] { SetDateClick(); });
    connect(GetDateA, &QPushButton::clicked, this, [this] { GetDateAClick(); });
    connect(SetDateA, &QPushButton::clicked, this, [this] { SetDateAClick(); });
    connect(SaveDate, &QPushButton::clicked, this, [this] { SaveDateClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    // The connection's context is TabSheet3, whose handler runs. The connection ends if that page
    // is destroyed.
    connect(Button4, &QPushButton::clicked, TabSheet3, [this] { TabSheet3->Button4Click(); });
    // Only user turns reach PageControl1Change. Every turn, including those made by code, moves
    // focus out of the file-name box so Ctrl+Z undoes document edits.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (!changingPageInCode_) PageControl1Change(index);
        LeaveFileNameBox();
    });
}

// Start-up: grid titles, accepting drops, the generator page's first preview (the
// dot-matrix viewer's edits take digits only from their page's making). No decoder is bound here: the core loads libavcodec the
// first time a picture is decoded.
void TForm2::FormCreate() {
    QStringList titles;
    for (const char* title : kModuleGridTitles) titles << QString::fromUtf8(title);
    StringGrid1->setHorizontalHeaderLabels(titles);
    // Files dropped anywhere on the window open an image: no child takes drops itself.
    for (QWidget* child : findChildren<QWidget*>()) child->setAcceptDrops(false);
    setAcceptDrops(true);
    // The flag keeps this start-up turn to the picture page from calling ShowPictureInfo before
    // any image is open.
    changingPageInCode_ = true;
    PageControl1->setCurrentWidget(TabSheet4);
    changingPageInCode_ = false;
}

// The picture page's size fields and dwell-time list.
void TForm2::FormShow() { TabSheet4->FormShow(); }

void TForm2::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again after a minimize and restore. Centring and FormShow happen only on
    // the first one.
    if (shownOnce_) return;
    shownOnce_ = true;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // For example, on an available area of 1920 by 1040 at the origin, QRect::center is (959,
        // 519). Subtracting (286, 209) puts the window at (673, 310).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    FormShow();
}

void TForm2::closeEvent(QCloseEvent* event) {
    // Closing is refused during a busy run, or when the user declines to lose unsaved edits.
    if (busy_ || !ConfirmDiscardEdits()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TForm2::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags carrying URLs are accepted, and none while busy, so the cursor shows no drop
    // target then.
    if (!busy_ && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm2::dropEvent(QDropEvent* event) {
    if (busy_) return;
    QStringList paths;
    // Non-local URLs are skipped. The list handed to WMDropFiles may therefore be empty.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) paths << url.toLocalFile();
    }
    event->acceptProposedAction();
    WMDropFiles(paths);
}

// A page change made by the user. Turning to the picture page fills it once per
// opened image.
void TForm2::PageControl1Change(int index) {
    // While busy the tab still turns, but no page is filled or compared.
    if (busy_) return;
    if (index == PageControl1->indexOf(TabSheet4)) TabSheet4->ShowPictureInfo();
    if (index == PageControl1->indexOf(TabSheet5)) TabSheet5->CompareAgainIfEdited();
    if (index == PageControl1->indexOf(TabSheet6)) TabSheet6->FillIfEdited();
}

QString TForm2::StatusPanelText(int panel) const {
    // Any panel number other than 0 reads panel 1.
    return (panel == 0 ? StatusPanel0 : StatusPanel1)->text();
}

// While busy, panel 0 gives up the width its text does not use, so the indicator at the
// bar's right end stands beside the texts of both panels instead of over panel 1's end.
void TForm2::ShowBusyIndicator(bool busy) {
    // The 8 pixels add a margin to the measured text. A 120-pixel text gives panel 0 a width of
    // 128. A 300-pixel text gives min(278, 308) = 278, the same as when idle.
    const int textWidth = StatusPanel0->fontMetrics().horizontalAdvance(StatusPanel0->text()) + 8;
    StatusPanel0->setFixedWidth(busy ? std::min(kStatusPanel0Width, textWidth) : kStatusPanel0Width);
    BusyIndicator->setVisible(busy);
}

// As in StatusPanelText, any number other than 0 writes panel 1.
void TForm2::SetStatusPanel(int panel, const QString& text) {
    (panel == 0 ? StatusPanel0 : StatusPanel1)->setText(text);
}

}  // namespace zelmor
