#include "app/qt/studiowindow.h"

#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMoveEvent>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>

#include "app/qt/mainwindow.h"

namespace tramelle {
namespace {

constexpr QSize kClassicOuter(850, 460);

}  // namespace

StudioWindow::StudioWindow(QWidget* parent) : QMainWindow(parent) {
  area_ = new MainWindow(this, /*follows_size=*/true);
  setCentralWidget(area_);
  createMenus();
  createStatusBar();
  setWindowTitle(QStringLiteral("Tramelle"));
  connect(area_, &MainWindow::pictureFileChanged, this, &StudioWindow::showPictureFile);
  move(0, 0);
  resize(outerSize());
  area_->setFocus();
}

// The classic outer size, taller by the two bars.
QSize StudioWindow::outerSize() const {
  return kClassicOuter +
         QSize(0, menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
}

void StudioWindow::createMenus() {
  const WindowActions& a = area_->windowActions();
  QMenu* file = menuBar()->addMenu(tr("&File"));
  file->addAction(a.open);
  file->addAction(a.load_matrix);
  file->addAction(a.save_as);
  file->addSeparator();
  file->addAction(a.copy);
  file->addAction(a.paste);
  file->addAction(a.copy_command);
  file->addSeparator();
  file->addAction(a.quit);

  view_menu_ = menuBar()->addMenu(tr("&View"));
  view_menu_->addAction(a.zoom_in);
  view_menu_->addAction(a.zoom_out);
  view_menu_->addAction(a.actual_size);
  view_menu_->addAction(a.fit);
  view_menu_->addSeparator();
  view_menu_->addAction(a.compare);
  view_menu_->addAction(a.compare_all);

  QMenu* methods = menuBar()->addMenu(tr("&Methods"));
  methods->setToolTipsVisible(true);
  for (QAction* action : a.methods) methods->addAction(action);

  options_menu_ = menuBar()->addMenu(tr("&Options"));
  options_menu_->menuAction()->setVisible(false);  // until addOptionAction
  addOptionAction(a.linear_light);
  addOptionAction(a.serpentine);

  QMenu* help = menuBar()->addMenu(tr("&Help"));
  help->addAction(a.methods_help);
  help->addAction(a.keyboard_help);
  help->addAction(a.about);
}

void StudioWindow::createStatusBar() {
  status_line_ = new QLabel(this);
  status_line_->setTextFormat(Qt::PlainText);
  zoom_label_ = new QLabel(QStringLiteral("1x"), this);
  statusBar()->addWidget(status_line_, 1);
  statusBar()->addPermanentWidget(zoom_label_);
  connect(area_, &MainWindow::statusLineChanged, status_line_, &QLabel::setText);
  connect(area_, &MainWindow::viewChanged, zoom_label_, &QLabel::setText);
  score_label_ = new QLabel(this);
  score_label_->setTextFormat(Qt::PlainText);
  score_label_->setToolTip(
      tr("How close the canvas comes to the source from afar: PSNR in dB after a Gaussian "
         "blur of sigma 1.5 in linear light, and SSIM"));
  statusBar()->addPermanentWidget(score_label_);
  connect(area_, &MainWindow::scoreChanged, score_label_, &QLabel::setText);
  connect(area_, &MainWindow::message, this,
          [this](const QString& text) { statusBar()->showMessage(text, 4000); });
}

void StudioWindow::addViewAction(QAction* action) {
  view_menu_->addAction(action);
  addAction(action);
}

void StudioWindow::addOptionAction(QAction* action) {
  options_menu_->addAction(action);
  options_menu_->menuAction()->setVisible(true);
  addAction(action);
}

QString StudioWindow::statusLine() const { return status_line_->text(); }

QString StudioWindow::scoreLine() const { return score_label_->text(); }

void StudioWindow::showPictureFile(const QString& path) {
  setWindowTitle(path.isEmpty() ? QStringLiteral("Tramelle")
                                : QFileInfo(path).fileName() + QStringLiteral(" - Tramelle"));
}

// As the classic window: the frame, once the manager has drawn it, comes
// off the client size so that the outer size is as wanted.
void StudioWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  QTimer::singleShot(0, this, &StudioWindow::fitOuterSize);
}

void StudioWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  fitOuterSize();
}

void StudioWindow::fitOuterSize() {
  if (outer_fitted_) return;
  const QSize frame = frameGeometry().size() - size();
  if (frame.isEmpty()) return;
  outer_fitted_ = true;
  area_->setClassicClientSize(kClassicOuter - frame);
  resize(outerSize() - frame);
  move(0, 0);
}

}  // namespace tramelle
