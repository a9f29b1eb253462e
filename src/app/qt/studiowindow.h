// The desktop window: the classic area in the middle, a menu bar above it and
// a status bar below it. At its first size the classic area is exactly the
// classic client area, and the outer window is taller by the two bars.
#pragma once

#include <QMainWindow>

class QLabel;

namespace tramelle {

class MainWindow;

class StudioWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit StudioWindow(QWidget* parent = nullptr);

  MainWindow& area() const { return *area_; }
  // The status bar's text for the pixel under the pointer.
  QString statusLine() const;
  // The status bar's score of the canvas after the last rendering.
  QString scoreLine() const;
  // Places for actions other parts add: View holds the ways of looking at
  // the canvas (a sheet comparing all methods, say), Options the switches of
  // the methods (linear light is one), which shows once it holds one. The
  // action also works by its shortcut in the window.
  void addViewAction(QAction* action);
  void addOptionAction(QAction* action);

 protected:
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void createMenus();
  void createStatusBar();
  void showPictureFile(const QString& path);
  void fitOuterSize();
  QSize outerSize() const;

  MainWindow* area_ = nullptr;
  QMenu* view_menu_ = nullptr;
  QMenu* options_menu_ = nullptr;
  QLabel* status_line_ = nullptr;
  QLabel* zoom_label_ = nullptr;
  QLabel* score_label_ = nullptr;
  bool outer_fitted_ = false;
};

}  // namespace tramelle
