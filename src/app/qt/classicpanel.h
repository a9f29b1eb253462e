// The classic client area: the canvas view at (10, 10), 400 x 400, and the
// controls to its right, each at its classic position and in its classic
// order of creation. It is the core's view of the panel: the number boxes,
// the green-emphasis radio button and the preset list are read and written
// through the Controls interface, every command goes to the core's dispatch
// by control id, and a refusal is shown in a message box. A right press on
// the area, canvas included but no control, clears the canvas.
//
// It owns the program. Pictures, files and the clipboard are the business
// of the window around it, which hands a picture in with showPicture.
#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "app/controls.h"
#include "app/pixel_explanation.h"
#include "surface/surface.h"

class QLineEdit;
class QRadioButton;

namespace tramelle {

class CanvasView;
struct ControlRow;
class PresetList;
struct Program;
class Status;

// The dynamic property holding each control's id (labels share 2004).
inline constexpr char kControlIdProperty[] = "controlId";

// The caption of the panel's push button for command `id`, as the panel
// shows it; empty for a command without a button.
QString ClassicButtonLabel(int id);

class ClassicPanel : public QWidget, public Controls {
  Q_OBJECT

 public:
  explicit ClassicPanel(QWidget* parent = nullptr);
  ~ClassicPanel() override;

  std::u16string BoxText(int box_id) const override;
  void SetBoxText(int box_id, std::u16string_view text) override;
  bool IsGreenEmphasisOn() const override;
  int SelectedPreset() const override;
  void RequestRepaint() override;
  void ShowDialogText(std::u16string_view text) override;

  Program& program() { return *program_; }
  const Program& program() const { return *program_; }
  CanvasView& view() { return *view_; }
  const CanvasView& view() const { return *view_; }

  // The core's explanation of canvas pixel `pixel`; empty off the picture.
  // Every part of the window that explains a pixel asks here.
  std::optional<PixelExplanation> explainPixel(QPoint pixel) const;

  // Runs command `id` with notification `code`, as its control does.
  void runCommand(int id, int code);
  // Makes `picture` the source, read from `file` as far as the replayed
  // command line is concerned, and shows it on the canvas.
  void showPicture(Surface picture, const std::string& file);

  // With `follows`, the view takes the room the area has beyond the classic
  // client size and the controls keep their distance from the right edge;
  // otherwise, and at the classic size and below, everything stays at its
  // classic place.
  void setFollowsSize(bool follows);
  // The client size the classic layout stands for: 850 x 460 less the frame.
  void setClassicClientSize(const QSize& size);

  // Shows `canvas` in place of the program's canvas until the next repaint:
  // a preview that leaves the program as it is.
  void showPreview(const Surface& canvas);

  // The source is shown in place of the canvas while the compare key is held
  // or while the switch is on; the canvas is kept.
  void setCompareHeld(bool held);
  void setCompareSwitch(bool on);
  bool comparing() const { return compare_held_ || compare_switch_; }

 signals:
  // The explanation of the canvas pixel under the pointer; empty off it.
  void statusLineChanged(const QString& line);
  // Command `id` is about to run (its text view may open modal).
  void aboutToRun(int id);
  // A command changed the canvas (any but the text views of the matrices).
  void rendered();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createControls();
  void addControl(const ControlRow& row);
  void addPresetList();
  void connectCommands();
  void showRefusal(const Status& status);
  void showCanvasOrSource();
  QString statusLine(std::optional<QPoint> pixel) const;
  void layoutControls();
  void layoutView();
  QLineEdit* box(int box_id) const;

  std::unique_ptr<Program> program_;
  // Keeps the trace of an error diffusion between the pixels asked for.
  mutable ExplanationCache explanations_;
  std::array<QLineEdit*, 4> boxes_{};  // 4000..4003
  QRadioButton* green_emphasis_radio_ = nullptr;
  PresetList* preset_list_ = nullptr;
  QList<QWidget*> controls_;  // in creation order, at their classic positions
  QList<QRect> classic_geometry_;
  CanvasView* view_ = nullptr;
  QImage canvas_;  // the canvas as last changed
  QImage source_;  // the source as last shown while comparing
  bool follows_size_ = false;
  QSize classic_client_{850, 460};
  bool compare_held_ = false;
  bool compare_switch_ = false;
};

}  // namespace tramelle
