// The Qt check window: its controls from the core's layout table, and the wiring of its three
// handlers (picking the normal database, the compare button, the support link) to the core.
//
// Controls sit at the fixed positions of the layout (twips) and never move; they are created in
// tab order, so the focus chain is that order.
#include "check/frm_update.h"

#include <QAction>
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

#include "check/check_lists.h"
#include "check/frm_data_look.h"
#include "check/qt_layout.h"
#include "platform/error_guard.h"
#include "platform/flex_grid.h"
#include "platform/twips.h"
#include "platform/window_frame.h"
#include "resources/images.h"

namespace {

namespace layout = core::checkLayout;
using qtshell::colourOf;
using qtshell::fontOf;
using qtshell::geometryOf;
using qtshell::nameOf;
using qtshell::textOf;

std::unique_ptr<frmUpdate> theWindow;

// Every control with a text of its own; prepareFonts() draws them all beforehand.
constexpr const core::ControlLayout* kCaptions[] = {
    &layout::frameStep1, &layout::labelStep1, &layout::Label5,    &layout::Label6, &layout::Label3,
    &layout::frameStep4, &layout::cmdUpdate,  &layout::Label1, &layout::Label2};

QLabel* makeLabel(QWidget* parent, const core::ControlLayout& control) {
  return qtshell::makeLabel(parent, control, qtshell::Background::Transparent);
}

QGroupBox* makeFrame(QWidget* parent, const core::ControlLayout& control) {
  auto* frame = new QGroupBox(textOf(control), parent);
  frame->setObjectName(nameOf(control));
  frame->setGeometry(geometryOf(control));
  frame->setFont(fontOf(control));
  // A classic frame: an etched line whose caption sits on its top edge, not above it.
  const int half = frame->fontMetrics().height() / 2;
  frame->setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid palette(mid); margin-top: %1px; }"
                                      "QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 2px; }")
                           .arg(half));
  return frame;
}

// The Qt grid as the core's ResultGrid.
class GridAdapter : public core::ResultGrid {
 public:
  explicit GridAdapter(platform::FlexGrid& grid) : grid_(grid) {}
  void setFixedRows(int count) override { grid_.setFixedRows(count); }
  void setFixedCols(int count) override { grid_.setFixedCols(count); }
  void setCols(int count) override { grid_.setCols(count); }
  void setColWidth(int col, int twips) override { grid_.setColWidth(col, twips); }
  void setDataSource(std::shared_ptr<const platform::GridSource> source) override {
    grid_.setDataSource(std::move(source));
  }
  void addItem(const std::string& text, std::int16_t index) override {
    grid_.addItem(QString::fromStdString(text), index);
  }
  int rows() const override { return grid_.rows(); }

 private:
  platform::FlexGrid& grid_;
};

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
  QAction* DataLook = nullptr;
  QComboBox* comboDatabase = nullptr;
  QComboBox* comboYSdata = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
};

// The controls as the core's handlers read them.
class frmUpdate::View : public core::CheckView {
 public:
  explicit View(Controls& c) : c_(c), grid_(*c.MSHFlexGrid1) {}
  std::string comboYSdataText() override { return c_.comboYSdata->currentText().toStdString(); }
  std::string comboDatabaseText() override { return c_.comboDatabase->currentText().toStdString(); }
  std::string comboDatabaseItem(std::int16_t index) override {
    return c_.comboDatabase->itemText(index).toStdString();
  }
  core::ResultGrid& MSHFlexGrid1() override { return grid_; }

 private:
  Controls& c_;
  GridAdapter grid_;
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
  for (const core::ControlLayout* caption : kCaptions) {
    painter.setFont(fontOf(*caption));
    painter.drawText(0, 30, textOf(*caption));
  }
}

