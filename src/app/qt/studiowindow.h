// The program's window: the classic panel as its central area and every
// command as an action that works by its shortcut in the window. The studio
// look adds a menu bar above the panel that lists the actions and a status
// bar below it (the pixel under the pointer, the zoom, the score); the
// classic look is the panel alone, the classic window. At its first size
// the panel is exactly the classic client area, and the outer window is the
// classic 850 x 460, taller by the two bars in the studio look.
//
// The window does what concerns files and the clipboard: it opens pictures
// (by name, dropped, pasted), loads matrix files, saves and copies the
// canvas and copies the command line that makes it again. A failure is
// shown in a message box naming the file and the reason; nothing changes.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QString>
#include <optional>

#include "app/source_shaping.h"
#include "surface/surface.h"

class QAction;
class QDockWidget;
class QKeySequence;
class QLabel;
class QMimeData;
class QPlainTextEdit;
class QPoint;
class QTimer;

namespace tramelle {

class ClassicPanel;
class ElidedLabel;
class PaletteMenu;
class PaletteStrip;
class Status;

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
  QAction* lens = nullptr;          // checkable: the lens and its panel of steps
  QList<QAction*> methods;          // every command of the table, in id order
  QAction* linear_light = nullptr;  // checkable: the methods decide in linear light
  QAction* serpentine = nullptr;    // checkable: error diffusion works serpentine
  QAction* resize = nullptr;        // the source's size and the canvas's scale
  QAction* adjust = nullptr;        // the tone and the strength, previewed
  QAction* methods_help = nullptr;
  QAction* keyboard_help = nullptr;
  QAction* about = nullptr;
};

class StudioWindow : public QMainWindow {
  Q_OBJECT

 public:
  enum class Look { kStudio, kClassic };

  explicit StudioWindow(Look look = Look::kStudio, QWidget* parent = nullptr);
  ~StudioWindow() override;

  ClassicPanel& panel() const { return *panel_; }
  const WindowActions& windowActions() const { return actions_; }
  // The Palette menu and the status bar's swatches; null in the classic look.
  PaletteMenu* paletteMenu() const { return palette_menu_; }
  PaletteStrip* paletteStrip() const { return palette_strip_; }
  // The file the picture came from; empty for the built-in photograph.
  const QString& pictureFile() const { return picture_file_; }
  // The status bar's two lines for the pixel under the pointer: the
  // tramelle-cli --explain line, and the same facts in words; its score of
  // the canvas after the last rendering; its passing message. Empty in the
  // classic look.
  QString statusLine() const;
  QString learnerLine() const;
  QString scoreLine() const;
  QString messageLine() const;
  // The lens's panel: the steps of the pixel under the lens's cursor.
  QString lensSteps() const;
  void setLensOn(bool on);

  // Makes the picture in `path` the source and shows it. Returns whether it
  // opened; a refusal is shown.
  bool openPicture(const QString& path);
  // The same for pasted or dropped data: a local file it names is opened,
  // a picture it holds is kept in the paste cache (so that the command line
  // can read it again) and shown.
  bool openMimeData(const QMimeData* data);
  void pasteFromClipboard();
  // Loads the matrix text file for the custom method; on a refusal the
  // matrix loaded before stays.
  bool loadMatrix(const QString& path);
  // Writes the canvas in the format the suffix names; a PNG of a canvas in
  // the chosen palette holds that palette, index k its entry k.
  bool saveCanvas(const QString& path);
  void copyCanvas();
  // The tramelle-cli line that makes the canvas again from a fresh start.
  QString replayCommand() const;
  void copyReplayCommand();
  // Every method at the current settings in one sheet; the method the user
  // clicks then runs as if pressed.
  void compareAllMethods();
  void setLinearLight(bool on);
  void setSerpentine(bool on);

  // Image > Resize...: the dialog, then resizePicture with what it asks.
  void openResizeDialog();
  // The picture as read, under the tone, fitted as `request` asks (none
  // keeps the source's size) becomes the source, the canvas's method renders
  // it again, and the canvas is enlarged by `scale`. Returns whether it did;
  // a refusal is shown and changes nothing.
  bool resizePicture(const std::optional<ResizeRequest>& request, int scale);
  // Image > Adjust...: the dialog; the canvas's method renders a preview as
  // the sliders move, OK keeps the settings and Cancel shows the canvas as
  // it was, which the preview never changed.
  void openAdjustDialog();
  // The tone and strength become the program's, and the canvas's method
  // renders again.
  bool adjustPicture(const Tone& tone, double strength);

 protected:
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void createActions();
  void createMenus();
  void createStatusBar();
  void createLensPanel();
  void refreshLens();
  void showLensSteps(QPoint pixel);
  void showLearnerLine(std::optional<QPoint> pixel);
  void noteMatrixView(int id);
  void nameMethods();
  QAction* addWindowAction(const QString& text, const QList<QKeySequence>& keys);
  void showPicture(Surface picture, const QString& path);
  void renderAgain(int command);
  PixelSize readSize() const;
  void showProblem(const Status& status);
  void showMessage(const QString& text);
  void showScore();
  void fitOuterSize();
  QSize outerSize() const;

  Look look_;
  ClassicPanel* panel_ = nullptr;
  WindowActions actions_;
  QString picture_file_;
  ElidedLabel* status_line_ = nullptr;  // these in the studio look only
  ElidedLabel* learner_line_ = nullptr;
  QDockWidget* lens_dock_ = nullptr;
  QPlainTextEdit* lens_text_ = nullptr;
  PaletteMenu* palette_menu_ = nullptr;
  PaletteStrip* palette_strip_ = nullptr;
  QLabel* zoom_label_ = nullptr;
  QLabel* score_label_ = nullptr;
  QTimer* score_timer_ = nullptr;  // the score after the last press, when the presses pause
  bool outer_fitted_ = false;      // the frame has been taken off the client size
  SourceShaping shaping_;          // the picture as read and its resize
};

}  // namespace tramelle
