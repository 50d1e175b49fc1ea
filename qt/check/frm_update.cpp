// The check window's layout and its three handlers: picking the normal database, the check
// run with the result grid, and the support link.
//
// Controls sit at the fixed positions of the original layout (twips) and never move; they are
// created in tab order, so the focus chain is that order. Everything the check run sends is
// built in check_statements, which knows nothing of widgets.
#include "check/frm_update.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStringListModel>
#include <optional>

#include "check/check_statements.h"
#include "db/connection.h"
#include "db/recordset.h"
#include "platform/error_guard.h"
#include "platform/fonts.h"
#include "platform/flex_grid.h"
#include "platform/program_start.h"
#include "platform/twips.h"
#include "platform/window_frame.h"
#include "resources/images.h"
#include "startup/mod_login.h"

namespace {

std::unique_ptr<frmUpdate> theWindow;

// The platform's control font, set on each control explicitly so a frame's caption font
// (bold, 15 pt) does not pass to the controls inside it.
QFont defaultControlFont() {
  QFont font = QApplication::font();
  font.setResolveMask(QFont::AllPropertiesResolved);
  return font;
}

// A control's name, its text and the font it is drawn in ("宋体" at `songPoints`, or the
// control font when 0). The constructor takes every caption from here, and prepareFonts() draws
// them all beforehand.
struct Caption {
  const char* control;
  const char* text;
  double songPoints;
  bool bold;

  QString name() const { return QString::fromLatin1(control); }
  QString string() const { return QString::fromUtf8(text); }
  QFont font() const { return songPoints > 0 ? platform::songFont(songPoints, bold) : defaultControlFont(); }
};

constexpr Caption kFrameStep1{"frameStep1", "解决问题", 15, true};
constexpr Caption kLabelStep1{"labelStep1", "在建立年度帐的时候，提示将截断二进制错误", 0, false};
constexpr Caption kLabel5{"Label5", "更多工具尽在", 10.5, false};
constexpr Caption kLabel6{"Label6", strSupportUrl, 12, false};
constexpr Caption kLabel3{"Label3", "检测结果：", 12, true};
constexpr Caption kFrameStep4{"frameStep4", "选择对应的数据库", 15, true};
constexpr Caption kCmdUpdate{"cmdUpdate", "对比", 0, false};
constexpr Caption kLabel1{"Label1", "请选择正常账套数据库：：", 10.5, false};
constexpr Caption kLabel2{"Label2", "请选择问题账套数据库：", 10.5, false};
constexpr const Caption* kCaptions[] = {&kFrameStep1, &kLabelStep1, &kLabel5, &kLabel6, &kLabel3,
                                        &kFrameStep4, &kCmdUpdate, &kLabel1, &kLabel2};

QLabel* makeLabel(QWidget* parent, const Caption& caption, QRect geometry,
                  std::optional<QColor> textColour = std::nullopt) {
  auto* label = new QLabel(caption.string(), parent);
  label->setObjectName(caption.name());
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(geometry);
  label->setFont(caption.font());
  if (textColour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, *textColour);
    label->setPalette(palette);
  }
  return label;
}

QGroupBox* makeFrame(QWidget* parent, const Caption& caption, QRect geometry) {
  auto* frame = new QGroupBox(caption.string(), parent);
  frame->setObjectName(caption.name());
  frame->setGeometry(geometry);
  frame->setFont(caption.font());
  // A classic frame: an etched line whose caption sits on its top edge, not above it.
  const int half = frame->fontMetrics().height() / 2;
  frame->setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid palette(mid); margin-top: %1px; }"
                                      "QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 2px; }")
                           .arg(half));
  return frame;
}

}  // namespace

struct frmUpdate::Controls {
  QGroupBox* frameStep1 = nullptr;
  QLabel* labelStep1 = nullptr;
  platform::FlexGrid* MSHFlexGrid1 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* Label3 = nullptr;
  QGroupBox* frameStep4 = nullptr;
  QPushButton* cmdUpdate = nullptr;
  QComboBox* comboDatabase = nullptr;
  QComboBox* comboYSdata = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
};