frmUpdate::frmUpdate() : c_(std::make_unique<Controls>()) {
  setObjectName(QStringLiteral("frmUpdate"));
  setWindowTitle(QString::fromUtf8(layout::kTitle));
  setWindowIcon(resources::programIcon());
  resize(platform::twipsToPixels(layout::kClientWidth), platform::twipsToPixels(layout::kClientHeight));
  platform::centreOnScreen(*this);

  const QFont controlFont = qtshell::defaultControlFont();
  Controls& c = *c_;

  c.frameStep1 = makeFrame(this, layout::frameStep1);
  c.labelStep1 = makeLabel(c.frameStep1, layout::labelStep1);

  c.MSHFlexGrid1 = new platform::FlexGrid(this);
  c.MSHFlexGrid1->setObjectName(nameOf(layout::MSHFlexGrid1));
  c.MSHFlexGrid1->setGeometry(geometryOf(layout::MSHFlexGrid1));
  // Nothing of the look at the data runs unless the user asks for it here.
  c.DataLook = new QAction(QStringLiteral("查看超长数据…"), this);
  c.DataLook->setObjectName(QStringLiteral("mnuDataLook"));
  c.DataLook->setEnabled(false);
  c.MSHFlexGrid1->addMenuAction(c.DataLook);
  connect(c.DataLook, &QAction::triggered, this, [this] { platform::guard([this] { DataLook_Click(); }); });

  c.Label5 = makeLabel(this, layout::Label5);
  c.Label6 = makeLabel(this, layout::Label6);
  c.Label6->setCursor(Qt::ArrowCursor);
  c.Label6->installEventFilter(this);

  c.Label3 = makeLabel(this, layout::Label3);

  c.frameStep4 = makeFrame(this, layout::frameStep4);
  c.cmdUpdate = new QPushButton(textOf(layout::cmdUpdate), c.frameStep4);
  c.cmdUpdate->setObjectName(nameOf(layout::cmdUpdate));
  c.cmdUpdate->setGeometry(geometryOf(layout::cmdUpdate));
  c.cmdUpdate->setFont(fontOf(layout::cmdUpdate));
  // Enter presses the button while it has the focus; no button is the window's default.
  c.cmdUpdate->setAutoDefault(true);

  // Both lists: editable, entries in the order added, nothing typed ever becomes an entry.
  auto makeList = [&](const core::ControlLayout& control, QLineEdit* edit) {
    auto* list = new QComboBox(c.frameStep4);
    list->setObjectName(nameOf(control));
    list->setGeometry(geometryOf(control));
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
  c.comboDatabase = makeList(layout::comboDatabase, databaseEdit);
  connect(databaseEdit, &QLineEdit::editingFinished, this, [this] { typingFinishes_ = false; });
  c.comboYSdata = makeList(layout::comboYSdata, new QLineEdit);

  c.Label1 = makeLabel(c.frameStep4, layout::Label1);
  c.Label2 = makeLabel(c.frameStep4, layout::Label2);
  // Frames, lists, the button and the grid lie above the labels where they overlap: Label3's
  // lower part lies under the grid's top edge, which then takes the clicks and the wheel there.
  for (QLabel* label : {c.Label1, c.Label2, c.Label3}) label->lower();

  setTabOrder(c.MSHFlexGrid1, c.cmdUpdate);
  setTabOrder(c.cmdUpdate, c.comboDatabase);
  setTabOrder(c.comboDatabase, c.comboYSdata);
  c.MSHFlexGrid1->setFocus();

  connect(c.comboDatabase, &QComboBox::activated, this, [this](int index) {
    if (typingFinishes_) return;
    platform::guard([&] { core_->comboDatabase_Click(static_cast<std::int16_t>(index)); });
  });
  connect(c.cmdUpdate, &QPushButton::clicked, this,
          [this] { platform::guard([this] {
            core_->cmdUpdate_Click();
            c_->DataLook->setEnabled(core_->hasColumnLines());
          }); });

  view_ = std::make_unique<View>(c);
  core_ = std::make_unique<core::CheckWindow>(*view_);
}

frmUpdate::~frmUpdate() = default;

void frmUpdate::addEntries(const std::vector<std::string>& names) {
  QStringList texts;
  texts.reserve(static_cast<qsizetype>(names.size()));
  for (const std::string& name : names) texts.append(QString::fromStdString(name));
  for (QComboBox* list : {c_->comboDatabase, c_->comboYSdata}) {
    auto* entries = static_cast<QStringListModel*>(list->model());
    const int shown = list->currentIndex();
    // A reset makes the list select its first entry; it keeps what it showed before.
    entries->setStringList(entries->stringList() + texts);
    list->setCurrentIndex(shown);
  }
}

void frmUpdate::show() { QWidget::show(); }

core::CheckLists& qtshell::checkWindowLists() { return frmUpdate::instance(); }

QComboBox* frmUpdate::comboDatabase() const { return c_->comboDatabase; }
QComboBox* frmUpdate::comboYSdata() const { return c_->comboYSdata; }
platform::FlexGrid* frmUpdate::MSHFlexGrid1() const { return c_->MSHFlexGrid1; }
const std::string& frmUpdate::strNormalDb() const { return core_->strNormalDb(); }
QAction* frmUpdate::dataLookAction() const { return c_->DataLook; }

void frmUpdate::DataLook_Click() {
  auto* window = new frmDataLook(core_->dataLookSettings(60), this);
  window->show();
  window->startRun();
}

bool frmUpdate::eventFilter(QObject* watched, QEvent* event) {
  if (watched == c_->Label6 && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && c_->Label6->rect().contains(mouse->position().toPoint()))
      platform::guard([this] { core_->Label6_Click(); });
  }
  return QWidget::eventFilter(watched, event);
}

void frmUpdate::closeEvent(QCloseEvent* event) {
  event->accept();
  QCoreApplication::quit();
}
