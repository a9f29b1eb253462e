// The one top-level window: the canvas at client (10, 10) and the control
// panel to its right. It is the core's view of the panel: the number boxes,
// the green-emphasis radio button and the preset list are read and written
// through the Controls interface, and every command goes to the core's
// dispatch by control id.
#pragma once

#include <QImage>
#include <QWidget>
#include <array>
#include <memory>

#include "app/controls.h"

class QLineEdit;
class QMouseEvent;
class QMoveEvent;
class QPaintEvent;
class QRadioButton;
class QShowEvent;

namespace tramelle {

struct ControlRow;
class PresetList;
struct Program;
class Status;

// The dynamic property holding each control's id (labels share 2004).
inline constexpr char kControlIdProperty[] = "controlId";

class MainWindow : public QWidget, public Controls {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  std::u16string BoxText(int box_id) const override;
  void SetBoxText(int box_id, std::u16string_view text) override;
  bool IsGreenEmphasisOn() const override;
  int SelectedPreset() const override;
  void RequestRepaint() override;
  void ShowDialogText(std::u16string_view text) override;

  const Program& program() const { return *program_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void createControls();
  void addControl(const ControlRow& row);
  void addPresetList();
  void connectCommands();
  void runCommand(int id, int code);
  void showRefusal(const Status& status);
  void fitOuterSize();
  QLineEdit* box(int box_id) const;

  std::unique_ptr<Program> program_;
  std::array<QLineEdit*, 4> boxes_{};  // 4000..4003
  QRadioButton* green_emphasis_radio_ = nullptr;
  PresetList* preset_list_ = nullptr;
  QImage canvas_;              // the canvas as last changed; paints only copy it
  bool outer_fitted_ = false;  // the frame has been taken off the client size
};

}  // namespace tramelle