frmUpdate& frmUpdate::instance() {
  if (!theWindow) {
    theWindow.reset(new frmUpdate);
    // Widgets must go before the application object does.
    static const bool cleanupRegistered = (qAddPostRoutine(&frmUpdate::resetInstance), true);
    (void)cleanupRegistered;
  }
  return *theWindow;
}

void frmUpdate::resetInstance() { theWindow.reset(); }

void frmUpdate::prepareFonts() {
  // Drawn into an image: the font engines, their fallbacks for Chinese and the glyphs end up in
  // Qt's caches, which the window's first paint then finds filled.
  QImage canvas(800, 40, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&canvas);
  for (const Caption* caption : kCaptions) {
    painter.setFont(caption->font());
    painter.drawText(0, 30, caption->string());
  }
}

frmUpdate::frmUpdate() : c_(std::make_unique<Controls>()) {
  using platform::twipsRect;
  setObjectName(QStringLiteral("frmUpdate"));
  setWindowTitle(QStringLiteral("P8建立年度帐检测工具"));
  setWindowIcon(resources::programIcon());
  resize(platform::twipsToPixels(11880), platform::twipsToPixels(8595));
  platform::centreOnScreen(*this);

  const QFont controlFont = defaultControlFont();
  Controls& c = *c_;

  c.frameStep1 = makeFrame(this, kFrameStep1, twipsRect(480, 240, 11775, 975));
  c.labelStep1 = makeLabel(c.frameStep1, kLabelStep1, twipsRect(120, 360, 5175, 375));

  c.MSHFlexGrid1 = new platform::FlexGrid(this);
  c.MSHFlexGrid1->setObjectName(QStringLiteral("MSHFlexGrid1"));
  c.MSHFlexGrid1->setGeometry(twipsRect(480, 3600, 11775, 4455));

  c.Label5 = makeLabel(this, kLabel5, twipsRect(3600, 8520, 1575, 255), QColor(0, 0, 192));
  c.Label6 = makeLabel(this, kLabel6, twipsRect(5160, 8520, 3255, 375), QColor(255, 0, 0));
  QPalette linkPalette = c.Label6->palette();
  linkPalette.setColor(QPalette::Window, QColor(255, 224, 192));
  c.Label6->setPalette(linkPalette);
  c.Label6->setAutoFillBackground(true);
  c.Label6->setCursor(Qt::ArrowCursor);
  c.Label6->installEventFilter(this);

  c.Label3 = makeLabel(this, kLabel3, twipsRect(480, 3240, 1815, 495), QColor(192, 0, 0));

  c.frameStep4 = makeFrame(this, kFrameStep4, twipsRect(360, 1440, 11895, 1695));
  c.cmdUpdate = new QPushButton(kCmdUpdate.string(), c.frameStep4);
  c.cmdUpdate->setObjectName(kCmdUpdate.name());
  c.cmdUpdate->setGeometry(twipsRect(4680, 960, 2535, 495));
  c.cmdUpdate->setFont(kCmdUpdate.font());
  // Enter presses the button while it has the focus; no button is the window's default.
  c.cmdUpdate->setAutoDefault(true);

  // Both lists: editable, entries in the order added, nothing typed ever becomes an entry.
  auto makeList = [&](const char* name, QRect geometry, QLineEdit* edit) {
    auto* list = new QComboBox(c.frameStep4);
    list->setObjectName(QString::fromLatin1(name));
    list->setGeometry(geometry);
    list->setFont(controlFont);
    list->setEditable(true);
    list->setLineEdit(edit);
    // A plain string list: the login fills it with every database in one model change.
    list->setModel(new QStringListModel(list));
    // QComboBox selects the first entry added to an empty list unless it has a placeholder;
    // the window must show none. An editable list never draws the placeholder.
    list->setPlaceholderText(QStringLiteral(" "));
    list->setCompleter(nullptr);
    list->setInsertPolicy(QComboBox::NoInsert);
    return list;
  };
  // The flag must be up before the list's own handler of editingFinished runs, so this
  // connection is made before the list takes the edit field.
  auto* databaseEdit = new QLineEdit;
  connect(databaseEdit, &QLineEdit::editingFinished, this, [this] { typingFinishes_ = true; });
  c.comboDatabase = makeList("comboDatabase", twipsRect(8040, 360, 3255, 300), databaseEdit);
  connect(databaseEdit, &QLineEdit::editingFinished, this, [this] { typingFinishes_ = false; });
  c.comboYSdata = makeList("comboYSdata", twipsRect(2520, 480, 3255, 300), new QLineEdit);

  c.Label1 = makeLabel(c.frameStep4, kLabel1, twipsRect(5880, 480, 2520, 210), QColor(0, 192, 0));
  c.Label2 = makeLabel(c.frameStep4, kLabel2, twipsRect(240, 480, 2310, 210), QColor(255, 0, 0));
  // Frames, lists, the button and the grid lie above the labels where they overlap: Label3's
  // lower part lies under the grid's top edge, which then takes the clicks and the wheel there.
  for (QLabel* label : {c.Label1, c.Label2, c.Label3}) label->lower();

  setTabOrder(c.MSHFlexGrid1, c.cmdUpdate);
  setTabOrder(c.cmdUpdate, c.comboDatabase);
  setTabOrder(c.comboDatabase, c.comboYSdata);
  c.MSHFlexGrid1->setFocus();

  connect(c.comboDatabase, &QComboBox::activated, this, [this](int index) {
    if (typingFinishes_) return;
    platform::guard([&] { comboDatabase_Click(index); });
  });
  connect(c.cmdUpdate, &QPushButton::clicked, this,
          [this] { platform::guard([this] { cmdUpdate_Click(); }); });
}

