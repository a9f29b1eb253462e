// The window's client area as the classic program shows it: the canvas at
// client (10, 10) and the control panel to its right. It is the core's view
// of the panel: the number boxes, the green-emphasis radio button and the
// preset list are read and written through the Controls interface, and every
// command goes to the core's dispatch by control id.
//
// On its own it is the whole classic window; inside the studio window it is
// the central area, and then the view grows with it while the panel keeps to
// the right edge. Either way the canvas area is a view that zooms and pans,
// and the window's actions (open, save, copy, zoom, help) work by their
// shortcuts.
#pragma once

#include <QImage>
#include <QList>
#include <QWidget>
#include <array>
#include <memory>

#include "app/controls.h"
#include "app/qt/canvasview.h"

class QAction;
class QLineEdit;
class QMouseEvent;
class QMoveEvent;
class QPaintEvent;
class QRadioButton;
class QScrollBar;
class QShowEvent;
class QTimer;

namespace tramelle {

struct ControlRow;
class PresetList;
struct Program;
class Status;

// The dynamic property holding each control's id (labels share 2004).
inline constexpr char kControlIdProperty[] = "controlId";

// The window's actions, for the shortcuts and the menus.
struct WindowActions {
  QAction* open = nullptr;
  QAction* load_matrix = nullptr;  // a matrix text file for the custom method
  QAction* save_as = nullptr;
  QAction* copy = nullptr;
  QAction* paste = nullptr;
  QAction* copy_command = nullptr;
  QAction* quit = nullptr;
  QAction* zoom_in = nullptr;
  QAction* zoom_out = nullptr;
  QAction* actual_size = nullptr;
  QAction* fit = nullptr;
  QAction* compare = nullptr;       // checkable: the source in place of the canvas
  QAction* compare_all = nullptr;   // the sheet of every method; a click picks one
  QList<QAction*> methods;          // every command of the table, in id order
  QAction* linear_light = nullptr;  // checkable: the methods decide in linear light
  QAction* serpentine = nullptr;    // checkable: error diffusion works serpentine
  QAction* methods_help = nullptr;
  QAction* keyboard_help = nullptr;
  QAction* about = nullptr;
};

class MainWindow : public QWidget, public Controls {
  Q_OBJECT

 public:
  // With `follows_size`, the view takes the room the window gains and the
  // panel moves with the right edge; otherwise the layout stays fixed.
  explicit MainWindow(QWidget* parent = nullptr, bool follows_size = false);
  ~MainWindow() override;

  std::u16string BoxText(int box_id) const override;
  void SetBoxText(int box_id, std::u16string_view text) override;
  bool IsGreenEmphasisOn() const override;
  int SelectedPreset() const override;
  void RequestRepaint() override;
  void ShowDialogText(std::u16string_view text) override;

  const Program& program() const { return *program_; }
  const WindowActions& windowActions() const { return actions_; }
  const CanvasView& view() const { return view_; }
  // The file the picture came from; empty for the built-in photograph.
  const QString& pictureFile() const { return picture_file_; }

  // Makes the picture in `path` the source and shows it. A file the picture
  // library refuses is named with the reason in a message box, and nothing
  // changes. Returns whether it opened.
  bool openPicture(const QString& path);
  // The same for an image from outside (the clipboard): kept as a PNG in the
  // cache directory so that the command line can read it again.
  bool openImage(const QImage& image);
  // Loads the matrix text file for the custom method; a refusal is shown and
  // the matrix loaded before stays.
  bool loadMatrix(const QString& path);
  void setLinearLight(bool on);
  void setSerpentine(bool on);
  // Every method at the current settings in one sheet; the method the user
  // clicks then runs as if pressed.
  void compareAllMethods();
  // Writes the canvas in the format the suffix names; a failure is shown.
  bool saveCanvas(const QString& path);
  void copyCanvas();
  void pasteFromClipboard();
  // The tramelle-cli line that makes the canvas again from a fresh start.
  QString replayCommand() const;
  void copyReplayCommand();

  void zoomIn();
  void zoomOut();
  void zoomTo(int zoom);
  void actualSize();
  void fitView();
  void scrollViewBy(QPoint delta);
  // Shows the source picture in place of the canvas; the canvas is kept.
  void setComparing(bool on);
  bool comparing() const { return holding_compare_ || compare_checked_; }

  // The client size the classic layout stands for: 850 x 460 less the
  // frame. The view and the panel follow what the area has beyond it.
  void setClassicClientSize(const QSize& size);

  // The status line for window point `point`; empty off the picture.
  QString statusLineAt(QPoint point) const;

 signals:
  void statusLineChanged(const QString& line);
  // After each rendering: how close the canvas comes to the source (ScoreText),
  // or a note when the picture is too large to score at every press.
  void scoreChanged(const QString& score);
  void viewChanged(const QString& zoom);
  void pictureFileChanged(const QString& path);
  void message(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createControls();
  void createActions();
  void addControl(const ControlRow& row);
  void addPresetList();
  void connectCommands();
  void runCommand(int id, int code);
  void emitScore();
  void showRefusal(const Status& status);
  void showProblem(const QString& text);
  void fitOuterSize();
  void layoutPanel();
  void layoutView();
  void updateView();
  bool isControl(const QObject* object) const;
  QAction* addWindowAction(const QString& text, const QList<QKeySequence>& keys);
  QLineEdit* box(int box_id) const;

  std::unique_ptr<Program> program_;
  std::array<QLineEdit*, 4> boxes_{};  // 4000..4003
  QRadioButton* green_emphasis_radio_ = nullptr;
  PresetList* preset_list_ = nullptr;
  QList<QWidget*> controls_;  // in creation order, at their classic positions
  QList<QRect> classic_geometry_;
  QImage canvas_;  // the canvas as last changed; paints only copy it
  QImage source_;  // the source as last shown while comparing
  CanvasView view_;
  QScrollBar* horizontal_bar_ = nullptr;  // made when a picture first overflows
  QScrollBar* vertical_bar_ = nullptr;
  WindowActions actions_;
  QString picture_file_;
  bool follows_size_ = false;
  QSize classic_client_{850, 460};
  bool outer_fitted_ = false;  // the frame has been taken off the client size
  bool dragging_ = false;
  QPoint drag_from_;
  bool holding_compare_ = false;
  bool compare_checked_ = false;
  QTimer* score_timer_ = nullptr;  // the score after the last press, when the presses pause
};

}  // namespace tramelle