frmUpdate::~frmUpdate() = default;

void frmUpdate::addEntries(const QStringList& names) {
  for (QComboBox* list : {c_->comboDatabase, c_->comboYSdata}) {
    auto* entries = static_cast<QStringListModel*>(list->model());
    const int shown = list->currentIndex();
    // A reset makes the list select its first entry; it keeps what it showed before.
    entries->setStringList(entries->stringList() + names);
    list->setCurrentIndex(shown);
  }
}

QComboBox* frmUpdate::comboDatabase() const { return c_->comboDatabase; }
QComboBox* frmUpdate::comboYSdata() const { return c_->comboYSdata; }
platform::FlexGrid* frmUpdate::MSHFlexGrid1() const { return c_->MSHFlexGrid1; }
const std::string& frmUpdate::strNormalDb() const { return strNormalDb_; }

bool frmUpdate::eventFilter(QObject* watched, QEvent* event) {
  if (watched == c_->Label6 && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && c_->Label6->rect().contains(mouse->position().toPoint()))
      platform::guard([this] { Label6_Click(); });
  }
  return QWidget::eventFilter(watched, event);
}

void frmUpdate::closeEvent(QCloseEvent* event) {
  event->accept();
  QCoreApplication::quit();
}

void frmUpdate::comboDatabase_Click(int index) {
  strNormalDb_ = c_->comboDatabase->itemText(index).toStdString();
}

void frmUpdate::Label6_Click() { platform::openAddress(strSupportUrl); }

void frmUpdate::cmdUpdate_Click() {
  modLogin::OpenConnection(strNormalDb_);
  const std::string problemDb = c_->comboYSdata->currentText().toStdString();
  const std::string normalDb = c_->comboDatabase->currentText().toStdString();
  db::Connection& cn = *modLogin::cn;
  cn.Execute(std::string(check::kDropStatement));
  cn.Execute(std::string(check::kCreateStatement));
  cn.Execute(check::versionStatement(problemDb));
  cn.Execute(check::comparisonStatement(problemDb, normalDb));
  cn.Close();
  ShowResult();
}

void frmUpdate::ShowResult() {
  modLogin::OpenConnection(strNormalDb_);
  platform::FlexGrid& grid = *c_->MSHFlexGrid1;
  grid.setFixedRows(0);
  grid.setFixedCols(0);
  grid.setCols(4);
  grid.setColWidth(0, 40000);
  grid.setColWidth(1, 40000);
  auto rs = std::make_unique<db::Recordset>();
  rs->Open("select * from tempdb..temp", *modLogin::cn, db::adOpenStatic, db::adLockPessimistic, -1);
  grid.setDataSource(rs->DataSource());
  grid.addItem(QStringLiteral("有问题的记录 "), 0);
  if (grid.rows() == 1) grid.addItem(QString(), 1);
  grid.setFixedRows(1);
  if (rs->State() == db::adStateOpen) rs->Close();
  modLogin::cn->Close();
}
